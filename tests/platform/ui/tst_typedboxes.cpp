// Number and date boxes bound to a real table, typed into key by key: what
// the user typed reaches the stored row once, when editing ends or the row is
// saved, under a C and a Russian default locale; a rule that rewrites fields
// on every change cannot reformat a number half typed; a date box stores the
// date it shows, its lowest date included, and a blank required date is
// refused at the save.
#include "CalendarTyping.h"
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"
#include "Refusal.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace db;
using fixtures::insertRow;

namespace {

// An editor window of one operation: income box, rate box and date box
// bound to the row, and a rule that answers every change of the income, as
// the operation editor's rules do.
struct Editor {
    explicit Editor(Database &database) : table(database, "NOpM"), source(&table), binder(&source)
    {
        table.open();
        auto *layout = new QVBoxLayout(&window);
        income = new ui::DecimalSpinBox(&window);
        income->setDecimals(3);
        income->setRange(-1e12, 1e12);
        income->setDisplayMask(QStringLiteral(",0.###"));
        rate = new ui::DecimalSpinBox(&window);
        rate->setDecimals(4);
        rate->setRange(0, 1e6);
        date = new ui::DateBox(&window);
        date->setMinimumDate(QDate(1991, 1, 1));
        for (QWidget *w :
             {static_cast<QWidget *>(income), static_cast<QWidget *>(rate), static_cast<QWidget *>(date)})
            layout->addWidget(w);
        binder.bind(income, QStringLiteral("IN"));
        binder.bind(rate, QStringLiteral("Curs"));
        binder.bind(date, QStringLiteral("DATE_M"));
        QObject::connect(&source, &DataSource::fieldChanged, &window, [this](Field *field) {
            if (field->name() == QLatin1String("IN"))
                table.setValue(QStringLiteral("OUT"), 0.0);
        });
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // Selects the box's whole text and types over it, key by key.
    static void typeInto(QAbstractSpinBox *box, const QString &typed)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (typed.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, typed);
    }
    QWidget window;
    Table table;
    DataSource source;
    ui::FieldBinder binder;
    ui::DecimalSpinBox *income = nullptr;
    ui::DecimalSpinBox *rate = nullptr;
    ui::DateBox *date = nullptr;
};

// A form of a date box showing `shown` and a field after it, shown and
// active.
struct DateForm {
    explicit DateForm(const QDateTime &shown)
    {
        auto *layout = new QVBoxLayout(&window);
        box = new ui::DateBox(shown, &window);
        next = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QWidget window;
    ui::DateBox *box = nullptr;
    QLineEdit *next = nullptr;
};

} // namespace

class TestTypedBoxes : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;

private Q_SLOTS:
    void init()
    {
        fixtures::remakeDatasetDatabase(m_db, m_dir.path());
        insertRow(*m_db, "NOpM", {"IN", "OUT", "Curs", "DATE_M"}, {777, 5, 1.5, "2026-05-17 00:00:00"});
    }
    void cleanup()
    {
        m_db.reset();
        QLocale::setDefault(QLocale::c());
    }

