#include "LangSelectRules.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("LANGUAGE");
const QString kLanguageKey = QStringLiteral("lg_Language");
const QString kUnnamed = QStringLiteral("???");

} // namespace

LanguageList listLanguages(const QString &languageDir, const QString &russianFile,
                           const QString &currentLanguage)
{
    LanguageList list;
    list.entries.append(
        {ini::IniFile(russianFile).readString(kSection, kLanguageKey, QStringLiteral("Russian language")),
         russianFile});

    // The file system's own order is arbitrary on Linux; names without regard
    // to case give the order the files had where they came from.
    const QFileInfoList files =
        QDir(languageDir)
            .entryInfoList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        if (file.fileName() == QLatin1String("Russian.lng"))
            continue; // already first
        const QString name =
            ini::IniFile(file.absoluteFilePath()).readString(kSection, kLanguageKey, kUnnamed);
        if (name == kUnnamed)
            continue;
        list.entries.append({name, file.absoluteFilePath()});
        if (name == currentLanguage)
            list.preselected = int(list.entries.size()) - 1;
    }
    return list;
}
