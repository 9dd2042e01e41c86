#pragma once
// Project rules beside the data module's own (balances, display fields,
// new rows): the presets of a new deal, the write-off that closes a
// project, the rows of the project statistics and the amount in words of an
// IOU. GUI-free; the commands of the projects tab call them.
#include <QDate>
#include <QList>
#include <QString>

class TDM;

namespace db {
class Database;
class Table;
} // namespace db

namespace projectrules {

// What a new deal inherits besides the editor's own defaults.
struct DealPreset {
    int project = 0;         // "Id_Dolg"
    int projectAccount = 0;  // the project's "fSys2" (below 1: none)
    int projectCurrency = 1; // "Dolg_id_Currency"
    double projectRate = 1;  // that currency's rate today
    int filterAccount = 0;   // the journal filter's account
    int filterCurrency = 1;  // the journal filter's currency
    int code = 0;            // the chooser's deal code
    double interest = 0;     // the chooser's interest result (0: none)
};
// Fills a freshly appended operation row (TDM::Table1): the account (the
// project's, else the filter's); a non-zero interest result in the project
// currency at its rate, as an expense for code 9 and an income for code 10;
// otherwise the account's currency and rate (an unknown account: the
// filter's currency); the project.
void ApplyDealPreset(TDM &dm, db::Table &row, const DealPreset &preset);

// The write-off of a project: the opposite of its balance in the project
// currency, at that currency's current rate (not above 1e-9: 1).
struct WriteOff {
    int articleCode = 7; // 7 "Списание долга!" for a debt, 8 "Списать средства!" for a business
    int currency = 1;
    double rate = 1;
    double in = 0;
    double out = 0;
};
WriteOff WriteOffFor(int dolgType, double sumValue, int currencyId, double currentRate);

// Saves the write-off row (TDM::Table1, still inserting or editing) and the
// project's new state (the current row of TDM::tblDolg) in one transaction:
// "Dolg_State" 8 with "Dolg_Date_Finish" = today when `closeNow`, else 6.
// Throws db::DbError; then neither is written.
void CommitProjectClose(TDM &dm, bool closeNow, const QDate &today = QDate::currentDate());

// "Dolg_State" read as a number (blanks, "08" and "8.0" included); an
// empty or unreadable text is 0.
int StateNumber(const QString &state);
// The statistics' state text: empty for 0, the eight state names for 1-8,
// "???" otherwise.
QString StateText(const QString &state);

// One row of the project statistics.
struct StatisticsRow {
    QString levelMain;   // the grandparent's name, at most 12 characters
    QString levelParent; // the parent's name
    QString nameProject;
    double sumValue = 0;   // balance without interest, in the tab currency, signed, unrounded
    double sumPercent = 0; // the interest alone, likewise
    QString state;
};
// The projects (not folders) among `ids`, closed ones only with
// `showClosed`, ordered by name; sums divided by `tabRate` (not above 1e-9: 1).
QList<StatisticsRow> StatisticsRows(db::Database &database, const QList<qint64> &ids, bool showClosed,
                                    double tabRate);

// The IOU's "Сумма_Прописью": "(" + the amount in words + ") в " + code;
// the kopecks are written as digits.
QString ReceiptAmountInWords(double amount, const QString &currencyCode);

} // namespace projectrules
