/*
 * Checks the loan calculator at three levels: the bare credit functions, the calculator window
 * driven by mouse and keyboard, and the saving dialog that writes payments to the database. An
 * Input built by loan() goes through credit::compute, and the rows of the resulting schedule go on
 * to credit::saveSchedule. The window and saving tests lay out a temporary data folder, connect a
 * TDM to it and open the data sets before a window or a save uses them. Modal dialogs are replaced
 * by callbacks and scripted answers, which must be in place before the click that leads to them.
 */
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "DirectoryWindow.h"
#include "FormatFloat.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "Typing.h"
#include "uSelectDolg.h"
#include "ufmCreditCalc.h"
#include "ufmCreditCalcRules.h"
#include "ufmGenerateRecord.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cmath>

using credit::Input;
using credit::PaymentType;

namespace {

// The sum is the whole amount before the down payment comes off, and the rate is in percent a
// year, so 12 means 1 % a month. Fields not set here keep Input's defaults. The first date is the
// last day of a month, so later payments have to be fitted into shorter months.
Input loan(double sum, double rate, int months, PaymentType type, double down = 0)
{
    Input in;
    in.sum = sum;
    in.rate = rate;
    in.months = months;
    in.type = type;
    in.downPayment = down;
    in.first = QDate(2025, 1, 31);
    return in;
}

// A data folder with the calculator over it, shown and active.
struct ShownCalculator {
    // Member order matters: members are destroyed in reverse, so the calculator goes before the
    // data module it was built on, and the folder is removed last.
    QTemporaryDir dir;
    TDM dm;
    std::unique_ptr<TfmCreditCalc> calculator;
    // Returns false when the data sets don't open or the window doesn't become active in time.
    // Callers must check it, because typed keys need an active window and calculator stays null
    // after the first kind of failure.
    bool open()
    {
        fixtures::makeDataFolder(dir.path());
        dm.connect(dir.path());
        if (!dm.OpenAllDataSets())
            return false;
        calculator = std::make_unique<TfmCreditCalc>(dm);
        calculator->show();
        return QTest::qWaitForWindowActive(calculator.get());
    }
};

// Takes at most count dates and stops early when the schedule is shorter, so a schedule with too
// few rows shows up as a failed comparison and not as a read past the end.
QStringList dates(const credit::Schedule &s, int count)
{
    QStringList out;
    for (int k = 0; k < count && k < int(s.rows.size()); ++k)
        out << s.rows[size_t(k)].date.toString(Qt::ISODate);
    return out;
}

} // namespace

