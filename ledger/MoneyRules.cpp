/*
 * Decides what the currency window may delete, words its questions, and saves and recomputes when
 * the window needs it. The checks change nothing, while the deleting and posting methods act on
 * the current rows of the data module's tables, so the caller puts its question between the two. A
 * currency or settings row that cannot be saved leaves as db::SilentAbort, which tells the caller
 * that the user has been told.
 */
#include "MoneyRules.h"

#include "DataModule.h"
#include "RatesStore.h"
#include "Servis.h"

namespace {

bool hasRows(const db::Dataset *set)
{
    // The order matters: the pointer is tested first, and a closed table is never asked whether it
    // is empty.
    return set && set->isActive() && !set->isEmpty();
}

} // namespace

MoneyRules::MoneyRules(TDM &dm) : m_dm(dm) {}

QString MoneyRules::todayDownloadCaption(int bankCheck)
{
    return bankCheck == 1 ? QStringLiteral("Обновить через интернет (National Bank of Moldova)")
                          : QStringLiteral("Обновить через интернет");
}

QString MoneyRules::periodDownloadCaption(int bankCheck)
{
    return bankCheck == 1 ? QStringLiteral("Курсы валют за период (National Bank of Moldova)")
                          : QStringLiteral("Курсы валют за период с ЦБ России");
}

int MoneyRules::bankCheck() const
{
    const db::Table *settings = m_dm.Table_FirmInfo.get();
    if (hasRows(settings))
        return settings->fieldByName(QStringLiteral("BankCheck")).asInt();
    // With the settings table closed or empty the value is read from the database itself; a
    // missing row gives 0.
    return m_dm.database().scalar(QStringLiteral("SELECT \"BankCheck\" FROM \"Family\" LIMIT 1")).toInt();
}

bool MoneyRules::canDeleteRate() const
{
    return hasRows(m_dm.Table_Curse.get());
}

QString MoneyRules::deleteRateQuestion(const QString &currencyName, const QDate &date)
{
    return QStringLiteral("ВНИМАНИЕ! Удалить курс (") + currencyName + QStringLiteral(") от ") +
           LongDateText(date) + QStringLiteral(" ?");
}

QString MoneyRules::deleteRateQuestion() const
{
    return deleteRateQuestion(m_dm.Table_Money->fieldByName(QStringLiteral("DESCR")).asString(),
                              m_dm.Table_Curse->fieldByName(QStringLiteral("Date")).asDate());
}

void MoneyRules::deleteRate()
{
    if (canDeleteRate())
        m_dm.Table_Curse->deleteRecord();
}

bool MoneyRules::canDeleteCurrency() const
{
    return hasRows(m_dm.Table_Money.get());
}

QString MoneyRules::deleteCurrencyQuestion(const QString &currencyName)
{
    return QStringLiteral("ВНИМАНИЕ! Удалить :") + currencyName + QStringLiteral(" ?");
}

QString MoneyRules::deleteCurrencyQuestion() const
{
    return deleteCurrencyQuestion(m_dm.Table_Money->fieldByName(QStringLiteral("DESCR")).asString());
}

bool MoneyRules::currencyInUse(int currencyId) const
{
    // The base currency is refused by its ID without a query, even when no operation uses it.
    if (currencyId == BaseCurrencyId)
        return true;
    return m_dm.database()
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"NOpM\" WHERE \"Valuta\" = ?)"), {currencyId})
        .toBool();
}

MoneyRules::Deletion MoneyRules::deleteCurrency()
{
    db::Table &money = *m_dm.Table_Money;
    if (!canDeleteCurrency())
        return Deletion::Refused;
    // A currency typed in but not yet saved is only dropped.
    if (money.state() == db::DatasetState::Insert) {
        money.cancel();
        return Deletion::Deleted;
    }
    // A changed row is saved first; if that throws, nothing has been deleted.
    if (money.isEditing())
        money.post();
    if (currencyInUse(money.fieldByName(QStringLiteral("ID")).asInt()))
        return Deletion::Refused;
    money.deleteRecord();
    return Deletion::Deleted;
}

QString MoneyRules::inUseMessage()
{
    return QStringLiteral("Данная запись участвует в документообороте и не может быть удалена!");
}

void MoneyRules::postPending()
{
    if (db::Table *money = m_dm.Table_Money.get(); money && money->isEditing()) {
        try {
            money->post();
        } catch (const db::SilentAbort &) {
            // A silent abort already carries the right meaning, so it passes unchanged; other
            // errors are turned into one below. Either way the rate table is not reached.
            throw;
        } catch (const std::exception &) {
            // The save-error rule of the currency table has told the user
            // and dropped the change.
            db::abortSilently();
        }
    }
    // Posted outside the try block, so that a rate's own error reaches the caller with its text.
    if (db::Table *rates = m_dm.Table_Curse.get(); rates && rates->isEditing())
        rates->post();
}

void MoneyRules::postSettingsEdit()
{
    db::Table *settings = m_dm.Table_FirmInfo.get();
    if (!settings || settings->state() != db::DatasetState::Edit)
        return;
    try {
        settings->post();
    } catch (const db::SilentAbort &) {
        throw;
    } catch (const std::exception &) {
        db::abortSilently(); // told by the save-error rule
    }
}

bool MoneyRules::closeWindow(const ProgressReport &progress)
{
    // Pending edits go in first, so that today's rates and the balances are worked out from saved
    // rows. An exception here ends the closing work before either step.
    postPending();
    RefreshTodayRates(m_dm);
    if (!m_dm.RatesChanged)
        return false;
    m_dm.WriteAllProjectBalances(progress);
    return true;
}
