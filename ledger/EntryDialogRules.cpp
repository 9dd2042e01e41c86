/*
 * Turns the texts and numbers of the entry dialogs into one another without touching a widget or a
 * table. The three receipt-line functions read one typed text and work out the dependent number,
 * passing an empty optional on when the text is unreadable. The cash functions add and compare in
 * whole kopecks and go back to roubles just for display. The comment functions map editor pages to
 * kinds and filter the list.
 */
#include "EntryDialogRules.h"

#include "Collation.h"
#include "DecimalSpinBox.h"
#include "FormatFloat.h"
#include "Servis.h"

#include <QLocale>
#include <cmath>

namespace entry {

std::optional<double> readTypedNumber(const QString &text)
{
    // An emptied box stands for nought, as in every number box.
    if (text.trimmed().isEmpty())
        return 0.0;
    return ui::readDecimal(text);
}

QString plainNumberText(double value)
{
    QLocale locale = programLocale();
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 is shown as 0.3 and not as
    // 0.30000000000000004, with the locale's own separator.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

std::optional<double> totalForPrice(const QString &priceText, double quantity)
{
    const std::optional<double> price = readTypedNumber(priceText);
    if (!price)
        return std::nullopt;
    return quantity * *price;
}

std::optional<double> totalForQuantity(const QString &quantityText, double price)
{
    const std::optional<double> quantity = readTypedNumber(quantityText);
    if (!quantity)
        return std::nullopt;
    return *quantity > 0 ? price * *quantity : 0.0;
}

std::optional<double> priceForTotal(const QString &totalText, double quantity)
{
    const std::optional<double> total = readTypedNumber(totalText);
    if (!total)
        return std::nullopt;
    // The rounding can lose the exact total: 10 for a quantity of 3 gives 3.333, and 3 x 3.333 is
    // 9.999. A quantity of 0 would divide by nought.
    return quantity > 0 ? RoundDigits(*total / quantity, 3) : 0.0;
}

qint64 toKopecks(double amount)
{
    // Rounding is needed because 0.29 * 100 is slightly below 29 in binary; cutting it off would
    // lose a kopeck.
    return std::llround(amount * 100.0);
}

double fromKopecks(qint64 kopecks)
{
    return double(kopecks) / 100.0;
}

qint64 countedKopecks(const std::array<int, 13> &counts)
{
    qint64 sum = 0;
    for (size_t i = 0; i < counts.size(); ++i)
        sum += qint64(counts[i] > 0 ? counts[i] : 0) * CashDenominations[i];
    return sum;
}

QString plainAmountText(qint64 kopecks)
{
    return plainNumberText(fromKopecks(kopecks));
}

CashVerdict cashVerdict(qint64 requiredKopecks, qint64 paidKopecks)
{
    CashVerdict verdict;
    if (paidKopecks > requiredKopecks) {
        verdict.kind = CashVerdict::Change;
        verdict.title = QStringLiteral("Сдача:");
        verdict.difference = paidKopecks - requiredKopecks;
    } else if (paidKopecks < requiredKopecks) {
        verdict.kind = CashVerdict::ToPay;
        verdict.title = QStringLiteral("Доплатить:");
        verdict.difference = requiredKopecks - paidKopecks;
    } else {
        // Returning here leaves the title and the difference text empty, where the shared ending
        // would write a zero.
        verdict.difference = 0;
        return verdict;
    }
    verdict.differenceText = plainAmountText(verdict.difference);
    return verdict;
}

int commentKindOfPage(int pageIndex)
{
    return pageIndex >= 0 && pageIndex <= 2 ? pageIndex + 1 : AllKinds;
}

int pageOfCommentKind(int kind)
{
    // The inverse of commentKindOfPage: kinds 1 to 3 go to pages 0 to 2, and AllKinds or an
    // unknown kind to page 3.
    return kind >= 1 && kind <= 3 ? kind - 1 : 3;
}

bool commentListed(int pageKind, int rowKind, const QString &search, const QString &text)
{
    if (pageKind > 0 && rowKind != pageKind)
        return false;
    return search.isEmpty() || db::foldCase(text).contains(db::foldCase(search));
}

bool canSaveAsTypical(const QString &text)
{
    return QString::compare(text, QStringLiteral(" "), Qt::CaseSensitive) > 0;
}

} // namespace entry