    void typedNumbersAreStored_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("refused");
        for (const char *name : {"C", "ru_RU"}) {
            const QString locale = QString::fromLatin1(name);
            QTest::addRow("%s comma", name) << locale << "85000,50" << 85000.5 << false;
            QTest::addRow("%s point", name) << locale << "85000.50" << 85000.5 << false;
            QTest::addRow("%s grouped", name) << locale << "1 234,56" << 1234.56 << false;
            QTest::addRow("%s no-break grouped", name) << locale << "1\u00A0234,56" << 1234.56 << false;
            QTest::addRow("%s below one", name) << locale << "0,3" << 0.3 << false;
            QTest::addRow("%s rate-like", name) << locale << "9,5" << 9.5 << false;
            QTest::addRow("%s negative", name) << locale << "-12,5" << -12.5 << false;
            // Letters are refused as typed: the box turns red, the row keeps 777.
            QTest::addRow("%s letters", name) << locale << "abc" << 777.0 << true;
            QTest::addRow("%s emptied", name) << locale << "" << 0.0 << false;
        }
    }
    void typedNumbersAreStored()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(bool, refused);
        QLocale::setDefault(QLocale(locale));
        Editor editor(*m_db);
        Editor::typeInto(editor.income, typed);
        // Nothing is written while the user types: the rule has not run.
        QCOMPARE(editor.table.fieldByName("OUT").asDouble(), 5.0);
        QCOMPARE(editor.income->isRefused(), refused);
        // Saving with the focus still in the box commits what it shows.
        editor.table.edit();
        editor.table.post();
        QCOMPARE(m_db->scalar("SELECT \"IN\" FROM NOpM").toDouble(), stored);
        QCOMPARE(m_db->scalar("SELECT \"OUT\" FROM NOpM").toDouble(), refused ? 5.0 : 0.0);
    }

    // Leaving the box commits; the box then shows the stored value in the
    // program's form and its own mask, whatever the machine's locale.
    void leavingCommitsAndShowsRussianForm()
    {
        for (const char *name : {"C", "ru_RU"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            Editor editor(*m_db);
            Editor::typeInto(editor.income, QStringLiteral("1234567.891"));
            Editor::typeInto(editor.rate, QStringLiteral("90,5")); // the focus leaves the income box
            QCOMPARE(editor.table.fieldByName("IN").asDouble(), 1234567.891);
            QCOMPARE(editor.income->text(), QStringLiteral("1\u00A0234\u00A0567,891"));
            QVERIFY(editor.table.fieldByName("Curs").asDouble() == 1.5); // still typing there
            editor.income->setFocus();
            QCOMPARE(editor.table.fieldByName("Curs").asDouble(), 90.5);
            QCOMPARE(editor.rate->text(), QStringLiteral("90,5000"));
            editor.table.cancel();
        }
    }

    void typedDatesAreStored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("digits only") << "31122026"
                                     << "2026-12-31 00:00:00";
        QTest::newRow("with points") << "31.12.2026"
                                     << "2026-12-31 00:00:00";
        QTest::newRow("over the old date") << "05.11.2026"
                                           << "2026-11-05 00:00:00";
        QTest::newRow("short year") << "010226"
                                    << "2026-02-01 00:00:00";
        QTest::newRow("lowest allowed") << "01.01.1991"
                                        << "1991-01-01 00:00:00";
        // Not a date: refused, the row keeps its date.
        QTest::newRow("no such day") << "31.02.2026"
                                     << "2026-05-17 00:00:00";
        QTest::newRow("below the lowest") << "31.12.1990"
                                          << "2026-05-17 00:00:00";
    }
    void typedDatesAreStored()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Editor editor(*m_db);
        Editor::typeInto(editor.date, typed);
        editor.income->setFocus(); // leaving the box
        QCOMPARE(editor.date->isRefused(), stored.startsWith(QLatin1String("2026-05-17")));
        editor.table.edit();
        editor.table.post();
        QCOMPARE(m_db->scalar("SELECT DATE_M FROM NOpM").toString(), stored);
        QCOMPARE(editor.date->text(), QDateTime::fromString(stored, Qt::ISODate).toString("dd.MM.yyyy"));
    }

    // The arrows step the part under the cursor.
    void arrowsStepThePartUnderTheCursor()
    {
        Editor editor(*m_db);
        editor.date->setFocus();
        QTest::keyClick(editor.date, Qt::Key_Home);
        QTest::keyClick(editor.date, Qt::Key_Up);
        QTest::keyClick(editor.date, Qt::Key_End);
        QTest::keyClick(editor.date, Qt::Key_Down);
        editor.income->setFocus();
        editor.table.edit();
        editor.table.post();
        QCOMPARE(m_db->scalar("SELECT DATE_M FROM NOpM").toString(), QString("2025-05-18 00:00:00"));
    }

    // A box made for a moment keeps its time, and a date typed over it
    // keeps that time too.
    void momentBoxKeepsItsTime()
    {
        QWidget window;
        auto *box = new ui::DateBox(QDateTime(QDate(2025, 4, 15), QTime(10, 30)), &window);
        window.show();
        QApplication::setActiveWindow(&window);
        QCOMPARE(box->dateTime(), QDateTime(QDate(2025, 4, 15), QTime(10, 30)));
        QCOMPARE(box->text(), QStringLiteral("15.04.2025 10:30"));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("20.04.2025"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->dateTime(), QDateTime(QDate(2025, 4, 20), QTime(10, 30)));
    }

    // Tab leaves the box as it leaves any other field of a form, taking
    // what was typed, rather than walking through the date's parts.
    void tabLeavesWithTheTypedDate()
    {
        DateForm form(QDateTime(QDate(2025, 4, 15), QTime(10, 30)));
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        ui::DateBox *box = form.box;
        QLineEdit *next = form.next;
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("20122026"));
        QTest::keyClick(box, Qt::Key_Tab);
        QVERIFY(next->hasFocus());
        QCOMPARE(box->dateTime(), QDateTime(QDate(2026, 12, 20), QTime(10, 30)));
        QCOMPARE(box->text(), QStringLiteral("20.12.2026 10:30"));
        QTest::keyClick(next, Qt::Key_Backtab);
        QVERIFY(box->hasFocus());
    }

    // Digits typed into the shown date, the cursor put there with Home or
    // the arrows, take the places of the digits under the cursor (the
    // separators are stepped over): the user gets the date typed. A digit
    // past the last one, which no date reads, is refused at once.
    void digitsTypedIntoTheShownDate_data()
    {
        QTest::addColumn<int>("rights"); // Right presses after Home
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<bool>("refused");
        const QDate day(2026, 12, 16);
        QTest::newRow("day") << 0 << "15" << QDateTime(day.addDays(-1), QTime(4, 13)) << false;
        QTest::newRow("day and month")
            << 0 << "15.11" << QDateTime(QDate(2026, 11, 15), QTime(4, 13)) << false;
        QTest::newRow("digits only") << 0 << "010320251530" << QDateTime(QDate(2025, 3, 1), QTime(15, 30))
                                     << false;
        QTest::newRow("month") << 3 << "01" << QDateTime(QDate(2026, 1, 16), QTime(4, 13)) << false;
        QTest::newRow("time") << 11 << "2359" << QDateTime(day, QTime(23, 59)) << false;
        QTest::newRow("no such day") << 0 << "3" << QDateTime(day, QTime(4, 13)) << true;
        QTest::newRow("past the end") << 16 << "5" << QDateTime(day, QTime(4, 13)) << true;
    }

    void digitsTypedIntoTheShownDate()
    {
        QFETCH(int, rights);
        QFETCH(QString, keys);
        QFETCH(QDateTime, moment);
        QFETCH(bool, refused);
        DateForm form(QDateTime(QDate(2026, 12, 16), QTime(4, 13)));
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        ui::DateBox *box = form.box;
        QLineEdit *next = form.next;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < rights; ++i)
            QTest::keyClick(box, Qt::Key_Right);
        QTest::keyClicks(box, keys);
        QCOMPARE(box->isRefused(), refused);
        QTest::keyClick(box, Qt::Key_Tab);
        QVERIFY(next->hasFocus());
        QCOMPARE(box->dateTime(), moment);
        QCOMPARE(box->text(), moment.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    }

    // A click into the box selects the whole date too: what is typed then
    // replaces it rather than landing where the click put the cursor.
    void clickedBoxTakesAWholeDate()
    {
        QWidget window;
        auto *box = new ui::DateBox(QDateTime(QDate(2025, 4, 15), QTime(10, 30)), &window);
        auto *other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        auto *line = box->findChild<QLineEdit *>();
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() / 3, line->height() / 2));
        QCoreApplication::processEvents();
        QVERIFY(box->hasFocus());
        QTest::keyClicks(box, QStringLiteral("20.04.2025"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->dateTime(), QDateTime(QDate(2025, 4, 20), QTime(10, 30)));
        QVERIFY(!box->isRefused());
    }

    // Digits typed on the drop-down calendar are read as the box reads them:
    // "85000" is no date and is refused there in red, the box keeps its
    // date; a date typed whole and taken with Enter becomes the box's.
    void dropDownCalendarTakesOnlyDates()
    {
        DateForm form(QDateTime(QDate(2025, 4, 15), QTime(0, 0)));
        ui::DateBox *box = form.box;
        box->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        box->setCalendarPopup(true);
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 5, box->height() / 2));
        QCalendarWidget *calendar = box->calendarWidget();
        QVERIFY(calendar && calendar->isVisible());
        auto *days = calendar->findChild<QAbstractItemView *>();
        QVERIFY(days);
        QTest::keyClicks(days, QStringLiteral("85000"));
        QTest::keyClick(days, Qt::Key_Return);
        QCOMPARE(box->date(), QDate(2025, 4, 15));
        QCOMPARE(box->text(), QStringLiteral("15.04.2025"));
        QVERIFY(calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), QDate(2025, 4, 15));
        QLabel *typed = ui::typedDateField(calendar);
        QVERIFY(typed);
        QCOMPARE(typed->text(), QStringLiteral("85000\nВведите дату: ДД.ММ.ГГГГ."));
        QCOMPARE(typed->palette().color(QPalette::Window), QColor(255, 200, 200));
        for (int k = 0; k < 5; ++k)
            QTest::keyClick(days, Qt::Key_Backspace);
        QVERIFY(!ui::typedDateField(calendar));
        QTest::keyClicks(days, QStringLiteral("01.05.2025"));
        QTest::keyClick(days, Qt::Key_Return);
        QCOMPARE(box->date(), QDate(2025, 5, 1));
        QVERIFY(!calendar->isVisible());
    }

    // An emptied required date is refused at the save, which writes nothing.
    void blankDateIsRefused()
    {
        Editor editor(*m_db);
        Editor::typeInto(editor.date, QString());
        editor.income->setFocus();
        QCOMPARE(editor.date->text().trimmed(), QString());
        editor.table.edit();
        QVERIFY_THROWS_EXCEPTION(ui::Refusal, editor.table.post());
        QVERIFY(editor.date->hasFocus());
        editor.table.cancel();
        QCOMPARE(m_db->scalar("SELECT DATE_M FROM NOpM").toString(), QString("2026-05-17 00:00:00"));
    }
};

LEDGORA_TEST(TestTypedBoxes)
#include "tst_typedboxes.moc"
