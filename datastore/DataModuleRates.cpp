// Rates: the rate of a currency on a date, every currency's rate on one date,
// and the rules of the currency and rate tables.
#include "DataModule.h"
#include "Languageconst.h"
#include "RateHistory.h"
#include "Servis.h"

#include <optional>
#include <utility>

namespace {

constexpr int BaseCurrencyId = 1;

ui::PromptRequest rateCorrection(const QString &firstLine)
{
    return {ui::PromptIcon::Information, tx::wrn_txt(),
            firstLine + QStringLiteral("\nУстановлено значение \"1\""), ui::PromptButton::Ok,
            ui::PromptButton::NoButton};
}

} // namespace

bool TDM::HasRateOnRecord(db::Database &database, int currencyId)
{
    if (currencyId == BaseCurrencyId)
        return true;
    return datastore::RateHistory(database).hasUsableRate(currencyId);
}

double TDM::GetRateOnDate(int currencyId, const QDate &date)
{
    return RateOnDate(database(), currencyId, date);
}

double TDM::RateOnDate(db::Database &database, int currencyId, const QDate &date)
{
    if (currencyId == BaseCurrencyId)
        return 1.0;
    double rate = datastore::RateHistory(database).storedRateOn(currencyId, date).value_or(0.0);
    if (rate > 1)
        rate = RoundDigits(rate, 4);
    // A currency without rates, or with a broken one, counts at 1: a rate of 0
    // would wipe its amounts out of every sum.
    return rate > 1e-10 ? rate : 1.0;
}

double TDM::BalanceRateOnDate(db::Database &database, int currencyId, const QDate &date)
{
    if (currencyId == BaseCurrencyId)
        return 1.0;
    const double rate = datastore::RateHistory(database).storedRateOn(currencyId, date).value_or(0.0);
    return rate > 1e-10 ? rate : 1.0;
}

void TDM::FillRatesForDate(const QDate &date)
{
    db::MemTable &rates = *Rate_for_Date;
    db::Table &money = *Table_Money;
    if (!rates.isActive())
        rates.open();
    rates.emptyTable();
    if (!money.isActive())
        money.open();
    if (money.isEditing())
        money.post();

    const db::Bookmark position = money.bookmark();
    db::Transaction transaction(database());
    {
        db::ControlsDisabler quietMoney(money);
        db::ControlsDisabler quietRates(rates);
        for (money.first(); !money.eof(); money.next()) {
            const int currency = money.fieldByName(QStringLiteral("ID")).asInt();
            // Unrounded, so balances at the date keep every digit of the rate.
            const double rate = BalanceRateOnDate(database(), currency, date);
            rates.append();
            rates.setValue(QStringLiteral("ID_Curr"), currency);
            rates.setValue(QStringLiteral("CurCurs"), rate);
            rates.post();
            money.edit();
            money.setValue(QStringLiteral("CC"), rate);
            money.post();
        }
        money.gotoBookmark(position);
    }
    transaction.commit();
}

void TDM::Table_MoneyBeforePost(db::Dataset &set)
{
    StampRecord(set);
}

void TDM::Table_CurseBeforeInsert(db::Dataset &)
{
    // A new currency gets its key before its first rate.
    if (Table_Money && Table_Money->isEditing())
        Table_Money->post();
}

void TDM::Table_CurseNewRecord(db::Dataset &set)
{
    set.setValue(QStringLiteral("Date"), QDate::currentDate());
    set.setValue(QStringLiteral("Curs"), 1.0);
}

std::optional<ui::PromptRequest> TDM::CorrectRate(int currencyId, double &rate)
{
    // A rate divides amounts and a base rate other than 1 would change every
    // amount kept in the base currency: neither may be stored.
    if (rate <= 0) {
        rate = 1.0;
        return rateCorrection(QStringLiteral("Значение курса НЕ МОЖЕТ быть нулевым или отрицательным...  "));
    }
    if (currencyId == BaseCurrencyId && rate != 1.0) {
        rate = 1.0;
        return rateCorrection(QStringLiteral("Это базовая валюта!...  "));
    }
    return std::nullopt;
}

std::optional<ui::PromptRequest> TDM::CorrectRate(db::Dataset &set)
{
    db::Field &stored = set.fieldByName(QStringLiteral("Curs"));
    double rate = stored.asDouble();
    std::optional<ui::PromptRequest> notice =
        CorrectRate(set.fieldByName(QStringLiteral("ID_Money")).asInt(), rate);
    if (notice)
        stored.setValue(rate);
    return notice;
}

void TDM::Table_CurseBeforePost(db::Dataset &set)
{
    if (std::optional<ui::PromptRequest> notice = CorrectRate(set))
        m_rateNotices.append(std::move(*notice));
}

// Runs inside the save's transaction. A currency has one rate a day: the
// rate just saved replaces another of its day (typed in earlier or
// downloaded), which otherwise stood beside it and which of the two a day's
// figures took depended on the order the rows were read in.
void TDM::Table_CurseAfterPost(db::Dataset &set)
{
    Modif(set);
    const QDate day = set.fieldByName(QStringLiteral("Date")).asDate();
    if (!day.isValid())
        return;
    database().exec(
        QStringLiteral("DELETE FROM \"Curs\" WHERE \"ID_Money\" = ? AND \"Date\" = ? AND \"ID\" <> ?"),
        {set.fieldByName(QStringLiteral("ID_Money")).asInt(), day,
         set.fieldByName(QStringLiteral("ID")).asInt64()});
    if (database().changes() == 0)
        return;
    m_rateNotices.append({ui::PromptIcon::Information, tx::inf_txt(),
                          QStringLiteral("Курс валюты на ") + day.toString(QStringLiteral("dd.MM.yyyy")) +
                              QStringLiteral(" уже был записан: прежний курс заменен новым."),
                          ui::PromptButton::Ok, ui::PromptButton::NoButton});
    set.refresh();
}

QList<ui::PromptRequest> TDM::takeRateNotices()
{
    return std::exchange(m_rateNotices, {});
}

void TDM::Modif(db::Dataset &)
{
    RatesChanged = true;
}
