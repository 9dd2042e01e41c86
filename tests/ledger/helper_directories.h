#pragma once
// A data module (with the aggregate-query module) connected to a fresh real
// data folder, and small writers of rows that go straight into the file, for
// the directory and entry-dialog tests.
#include "DataModule.h"
#include "SQLModule.h"
#include "Typing.h"
#include "ViewContext.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

using testsupport::typeText;

class DirectoryFixture {
public:
    DirectoryFixture();
    ~DirectoryFixture();

    TDM &dm() { return *m_dm; }
    db::Database &database() { return m_dm->database(); }

    // Rows written directly (no rules); answer their keys. Call reopen()
    // afterwards so the data module's tables see them.
    int addArticle(const QString &name, int parent, bool folder, int visible = 0);
    int addAccount(const QString &name, int parent, bool folder, int currency = 1, double opening = 0.0,
                   int sortNumber = 0);
    int addClient(const QString &name, int parent, bool folder, int sortNumber = 0);
    struct Operation {
        int article = 3;
        int account = 1;
        int client = 1;
        double in = 0;
        double out = 0;
        int currency = 1;
        int plan = 0;
        QDateTime date = QDateTime(QDate(2009, 3, 5), QTime(10, 0));
    };
    qint64 addOperation(const Operation &operation);
    void addRate(int currency, const QDate &date, double rate);
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Reopens the article, account and client tables.
    void reopen();

    ViewContext view;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TSQLM> m_sqlm;
    std::unique_ptr<TDM> m_dm;
};
