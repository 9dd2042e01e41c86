#pragma once
// The main window's remembered state in "Ledgora.ini", section "TfmMain":
// the window size ("fmMain_Width", "fmMain_Height"), the data folder
// ("DIRDATA"), the period start as a day number ("NSaveDate1") and the
// stored properties, each under "<component>_<property>". The window
// registers its properties with a getter and a setter; the store reads and
// writes them in the order they were registered. Inactive (in the tray) it
// neither reads nor writes.
#include <QDate>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class MainStateStore {
public:
    static constexpr const char *Section = "TfmMain";

    explicit MainStateStore(QString iniPath);

    QString iniPath() const { return m_iniPath; }
    bool active = true;

    void addProperty(const QString &key, std::function<QString()> get,
                     std::function<void(const QString &)> set);
    QStringList propertyKeys() const;

    struct Placement {
        QSize size;
        QString dataFolder;
        QDate periodStart;
    };
    // Writes the placement and every stored property. Throws ini::IniError
    // when the file cannot be written.
    void save(const Placement &placement) const;
    // Reads the stored properties (a missing key leaves the property as it
    // is) and answers the placement: the size (default `currentSize`) and,
    // when `restorePeriodStart`, the stored period start (default
    // `currentStart`); invalid dates stay the current start.
    Placement restore(const QSize &currentSize, const QDate &currentStart, bool restorePeriodStart) const;
    // Restores only the stored properties.
    void restoreProperties() const;

private:
    struct Property {
        QString key;
        std::function<QString()> get;
        std::function<void(const QString &)> set;
    };
    QString m_iniPath;
    QList<Property> m_properties;
};