class TestCreditCalc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Figures worked out by hand for each case: each row's interest is the
    // month's interest on what is still owed, rounded, its principal what
    // the payment leaves, and the last row pays off the rest of the loan.
    // Short annuity: A = 1000 * 0.01 / (1 - 1.01^-3) = 340.0221; row 1:
    // interest 10.00, principal 330.02; row 2: interest 669.9779 * 0.01 =
    // 6.70, principal 333.32; row 3: principal 1000 - 330.02 - 333.32 =
    // 336.66, interest 336.6557 * 0.01 = 3.37, paying 340.03; interest in
    // all 20.07. Differentiated: month k's interest is (13 - k) * 1000.00 /
    // 12, the principal the rounded payment less it (8333.33 or .34), and
    // row 12 pays the 8333.34 left with 83.33 of interest.
    void schedules_data()
    {
        QTest::addColumn<double>("sum");
        QTest::addColumn<double>("down");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("months");
        // Cast to PaymentType in the test: 0 is the annuity, 1 the differentiated loan.
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("monthly");
        QTest::addColumn<double>("interest");
        QTest::addColumn<double>("paid");
        // Interest as a percentage of the amount lent, after the down payment: 78286.05 on 500000
        // - 100000 gives 19.57, where the full 500000 would give 15.66.
        QTest::addColumn<double>("overpaid");
        // The remaining figure is all that is still to be paid, future interest included, not the
        // principal owed. In the first annuity row it is 106618.53 - 8884.88 = 97733.65.
        QTest::addColumn<QList<double>>("first"); // payment, interest, principal, remaining
        QTest::addColumn<QList<double>>("last");
        QTest::newRow("annuity") << 100000.0 << 0.0 << 12.0 << 12 << 0 << 8884.88 << 6618.53 << 106618.53
                                 << 6.62 << QList<double>{8884.88, 1000.00, 7884.88, 97733.65}
                                 << QList<double>{8884.85, 87.97, 8796.88, 0.0};
        // The monthly figure stays the annuity payment, 8884.88, for the differentiated type too,
        // although its own payments fall from 9333.33 to 8416.67.
        QTest::newRow("differentiated")
            << 100000.0 << 0.0 << 12.0 << 12 << 1 << 8884.88 << 6500.00 << 106500.00 << 6.50
            << QList<double>{9333.33, 1000.00, 8333.33, 97166.67}
            << QList<double>{8416.67, 83.33, 8333.34, 0.0};
        // At rate 0 the annuity formula would divide 0 by 0, so the loan has to be split evenly:
        // 120000 / 12 = 10000. Both payment types then give the same rows.
        QTest::newRow("rate 0 annuity")
            << 120000.0 << 0.0 << 0.0 << 12 << 0 << 10000.0 << 0.0 << 120000.0 << 0.0
            << QList<double>{10000, 0, 10000, 110000} << QList<double>{10000, 0, 10000, 0};
        QTest::newRow("rate 0 differentiated")
            << 120000.0 << 0.0 << 0.0 << 12 << 1 << 10000.0 << 0.0 << 120000.0 << 0.0
            << QList<double>{10000, 0, 10000, 110000} << QList<double>{10000, 0, 10000, 0};
        QTest::newRow("short annuity")
            << 1000.0 << 0.0 << 12.0 << 3 << 0 << 340.02 << 20.07 << 1020.07 << 2.01
            << QList<double>{340.02, 10.00, 330.02, 680.05} << QList<double>{340.03, 3.37, 336.66, 0.0};
        // Interest runs on the 400000 left after the down payment, so the first month's is 4000.00
        // and not 5000.00. The last payment is 13 kopecks above the others because it takes up the
        // rounding of the 35 before it.
        QTest::newRow("down payment")
            << 500000.0 << 100000.0 << 12.0 << 36 << 0 << 13285.72 << 78286.05 << 478286.05 << 19.57
            << QList<double>{13285.72, 4000.00, 9285.72, 465000.33}
            << QList<double>{13285.85, 131.54, 13154.31, 0.0};
    }
    void schedules()
    {
        QFETCH(double, sum);
        QFETCH(double, down);
        QFETCH(double, rate);
        QFETCH(int, months);
        QFETCH(int, type);
        QFETCH(double, monthly);
        QFETCH(double, interest);
        QFETCH(double, paid);
        QFETCH(double, overpaid);
        QFETCH(QList<double>, first);
        QFETCH(QList<double>, last);
        const Input in = loan(sum, rate, months, PaymentType(type), down);
        // The input must be accepted first, so that a wrong figure further down can't be put down
        // to a refused loan.
        QCOMPARE(credit::check(in).refusal, credit::Refusal::None);
        const credit::Schedule s = credit::compute(in);
        QCOMPARE(int(s.rows.size()), months);
        QCOMPARE(s.monthly, monthly);
        QCOMPARE(s.totalInterest, interest);
        QCOMPARE(s.totalPaid, paid);
        QCOMPARE(s.overpaidPercent, overpaid);
        const credit::Row &a = s.rows.front();
        QCOMPARE((QList<double>{a.payment, a.interest, a.principal, a.remaining}), first);
        const credit::Row &z = s.rows.back();
        QCOMPARE((QList<double>{z.payment, z.interest, z.principal, z.remaining}), last);
        // Every column adds up to its total to the kopeck, and each row's
        // parts to its payment.
        qint64 principal = 0, interestSum = 0, paidSum = 0;
        for (const credit::Row &r : s.rows) {
            // Amounts are turned into whole kopecks before they are added, since a sum of doubles
            // such as 330.02 could drift away from the exact total. Rounding, not truncation, is
            // needed because the product can land just below the whole number.
            principal += qRound64(r.principal * 100);
            interestSum += qRound64(r.interest * 100);
            paidSum += qRound64(r.payment * 100);
            QCOMPARE(qRound64(r.interest * 100) + qRound64(r.principal * 100), qRound64(r.payment * 100));
        }
        // The principal parts must repay exactly what was lent, which is the sum less the down
        // payment: 40000000 kopecks in the down payment case.
        QCOMPARE(principal, qRound64((sum - down) * 100));
        QCOMPARE(interestSum, qRound64(interest * 100));
        QCOMPARE(paidSum, qRound64(paid * 100));
    }

    // 250 000 at 9,5 % for 24 months against schedules worked out apart,
    // in kopecks, as a bank keeps them. Annuity: A = 250000 * i / (1 - (1 +
    // i)^-24), i = 0.095 / 12, is 11 478,6232 -> 11 478,62; the balance
    // starts at 250 000,00 and each month's interest is the balance times i
    // rounded half up, the principal 11 478,62 less it, taken off the
    // balance; month 24 pays the balance left, 11 388,56, with its 90,16 of
    // interest. Differentiated: month k's interest is (25 - k) * 250000 / 24
    // * i rounded, the payment that plus 10 416,6667 rounded; month 24 pays
    // the principal left, 250 000 - 23 rounded shares.
    void schedulesAgainstIndependentFigures_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<qint64>>("interest"); // kopecks, months 1-24
        QTest::addColumn<QList<qint64>>("payment");  // kopecks; a single value repeats
        QTest::addColumn<qint64>("lastPayment");
        // First month: 25000000 * 0.095 / 12 = 197916.67, kept as 197917, which leaves 1147862 -
        // 197917 = 949945 of principal. The next month's interest is then taken on 24050055 and
        // gives 190396.
        QTest::newRow("annuity") << 0 << QList<qint64>{197917, 190396, 182816, 175176, 167476, 159715,
                                                       151892, 144007, 136060, 128050, 119976, 111839,
                                                       103637, 95370,  87038,  78640,  70175,  61643,
                                                       53044,  44377,  35641,  26836,  17961,  9016}
                                 << QList<qint64>{1147862} << qint64(1147872);
        // The payment is rounded as a whole, not added up from rounded parts: 197916.67 +
        // 1041666.67 = 1239583.33 gives 1239583, while 197917 + 1041667 would be one kopeck more.
        // The 23 payments listed leave the 24th to lastPayment.
        QTest::newRow("differentiated")
            << 1 << QList<qint64>{197917, 189670, 181424, 173177, 164931, 156684, 148437, 140191,
                                  131944, 123698, 115451, 107205, 98958,  90712,  82465,  74219,
                                  65972,  57726,  49479,  41233,  32986,  24740,  16493,  8247}
            << QList<qint64>{1239583, 1231337, 1223090, 1214844, 1206597, 1198351, 1190104, 1181858,
                             1173611, 1165365, 1157118, 1148872, 1140625, 1132378, 1124132, 1115885,
                             1107639, 1099392, 1091146, 1082899, 1074653, 1066406, 1058160}
            << qint64(1049914);
    }
    void schedulesAgainstIndependentFigures()
    {
        QFETCH(int, type);
        QFETCH(QList<qint64>, interest);
        QFETCH(QList<qint64>, payment);
        QFETCH(qint64, lastPayment);
        const credit::Schedule s = credit::compute(loan(250000, 9.5, 24, PaymentType(type)));
        QCOMPARE(int(s.rows.size()), 24);
        // Holds for both data rows, as the stated monthly payment is the annuity figure whatever
        // the type.
        QCOMPARE(s.monthly, 11478.62);
        qint64 principalSum = 0, interestSum = 0, paidSum = 0;
        for (int k = 0; k < 24; ++k) {
            const credit::Row &r = s.rows[size_t(k)];
            // The annuity list has one value, so for k of 1 and up value() falls back to front().
            // The differentiated list covers k from 0 to 22, and k = 23 takes lastPayment in both
            // cases.
            const qint64 paid = k == 23 ? lastPayment : payment.value(k, payment.front());
            QCOMPARE(qRound64(r.interest * 100), interest[k]);
            QCOMPARE(qRound64(r.payment * 100), paid);
            // The principal is whatever the rounded payment leaves after the rounded interest. In
            // the first differentiated month that is 1239583 - 197917 = 1041666, a kopeck under
            // the rounded share of 1041667.
            QCOMPARE(qRound64(r.principal * 100), paid - interest[k]);
            principalSum += qRound64(r.principal * 100);
            interestSum += interest[k];
            paidSum += paid;
        }
        QCOMPARE(principalSum, qint64(25000000));
        // The totals must equal the sums of the rounded rows, not a separately rounded result of a
        // formula.
        QCOMPARE(qRound64(s.totalInterest * 100), interestSum);
        QCOMPARE(qRound64(s.totalPaid * 100), paidSum);
        // QCOMPARE on doubles allows a relative error, which is nothing at all against 0, so the
        // last row has to end at exactly zero.
        QCOMPARE(s.rows.back().remaining, 0.0);
    }

    void refusals_data()
    {
        QTest::addColumn<double>("sum");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("down");
        QTest::addColumn<QString>("message");
        // A down payment of 0 isn't less than a sum of 0 either, yet the message expected is the
        // one about the sum.
        QTest::newRow("no sum") << 0.0 << 12.0 << 0.0 << "Не задана сумма кредита!";
        QTest::newRow("negative rate") << 1000.0 << -1.0 << 0.0 << "Не задана процентная ставка кредита!";
        // Equality is already refused, since nothing would be left to lend.
        QTest::newRow("down = sum") << 1000.0 << 12.0 << 1000.0
                                    << "Первоначальный взнос должен быть меньше суммы кредита!";
        // The accepted side of both limits: a rate of exactly 0, and 999 down on 1000, which
        // leaves 1 to lend.
        QTest::newRow("rate 0 is fine") << 1000.0 << 0.0 << 999.0 << "";
    }
    void refusals()
    {
        QFETCH(double, sum);
        QFETCH(double, rate);
        QFETCH(double, down);
        QFETCH(QString, message);
        Input in = loan(sum, rate, 12, PaymentType::Annuity, down);
        QCOMPARE(credit::check(in).message, message);
    }

    void termList()
    {
        const QStringList items = credit::termItems();
        // 120 items for the single months from 1 to 120, then four long terms that run from 180 to
        // 360 months.
        QCOMPARE(items.size(), 124);
        QCOMPARE(items[0], QStringLiteral("1 мес."));
        QCOMPARE(items[5], QStringLiteral("6 мес. (пол года)"));
        QCOMPARE(items[11], QStringLiteral("12 мес. (1 год)"));
        QCOMPARE(items[17], QStringLiteral("18 мес. (1.5 года)"));
        QCOMPARE(items[35], QStringLiteral("36 мес. (3 года)"));
        QCOMPARE(items[59], QStringLiteral("60 мес. (5 лет)"));
        QCOMPARE(items[119], QStringLiteral("120 мес. (10 лет)"));
        QCOMPARE(items[120], QStringLiteral("180 мес. (15 лет)"));
        QCOMPARE(items[123], QStringLiteral("360 мес. (30 лет)"));
        QCOMPARE(credit::printTitle(QDate(2026, 12, 14)), QStringLiteral("Печать: 14.12.2026"));
        // An item's index is one less than its months just as far as index 119. Index 120 stands
        // for 180 months and not 121, so a term has to go through termMonths and can't be worked
        // out as index + 1.
        QCOMPARE(credit::termMonths(120), 180);
        QCOMPARE(credit::termMonths(123), 360);
        // The long term must reach the schedule as well: one row for each of the 180 months.
        QCOMPARE(
            int(credit::compute(loan(1000, 10, credit::termMonths(120), PaymentType::Annuity)).rows.size()),
            180);
    }

    // 20 % of 500,000; the sum follows the field edited last.
    void downPaymentFields()
    {
        // The object carries state between calls: it remembers whether the percentage or the
        // amount was typed last, so the order of the calls below is part of the test.
        credit::DownPayment d;
        QCOMPARE(d.percentTyped(500000, 20), 100000.0);
        // The percentage was typed last, so 20 % is kept and the amount is worked out anew: 600000
        // * 0.20 = 120000.
        auto [percent, amount] = d.sumChanged(600000, 20, 100000);
        QCOMPARE(percent, 20.0);
        QCOMPARE(amount, 120000.0);
        // Typing 150000 of 600000 gives 25 % and makes the amount the field to keep.
        QCOMPARE(d.amountTyped(600000, 150000), 25.0);
        // Now the amount stays and the percentage moves: 150000 of 300000 is 50 %. The 25 passed
        // in is the old percentage and must not win.
        std::tie(percent, amount) = d.sumChanged(300000, 25, 150000);
        QCOMPARE(percent, 50.0);
        QCOMPARE(amount, 150000.0);
        // With a sum of 0 there is nothing to take a percentage of, and the answer is 0 instead of
        // a division by zero.
        QCOMPARE(d.amountTyped(0, 150000), 0.0);
    }

    // A click at the end of a box with " %" puts the cursor after the sign;
    // the rate typed there is the rate taken (every key was refused), and
    // the schedule computes from what was typed.
    void percentTypedAtTheEndOfItsBox()
    {
        ShownCalculator shown;
        QVERIFY(shown.open());
        TfmCreditCalc &calculator = *shown.calculator;
        // Needed for the calculation, because a loan without a sum is refused.
        testsupport::typeOver(calculator.calcSum, QStringLiteral("1 000 000"));
        const auto typeAtTheEnd = [](QDoubleSpinBox *box, const QString &typed) {
            // Starts from a known 0, so a value already in the box can't pass for the one typed.
            box->setValue(0);
            auto *line = box->findChild<QLineEdit *>();
            // Clicks two pixels from the right edge, past the text, the way a user would when
            // aiming at the end of the box.
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 2, line->height() / 2));
            line->end(false); // where the click leaves it, after " %"
            testsupport::typeText(box, typed);
        };
        typeAtTheEnd(calculator.calcPercent, QStringLiteral("12,5"));
        // Typed with a dot where the rate above has a comma: both must be read as the decimal
        // separator.
        typeAtTheEnd(calculator.calcComisBank, QStringLiteral("0.5"));
        QTest::mouseClick(calculator.btCalc, Qt::LeftButton);
        // The box shows three decimals and its sign again after the input, which proves that the
        // typed text was parsed and not just left standing.
        QCOMPARE(calculator.calcPercent->text(), QStringLiteral("12,500 %"));
        QCOMPARE(calculator.input().rate, 12.5);
        QCOMPARE(calculator.input().fee, 0.5);
        QCOMPARE(calculator.input().sum, 1000000.0);
    }

    // The schedule as the user gets it: typed in, "Расчитать" clicked, read
    // off the grid and saved. Every annuity row pays the 11 478,62 stated,
    // the last what is left (the figures of the table above); the
    // differentiated rows show each month's interest as it is.
    void scheduleTypedShownAndSaved()
    {
        ShownCalculator shown;
        QVERIFY(shown.open());
        TfmCreditCalc &calculator = *shown.calculator;
        TDM &dm = shown.dm;
        testsupport::typeAndLeave(calculator.calcSum, QStringLiteral("250000"));
        testsupport::typeAndLeave(calculator.calcPercent, QStringLiteral("9,5"));
        testsupport::typeAndLeave(calculator.calcComisBank, QStringLiteral("0"));
        // No down payment, so the whole 250000 is lent and the figures match the independent
        // table.
        testsupport::typeAndLeave(calculator.perv_vznos_Percent, QStringLiteral("0"));
        calculator.boxMonth->setCurrentIndex(23); // "24 мес. (2 года)"
        // Aims at the round indicator near the left edge. A radio button reacts just within its
        // indicator and label, so a click in the middle of a wide one could miss.
        QTest::mouseClick(calculator.rbAnnuity, Qt::LeftButton, {},
                          QPoint(6, calculator.rbAnnuity->height() / 2));
        QTest::mouseClick(calculator.btCalc, Qt::LeftButton);
        QCOMPARE(calculator.cxGrid1->rowCount(), 24);
        // Rows count from 1, like the payment numbers, while columns count from 0: 2 is the
        // payment, 3 the interest, 4 the principal and 5 what remains.
        const auto cell = [&](int row, int column) {
            return calculator.cxGrid1->item(row - 1, column)->text();
        };
        // Expected texts are built with formatFloat, so no separator character is spelled out in
        // the test.
        const auto money = [](double value) { return formatFloat(value, QStringLiteral(",0.00")); };
        QCOMPARE(calculator.cxTextPriceMonth->text(), money(11478.62));
        for (int row = 1; row < 24; ++row)
            QCOMPARE(cell(row, 2), money(11478.62));
        // The last row is 10 kopecks higher: 11388.56 of principal still owed plus 90.16 of
        // interest.
        QCOMPARE(cell(24, 2), money(11478.72));
        QCOMPARE(cell(24, 4), money(11388.56));
        QCOMPARE(cell(24, 5), money(0));

        ui::ScriptedPrompt prompt;
        // Stands in for running the dialog modally, which would wait for a user. It picks the
        // article, queues the answers to the question and the report, and only then clicks OK, as
        // both prompts come up during that click. The prompt object is declared outside so that it
        // outlives the callback.
        calculator.runSaveDialog = [&](TfmGenerateRecord &dialog) {
            dialog.lcArticle->setCurrentKey(2);
            prompt.answer(ui::PromptButton::Yes).answer(ui::PromptButton::Ok);
            QTest::mouseClick(dialog.btOk, Qt::LeftButton);
            return dialog.result();
        };
        QTest::mouseClick(calculator.btGenerate, Qt::LeftButton);
        // Grouping by amount checks all 24 stored operations at once: 23 equal payments and the
        // single different last one.
        db::Statement paid(
            dm.database(),
            QStringLiteral("SELECT \"OUT\", COUNT(*) FROM \"NOpM\" GROUP BY \"OUT\" ORDER BY 1"));
        QStringList amounts;
        while (paid.step())
            amounts << QStringLiteral("%1 x%2").arg(paid.real(0), 0, 'f', 2).arg(paid.int64(1));
        QCOMPARE(amounts, (QStringList{"11478.62 x23", "11478.72 x1"}));

        // The calculator is used again after saving, so a change of type must replace the rows
        // shown before.
        QTest::mouseClick(calculator.rbDifferentiated, Qt::LeftButton, {},
                          QPoint(6, calculator.rbDifferentiated->height() / 2));
        QTest::mouseClick(calculator.btCalc, Qt::LeftButton);
        // Month 16: (25 - 16) * 250000 / 24 * 0.095 / 12 = 742.1875, shown as 742.19. The payment
        // of 11158.85 less that leaves 10416.66 of principal.
        QCOMPARE(cell(16, 3), money(742.19));
        QCOMPARE(cell(16, 4), money(10416.66));
        QCOMPARE(cell(24, 2), money(10499.14));
        QCOMPARE(cell(24, 3), money(82.47));
        QCOMPARE(cell(24, 4), money(10416.67));
        dm.disconnect();
    }

    // Dates are counted from the first payment, not from the one before: 31 January gives 28
    // February and then 31 March again. With working days on, a weekend date moves back to the
    // Friday, unless that would take it into the month before.
    void paymentDates_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<bool>("workDays");
        QTest::addColumn<QStringList>("expected");
        // Friday 31 January 2025; 31 May is a Saturday.
        QTest::newRow("working days from a Friday at the month's end")
            << QDate(2025, 1, 31) << true
            << QStringList{"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30",
                           "2025-05-30", "2025-06-30", "2025-07-31", "2025-08-29"};
        // The same start with the setting off: Saturday 31 May and Sunday 31 August stay, where
        // the case above has 30 May and 29 August.
        QTest::newRow("every day kept")
            << QDate(2025, 1, 31) << false
            << QStringList{"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30",
                           "2025-05-31", "2025-06-30", "2025-07-31", "2025-08-31"};
        // Saturday 1 March: the first row stays; 1 June (Sunday) and 1
        // November (Saturday) would leave their month and stay too.
        QTest::newRow("first of the month")
            << QDate(2025, 3, 1) << true
            << QStringList{"2025-03-01", "2025-04-01", "2025-05-01", "2025-06-01", "2025-07-01",
                           "2025-08-01", "2025-09-01", "2025-10-01", "2025-11-01"};
    }
    void paymentDates()
    {
        QFETCH(QDate, first);
        QFETCH(bool, workDays);
        QFETCH(QStringList, expected);
        // The term is as long as the expected list, so the comparison covers the complete
        // schedule.
        Input in = loan(100000, 12, int(expected.size()), PaymentType::Annuity);
        in.first = first;
        in.workDays = workDays;
        QCOMPARE(dates(credit::compute(in), int(expected.size())), expected);
        // This function moves forward, from Saturday 1 March to Monday 3 March, the opposite way
        // to the adjustment inside a schedule.
        QCOMPARE(credit::firstWorkingDay(QDate(2025, 3, 1)), QDate(2025, 3, 3));
    }

    // Saving: one operation and one planner event per payment, planned after
    // now, all in one transaction.
    void savesAllOrNothing()
    {
        QTemporaryDir dir;
        fixtures::makeDataFolder(dir.path());
        TDM dm;
        dm.connect(dir.path());
        QVERIFY(dm.OpenAllDataSets());
        // Rate 0 makes three equal payments of 1000, which keeps the stored rows easy to read.
        Input in = loan(3000, 0, 3, PaymentType::Annuity);
        in.first = QDate(2025, 5, 10);
        const credit::Schedule s = credit::compute(in);
        credit::SaveOptions o;
        // The checks come in a fixed order: account, article, client. Each value filled in below
        // uncovers the next message, and no value in the optional means that saving may go ahead.
        QCOMPARE(credit::checkSave(o), std::optional<QString>(QStringLiteral("Счет не определен!")));
        o.account = 1;
        QCOMPARE(credit::checkSave(o), std::optional<QString>(QStringLiteral("Статья не определена!")));
        o.article = 2;
        QCOMPARE(credit::checkSave(o), std::optional<QString>(QStringLiteral("Клиент не определен!")));
        o.client = 1;
        QVERIFY(!credit::checkSave(o));
        o.articleText = QStringLiteral("Кредит");
        // A fixed moment between the first payment, 10 May, and the second, 10 June. It is passed
        // in rather than read from the clock, so the split into past and planned payments doesn't
        // depend on the day the test runs.
        const QDateTime now(QDate(2025, 6, 1), QTime(12, 0));
        const auto ids = credit::saveSchedule(dm, s.rows, o, now);
        QCOMPARE(int(ids.size()), 3);
        db::Statement ops(dm.database(),
                          QStringLiteral("SELECT \"DATE_M\", \"OUT\", \"IN\", \"PLAN_IND\", \"UIN\" "
                                         "FROM \"NOpM\" ORDER BY \"ID_NOP_M\""));
        QStringList rows;
        // Packs a row into date/OUT/IN is null/PLAN_IND/UIN is filled. "2025-06-10/1000/0/1/1" is
        // a planned payment of 1000 with a non-null IN and a filled UIN, whose value itself isn't
        // compared.
        while (ops.step())
            rows << ops.text(0).left(10) + QLatin1Char('/') + QString::number(ops.real(1)) +
                        QLatin1Char('/') + QString::number(ops.isNull(2)) + QLatin1Char('/') +
                        QString::number(ops.int64(3)) + QLatin1Char('/') +
                        QString::number(!ops.text(4).isEmpty());
        QCOMPARE(rows,
                 (QStringList{"2025-05-10/1000/0/0/1", "2025-06-10/1000/0/1/1", "2025-07-10/1000/0/1/1"}));
        db::Statement ev(
            dm.database(),
            QStringLiteral("SELECT \"Start\", \"Finish\", \"Options\", \"MyReminder\", "
                           "\"Caption\", \"Tag1\", \"Tag2\" FROM \"tblScheduler\" ORDER BY \"ID\""));
        QStringList events;
        while (ev.step())
            events << QStringList{ev.text(0), ev.text(1), ev.text(2), ev.text(3),
                                  ev.text(4), ev.text(5), ev.text(6)}
                          .join(QLatin1Char('|'));
        QCOMPARE(events.size(), 3);
        // An event lasts from midnight to the next midnight, and its caption carries the article
        // text in brackets. The reminder is 0 here because 10 May is already past.
        QCOMPARE(
            events[0],
            QStringLiteral("2025-05-10 00:00:00|2025-05-11 00:00:00|3|0|Выплата по кредиту! [Кредит]|1|1"));
        // The second payment still lies ahead, so its reminder is on.
        QCOMPARE(events[1].section(QLatin1Char('|'), 3, 3), QStringLiteral("1"));

        // A failing row takes the earlier ones back with it.
        std::vector<credit::Row> broken = s.rows;
        // An invalid date is stored as NULL, which the trigger below turns into an error. It sits
        // in the third row so that two rows have gone in before the failure.
        broken[2].date = QDate();
        dm.database().exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"NOpM\" "
                           "WHEN NEW.\"DATE_M\" IS NULL BEGIN SELECT RAISE(ABORT, 'no date'); END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, credit::saveSchedule(dm, broken, o, now));
        // The three rows of the first save remain. Without the rollback the two good rows of the
        // second would make it five, and the planner table must be restored in the same way.
        QCOMPARE(dm.database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 3);
        QCOMPARE(dm.database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblScheduler\"")).toInt(), 3);
        dm.disconnect();
    }

    // The saving dialog's "..." buttons open the account (F3), client (F4)
    // and article directories and the project selector; what is chosen
    // there goes into the look-ups and is what the payments are saved with.
    void saveDialogChoosesInTheDirectories()
    {
        QTemporaryDir dir;
        fixtures::makeDataFolder(dir.path());
        TDM dm;
        dm.connect(dir.path());
        db::Database &db = dm.database();
        // The rows are added before the data sets are opened, so the look-ups and directories find
        // them. Their keys differ from table to table, which shows in the final check if two
        // choices are mixed up.
        db.exec(
            QStringLiteral("INSERT INTO \"Money\" (\"ID\", \"CODE\", \"CurCurs\") VALUES (7, 'USD', 30)"));
        db.exec(QStringLiteral("INSERT INTO \"Schet\" (\"ID\", \"ID_PARENT\", \"ISFOLDER\", \"SchetName\", "
                               "\"ID_Currency\") VALUES (70, 0, 'S', 'карта', 7)"));
        db.exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"ID_PARENT\", \"ISFOLDER\", "
                               "\"Name\") VALUES (71, 0, 'S', 'банк')"));
        db.exec(QStringLiteral("INSERT INTO \"NOp\" (\"ID_NOP\", \"ID_PARENT\", \"ISFOLDER\", \"DESCR\", "
                               "\"TYPE_NOP\", \"VisibleIND\") VALUES (72, 0, 'T', 'кредит', 3, 1)"));
        QVERIFY(dm.OpenAllDataSets());
        // The project comes with the data folder, so its key is looked up by name and not assumed.
        const int project =
            db.scalar(QStringLiteral("SELECT \"Id_Dolg\" FROM \"Dolg\" WHERE \"Dolg_Text_Thema\" = 'Друг'"))
                .toInt();
        QVERIFY(project > 0);

        credit::Row payment;
        payment.number = 1;
        payment.date = QDate(2026, 5, 17);
        payment.payment = 100;
        payment.principal = 100;
        TfmGenerateRecord dialog(dm, {payment});
        QStringList opened;
        // Takes the place of showing a chooser modally. It notes the title, selects a row,
        // confirms through the chooser's own method and hands back its result, as a user's choice
        // would.
        dialog.runChooser = [&](QDialog &chooser) {
            opened << chooser.windowTitle();
            if (auto *directory = qobject_cast<DirectoryWindow *>(&chooser)) {
                // One callback serves all three directories: focusKey fails for a key the open one
                // doesn't have, and the loop goes on to the next.
                for (int key : {70, 71, 72})
                    if (directory->focusKey(key))
                        break;
                directory->SelectExecute();
            } else if (auto *selector = qobject_cast<TfmSelectDolg *>(&chooser)) {
                if (selector->focusKey(project))
                    selector->btnOKClick();
            }
            return chooser.result();
        };
        // The order fixes the indexes in opened: the article directory is third, hence opened[2]
        // below.
        const QList<QToolButton *> buttons{dialog.btAccount, dialog.btClient, dialog.btArticle,
                                           dialog.btProject};
        for (QToolButton *button : buttons) {
            // The dialog itself is never shown, so isVisible() would be false for any button.
            // isVisibleTo asks whether the button would appear along with the dialog.
            QVERIFY(button && button->isVisibleTo(&dialog));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(opened.size(), 4);
        QCOMPARE(opened[2], QStringLiteral("Выберите статью"));
        QCOMPARE(dialog.btAccount->toolTip(), QStringLiteral("Счета (F3)"));
        QCOMPARE(dialog.btClient->toolTip(), QStringLiteral("Клиенты (F4)"));
        QCOMPARE(dialog.btAccount->shortcut(), QKeySequence(Qt::Key_F3));
        QCOMPARE(dialog.btClient->shortcut(), QKeySequence(Qt::Key_F4));
        // The account brings its currency, the article its deal mark.
        QCOMPARE(dialog.lcAccount->currentKey(), 70);
        // Nothing in the test picks a currency. USD follows from account 70, whose ID_Currency is
        // 7.
        QCOMPARE(dialog.cbCurrency->currentText(), QStringLiteral("USD"));
        QCOMPARE(dialog.lcClient->currentKey(), 71);
        QCOMPARE(dialog.lcArticle->currentKey(), 72);
        // The 3 is the TYPE_NOP of article 72.
        QCOMPARE(dialog.cbImageType->currentData().toInt(), 3);
        QCOMPARE(dialog.lcProject->currentKey(), project);

        ui::ScriptedPrompt answers; // the question, then the report
        answers.answer(ui::PromptButton::Yes).answer(ui::PromptButton::Ok);
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        // One payment was passed in, so there is a single row to read. In SQL, joining with a NULL
        // gives NULL, so one column left unset would spoil the complete text and fail the
        // comparison.
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT \"Schet\" || '/' || \"CLIENT\" || '/' || \"ID_NOP\" || '/' || "
                                     "\"SysTag1\" || '/' || \"Valuta\" FROM \"NOpM\""))
                .toString(),
            QStringLiteral("70/71/72/%1/7").arg(project));
        dm.disconnect();
    }
};

// Q_OBJECT is used in a .cpp here, so the moc output has to be included after the class, as the
// next line does.
LEDGORA_TEST(TestCreditCalc)
#include "tst_creditcalc.moc"
