/*
 * Carries the main window's size, data folder, period start and registered properties to and from
 * one ini section. Each call opens its own ini::IniFile, so no file state lives between calls.
 * save() writes both kinds of value in one go, while reading is split: restore() answers the
 * placement and restoreProperties() runs the setters. A property must be registered before a call
 * that should cover it.
 */
#include "MainStateStore.h"

#include "IniFile.h"
#include "MainPeriodRules.h"

MainStateStore::MainStateStore(QString iniPath) : m_iniPath(std::move(iniPath)) {}

void MainStateStore::addProperty(const QString &key, std::function<QString()> get,
                                 std::function<void(const QString &)> set)
{
    m_properties.append({key, std::move(get), std::move(set)});
}

QStringList MainStateStore::propertyKeys() const
{
    QStringList keys;
    for (const Property &p : m_properties)
        keys << p.key;
    return keys;
}

void MainStateStore::save(const Placement &placement) const
{
    if (!active)
        return;
    ini::IniFile file(m_iniPath);
    const QString section = QString::fromLatin1(Section);
    file.writeInteger(section, QStringLiteral("fmMain_Width"), placement.size.width());
    file.writeInteger(section, QStringLiteral("fmMain_Height"), placement.size.height());
    file.writeString(section, QStringLiteral("DIRDATA"), placement.dataFolder);
    // An invalid start is left out, since it has no day number to store.
    if (placement.periodStart.isValid())
        file.writeInteger(section, QStringLiteral("NSaveDate1"), mainrules::dayNumber(placement.periodStart));
    for (const Property &p : m_properties)
        file.writeString(section, p.key, p.get());
    file.save();
}

MainStateStore::Placement MainStateStore::restore(const QSize &currentSize, const QDate &currentStart,
                                                  bool restorePeriodStart) const
{
    Placement placement{currentSize, QString(), currentStart};
    // Inactive, the caller gets its own size and start back with an empty data folder.
    if (!active)
        return placement;
    const ini::IniFile file(m_iniPath);
    const QString section = QString::fromLatin1(Section);
    placement.size = QSize(file.readInteger(section, QStringLiteral("fmMain_Width"), currentSize.width()),
                           file.readInteger(section, QStringLiteral("fmMain_Height"), currentSize.height()));
    placement.dataFolder = file.readString(section, QStringLiteral("DIRDATA"));
    if (restorePeriodStart && file.valueExists(section, QStringLiteral("NSaveDate1"))) {
        const QDate start = mainrules::fromDayNumber(file.readInteger(section, QStringLiteral("NSaveDate1")));
        // A stored start in 1900 or earlier is dropped and the current one stands; 1901 is the
        // first year taken.
        if (start.isValid() && start.year() > 1900)
            placement.periodStart = start;
    }
    return placement;
}

void MainStateStore::restoreProperties() const
{
    if (!active)
        return;
    const ini::IniFile file(m_iniPath);
    const QString section = QString::fromLatin1(Section);
    for (const Property &p : m_properties) {
        if (file.valueExists(section, p.key))
            p.set(file.readString(section, p.key));
    }
}
