/*
 * Works out loan repayment schedules in whole kopecks and stores them. Input is meant to pass
 * check() first; compute() then fixes the monthly payment, walks the months with nextPaymentDate()
 * and fills in the remaining debt in a second pass. Its rows go on to saveSchedule(), which does
 * not test the IDs in its options, so checkSave() has to accept them beforehand. Nothing is
 * remembered between calls except in DownPayment, which knows which of its two fields leads.
 */
#include "ufmCreditCalcRules.h"

#include "DataModule.h"
#include "DateTexts.h"
#include "Servis.h"

#include <cmath>

namespace credit {

namespace {

double R2(double x)
{
    return RoundDigits(x, 2);
}

// Expects a multiple of 6, which termItems() checks before calling. An odd number of half years
// gives the .5: 18 months are 3 half years and 1 full year, hence "1.5 года".
QString yearsText(int months)
{
    // The general path would write this as "0.5 года".
    if (months == 6)
        return QStringLiteral(" (пол года)");
    const int halfYears = months / 6;
    const bool half = halfYears % 2 == 1;
    const int years = months / 12;
    QString number = half ? QStringLiteral("%1.5").arg(years) : QString::number(years);
    // "года" for 1.5-4.5 and 2-4, "год" for 1, "лет" from 5 on.
    QString word;
    if (months < 60)
        word = months == 12 ? QStringLiteral("год") : QStringLiteral("года");
    else
        word = QStringLiteral("лет");
    return QStringLiteral(" (%1 %2)").arg(number, word);
}

} // namespace

int termMonths(int index)
{
    if (index < 0)
        return 1;
    if (index <= 119)
        return index + 1;
    // From item 120 on the terms are 60 months apart: 60 * 120 - 7020 = 180 and 60 * 123 - 7020 =
    // 360. qMin holds a larger index at 360.
    return 60 * qMin(index, TermItemCount - 1) - 7020;
}

QStringList termItems()
{
    QStringList items;
    for (int k = 0; k < TermItemCount; ++k) {
        const int n = termMonths(k);
        QString text = QStringLiteral("%1 мес.").arg(n);
        if (n % 6 == 0)
            text += yearsText(n);
        items << text;
    }
    return items;
}

QString printTitle(const QDate &date)
{
    return QStringLiteral("Печать: ") + ShortDateText(date);
}

Check check(const Input &input)
{
    Check c;
    // Written as a negation so that a NaN sum is refused too.
    if (!(input.sum > 0)) {
        c.refusal = Refusal::NoSum;
        c.message = QStringLiteral("Не задана сумма кредита!");
    } else if (input.rate < 0) {
        c.refusal = Refusal::NegativeRate;
        c.message = QStringLiteral("Не задана процентная ставка кредита!");
    } else if (input.downPayment >= input.sum) {
        // Nothing would be left to borrow: payments of zero or below.
        c.refusal = Refusal::DownPaymentTooLarge;
        c.message = QStringLiteral("Первоначальный взнос должен быть меньше суммы кредита!");
    }
    return c;
}

QDate firstWorkingDay(const QDate &day)
{
    QDate d = day;
    while (d.dayOfWeek() >= 6)
        d = d.addDays(1);
    return d;
}

QDate nextPaymentDate(const QDate &previous, int startDay, bool workDays)
{
    // Only the month of `previous` counts, not its day, which may have been shortened or moved.
    // startDay brings the wanted day back: 31 January is followed by the last day of February and
    // then by 31 March.
    const QDate nextMonth = QDate(previous.year(), previous.month(), 1).addMonths(1);
    const QDate onDay(nextMonth.year(), nextMonth.month(), qMin(startDay, nextMonth.daysInMonth()));
    if (!workDays)
        return onDay;
    // If the 2nd is a Sunday, the walk back passes Saturday the 1st and ends in the month before,
    // so the payment stays on the 2nd. Otherwise the next call would count on from the wrong
    // month.
    QDate moved = onDay;
    while (moved.dayOfWeek() >= 6)
        moved = moved.addDays(-1);
    // Moving back must not leave the month: the payment then stays on its day.
    return moved.month() == onDay.month() ? moved : onDay;
}

Schedule compute(const Input &input)
{
    Schedule s;
    const int n = qMax(1, input.months);
    const double P = input.sum - input.downPayment;
    // The monthly rate as a fraction, with the fee charged like interest: 10% and 2% a year give
    // 0.01.
    const double i = (input.rate + input.fee) * (1.0 / 12.0) * 0.01;
    // 1200 at i = 0.01 over 12 months gives 106.6185..., stated as 106.62. Without interest the
    // annuity formula would divide 0 by 0, hence the plain P / n.
    const double annuity = i > 0 ? P * i / (1 - 1 / std::pow(1 + i, n)) : P / n;
    const bool differentiated = input.type == PaymentType::Differentiated;
    s.monthly = R2(annuity);

    // Rows are summed in kopecks. A row's interest is that month's interest
    // on the principal still owed, rounded; the principal is what the
    // payment leaves, so the rounding falls on the principal and the last
    // row clears what is left of the loan. An annuity row pays the stated
    // monthly payment, a differentiated one its month's payment rounded.
    const auto kopecks = [](double x) { return qRound64(R2(x) * 100); };
    const qint64 principalTotal = kopecks(P);
    const qint64 annuityPayment = kopecks(annuity);
    qint64 principalSoFar = 0, interestSoFar = 0;

    const int startDay = input.first.day();
    QDate date = input.first;
    double owed = P; // principal still owed on the unrounded schedule
    s.rows.reserve(size_t(n));
    for (int k = 1; k <= n; ++k) {
        // A differentiated loan repays P / n a month, so (n - k + 1) / n of P is still owed in
        // month k. The annuity uses owed, kept unrounded so that earlier roundings do not build up
        // in later interest. For 1200 at 0.01 over 12 months, row 1 has 12.00 interest and 94.62
        // principal, row 2 has 11.05 and 95.57.
        const double monthInterest = differentiated ? (n - k + 1) * P * i / n : owed * i;
        const qint64 interest = kopecks(monthInterest);
        qint64 principal = 0;
        // 1000 without interest over 3 months gives 333.33, 333.33 and here 333.34, so the
        // principals add up to the loan exactly.
        if (k == n)
            principal = principalTotal - principalSoFar;
        else if (differentiated)
            principal = kopecks(monthInterest + P / n) - interest;
        else
            principal = annuityPayment - interest;
        owed -= annuity - monthInterest;
        principalSoFar += principal;
        interestSoFar += interest;
        Row row;
        row.number = k;
        row.date = date;
        row.principal = principal / 100.0;
        row.interest = interest / 100.0;
        row.payment = (principal + interest) / 100.0;
        s.rows.push_back(row);
        // The first row keeps input.first as given, even on a weekend; the working-day rule
        // applies from the second row on.
        date = nextPaymentDate(date, startDay, input.workDays);
    }

    // The totals are the schedule's own, so that the grid adds up to them.
    const qint64 paidTotal = principalTotal + interestSoFar;
    qint64 paidSoFar = 0;
    for (Row &row : s.rows) {
        // Rounding recovers the whole kopecks the payment was made from, so the last row's
        // remainder is exactly 0.
        paidSoFar += qRound64(row.payment * 100);
        row.remaining = (paidTotal - paidSoFar) / 100.0;
    }
    s.totalInterest = interestSoFar / 100.0;
    s.totalPaid = paidTotal / 100.0;
    s.overpaidPercent = P > 0 ? R2(s.totalInterest / P * 100) : 0;
    return s;
}

double DownPayment::percentTyped(double sum, double percent)
{
    // sumChanged() reads this flag later to decide which field to hold. Typing 15 for a sum of
    // 200000 answers 30000.
    m_byPercent = true;
    return sum * 0.01 * percent;
}

double DownPayment::amountTyped(double sum, double amount)
{
    m_byPercent = false;
    return sum > 0 ? amount * 100 / sum : 0;
}

std::pair<double, double> DownPayment::sumChanged(double sum, double percent, double amount) const
{
    if (m_byPercent)
        return {percent, sum * 0.01 * percent};
    return {sum > 0 ? amount * 100 / sum : 0, amount};
}

// ------------------------------------------------------------------ saving

std::optional<QString> checkSave(const SaveOptions &options)
{
    // The saving dialog picks the field to focus in this same order, so the two must change
    // together. The project is not checked, because -1 stands for none.
    if (options.account <= 0)
        return QStringLiteral("Счет не определен!");
    if (options.article <= 0)
        return QStringLiteral("Статья не определена!");
    if (options.client <= 0)
        return QStringLiteral("Клиент не определен!");
    return std::nullopt;
}

std::vector<qint64> saveSchedule(TDM &dm, const std::vector<Row> &rows, const SaveOptions &options,
                                 const QDateTime &now)
{
    std::vector<qint64> ids;
    db::Database &database = dm.database();
    // Tables of our own with the data module's rules: the shared ones keep
    // their position, and a failure leaves nothing half-written.
    db::Table operations(database, QStringLiteral("NOpM"));
    operations.setFilter(QStringLiteral("ID_NOP_M = (-1)"));
    operations.setFiltered(true);
    // Set before the first append, so that each new row gets the data module's defaults and
    // posting rules.
    operations.onNewRecord = [&dm](db::Dataset &set) { dm.Table1NewRecord(set); };
    operations.beforePost = [&dm](db::Dataset &set) { dm.Table1BeforePost(set); };
    operations.afterPost = [&dm](db::Dataset &set) { dm.Table1AfterPost(set); };
    db::Table events(database, QStringLiteral("tblScheduler"));
    events.setFilter(QStringLiteral("ID = (-1)"));
    events.setFiltered(true);
    events.onNewRecord = [&dm](db::Dataset &set) { dm.tblSchedulerNewRecord(set); };

    // Begun before the tables open and committed after the last post; an exception in between
    // skips the commit.
    db::Transaction transaction(database);
    operations.open();
    if (options.createEvents)
        events.open();
    for (const Row &row : rows) {
        const QDateTime date(row.date, QTime(0, 0));
        operations.append();
        operations.setValue(QStringLiteral("Schet"), options.account);
        operations.setValue(QStringLiteral("ID_NOP"), options.article);
        operations.setValue(QStringLiteral("CLIENT"), options.client);
        operations.setValue(QStringLiteral("SysTag1"), options.project);
        operations.setValue(QStringLiteral("Valuta"), options.currency);
        operations.setValue(QStringLiteral("ImageType"), options.imageType);
        operations.setValue(QStringLiteral("Curs"), options.rate);
        operations.setValue(QStringLiteral("MEMO"),
                            options.memo.isEmpty() ? QVariant() : QVariant(options.memo));
        // Only one of the two columns is set here, with principal and interest together.
        operations.setValue(options.weReceive ? QStringLiteral("IN") : QStringLiteral("OUT"), row.payment);
        operations.setValue(QStringLiteral("DATE_M"), date);
        // date is midnight, so a payment due today is not later than now and gets 0; one due
        // tomorrow gets 1 if the option is on.
        operations.setValue(QStringLiteral("PLAN_IND"), options.futurePlanned && date > now ? 1 : 0);
        if (options.createEvents) {
            events.append();
            events.setValue(QStringLiteral("Start"), date);
            events.setValue(QStringLiteral("Finish"), date.addDays(1));
            events.setValue(QStringLiteral("MyReminderTime"), date);
            events.setValue(QStringLiteral("Options"), 3);
            events.setValue(QStringLiteral("RecurrenceIndex"), -1);
            events.setValue(QStringLiteral("State"), 2);
            events.setValue(QStringLiteral("MyReminder"), row.date > now.date() ? 1 : 0);
            events.setValue(QStringLiteral("Type"), 0);
            events.setValue(QStringLiteral("Tag1"), 1);
            events.setValue(QStringLiteral("Tag2"), 1);
            events.setValue(QStringLiteral("Caption"), QString(QStringLiteral("Выплата по кредиту! [") +
                                                               options.articleText + QLatin1Char(']')));
            events.setValue(QStringLiteral("MyShcet"), options.account);
            events.setValue(QStringLiteral("MyCurrency"), options.currency);
            events.post();
        }
        operations.post();
        // Read after the post, once the row is stored; the IDs keep the order of the rows.
        ids.push_back(operations.fieldByName(QStringLiteral("ID_NOP_M")).asInt64());
    }
    transaction.commit();
    return ids;
}

} // namespace credit
