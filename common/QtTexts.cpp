#include "QtTexts.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Date boxes and calendars that were not given a format of their own show
// Russian dates and month names, whatever the machine's locale: they take the
// Russian locale (and with it its short formats) before they are first shown.
class RussianDates : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        if (auto *edit = qobject_cast<QDateTimeEdit *>(watched)) {
            if (edit->locale().language() == QLocale::Russian)
                return false;
            const QLocale own = edit->locale();
            const QString format = edit->displayFormat();
            edit->setLocale(russian);
            // A format the box took from the machine's locale becomes the
            // Russian one; a format set by the program stays.
            if (format == own.dateFormat(QLocale::ShortFormat))
                edit->setDisplayFormat(russian.dateFormat(QLocale::ShortFormat));
            else if (format == own.dateTimeFormat(QLocale::ShortFormat))
                edit->setDisplayFormat(russian.dateTimeFormat(QLocale::ShortFormat));
            else if (format == own.timeFormat(QLocale::ShortFormat))
                edit->setDisplayFormat(russian.timeFormat(QLocale::ShortFormat));
        } else if (auto *calendar = qobject_cast<QCalendarWidget *>(watched)) {
            if (calendar->locale().language() != QLocale::Russian)
                calendar->setLocale(russian);
        }
        return false;
    }
};

} // namespace

bool InstallQtRussianTexts()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    static bool datesRussian = false;
    if (!datesRussian && qobject_cast<QApplication *>(app)) {
        app->installEventFilter(new RussianDates(app));
        datesRussian = true;
    }
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_ru" is the meta catalogue that pulls in the modules' own ones;
    // "qtbase_ru" alone still covers every button and standard dialog.
    if (!translator->load(QStringLiteral("qt_ru"), folder) &&
        !translator->load(QStringLiteral("qtbase_ru"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
