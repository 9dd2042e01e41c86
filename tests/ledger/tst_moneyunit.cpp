#include "DataModule.h"
#include "DatasetModel.h"
#include "DecimalSpinBox.h"
#include "GridNavigator.h"
#include "Languageconst.h"
#include "MoneyRules.h"
#include "MoneyUnit.h"
#include "ScriptedPrompt.h"
#include "SilentButtons.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "helper_ratesdocuments.h"
#include "helper_ratesfixture.h"
#include "uRateFromInet.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QTableView>
#include <QToolButton>
#include <QValueAxis>
#include <QtTest>

namespace {

double projectSum(RatesFixture &fixture, int project)
{
    return fixture.database()
        .scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {project})
        .toDouble();
}

} // namespace

class TestMoneyUnit : public QObject {
    Q_OBJECT

    // The window shown, on the second currency: the navigator of its rates,
    // or null when the window or the currency could not be reached.
    static ui::GridNavigator *showRatesOfSecondCurrency(TfmMoney &window, TDM &dm)
    {
        window.show();
        if (!QTest::qWaitForWindowActive(&window) || !dm.SafeLocate(dm.Table_Money.get(), "ID", 2))
            return nullptr;
        return window.TabSheet1->findChild<ui::GridNavigator *>(QStringLiteral("CurseNavigator"));
    }

private Q_SLOTS:
    // Every button that shows an icon alone names its command in its tip.
    void everyIconButtonNamesItsCommand()
    {
        RatesFixture fixture;
        TfmMoney window(fixture.dm(), fixture.settings());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(silentButtons(window).isEmpty(),
                 qPrintable(silentButtons(window).join(QStringLiteral(", "))));
    }

    void downloadCommandNames()
    {
        QCOMPARE(MoneyRules::todayDownloadCaption(0), QStringLiteral("Обновить через интернет"));
        QCOMPARE(MoneyRules::periodDownloadCaption(0), QStringLiteral("Курсы валют за период с ЦБ России"));
        QCOMPARE(MoneyRules::todayDownloadCaption(1),
                 QStringLiteral("Обновить через интернет (National Bank of Moldova)"));
        QCOMPARE(MoneyRules::periodDownloadCaption(1),
                 QStringLiteral("Курсы валют за период (National Bank of Moldova)"));
        QCOMPARE(MoneyRules::deleteCurrencyQuestion(QStringLiteral("Евро")),
                 QStringLiteral("ВНИМАНИЕ! Удалить :Евро ?"));
    }

    // The base currency and a currency of an operation stay; one named only
    // by an account goes, and its rate rows stay behind.
    void deletesCurrency_data()
    {
        QTest::addColumn<int>("currency");
        QTest::addColumn<bool>("refused");
        QTest::newRow("base") << 1 << true;
        QTest::newRow("used by an operation") << 2 << true;
        QTest::newRow("named only by an account") << 3 << false;
    }

