#include "QtTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// The file list of Qt's own file dialog in the program's Russian: Qt names
// a folder's kind and formats sizes and dates with the machine's locale
// (its catalogue has no word for "Folder"), so a file chooser showed
// "Folder", "1 bytes" and "16 Dec 2026" beside Russian captions.
class RussianFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case 1:
            if (info.isDir())
                return QString();
            // Bytes by their symbol: "1 Б", as "1,5 КБ" after it.
            return info.size() < 1024
                       ? QStringLiteral("%1 Б").arg(info.size())
                       : russian.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
        case 2:
            if (info.isDir())
                return QStringLiteral("Папка");
            return info.suffix().isEmpty() ? QStringLiteral("Файл")
                                           : QStringLiteral("Файл ") + info.suffix().toUpper();
        default:
            return info.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        }
    }
};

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
        // Qt's own buttons that show an arrow alone say what they do.
        if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            if (button->toolTip().isEmpty()) {
                const QString name = button->objectName();
                if (name == QLatin1String("qt_toolbar_ext_button"))
                    button->setToolTip(QStringLiteral("Остальные кнопки панели"));
                else if (name == QLatin1String("qt_calendar_prevmonth"))
                    button->setToolTip(QStringLiteral("Предыдущий месяц"));
                else if (name == QLatin1String("qt_calendar_nextmonth"))
                    button->setToolTip(QStringLiteral("Следующий месяц"));
            }
            return false;
        }
        if (auto *dialog = qobject_cast<QFileDialog *>(watched)) {
            if (!dialog->proxyModel())
                dialog->setProxyModel(new RussianFileList(dialog));
            return false;
        }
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
