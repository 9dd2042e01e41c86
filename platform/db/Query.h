#pragma once
// A read-only dataset over an SQL text with ":name" parameters (always
// bound) and "%NAME" macros. A macro is a fragment that our code builds from
// whole numbers and fixed texts ("0=0", "\"ID\" IN (3,7)", "order by
// SUM_OUT"); it must never carry user text: whatever the user typed goes in
// as a parameter.
#include "Dataset.h"

#include <QList>
#include <QPair>

namespace db {

class Query : public Dataset {
public:
    explicit Query(Database &database, const QString &sql = QString());
    ~Query() override;

    Database *database() const override { return &m_database; }
    bool canModify() const override { return false; }
    QStringList tablesRead() const override { return m_tablesRead; }

    // Changing the text closes the query.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    // Parameters keep their values across reopen; a parameter never set is
    // empty (NULL).
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    void setMacro(const QString &name, const QString &fragment);
    QString macro(const QString &name) const;
    // The text with the macros in place, as it goes to the engine.
    QString expandedSql() const;
    // Fields that identify a row, so refresh and bookmarks find it again;
    // without them a row is known by its position.
    void setKeyFields(const QString &fields) { m_keyFields = splitFieldList(fields); }

protected:
    void prepareFields() override;
    void fetchRows() override;
    qint64 writeInsert(std::vector<QVariant> &buffer) override;
    void writeUpdate(qint64 id, const std::vector<QVariant> &buffer,
                     const std::vector<int> &columns) override;
    void writeDelete(qint64 id) override;
    QVariantList keyOfSlot(int slot) const override;

private:
    QString finalSql() const;
    [[noreturn]] void refuseWrite() const;

    Database &m_database;
    QString m_sql;
    NamedParams m_params;
    QList<QPair<QString, QString>> m_macros;
    QStringList m_keyFields;
    QStringList m_tablesRead; // as the engine named them when the rows were last read
};

} // namespace db
