#pragma once
// What a report shows, apart from how it is drawn: named parameters, named
// row sets ("A", "Pay", "Split") and the master–detail links between them.
// Every renderer (the workbook filler, the document templates, the grid
// printer) reads the same ReportData, so one builder per report serves all.
//
// Values are QVariants: numbers (double/int), QDate, QDateTime, QString,
// bool; a null QVariant is an empty value. Names are compared exactly.
#include "LargeBuffer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace report {

// A failure to build or write a report; message() is the user's text.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The user stopped the report: nothing was written, and nothing needs
// saying.
class ReportCancelled : public ReportError {
public:
    ReportCancelled() : ReportError(QStringLiteral("Отменено")) {}
};

// One named row set: its column names and its rows, each row holding one
// value per column in the same order. The values lie in one flat list, so a
// report of many rows costs one allocation, not one per row.
class ReportTable {
public:
    ReportTable() = default;
    explicit ReportTable(const QStringList &columns);

    const QStringList &columns() const { return m_columns; }
    int columnIndex(const QString &column) const { return m_index.value(column, -1); }
    int rowCount() const { return m_rowCount; }
    // The value of a column in a row; null when the column is unknown.
    QVariant value(int row, const QString &column) const;
    QVariant value(int row, int column) const;
    // The values of a row, one per column, without copying them.
    const QVariant *rowValues(int row) const { return m_cells.constData() + qsizetype(row) * width(); }

    // Appends a row; missing trailing values are null, extra ones dropped.
    void appendRow(QVariantList values);
    // Appends a row of nulls and answers its values for filling in place.
    QVariant *appendRow();
    void reserve(int rows);
    // Makes the table `rows` rows of nulls, to be filled in any order
    // through rowValues(row).
    void resize(int rows);
    QVariant *rowValues(int row) { return m_cells.data() + qsizetype(row) * width(); }
    void clear();

    // ---- Rows filled while the workbook is already written from them
    // (the filling on the window's thread, the writing on its own).
    //
    // Makes the table `rows` rows of nulls that are filled from now on and
    // answers the first row's values (the rows lie one after another,
    // columns().size() values each): the filler writes there, never through
    // the table, and hands each row over with rowFilled() in any order; the
    // writer waits for a row with waitForRow(). Both may run at once.
    QVariant *expectRows(int rows);
    void rowFilled(int row);
    // Every row is filled and final: the writer may finish the workbook.
    void rowsComplete() const;
    // The rows will not come as given (the fill stopped or failed): a writer
    // waiting is woken and stops (ReportCancelled).
    void rowsAbandoned() const;
    // For the writer: blocks until the row is filled; answers at once for a
    // table that expects nothing. Throws ReportCancelled once the rows were
    // abandoned.
    void waitForRow(int row) const;
    // The same for every row, and for the filler's word that they are final.
    void waitForAllRows() const;

private:
    struct Arrivals;
    qsizetype width() const { return m_columns.size(); }

    QStringList m_columns;
    QHash<QString, int> m_index;
    QVariantList m_cells;
    int m_rowCount = 0;
    std::shared_ptr<Arrivals> m_arrivals; // while rows are expected
};

// The rows of `detail` that belong to one row of `master`: those whose
// detailField equals the master row's masterField.
struct DetailLink {
    QString detail;
    QString master;
    QString masterField;
    QString detailField;
};

// Who writes the workbook while a fill still fills its rows (the workbook
// report's writer thread): the fill tells it when to start and when the
// rows it started with are void.
class RowsListener {
public:
    virtual ~RowsListener() = default;
    virtual void rowsFollow() = 0;
    // Stops the writing begun and waits until it has stopped.
    virtual void rowsWithdrawn() = 0;
};

class ReportData {
public:
    void setParameter(const QString &name, const QVariant &value) { m_parameters.insert(name, value); }
    bool hasParameter(const QString &name) const { return m_parameters.contains(name); }
    QVariant parameter(const QString &name) const { return m_parameters.value(name); }
    const QMap<QString, QVariant> &parameters() const { return m_parameters; }

    // Adds (or replaces) a row set and answers it for filling.
    ReportTable &addTable(const QString &name, const QStringList &columns);
    // Null when there is no row set of that name.
    const ReportTable *table(const QString &name) const;
    ReportTable *table(const QString &name);
    QStringList tableNames() const { return m_order; }

    // Makes `detail` a detail of `master` (one master per detail).
    void linkDetail(const QString &detail, const QString &master, const QString &masterField,
                    const QString &detailField);
    const DetailLink *detailLink(const QString &detail) const;
    // The rows of a linked detail for one master row, in the detail's order;
    // every row when the detail has no link.
    QList<int> detailRows(const QString &detail, int masterRow) const;

    // A fill whose rows are read while the workbook is written: once every
    // parameter and table is in place and a table expects its rows
    // (ReportTable::expectRows), rowsFollow() lets the listener start
    // writing; from then on the fill touches only those rows. When the rows
    // given turn out void, the fill abandons them (rowsAbandoned) and calls
    // rowsWithdrawn(), which returns once the writing has stopped; it may
    // expect its rows and call rowsFollow() again. Without a listener these
    // do nothing.
    void setRowsListener(RowsListener *listener) { m_listener = listener; }
    void rowsFollow();
    void rowsWithdrawn();
    // Abandons the rows every table still expects: the writing stops.
    void abandonRows() const;
    // Calls final the rows every table still expects: a fill that has
    // returned is done with them, so a writer never waits on a fill that
    // forgot to say so.
    void completeRows() const;

private:
    RowsListener *m_listener = nullptr;
    QMap<QString, QVariant> m_parameters;
    QHash<QString, ReportTable> m_tables;
    QStringList m_order;
    QList<DetailLink> m_links;
    // Per linked detail: master key text -> its rows (built on first use).
    mutable QHash<QString, QHash<QString, QList<int>>> m_detailIndex;
};

// A report of many rows fills hundreds of megabytes at once.
using ui::adviseLargeBuffer;

// The text of a value as a document or a text cell shows it: dates as
// dd.MM.yyyy, date-times as dd.MM.yyyy hh:mm (without the time at
// midnight), numbers without trailing zeros, booleans as 1/0, null empty.
QString valueText(const QVariant &value);

// Excel's day number of a date-time (days since 1899-12-30, the time as a
// fraction of a day).
double serialDate(const QDateTime &moment);
double serialDate(const QDate &date);

} // namespace report
