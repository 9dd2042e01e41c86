#pragma once
// A data module connected to a fresh real data folder, with a view context
// and a main window stand-in that records what the rules asked of it.
#include "DataModule.h"
#include "MainServices.h"
#include "ViewContext.h"

#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class FakeMainServices : public MainServices {
public:
    void RecalcAccountInfo() override { ++recalcs; }
    void LocateJournalRecord(int) override {}
    void FilterChange() override {}
    bool BackupToArchive(bool interactive) override
    {
        ++backups;
        lastInteractive = interactive;
        return backupSucceeds;
    }
    void SaveData(bool) override {}

    int recalcs = 0;
    int backups = 0;
    bool lastInteractive = true;
    bool backupSucceeds = true;
};

class DataModuleFixture {
public:
    // Builds the folder and connects; with `openAll` every dataset is opened.
    explicit DataModuleFixture(bool openAll = true);
    ~DataModuleFixture();

    TDM &dm() { return *m_dm; }
    db::Database &database() { return m_dm->database(); }
    QString folder() const { return m_dir.path(); }

    QVariant scalar(const QString &sql, const QVariantList &params = {});
    void exec(const QString &sql, const QVariantList &params = {});

    // Inserts an operation directly (no rules) and answers its key.
    qint64 addOperation(int article, double in, double out, int currency, int project, int plan = 0,
                        const QDate &date = QDate(2009, 3, 5));
    // Appends a project through tblDolg and answers its key.
    int addProject(const QString &name, bool folder = false);

    ViewContext view;
    FakeMainServices main;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TDM> m_dm;
};