    void deletesCurrency()
    {
        QFETCH(int, currency);
        QFETCH(bool, refused);
        RatesFixture fixture;
        fixture.addOperation(2);
        fixture.database().exec(QStringLiteral("UPDATE \"Schet\" SET \"ID_Currency\" = 3"));
        fixture.database().exec(
            QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES "
                           "(3, 26.5, '2002-03-02')"));
        TDM &dm = fixture.dm();
        TfmMoney window(dm, fixture.settings());
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "ID", currency));

        const QString name =
            dm.database().scalar("SELECT \"DESCR\" FROM \"Money\" WHERE \"ID\" = ?", {currency}).toString();
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok);
        window.DelValute();
        QCOMPARE(prompt.requests().first().text, MoneyRules::deleteCurrencyQuestion(name));
        const bool stillThere =
            dm.database().scalar("SELECT COUNT(*) FROM \"Money\" WHERE \"ID\" = ?", {currency}).toInt() == 1;
        QCOMPARE(stillThere, refused);
        if (refused) {
            QCOMPARE(prompt.count(), 2);
            QCOMPARE(prompt.last().text,
                     QStringLiteral("Данная запись участвует в документообороте и не может быть удалена!"));
            QCOMPARE(prompt.last().caption, QStringLiteral("Запрещенное действие"));
            QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
        } else {
            QCOMPARE(prompt.count(), 1);
            QCOMPARE(fixture.ratesOf(3).size(), 1);
        }
        window.close();
    }

    // "Вставить" shows the new currency's row in the grid; a code typed
    // there is the new currency's, and the currency the grid stood on keeps
    // its own.
    void newCurrencyIsTypedIntoItsGridRow()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        TfmMoney window(dm, fixture.settings());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractItemModel *grid = window.GridMoney->model();
        // The list's columns are headed by what the fields mean, not by their names.
        QCOMPARE(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Валюта"));
        QCOMPARE(grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Полное наименование"));
        const int before = grid->rowCount();
        auto codes = [&] {
            return dm.database()
                .scalar(QStringLiteral("SELECT group_concat(\"CODE\", ',') FROM "
                                       "(SELECT \"CODE\" FROM \"Money\" ORDER BY \"ID\")"))
                .toString();
        };
        const QString stored = codes();
        QVERIFY(!window.LabelName1->text().isEmpty());
        window.aMoneyInsert->trigger();
        QCOMPARE(grid->rowCount(), before + 1);
        // The new row is not named after the row the insert started from.
        QCOMPARE(window.LabelName1->text(), QString());
        const QModelIndex code = grid->index(window.GridMoney->currentIndex().row(), 0);
        QCOMPARE(code.data().toString(), QString());
        window.GridMoney->setCurrentIndex(code);
        window.GridMoney->setFocus();
        QTest::keyClicks(window.GridMoney, QStringLiteral("C"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("HF"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(codes(), stored + QStringLiteral(",CHF"));
        QCOMPARE(grid->rowCount(), before + 1);
        window.close();
    }

    // A currency's name typed into the list takes no more characters than
    // the field holds: the cell showed a longer name whole and stored its
    // first 32 characters.
    void aNameTypedInTheListIsStoredAsShown()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        TfmMoney window(dm, fixture.settings());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractItemModel *grid = window.GridMoney->model();
        const QModelIndex name = grid->index(0, 1);
        window.GridMoney->setCurrentIndex(name);
        window.GridMoney->setFocus();
        QTest::keyClick(window.GridMoney, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(window.GridMoney->indexWidget(name));
        QVERIFY(editor);
        editor->selectAll();
        const QString typed = QStringLiteral("Российский рубль (до деноминации 1998 года)");
        testsupport::typeText(editor, typed);
        const QString shown = editor->text();
        QCOMPARE(shown, typed.left(32));
        QTest::keyClick(editor, Qt::Key_Return);
        const int id = dm.database().scalar(QStringLiteral("SELECT MIN(\"ID\") FROM \"Money\"")).toInt();
        QTRY_COMPARE(dm.database()
                         .scalar(QStringLiteral("SELECT \"DESCR\" FROM \"Money\" WHERE \"ID\" = ?"), {id})
                         .toString(),
                     shown);
        window.close();
    }

    // "Вставить" puts the user into the new rate's box, which shows the
    // default 1: the rate typed there is the rate stored, not "91,25" typed
    // in front of the "1". It keeps every digit typed up to the fifteen a
    // stored number holds; a digit past them is refused with the reason,
    // where the box took "99999,123456789012" and showed back
    // 99999,123456789006.
    void aRateIsTypedOverTheNewRowsDefault_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("rate") << "91,25" << 91.25 << "91,25" << QString();
        QTest::newRow("more digits than kept") << "99999,123456789012" << 99999.123456789 << "99999,123456789"
                                               << "Не больше 15 значащих цифр.";
    }
    void aRateIsTypedOverTheNewRowsDefault()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        ui::ScriptedPrompt prompt;
        TfmMoney window(dm, fixture.settings());
        ui::GridNavigator *navigator = showRatesOfSecondCurrency(window, dm);
        QVERIFY(navigator);
        QTest::mouseClick(navigator->button(ui::NavigatorButton::Insert), Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), window.EditCurs);
        QCOMPARE(window.EditCurs->text(), QStringLiteral("1"));
        QTest::keyClicks(QApplication::focusWidget(), typed);
        auto *rate = qobject_cast<ui::DecimalSpinBox *>(window.EditCurs);
        QVERIFY(rate);
        QCOMPARE(rate->isRefused(), !refusal.isEmpty());
        if (!refusal.isEmpty())
            QCOMPARE(rate->toolTip(), refusal);
        QTest::mouseClick(navigator->button(ui::NavigatorButton::Post), Qt::LeftButton);
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(window.EditCurs->text(), shown);
        QCOMPARE(fixture.ratesOf(2), (QMap<QDate, double>{{QDate::currentDate(), stored}}));
        window.close();
    }

    // A second rate typed for a day that has one replaces it, and the user
    // is told: the day keeps one rate, the later.
    void aSecondRateOfADayReplacesTheFirst()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        ui::ScriptedPrompt prompt;
        TfmMoney window(dm, fixture.settings());
        ui::GridNavigator *navigator = showRatesOfSecondCurrency(window, dm);
        QVERIFY(navigator);
        for (const QString &typed : {QStringLiteral("91,25"), QStringLiteral("92,5")}) {
            QTest::mouseClick(navigator->button(ui::NavigatorButton::Insert), Qt::LeftButton);
            QTRY_COMPARE(QApplication::focusWidget(), window.EditCurs);
            testsupport::typeOver(window.EditCurs, typed);
            QTest::mouseClick(navigator->button(ui::NavigatorButton::Post), Qt::LeftButton);
        }
        const QDate today = QDate::currentDate();
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, QStringLiteral("Курс валюты на ") +
                                         today.toString(QStringLiteral("dd.MM.yyyy")) +
                                         QStringLiteral(" уже был записан: прежний курс заменен новым."));
        QCOMPARE(fixture.database()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM \"Curs\" WHERE \"ID_Money\" = 2"))
                     .toInt(),
                 1);
        QCOMPARE(fixture.ratesOf(2), (QMap<QDate, double>{{today, 92.5}}));
        QCOMPARE(window.GridCurse->model()->rowCount(), 1);
        QCOMPARE(window.EditCurs->text(), QStringLiteral("92,5"));
        QCOMPARE(dm.GetRateOnDate(2, today), 92.5);
        window.close();
    }

    // The main path: a rate typed for the dollar shows in the grid, the
    // window's close makes it today's rate and recomputes the projects.
    void addsRateAndRecomputesOnClose()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        const int project = fixture.addProject(QStringLiteral("Отпуск"));
        fixture.addOperation(2, project);

        ui::ScriptedPrompt prompt;
        TfmMoney window(dm, fixture.settings());
        window.show();
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "ID", 2));
        QCOMPARE(window.curseModel()->rowCount(), 0);

        window.aCurseInsert->trigger();
        QVERIFY(dm.Table_Curse->isEditing());
        QCOMPARE(window.EditDate->date(), QDate::currentDate());
        window.EditCurs->setValue(30.5);
        window.EditDate->setDate(QDate::currentDate().addDays(-1));
        window.aCursePost->trigger();
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(fixture.ratesOf(2), (QMap<QDate, double>{{QDate::currentDate().addDays(-1), 30.5}}));
        QCOMPARE(window.curseModel()->rowCount(), 1);
        QCOMPARE(window.GridCurse->model()->rowCount(), 1);
        QVERIFY(dm.RatesChanged);

        // A rate of 0 is corrected to 1 by the rate rule, with its message.
        window.aCurseInsert->trigger();
        window.EditCurs->setValue(0);
        window.EditDate->setDate(QDate(2002, 3, 2));
        window.aCursePost->trigger();
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.startsWith(QStringLiteral("Значение курса НЕ МОЖЕТ быть нулевым")));
        QCOMPARE(fixture.ratesOf(2).value(QDate(2002, 3, 2)), 1.0);

        window.close();
        QCOMPARE(fixture.curCurs(2), 30.5);
        QCOMPARE(projectSum(fixture, project), -305.0);
    }

    // Ten years of the dollar's daily rates: the grid shows them newest
    // first reading the pages it shows, a new rate takes its place by date,
    // and the chart draws every one of them.
    void yearsOfRatesShowNewestFirst()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        // Day n (0 = 1 January 2010) at 30 + n / 1000, to 31 December 2019.
        fixture.database().exec(QStringLiteral(
            "WITH RECURSIVE day(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM day WHERE n < 3651) "
            "INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") "
            "SELECT 2, 30 + n / 1000.0, date('2010-01-01', '+' || n || ' days') FROM day"));
        ui::ScriptedPrompt prompt;
        TfmMoney window(dm, fixture.settings());
        window.show();
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "ID", 2));
        QAbstractItemModel &grid = *window.GridCurse->model();
        QCOMPARE(grid.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Курс"));
        QCOMPARE(grid.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Дата"));
        QCOMPARE(grid.rowCount(), 3652);
        QCOMPARE(grid.index(0, 1).data(Qt::EditRole).toDate(), QDate(2019, 12, 31));
        QCOMPARE(grid.index(0, 0).data(Qt::EditRole).toDouble(), 33.651);
        db::Table &rates = *dm.Table_Curse;
        QVERIFY(rates.heldRowCount() <= 2 * rates.fetchPageRows());

        // Choosing a row of the grid moves the rate table there.
        window.GridCurse->setCurrentIndex(grid.index(5, 0));
        QCOMPARE(rates.fieldByName(QStringLiteral("Date")).asDate(), QDate(2019, 12, 26));

        window.aCurseInsert->trigger();
        window.EditCurs->setValue(34.5);
        window.EditDate->setDate(QDate(2020, 1, 9));
        window.aCursePost->trigger();
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(grid.rowCount(), 3653);
        QCOMPARE(grid.index(0, 1).data(Qt::EditRole).toDate(), QDate(2020, 1, 9));
        QCOMPARE(grid.index(1, 1).data(Qt::EditRole).toDate(), QDate(2019, 12, 31));

        window.PageControl1->setCurrentWidget(window.TabSheet2);
        QCOMPARE(window.Series->count(), 3653);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(window.Series->at(0).x())).date(), QDate(2010, 1, 1));
        QCOMPARE(window.Series->at(3652).y(), 34.5);
        window.close();
    }

    // The dollar's only rate shows on the chart as its point, on an axis of
    // labels that differ.
    void aSingleRateShowsOnTheChart()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        fixture.database().exec(QStringLiteral(
            "INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 90.5, '2026-12-16')"));
        ui::ScriptedPrompt prompt;
        TfmMoney window(dm, fixture.settings());
        window.show();
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "ID", 2));
        window.PageControl1->setCurrentWidget(window.TabSheet2);
        QCOMPARE(window.Series->count(), 1);
        QVERIFY(window.Series->pointsVisible());
        QValueAxis *values = nullptr;
        for (QAbstractAxis *axis : window.Series->attachedAxes())
            if (auto *value = qobject_cast<QValueAxis *>(axis))
                values = value;
        QVERIFY(values);
        QVERIFY(values->min() < 90.5 && values->max() > 90.5);
        QVERIFY((values->max() - values->min()) / (values->tickCount() - 1) >= 0.01 - 1e-9);
        window.close();
    }

    void deletesRateAfterQuestion()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        fixture.database().exec(
            QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES "
                           "(3, 26.5, '2002-03-02')"));
        TfmMoney window(dm, fixture.settings());
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "ID", 3));
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Cancel);
        window.NDeleteClick();
        QCOMPARE(prompt.last().text,
                 MoneyRules::deleteRateQuestion(QStringLiteral("Евро"), QDate(2002, 3, 2)));
        QCOMPARE(prompt.last().buttons, ui::PromptButtons(ui::PromptButton::Ok | ui::PromptButton::Cancel));
        QCOMPARE(fixture.rateRowCount(), 1);
        prompt.answer(ui::PromptButton::Ok);
        window.NDeleteClick();
        QCOMPARE(fixture.rateRowCount(), 0);
        QVERIFY(dm.RatesChanged);

        // The dollar has no rate: nothing to ask.
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "ID", 2));
        window.NDeleteClick();
        QCOMPARE(prompt.count(), 2);
        window.close();
    }

    // The newest rate deleted with "Удалить": the next one (the newest left)
    // is the current rate, in the grid and in the boxes, so a second
    // "Удалить" asks about it, not about the one below it; likewise the
    // currency after a deleted one.
    void afterADeleteTheNextRateIsCurrent()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        for (const char *day : {"2002-03-01", "2002-03-02", "2002-03-03"})
            fixture.database().exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") "
                                                   "VALUES (3, 26.5, ?)"),
                                    {QString::fromLatin1(day)});
        TfmMoney window(dm, fixture.settings());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "ID", 3));
        QCOMPARE(window.EditDate->date(), QDate(2002, 3, 3));
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        QTest::mouseClick(window.btnDeleteRate, Qt::LeftButton);
        QCOMPARE(fixture.rateRowCount(), 2);
        QCOMPARE(window.EditDate->date(), QDate(2002, 3, 2));
        QCOMPARE(window.GridCurse->currentIndex().row(), 0);
        QCOMPARE(dm.Table_Curse->currentRow(), 0);

        // The same for a currency deleted from the middle of the list.
        fixture.database().exec(QStringLiteral("INSERT INTO \"Money\" (\"CODE\", \"DESCR\") VALUES "
                                               "('GBP', 'Фунт'), ('CHF', 'Франк')"));
        QVERIFY(dm.ReopenDataSet(dm.Table_Money.get()));
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "CODE", QStringLiteral("EUR")));
        QCOMPARE(window.EditCode->text(), QStringLiteral("EUR"));
        window.DelValute();
        QCOMPARE(window.EditCode->text(), QStringLiteral("GBP"));
        QCOMPARE(dm.Table_Money->fieldByName(QStringLiteral("CODE")).asString(), QStringLiteral("GBP"));
        window.close();
    }

    // Without a rate change in the run, closing refreshes today's rates only.
    void closeWithoutChangesLeavesProjects()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        const int project = fixture.addProject(QStringLiteral("Ремонт"));
        fixture.database().exec(
            QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES "
                           "(2, 29.0, '2002-03-02')"));
        fixture.database().exec(
            QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = 123 WHERE \"Id_Dolg\" = ?"), {project});
        QVERIFY(!dm.RatesChanged);
        {
            TfmMoney window(dm, fixture.settings());
            window.show();
            window.close();
        }
        QCOMPARE(fixture.curCurs(2), 29.0);
        QCOMPARE(projectSum(fixture, project), 123.0);
    }

    // The period command from the window: tables saved and reopened first,
    // the dialog run, the rate grid showing the new rows.
    void periodDownloadFromWindow()
    {
        RatesFixture fixture;
        TDM &dm = fixture.dm();
        dm.main = &fixture.main;
        fixture.routeBare();
        const QDate day(2002, 3, 2);
        fixture.routeXml(RatesFixture::cbrTarget(day), ratesdocs::cbrDay("02.03.2002"));
        fixture.routeXml(RatesFixture::cbrTarget(QDate::currentDate()),
                         ratesdocs::cbrDay(QDate::currentDate().toString("dd.MM.yyyy")));
        ui::ScriptedPrompt prompt;
        TfmMoney window(dm, fixture.settings());
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "ID", 2));
        window.runPeriodDialog = [day](TfmRateFromInet &dialog) {
            dialog.setPeriod({day, day});
            dialog.btOkClick();
            return dialog.result();
        };
        window.aPeriodFromInet->trigger();
        QVERIFY(fixture.main.saves >= 1);
        QCOMPARE(fixture.ratesOf(2).value(day), 30.9436);
        QCOMPARE(prompt.last().text, tx::lg_UpdtRateComplete());
        QVERIFY(dm.RatesChanged);
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), "ID", 2));
        QCOMPARE(window.curseModel()->rowCount(), 2); // that day and today
        window.close();
        dm.main = nullptr;
    }
};

LEDGORA_TEST(TestMoneyUnit)
#include "tst_moneyunit.moc"
