#pragma once
// A real data folder for the postings tests: the data module with the
// posting rules bound, EUR (3) at 30 since 2000, USD (2) at 30 from
// 2026-01-01 and at 32 from 2026-06-01, projects 50 and 51, and helpers
// that add scenarios and lines through the data module's tables (so their
// rules run).
#include "DataModule.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

class PostingsFixture {
public:
    PostingsFixture();
    ~PostingsFixture();

    TDM &dm() { return *m_dm; }
    db::Database &database() { return m_dm->database(); }
    void exec(const QString &sql, const QVariantList &params = {});
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    struct Line {
        int type = 1; // 1 debit, 255 credit
        QString formula;
        int account = 1;
        int article = 1;
        int currency = 0;   // 0: the scenario's input currency
        int ownProject = 0; // above 0: the line's own project
    };
    // A scenario (under `parent`) with these lines, saved through the
    // tables; answers its "Prv_id" and leaves the tables on it.
    int addScenario(const QString &name, const QList<Line> &lines, int parent = 0, int currency = 1,
                    double value = 0.0);
    // A group.
    int addGroup(const QString &name, int parent = 0);
    // Saves the current scenario again (its rule re-saves the lines).
    void saveScenario(int id);
    QString state(int id);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TDM> m_dm;
};
