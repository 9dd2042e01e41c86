/*
 * Checks the choice of an operation for a deal at two levels: the plain functions in selectop,
 * which map pages and items to codes and compute interest, and the TfmSelectOperation dialog built
 * on them. Each dialog test creates its own chooser, so no state passes between tests. The deal's
 * kind, sums and rate are assigned before show(), then selectItem() picks an operation,
 * btOkClick() confirms, and the outcome is read from OperationCode and interestResult().
 */
#include "SelectOperationRules.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "uSelectOperation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using selectop::Page;

// The deal chooser: its codes, pages, interest helper and "Далее".
class TestSelectOperation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Codes are not item positions: debt item 5 gives 7 and item 6 gives 9. The interest codes 9
    // and 10 appear on both pages at different positions, so a code alone does not identify the
    // page. Inserting or moving an item means changing these rows together with the mapping.
    void codesOfItems_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        // The page travels through the table as an int and is cast back in the test, which spares
        // registering the enum as a metatype.
        const int debt = int(Page::Debt);
        const int business = int(Page::Business);
        QTest::newRow("debt nothing") << debt << 0 << "Ничего не делать" << 0;
        QTest::newRow("we borrow") << debt << 1 << "Мы Берем в долг!" << 1;
        QTest::newRow("we repay") << debt << 2 << "Мы Возвращаем долг!" << 2;
        QTest::newRow("we lend") << debt << 3 << "Даем в долг!" << 3;
        QTest::newRow("returned") << debt << 4 << "Возврат долга!" << 4;
        QTest::newRow("written off") << debt << 5 << "Списание долга!" << 7;
        QTest::newRow("debt pays interest") << debt << 6 << "Платим проценты" << 9;
        QTest::newRow("debt gets interest") << debt << 7 << "Получаем проценты" << 10;
        QTest::newRow("business nothing") << business << 0 << "Ничего не делать" << 0;
        QTest::newRow("investment") << business << 1 << "Вклад в дело!" << 5;
        QTest::newRow("profit") << business << 2 << "Прибыль от дела!" << 6;
        QTest::newRow("funds off") << business << 3 << "Списать средства!" << 8;
        QTest::newRow("ordinary") << business << 4 << "Обычный платеж (выбор)" << 11;
        QTest::newRow("business pays interest") << business << 5 << "Платим проценты" << 9;
        QTest::newRow("business gets interest") << business << 6 << "Получаем проценты" << 10;
        // Business items end at 6. An index past the end must give code 0, the same as doing
        // nothing, and an empty text.
        QTest::newRow("beyond the list") << business << 7 << QString() << 0;
    }

    void codesOfItems()
    {
        QFETCH(int, page);
        QFETCH(int, item);
        QFETCH(QString, text);
        QFETCH(int, code);
        QCOMPARE(selectop::CodeOf(Page(page), item), code);
        QCOMPARE(selectop::PageItems(Page(page)).value(item), text);
    }

    void pagesFollowTheKind()
    {
        // The kind is matched by its text, and a known kind hides the other page.
        const selectop::Pages debt = selectop::PagesFor(QStringLiteral("долг"));
        QVERIFY(debt.debtVisible && !debt.businessVisible);
        const selectop::Pages business = selectop::PagesFor(QStringLiteral("бизнес"));
        QVERIFY(!business.debtVisible && business.businessVisible);
        QCOMPARE(business.active, Page::Business);
        // A language file that renamed the kinds: both pages, debts in front.
        const selectop::Pages other = selectop::PagesFor(QStringLiteral("debt"));
        QVERIFY(other.debtVisible && other.businessVisible);
        QCOMPARE(other.active, Page::Debt);
    }

    void interestFigures()
    {
        // The rate in percent comes first, then the base: 1000 * 12 / 100 = 120.
        QCOMPARE(selectop::InterestAmount(12, 1000), 120.0);
        // 39.9996 rounded to 3 decimals.
        QCOMPARE(selectop::InterestAmount(12, 333.33), 40.0);
        // 333.33 * 7.5 / 100 = 24.99975, which becomes 25.000 at three decimals. The comparison of
        // doubles is tight enough to fail on the unrounded value.
        QCOMPARE(selectop::InterestAmount(7.5, 333.33), 25.0);
    }

    void chooserComputesInterestOnEitherBase()
    {
        TfmSelectOperation chooser;
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Выберите операцию"));
        chooser.DealKind = QStringLiteral("долг");
        chooser.DebtSum = 1000;
        chooser.DebtRest = 333.33;
        chooser.InterestRate = 12;
        chooser.show();
        // Tab 1 is the business page, hidden for a debt.
        QVERIFY(!chooser.cxPageControl1->isTabVisible(1));
        chooser.selectItem(Page::Debt, 6); // "Платим проценты"
        QCOMPARE(chooser.OperationCode, 9);
        // isVisibleTo() asks about the panel relative to the chooser, so the answer does not
        // depend on the window being on screen.
        QVERIFY(chooser.cxTabControl1->isVisibleTo(&chooser));
        QVERIFY(chooser.cxCheckBox1->isChecked());
        // The full debt sum is the first base: 12 percent of 1000.
        QCOMPARE(chooser.cxCalcEdit3->value(), 120.0);
        // Switching the base recomputes at once from DebtRest: 12 percent of 333.33, rounded to
        // 40.
        chooser.cxRadioButton2->setChecked(true);
        QCOMPARE(chooser.cxCalcEdit3->value(), 40.0);
        QVERIFY(!chooser.cxCalcEdit1->isEnabled());
        QSignalSpy finished(&chooser, &QDialog::finished);
        chooser.btOkClick();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        QCOMPARE(chooser.interestResult(), 40.0);
    }

    void withoutADebtSumTheRestIsTheBase()
    {
        TfmSelectOperation chooser;
        chooser.DealKind = QStringLiteral("бизнес");
        chooser.DebtRest = 500;
        chooser.InterestRate = 10;
        chooser.show();
        // DebtSum was left unset, so the chooser itself moves to the remaining debt as the base.
        QVERIFY(chooser.cxRadioButton2->isChecked());
        QVERIFY(!chooser.cxPageControl1->isTabVisible(0));
        // Business item 5 has code 9, the same as debt item 6, so the helper works here too: 10
        // percent of 500 is 50.
        chooser.selectItem(Page::Business, 5);
        QCOMPARE(chooser.cxCalcEdit3->value(), 50.0);
    }

    void panelFollowsTheCodeUntilTheBoxIsClicked()
    {
        TfmSelectOperation chooser;
        chooser.DealKind = QStringLiteral("долг");
        chooser.DebtSum = 1000;
        chooser.InterestRate = 12;
        chooser.show();
        // Code 10 opens the panel, and code 1 below closes it and clears the box, as long as the
        // user has not touched the box.
        chooser.selectItem(Page::Debt, 7);
        QVERIFY(chooser.cxTabControl1->isVisibleTo(&chooser));
        chooser.selectItem(Page::Debt, 1);
        QVERIFY(!chooser.cxTabControl1->isVisibleTo(&chooser));
        QVERIFY(!chooser.cxCheckBox1->isChecked());
        // Once clicked, the box alone decides.
        chooser.cxCheckBox1->click();
        QVERIFY(chooser.cxTabControl1->isVisibleTo(&chooser));
        chooser.selectItem(Page::Debt, 2);
        QVERIFY(chooser.cxTabControl1->isVisibleTo(&chooser));
        // click() is used and not setChecked(), because only a click emits clicked() and so counts
        // as the user's decision. The box is now off, and even code 9, which would otherwise open
        // the panel, leaves it hidden.
        chooser.cxCheckBox1->click();
        chooser.selectItem(Page::Debt, 6);
        QVERIFY(!chooser.cxTabControl1->isVisibleTo(&chooser));
        // A hidden helper hands back no interest.
        chooser.btOkClick();
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        QCOMPARE(chooser.OperationCode, 9);
        // With the panel open this would be 12 percent of 1000, or 120. Hiding it drops the amount
        // but not the operation code.
        QCOMPARE(chooser.interestResult(), 0.0);
    }

    void nothingChosenKeepsTheDialogOpen()
    {
        TfmSelectOperation chooser;
        chooser.DealKind = QStringLiteral("долг");
        chooser.show();
        chooser.selectItem(Page::Debt, 2);
        QCOMPARE(chooser.OperationCode, 2);
        // A real operation is chosen first, so this shows that going back to item 0 clears code 2
        // instead of leaving it to be confirmed.
        chooser.selectItem(Page::Debt, 0);
        QSignalSpy finished(&chooser, &QDialog::finished);
        chooser.btOkClick();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(chooser.OperationCode, 0);
        QVERIFY(chooser.isVisible());
    }

    void aTypedResultStands()
    {
        TfmSelectOperation chooser;
        chooser.DealKind = QStringLiteral("долг");
        chooser.DebtSum = 1000;
        chooser.InterestRate = 12;
        // The program runs under the Russian locale: a decimal comma.
        chooser.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        chooser.show();
        chooser.selectItem(Page::Debt, 6);
        // The computed 120 is overwritten by hand. Typing 20 into the other field must not
        // recompute it: 20 percent of 1000 would give 200, yet 99.5 has to survive. The locale set
        // above reaches the child fields and makes the comma a valid separator.
        testsupport::typeAndLeave(chooser.cxCalcEdit3, QStringLiteral("99,5"));
        testsupport::typeAndLeave(chooser.cxSpinEdit1, QStringLiteral("20"));
        QCOMPARE(chooser.cxCalcEdit3->value(), 99.5);
    }
};

LEDGORA_TEST(TestSelectOperation)
#include "tst_selectoperation.moc"
