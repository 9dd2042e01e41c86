#include "QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtRussianTexts()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_ru" is the meta catalogue that pulls in the modules' own ones;
    // "qtbase_ru" alone still covers every button and standard dialog.
    if (!translator->load(QStringLiteral("qt_ru"), folder) && !translator->load(QStringLiteral("qtbase_ru"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
