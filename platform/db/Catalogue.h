#pragma once
// The description of a set of tables as data: fields in order with type and
// size, the primary key and the secondary indexes. Creation, the schema upgrade
// and the tests all read it; nobody writes a field list twice.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {

enum class FieldType { AutoInc, Integer, Float, Boolean, Date, DateTime, String, Memo, Blob };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0; // String(n): at most n characters; Memo(n): informational
};

struct IndexDef {
    QString name;
    QStringList fields;      // in order; empty names (a trailing ";") are dropped
    bool descending = false; // every field descending
    // A table ordered by the index compares its text fields without regard
    // to case (COLLATE ru_nocase in the query). The stored index itself is
    // plain: a collation of the program's own in the file's schema would make
    // the file unreadable for every other SQLite program.
    bool caseInsensitive = true;
    bool unique = false; // values compare exactly, case included
    // The stored index compares its text under SQLite's own NOCASE (ASCII
    // letters without case), which every SQLite program knows: a case-free
    // look-up of an ASCII key is one probe of it.
    bool asciiNoCase = false;
    // The condition (SQL over the table's own fields) of the rows the index
    // holds; empty: every row.
    QString where{};
};

struct TableDef {
    QString name; // canonical name, e.g. "NOpM"
    QList<FieldDef> fields;
    QStringList primaryKey;  // field names of the primary index
    QList<IndexDef> indexes; // secondary indexes
    bool stamped = false;    // carries "GUID" and "LastModif" filled on save

    int fieldIndex(const QString &name) const; // case-insensitive, -1 when absent
    const FieldDef *field(const QString &name) const;
};

// Splits an index or locate field list ("ID;ID_PARENT;") into names.
QStringList splitFieldList(const QString &list);

// The SQL column type we declare for a field kind. It keeps the kind readable
// back from PRAGMA table_info and gives the column the right affinity.
QString declaredType(const FieldDef &field);
// The field kind and size read back from a declared column type.
FieldDef fieldFromDeclared(const QString &name, const QString &declared);

class Catalogue {
public:
    void add(TableDef table);

    // Any spelling the program uses ("NOpM.db", "NopM.DB", "nopm") to the
    // canonical name; throws UnknownTableError for a name that is no table.
    QString resolve(const QString &spelling) const;
    std::optional<QString> tryResolve(const QString &spelling) const;

    const TableDef &table(const QString &spelling) const; // throws UnknownTableError
    const QList<TableDef> &tables() const { return m_tables; }

    // Tables the program makes from the catalogue's own (sums kept for
    // speed) and makes again whenever they are missing or in doubt: a file
    // may hold them, and nothing but their owner reads or writes them.
    void addDerived(const QString &name) { m_derived.append(name); }
    bool isDerived(const QString &name) const { return m_derived.contains(name, Qt::CaseInsensitive); }

private:
    QList<TableDef> m_tables;
    QStringList m_derived;
};

// SQL that creates the table (fields in order, primary key) and, separately,
// each secondary index. Identifiers are always quoted; nothing names a
// collation that only this program registers.
QString createTableSql(const TableDef &table);
QString createIndexSql(const TableDef &table, const IndexDef &index);
QString indexSqlName(const TableDef &table, const IndexDef &index); // "<table>.<index>"

// Quotes an identifier for SQL ("IN" -> "\"IN\"").
QString quoteIdentifier(const QString &name);

} // namespace db
