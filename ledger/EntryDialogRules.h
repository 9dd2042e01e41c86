#pragma once
// Rules of the entry dialogs, without the windows: the receipt line's price,
// quantity and total, the cash counter's sum and verdict, and the typical
// comments' kinds and search.
#include <QString>
#include <array>
#include <optional>

namespace entry {

// ---- numbers typed by the user ----------------------------------------------

// A number typed with any blanks between its digits ("1 250", "1 250,5");
// the decimal separator may be a point or a comma. An empty text is nought;
// nothing for an unreadable one.
std::optional<double> readTypedNumber(const QString &text);

// ---- receipt line -------------------------------------------------------------

// A number as the edits show it: plain, in the program's Russian form,
// without grouping and without trailing zeros ("14", "3,333").
QString plainNumberText(double value);

// The total after the price was typed: quantity x price; nothing when the
// text is empty or no number (the other edits stay as they are).
std::optional<double> totalForPrice(const QString &priceText, double quantity);
// The total after the quantity was typed: price x quantity when the quantity
// is above 0, else 0.
std::optional<double> totalForQuantity(const QString &quantityText, double price);
// The price after the total was typed: total / quantity rounded to 3
// decimals when the quantity is above 0, else 0.
std::optional<double> priceForTotal(const QString &totalText, double quantity);

// ---- cash counter ---------------------------------------------------------------

// The thirteen denominations in kopecks, in the order of the counters:
// 5000, 1000, 500, 100, 50, 10, 5, 2, 1 roubles; 50, 10, 5, 1 kopecks.
inline constexpr std::array<qint64, 13> CashDenominations{500000, 100000, 50000, 10000, 5000, 1000, 500,
                                                          200,    100,    50,    10,    5,    1};

// An amount in kopecks, rounded to the nearest kopeck, so that sums of
// coins compare exactly (three 10-kopeck coins are exactly 0.30).
qint64 toKopecks(double amount);
double fromKopecks(qint64 kopecks);

// The paid amount of the counters (count x denomination), in kopecks.
// Negative counts count as 0.
qint64 countedKopecks(const std::array<int, 13> &counts);

// What the counter shows for a required and a paid amount.
struct CashVerdict {
    enum Kind { Change, ToPay, Agree };
    Kind kind = Agree;
    QString title;          // "Сдача:", "Доплатить:" or empty
    qint64 difference = 0;  // kopecks, never negative
    QString differenceText; // the difference as a plain number ("1.5"), empty when they agree
};
CashVerdict cashVerdict(qint64 requiredKopecks, qint64 paidKopecks);
// A plain number in the locale's format without grouping ("1,5" in Russian).
QString plainAmountText(qint64 kopecks);

// Up and Down on a counter: one more or one less, never below 0.
inline int stepCounter(int count, int delta)
{
    const int next = count + delta;
    return next < 0 ? 0 : next;
}

// ---- typical comments -------------------------------------------------------------

// The kinds of "comment_list": 1 ordinary payments, 2 transfers, 3
// postings; 0 is "all" in the editor's filter and is never stored.
inline constexpr int AllKinds = 0;
// The kind of each page of the editor ("Обычным платежам", "Переводам",
// "Проводкам", "Все").
int commentKindOfPage(int pageIndex);
int pageOfCommentKind(int kind);
// A new row on a page takes the page's kind, and kind 1 on "Все".
inline int newCommentKind(int pageKind)
{
    return pageKind > 0 ? pageKind : 1;
}
// A row is listed when the page shows all kinds or the row's kind, and the
// search text (when any) occurs in it without regard to case.
bool commentListed(int pageKind, int rowKind, const QString &search, const QString &text);
// A comment may be kept as typical when it sorts after a single blank
// (so not empty and not blanks only at its start).
bool canSaveAsTypical(const QString &text);

} // namespace entry
