#pragma once
// A data module connected to a fresh real data folder, with small writers
// for the operation-entry tests: item articles, accounts in a currency,
// dated rates, operations, receipt lines and the edit lock.
#include "DataModule.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

class OperationEntryFixture {
public:
    OperationEntryFixture();
    ~OperationEntryFixture();

    TDM &dm() { return *m_dm; }
    db::Database &database() { return m_dm->database(); }

    // Rows written directly (no rules); reopen() lets the tables see them.
    int addArticle(const QString &name, int parent = 3, double defaultAmount = 0, int project = 0,
                   int sign = 0, int serviceCode = 0, int mark = 0);
    int addAccount(const QString &name, int currency = 1);
    int addProject(const QString &name);
    void addRate(int currency, const QDate &date, double rate);
    struct Operation {
        int article = 0;
        int account = 1;
        double in = 0;
        double out = 0;
        int currency = 1;
        double rate = 1;
        int project = -1;
        qint64 isMove = 0;
        int posting = 0;
        QDateTime date = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        int client = 1;
        int mark = 0;
    };
    qint64 addOperation(const Operation &operation);
    void addLine(qint64 operation, int article, double price, double count);
    // "P7" = 1 and the lock date; an invalid date switches the lock off.
    void setLock(const QDateTime &lockDate);
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    void reopen();

    // Puts the data module's Table1 on the operation (edit) or on a new row (insert).
    void editOperation(qint64 id);
    void newOperation();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TDM> m_dm;
};
