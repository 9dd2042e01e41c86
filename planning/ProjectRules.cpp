/*
 * Applies the rules for deals, write-offs, closing and statistics of projects. A preset fills the
 * open operation row and leaves saving to the caller; the write-off is only computed, and
 * CommitProjectClose saves the operation row and the project together. The statistics read the
 * database with their own statements and use the same state parsing to decide which projects are
 * closed. Rates used here as divisors pass through one guard first.
 */
#include "ProjectRules.h"

#include "BalanceRule.h"
#include "DataModule.h"
#include "EditNOpRules.h"
#include "Languageconst.h"
#include "MoneyToStr.h"
#include "ServiceArticles.h"
#include "Servis.h"
#include "SqlText.h"

#include <cmath>

namespace projectrules {

namespace {

// Keeps divisions away from zero: 0, a negative rate or NaN becomes 1, while 0.5 stays 0.5.
double usable(double rate)
{
    return rate > 1e-9 ? rate : 1.0;
}

} // namespace

void ApplyDealPreset(TDM &dm, db::Table &row, const DealPreset &preset)
{
    // With project account 0 and filter account 5 the row gets 5; with both 0 this step leaves the
    // account field untouched.
    const int account = preset.projectAccount >= 1 ? preset.projectAccount : preset.filterAccount;
    if (account > 0)
        row.setValue(QStringLiteral("Schet"), account);
    if (preset.interest != 0.0) {
        row.setValue(QStringLiteral("Valuta"), preset.projectCurrency);
        row.setValue(QStringLiteral("Curs"), usable(preset.projectRate));
        // Any other code leaves both amounts unset, though the currency and rate are already
        // stored.
        if (preset.code == datastore::service::WePayInterest)
            row.setValue(QStringLiteral("OUT"), preset.interest);
        else if (preset.code == datastore::service::WeReceiveInterest)
            row.setValue(QStringLiteral("IN"), preset.interest);
    } else {
        editnop::presetAccountCurrency(dm, row, account, preset.filterCurrency);
    }
    row.setValue(QStringLiteral("SysTag1"), preset.project);
}

WriteOff WriteOffFor(int dolgType, double sumValue, int currencyId, double currentRate)
{
    WriteOff off;
    off.articleCode =
        dolgType == 1 ? datastore::service::FundsWrittenOff : datastore::service::DebtWrittenOff;
    off.currency = currencyId > 0 ? currencyId : 1;
    off.rate = usable(currentRate);
    // A balance of 500 at rate 2 gives an expense of 250, and -500 an income of 250; zero counts
    // as an expense of 0.
    const double amount = RoundDigits(sumValue / off.rate, 2);
    if (amount >= 0)
        off.out = amount;
    else
        off.in = -amount;
    return off;
}

void CommitProjectClose(TDM &dm, bool closeNow, const QDate &today)
{
    // Leaving by an exception skips the commit, so a row posted first does not stay without its
    // project state.
    db::Transaction transaction(dm.database());
    db::Table &row = *dm.Table1;
    if (row.isEditing())
        row.post();
    db::Table &project = *dm.tblDolg;
    if (!project.isEditing())
        project.edit();
    project.setValue(QStringLiteral("Dolg_State"), closeNow ? QStringLiteral("8") : QStringLiteral("6"));
    // State 6 leaves the finish date as it was.
    if (closeNow)
        project.setValue(QStringLiteral("Dolg_Date_Finish"), today);
    project.post();
    transaction.commit();
}

int StateNumber(const QString &state)
{
    bool ok = false;
    const double number = state.trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? int(std::lround(number)) : 0;
}

QString StateText(const QString &state)
{
    const int number = StateNumber(state);
    if (number == 0)
        return {};
    if (number >= 1 && number <= 8)
        return tx::text(QStringLiteral("lg_boxDetailState") + QString::number(number));
    return QStringLiteral("???");
}

QList<StatisticsRow> StatisticsRows(db::Database &database, const QList<qint64> &ids, bool showClosed,
                                    double tabRate)
{
    QList<StatisticsRow> rows;
    if (ids.isEmpty())
        return rows;
    const double rate = usable(tabRate);
    // A project's balance and its interest, each at every currency's
    // current rate, planned rows left out.
    const QString amount = QStringLiteral("(IFNULL(N.\"IN\", 0) - IFNULL(N.\"OUT\", 0)) * ") +
                           datastore::currentRateSql(QStringLiteral("M"));
    // TOTAL gives 0.0 rather than NULL when no row matches, so a project without operations shows
    // zero sums. Rows outside the wanted part are multiplied by 0.
    const auto partSum = [&](datastore::ProjectPart part) {
        return QStringLiteral("TOTAL(IIF(%1, 1, 0) * %2)")
            .arg(datastore::projectPartCondition(part, QStringLiteral("Nop")), amount);
    };
    db::Statement sums(
        database, QStringLiteral("SELECT ") + partSum(datastore::ProjectPart::Balance) +
                      QStringLiteral(", ") + partSum(datastore::ProjectPart::Interest) +
                      QStringLiteral(" FROM \"NOpM\" N INNER JOIN \"Money\" M ON (N.\"Valuta\" = M.\"ID\") "
                                     "INNER JOIN \"NOp\" Nop ON (N.\"ID_NOP\" = Nop.\"ID_NOP\") WHERE ") +
                      datastore::countsInBalance(QStringLiteral("N")) +
                      QStringLiteral(" AND N.\"SysTag1\" = ?"));
    // The state compares as a number: "8", " 8" and "8.0" are all closed.
    db::Statement projects(
        database, QStringLiteral("SELECT D.\"Id_Dolg\", D.\"Dolg_Text_Thema\", D1.\"Dolg_Text_Thema\", "
                                 "D2.\"Dolg_Text_Thema\", D.\"Dolg_State\" FROM \"Dolg\" D "
                                 "LEFT OUTER JOIN \"Dolg\" D1 ON (D.\"ID_PARENT\" = D1.\"Id_Dolg\") "
                                 "LEFT OUTER JOIN \"Dolg\" D2 ON (D1.\"ID_PARENT\" = D2.\"Id_Dolg\") "
                                 "WHERE IFNULL(D.\"ISFOLDER\", '') <> 'F' AND ") +
                      db::idInList(QStringLiteral("D.Id_Dolg"), ids) +
                      QStringLiteral(" ORDER BY D.\"Dolg_Text_Thema\" COLLATE ru_nocase, D.\"Id_Dolg\""));
    while (projects.step()) {
        const QString state = projects.text(4);
        // Closed projects are dropped before their sums are queried.
        if (!showClosed && StateNumber(state) == 8)
            continue;
        StatisticsRow row;
        row.nameProject = projects.text(1);
        row.levelParent = projects.text(2);
        row.levelMain = projects.text(3).left(12);
        // One statement serves every project in turn, and SQLite takes a new binding only after a
        // reset.
        sums.reset();
        sums.bind(1, projects.int64(0));
        if (sums.step()) {
            // A total of 1000 at tab rate 4 shows as 250.
            row.sumValue = sums.real(0) / rate;
            row.sumPercent = sums.real(1) / rate;
        }
        row.state = StateText(state);
        rows.append(row);
    }
    return rows;
}

QString ReceiptAmountInWords(double amount, const QString &currencyCode)
{
    TMoneyString money;
    // The kopecks stay digits; the currency words are blanks: the code
    // follows in brackets. Thousands keep their own gender ("одна тысяча").
    money.setFormatCurrencySub(mfDigit);
    money.setMaleCurrencySub(true);
    const QStringList blank{QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")};
    money.setCurrency(blank);
    money.setCurrencySub(blank);
    // For USD the delimiter becomes (USD) with a comma after it, and the code appears again after
    // the closing bracket.
    money.setDelimeter(QStringLiteral("(") + currencyCode + QStringLiteral("),"));
    money.setValueNumber(RoundDigits(amount, 4));
    return QStringLiteral("(") + money.ValueString() + QStringLiteral(") в ") + currencyCode;
}

} // namespace projectrules
