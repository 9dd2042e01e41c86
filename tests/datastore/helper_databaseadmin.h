#pragma once
// Data for the database administration tests (clearing, new database): a
// small ledger with accounts in three currencies, operations before, on and
// after a clearing date, receipt lines (also orphans) and postings; and a
// dump of a whole database for "nothing changed" checks.
#include "MainServices.h"

#include <QDate>
#include <QString>
#include <QStringList>

class DataModuleFixture;
namespace db {
class Database;
}

// Every row of every table, as text, in a fixed order.
QStringList dumpDatabase(db::Database &database);

// A main window stand-in that counts the save-data and backup commands.
class CountingMainServices : public MainServices {
public:
    void RecalcAccountInfo() override {}
    void LocateJournalRecord(int) override {}
    void FilterChange() override {}
    bool BackupToArchive(bool interactive) override
    {
        ++backups;
        lastInteractive = interactive;
        return true;
    }
    void SaveData(bool withNotice) override
    {
        ++saves;
        lastWithNotice = withNotice;
    }
    int backups = 0;
    int saves = 0;
    bool lastInteractive = false;
    bool lastWithNotice = false;
};

// Inserts an operation (no rules) and answers its key.
qint64 addOperation(DataModuleFixture &f, const QDateTime &date, int account, double in, double out,
                    int currency, int plan = 0);

// The ledger of the clearing tests, written straight into the folder of an
// unopened fixture (call OpenAllDataSets afterwards):
//   currencies RUR 1, USD 2 (rate 28 from 2009-03-01), EUR 3 (no rates);
//   accounts 1 "Основной счет" RUR opening 100, 2 "Мои счета" (folder),
//   3 "Доллары" USD opening 10, 4 "Евро" EUR opening 50;
//   operations 1: 03-01 10:00 acc 1 +50 · 2: 03-05 acc 1 −20 · 3: 03-10 acc 3
//   −2 USD · 4: 03-20 acc 1 −500 planned · 5: 03-25 10:00 acc 1 +7 ·
//   6: 03-12 acc 4 +10 EUR;
//   receipt lines on operations 2 and 5, one on a missing operation 999 and
//   one without an operation;
//   postings 1 (03-02, actual), 2 (03-03, planned), 3 (03-26, actual).
void seedClearingLedger(DataModuleFixture &f);
inline const QDate ClearingDate(2009, 3, 25);
