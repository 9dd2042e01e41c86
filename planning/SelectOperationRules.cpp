/*
 * Two fixed tables pair each menu text with its deal code, and the functions answer the chooser's
 * questions from them without touching a window. Texts and codes of a page are read from the same
 * table, so a picked row leads to its code by position alone. The remaining functions decide from
 * their arguments only.
 */
#include "SelectOperationRules.h"

#include "Servis.h"

namespace selectop {

namespace {

struct Item {
    const char *text;
    int code;
};

// The order of the rows matters: a row's position is the item index that CodeOf receives. On this
// page item 3 is WeLend.
const Item DebtPage[] = {{"Ничего не делать", NoDeal},       {"Мы Берем в долг!", WeBorrow},
                         {"Мы Возвращаем долг!", WeRepay},   {"Даем в долг!", WeLend},
                         {"Возврат долга!", DebtReturned},   {"Списание долга!", DebtWrittenOff},
                         {"Платим проценты", WePayInterest}, {"Получаем проценты", WeReceiveInterest}};

const Item BusinessPage[] = {{"Ничего не делать", NoDeal},
                             {"Вклад в дело!", Investment},
                             {"Прибыль от дела!", BusinessProfit},
                             {"Списать средства!", FundsWrittenOff},
                             {"Обычный платеж (выбор)", OrdinaryPayment},
                             {"Платим проценты", WePayInterest},
                             {"Получаем проценты", WeReceiveInterest}};

template <std::size_t N> QStringList textsOf(const Item (&items)[N])
{
    QStringList texts;
    for (const Item &item : items)
        texts << QString::fromUtf8(item.text);
    return texts;
}

template <std::size_t N> QList<int> codesOf(const Item (&items)[N])
{
    QList<int> codes;
    for (const Item &item : items)
        codes << item.code;
    return codes;
}

} // namespace

QStringList PageItems(Page page)
{
    return page == Page::Debt ? textsOf(DebtPage) : textsOf(BusinessPage);
}

QList<int> PageCodes(Page page)
{
    return page == Page::Debt ? codesOf(DebtPage) : codesOf(BusinessPage);
}

int CodeOf(Page page, int item)
{
    const QList<int> codes = PageCodes(page);
    // An index of -1, Qt's usual answer for no choice, gives NoDeal, as does one past the end.
    return item >= 0 && item < codes.size() ? codes.at(item) : NoDeal;
}

Pages PagesFor(const QString &dealKind)
{
    Pages pages;
    if (dealKind == QStringLiteral("долг")) {
        pages.businessVisible = false;
    } else if (dealKind == QStringLiteral("бизнес")) {
        pages.debtVisible = false;
        pages.active = Page::Business;
    }
    return pages;
}

bool InterestPanelShown(int code, bool boxSetByHand, bool boxTicked)
{
    if (boxSetByHand)
        return boxTicked;
    return code == WePayInterest || code == WeReceiveInterest;
}

double InterestAmount(double ratePercent, double base)
{
    // A rate of 7.5 on 1000.77 gives 75.05775, which is kept as 75.058.
    return RoundDigits(ratePercent * base * 0.01, 3);
}

} // namespace selectop
