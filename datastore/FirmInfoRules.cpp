/*
 * Reads and writes a book's settings from two stores: flags and the backup folder in a dataset
 * row, installation options in an ini file. Row changes gather in one open edit through setValue
 * until save posts them or cancelChanges drops them. Closing posts the row, settles the backup
 * folder when automatic backup is on, and writes the ini options last.
 */
#include "FirmInfoRules.h"

#include "AppPaths.h"
#include "Dataset.h"
#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("DM");
const QString On = QStringLiteral("ON");
const QString Off = QStringLiteral("OFF");
const QString Manager = QStringLiteral("менеджер");
const QString Normal = QStringLiteral("обычно");

bool makeFolder(const QString &folder)
{
    // A blank name is refused here; otherwise an existing folder is enough, and a missing one is
    // created with its parents.
    if (folder.trimmed().isEmpty())
        return false;
    return QFileInfo(folder).isDir() || QDir().mkpath(folder);
}

} // namespace

FirmInfoRules::FlagCoding FirmInfoRules::coding(Flag flag)
{
    // The stored numbers differ by flag, so callers must go through this table and not assume 1
    // and 0. Captions is the reverse of the others: 77 means on and 1 means off.
    switch (flag) {
    case Flag::UpdateRates:
        return {"UpdateIntenet", 1, 0};
    case Flag::OldStyle:
        return {"DefSys3", 1, 77};
    case Flag::ClientGroups:
        return {"P2", 1, 0};
    case Flag::CurrentRateTotals:
        return {"TagSys2", 1, 77};
    case Flag::ColouredButtons:
        return {"TagSys1", 1, 77};
    case Flag::Captions:
        return {"P5", 77, 1};
    case Flag::TimeOfDay:
        return {"P4", 1, 0};
    case Flag::AutoBackup:
        return {"DefSys1", 1, 0};
    case Flag::EditLock:
        return {"P7", 1, 0};
    }
    return {"", 1, 0};
}

bool FirmInfoRules::isOn(Flag flag, const QVariant &stored)
{
    bool ok = false;
    const int value = stored.toInt(&ok);
    // Only the exact "on" number counts. For OldStyle, 1 is on, while 77, 0, null or text that is
    // not a number all read as off.
    return stored.isValid() && !stored.isNull() && ok && value == coding(flag).on;
}

FirmInfoRules::InstallOptions FirmInfoRules::readOptions(const ini::IniFile &ini)
{
    InstallOptions options;
    // A missing key takes the default and so gives false, as does any text other than the exact
    // "on" word.
    options.manager = ini.readString(Section, QStringLiteral("Управление"), Normal) == Manager;
    options.rusCheck = ini.readString(Section, QStringLiteral("RusCheck"), Off) == On;
    options.currentDisk = ini.readString(Section, QStringLiteral("CurrDiskCheck"), Off) == On;
    options.queryExit = ini.readString(Section, QStringLiteral("QueryExit"), Off) == On;
    return options;
}

void FirmInfoRules::writeOptions(ini::IniFile &ini, const InstallOptions &options)
{
    ini.writeString(Section, QStringLiteral("Управление"), options.manager ? Manager : Normal);
    ini.writeString(Section, QStringLiteral("RusCheck"), options.rusCheck ? On : Off);
    ini.writeString(Section, QStringLiteral("CurrDiskCheck"), options.currentDisk ? On : Off);
    ini.writeString(Section, QStringLiteral("QueryExit"), options.queryExit ? On : Off);
    ini.save();
}

bool FirmInfoRules::flag(Flag which) const
{
    return isOn(which, value(QString::fromLatin1(coding(which).field)));
}

void FirmInfoRules::setFlag(Flag which, bool on)
{
    const FlagCoding code = coding(which);
    setValue(QString::fromLatin1(code.field), on ? code.on : code.off);
}

void FirmInfoRules::setValue(const QString &field, const QVariant &value)
{
    // An edit already open is kept, so several calls in a row end up in the same post or cancel.
    if (!m_row.isEditing())
        m_row.edit();
    m_row.setValue(field, value);
}

QVariant FirmInfoRules::value(const QString &field) const
{
    // Without an active dataset or a row, the result is an invalid QVariant, which isOn takes as
    // off. An open edit on an empty dataset still has values to read.
    if (!m_row.isActive() || (m_row.isEmpty() && !m_row.isEditing()))
        return {};
    return m_row.value(field);
}

void FirmInfoRules::save()
{
    if (m_row.isEditing())
        m_row.post();
}

void FirmInfoRules::cancelChanges()
{
    if (m_row.isEditing())
        m_row.cancel();
}

bool FirmInfoRules::chooseBackupFolder(const QString &folder)
{
    // The folder is made first, so a failure leaves the stored path as it was. On success save
    // also posts any other change waiting in the edit.
    if (!makeFolder(folder))
        return false;
    setValue(QStringLiteral("PATH_Autosave"), folder);
    save();
    return true;
}

QString FirmInfoRules::folderFailedMessage(const QString &folder, const QString &fallback)
{
    return QStringLiteral("Ошибка при создании директории [") + folder +
           QStringLiteral("]\nАрхивы будут создаваться в директории [") + QDir::toNativeSeparators(fallback) +
           QStringLiteral("]!");
}

// Returns an empty text unless the chosen backup folder could not be made; then the text names
// that folder and the one used in its place.
QString FirmInfoRules::close(ini::IniFile &ini, const InstallOptions &options)
{
    // Closing keeps the changes; only "Отменить изменения" drops them.
    save();

    QString message;
    if (flag(Flag::AutoBackup)) {
        const QString folder = value(QStringLiteral("PATH_Autosave")).toString();
        if (folder.trimmed().isEmpty()) {
            // A fresh book names no folder yet: its backups go where the
            // automatic backup puts them without one, and that is no error.
            const QString home = AppPaths::autoSaveDir();
            QDir().mkpath(home);
            setValue(QStringLiteral("PATH_Autosave"), home);
            // Posted without touching the message, so the caller has nothing to show in this case.
            save();
        } else if (!makeFolder(folder)) {
            // The program's own backup folder in the home is always writable.
            const QString fallback = AppPaths::autoSaveDir();
            QDir().mkpath(fallback);
            setValue(QStringLiteral("PATH_Autosave"), fallback);
            save();
            // Built from the folder first chosen, since the row already holds the fallback by now.
            message = folderFailedMessage(folder, fallback);
        }
        // The next exit makes a backup.
        setValue(QStringLiteral("TagSys3"), 0);
        save();
    }
    writeOptions(ini, options);
    return message;
}
