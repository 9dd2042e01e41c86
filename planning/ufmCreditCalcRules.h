#pragma once
// The credit calculator's rules without its window: the term list, the
// down-payment fields, the repayment schedule with its payment dates, and
// saving a schedule as operations (and planner events) in one transaction.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TDM;

namespace credit {

// The term list: 124 items; item k means k + 1 months up to 119, then 180,
// 240, 300 and 360.
constexpr int TermItemCount = 124;
constexpr int DefaultTermIndex = 35; // "36 мес. (3 года)"
int termMonths(int index);
QStringList termItems();
// The printed schedule's title: "Печать: " and the date, dd.MM.yyyy.
QString printTitle(const QDate &date);

enum class PaymentType { Annuity = 0, Differentiated = 1 };

struct Input {
    double sum = 0;         // S
    double rate = 0;        // yearly %
    double fee = 0;         // yearly servicing fee, %
    int months = 36;        // n
    QDate first;            // date of the first payment
    double downPayment = 0; // D, an amount
    PaymentType type = PaymentType::Annuity;
    bool workDays = true; // "По рабочим дням"
};

enum class Refusal { None, NoSum, NegativeRate, DownPaymentTooLarge };
struct Check {
    Refusal refusal = Refusal::None;
    QString message;
};
// The first reason not to compute: S not above 0, a negative rate, a down
// payment at or above the loan.
Check check(const Input &input);

struct Row {
    int number = 0;
    QDate date;
    double payment = 0;   // "Сумма выплаты"
    double interest = 0;  // "Уплата процентов"
    double principal = 0; // "Погашение основного долга"
    double remaining = 0; // "Остаток задолженности": what is left to pay, interest included
};

struct Schedule {
    std::vector<Row> rows;
    double totalInterest = 0;   // "Сумма выплаченных процентов"
    double monthly = 0;         // "ежемесячно по" (the annuity payment, for both types)
    double totalPaid = 0;       // "Выплаченно по кредиту"
    double overpaidPercent = 0; // "переплатили"
};

// The schedule of a checked input. Each row's interest is that month's
// interest on the principal still owed, rounded to the kopeck, and its
// principal is what the payment leaves: an annuity row pays the stated
// monthly payment, a differentiated row its month's payment rounded. The
// last row pays off what is left of the loan. The totals are the sums of
// the rows.
Schedule compute(const Input &input);

// The payment after `previous`, for a loan whose first payment fell on
// `startDay`: the same day of the next month (its last day when shorter);
// with working days, a Saturday or Sunday moves back to the Friday unless
// that leaves the month.
QDate nextPaymentDate(const QDate &previous, int startDay, bool workDays);
// The first day from `day` on that is not a Saturday or a Sunday.
QDate firstWorkingDay(const QDate &day);

// The two down-payment fields: the one edited last leads.
class DownPayment {
public:
    bool byPercent() const { return m_byPercent; }
    // The percentage was typed: answers the amount.
    double percentTyped(double sum, double percent);
    // The amount was typed: answers the percentage.
    double amountTyped(double sum, double amount);
    // The sum changed: the led field follows (amount when the percentage
    // leads, percentage otherwise). Answers {percent, amount}.
    std::pair<double, double> sumChanged(double sum, double percent, double amount) const;

private:
    bool m_byPercent = true;
};

// ---- saving

struct SaveOptions {
    int account = 0;
    int article = 0;
    int client = 0;
    int project = -1;
    int currency = 1;
    double rate = 1;
    int imageType = 0;
    QString memo;
    bool weReceive = false;    // "Нам платят": income; else "Мы платим": expense
    bool futurePlanned = true; // "Будущие платежи как планируемые"
    bool createEvents = true;  // "Создать события в ежедневнике"
    QString articleText;       // for the events' caption
};

// The first refusal of the saving dialog ("Счет не определен!" ...), if any.
std::optional<QString> checkSave(const SaveOptions &options);

// Writes one operation per row (and one planner event per row when asked)
// in one transaction; on failure nothing is written and the error reaches
// the caller. Answers the IDs of the operations.
std::vector<qint64> saveSchedule(TDM &dm, const std::vector<Row> &rows, const SaveOptions &options,
                                 const QDateTime &now = QDateTime::currentDateTime());

} // namespace credit
