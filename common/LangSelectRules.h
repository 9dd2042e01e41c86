#pragma once
// The entries of the language dialog, without the dialog: the Russian file
// first, then every other language file of the folder that names its language.
#include <QList>
#include <QString>

struct LanguageChoice {
    QString name; // the file's lg_Language
    QString path; // full path of the file
};

struct LanguageList {
    QList<LanguageChoice> entries;
    int preselected = 0;
};

// languageDir: the folder of the language files; russianFile: the full path of
// the Russian file (listed first, named by its lg_Language or "Russian
// language", even when it is missing). Every "*.lng" of the folder follows, in
// the order of their names without regard to case, except the file named
// exactly "Russian.lng" and files without lg_Language. The last entry whose
// name equals currentLanguage is preselected (the Russian entry otherwise).
LanguageList listLanguages(const QString &languageDir, const QString &russianFile,
                           const QString &currentLanguage);
