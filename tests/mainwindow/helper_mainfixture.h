#pragma once
// A data module connected to a fresh real data folder for the main window's
// tests, with raw writers for the rows a case needs.
#include "DataModule.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace ui {
class TreeComboBox;
}

class TfmMain;
struct sqlite3;

class MainFixture {
public:
    MainFixture();
    ~MainFixture();

    TDM &dm() { return *m_dm; }
    db::Database &database() { return m_dm->database(); }
    QString folder() const { return m_dir.path(); }

    void exec(const QString &sql, const QVariantList &params = {});
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // An operation written directly (no rules); answers its key.
    qint64 addOperation(int account, double in, double out, int currency, const QDateTime &moment,
                        const QVariant &plan = 0, int article = 4, int client = 1, int project = 0);
    void addAccount(int id, const QString &name, bool folder, int parent, int currency, double remainder);
    void addArticle(int id, bool folder, int parent);
    void setRate(int currency, double rate);
    // Reloads every open dataset after raw writes.
    void reloadAll();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TDM> m_dm;
};

// "Мои счета" (the first folder's, holding accounts 1 and 3 once a test adds
// 3) chosen in the account box, and both period bounds unticked by a click:
// the whole book of the user's accounts. False when a bound stayed ticked.
bool showMyAccountsWholeBook(TfmMain &window);

// The main window at 1280x800, its settings in `iniDir`, shown over "Мои
// счета" and every date; none when it could not be.
std::unique_ptr<TfmMain> wholeBookWindow(TDM &dm, const QTemporaryDir &iniDir);

// The item of that text chosen in a tree box's popup as a user does: the
// popup opened, the item made current, Return pressed. False when the box
// holds no such item.
bool chooseInTreeBox(ui::TreeComboBox &box, const QString &text);

// The texts of the statements the connection runs from now until stop() or
// the end of its life.
class StatementsRun {
public:
    explicit StatementsRun(db::Database &database);
    ~StatementsRun() { stop(); }
    StatementsRun(const StatementsRun &) = delete;
    StatementsRun &operator=(const StatementsRun &) = delete;
    void stop();
    const QSet<QString> &texts() const { return m_texts; }

private:
    sqlite3 *m_handle = nullptr;
    QSet<QString> m_texts;
};

// Each of `statements` that reads rows by the journal's filter as it stands
// (its WHERE clause, not a probe's condition), with the engine's plan of it,
// one step a line.
QList<std::pair<QString, QString>> journalFilterPlans(TDM &dm, const QSet<QString> &statements);
