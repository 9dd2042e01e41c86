#pragma once
// One field of a dataset: its description (name, kind, type, size, labels) and
// access to its value in the dataset's current row, or in the edit buffer
// while the row is being edited.
//
// Values are kept in a storage form: whole numbers and booleans as qint64,
// floats as double, dates as "yyyy-MM-dd", date-times as
// "yyyy-MM-dd HH:mm:ss", texts as QString, blobs as QByteArray, and an empty
// value as an invalid QVariant. The as...() readers turn an empty value into
// 0, "" or false, as every rule of the program expects.
#include "Catalogue.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace db {

class Dataset;

enum class FieldKind {
    Data,       // a column of the table or query
    Calculated, // filled by the dataset's onCalcFields handler
    Lookup      // looked up in another dataset's current rows by key
};

// Where a lookup field takes its value: the first row of `dataset` (among the
// rows its filter lets through) whose `lookupKeyFields` equal this row's
// `keyFields`; the value is that row's `resultField` (which may itself be a
// calculated field). A closed lookup dataset or a missing row gives empty;
// but a source that seeks outside its filter (Table::setSeekOutsideFilter)
// is asked for a row it does not hold, when the key is one whole number and
// the result a stored field.
struct LookupDefinition {
    QStringList keyFields;
    Dataset *dataset = nullptr; // must outlive the dataset that owns the field
    QStringList lookupKeyFields;
    QString resultField;
    // The names resolved to column indexes, once per shape of the two field
    // lists: lookups are resolved for every row a view shows.
    struct Resolved {
        quint64 ownShape = 0;
        quint64 sourceShape = 0;
        QList<int> own;
        QList<int> theirs;
        int result = -1;
        QString indexName;
        // Answers asked of a source that seeks outside its filter, by whole
        // key, for the loads of both datasets they were asked in.
        QHash<qint64, QVariant> sought;
        quint64 soughtOwnVersion = 0;
        quint64 soughtSourceVersion = 0;
    };
    mutable Resolved resolved;
};

class Field {
public:
    Field(Dataset &dataset, const FieldDef &def, FieldKind kind);
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    Dataset &dataset() const { return *m_dataset; }
    const QString &name() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    int size() const { return m_def.size; }
    const FieldDef &definition() const { return m_def; }
    FieldKind kind() const { return m_kind; }
    bool isData() const { return m_kind == FieldKind::Data; }
    int index() const { return m_index; } // position among the dataset's fields
    const LookupDefinition &lookup() const { return m_lookup; }

    // A query column whose type the engine could not tell (an expression):
    // its values are kept as the engine gives them.
    bool isUntyped() const { return m_untyped; }

    QString displayLabel() const { return m_label.isEmpty() ? m_def.name : m_label; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    // Numbers: a Delphi-style mask (",0.00", "#,##0.00") given to the float
    // formatter; dates: a Qt date format ("dd.MM.yyyy").
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    // Read-only and visibility are hints for views and editors; rules may
    // still set a read-only field from code.
    bool isReadOnly() const { return m_readOnly || m_kind != FieldKind::Data; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    // The value in the current row (typed: qint64, double, bool, QDate,
    // QDateTime, QString, QByteArray; invalid when empty).
    QVariant value() const;
    bool isNull() const;
    qint64 asInt64() const;
    int asInt() const { return int(asInt64()); }
    double asDouble() const;
    QString asString() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    bool asBool() const;
    QString displayText() const;

    // Only while the dataset edits or inserts a row (or, for calculated and
    // lookup fields, inside onCalcFields). A String field keeps at most
    // size() characters; an empty text or an unreadable date is stored empty.
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }

    // Conversions between the typed and the storage form of this field.
    QVariant toStorage(const QVariant &value) const;
    QVariant fromStorage(const QVariant &stored) const;
    QString displayTextOf(const QVariant &stored) const;
    // What asString() and asBool() answer for a cell holding `stored`: for
    // readers that take a row's cells in their storage form.
    QString stringOf(const QVariant &stored) const;
    static bool storedBool(const QVariant &stored);

    // Storage-form readers shared by the dataset and the views.
    static qint64 storedInt64(const QVariant &stored);
    static double storedDouble(const QVariant &stored);
    static QDateTime storedDateTime(const QVariant &stored);
    // The value as a whole number when it is one (1 and 1.0 alike, as the
    // look-ups compare keys); texts and fractions are not.
    static std::optional<qint64> wholeNumber(const QVariant &value);

    // Formats a number by a display mask. The program installs its own
    // formatter (the Delphi mask rules); the built-in one knows decimals and
    // thousands only.
    using FloatFormatter = std::function<QString(double value, const QString &mask)>;
    static void setFloatFormatter(FloatFormatter formatter);
    static QString formatFloat(double value, const QString &mask);

private:
    friend class Dataset;
    QString textOf(const QVariant &stored, const QString &format) const;

    Dataset *m_dataset;
    FieldDef m_def;
    FieldKind m_kind;
    int m_index = -1;
    bool m_untyped = false;
    bool m_readOnly = false;
    bool m_visible = true;
    QString m_label;
    QString m_displayFormat;
    LookupDefinition m_lookup;
};

} // namespace db
