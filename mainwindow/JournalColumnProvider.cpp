#include "JournalColumnProvider.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "NumberCells.h"
#include "RowStore.h"
#include "SqlText.h"
#include "Table.h"

#include <QHash>
#include <sqlite3.h>

namespace {

using Provided = ui::GroupingProxyModel::ProvidedColumn;

// What the journal's model gives for a cell holding `stored`.
QVariant roleValue(const db::Field &field, const QVariant &stored)
{
    return ui::cellEditValue(field, field.fromStorage(stored));
}

// What a calculated field holds once its rule has set it to `value`.
QVariant calculatedRoleValue(const db::Field &field, const QVariant &value)
{
    return roleValue(field, field.toStorage(value));
}

QVariant columnAt(sqlite3_stmt *handle, int column)
{
    QVariant value;
    db::RowStore::readColumn(handle, column, value);
    return value;
}

// What storedDouble and storedInt64 make of a column, without a QVariant for
// the numbers and empty values every row holds.
double doubleAt(sqlite3_stmt *handle, int column)
{
    switch (sqlite3_column_type(handle, column)) {
    case SQLITE_FLOAT:
    case SQLITE_INTEGER:
        return sqlite3_column_double(handle, column);
    default:
        return db::Field::storedDouble(columnAt(handle, column));
    }
}

qint64 int64At(sqlite3_stmt *handle, int column)
{
    return sqlite3_column_type(handle, column) == SQLITE_INTEGER
               ? sqlite3_column_int64(handle, column)
               : db::Field::storedInt64(columnAt(handle, column));
}

// Rows that come to the same value share its place in the dictionary.
template <typename Key> struct Dictionary {
    Provided &provided;
    QHash<Key, int> codes;

    // The row's code for `key`; `valueOf` makes the value the first time.
    template <typename Make> void put(int row, const Key &key, Make valueOf)
    {
        auto found = codes.constFind(key);
        if (found == codes.cend()) {
            const QVariant value = valueOf();
            found =
                codes.insert(key, value.isValid() && !value.isNull() ? int(provided.dictionary.size()) : -1);
            if (*found >= 0)
                provided.dictionary.append(value);
        }
        if (*found >= 0) {
            provided.values[size_t(row)] = *found;
            provided.present[size_t(row)] = 1;
        }
    }
};

// A column as the model would give it, read by the engine in the journal's
// order without reading its rows: the fields stored in the table, those
// looked up by one of them, and the calculated ones whose rule reads only
// stored fields and such look-ups. False for any other column.
class EngineColumn {
public:
    EngineColumn(TDM &dm, db::Table &journal, Provided &provided)
        : m_dm(dm), m_journal(journal), m_provided(provided)
    {
    }

    bool read(const db::Field &field)
    {
        const QString name = field.name();
        if (name == QLatin1String("DateOnly"))
            return numbers({QStringLiteral("\"DATE_M\"")}, [](sqlite3_stmt *handle, double &number) {
                const QDate date = db::Field::storedDateTime(columnAt(handle, 1)).date();
                number = double(date.toJulianDay());
                return date.isValid();
            });
        if (const AmountPick pick = TDM::JournalAmountColumn(name))
            return amounts(pick);
        if (name == QLatin1String("Image_Type"))
            return imageTypes();
        if (name == QLatin1String("ClientName_copy")) {
            // The client's name as its rule copies it.
            const db::Field *client = fieldNamed("ClientName");
            return client && lookedUp(client, [&field, client](const QVariant &stored) {
                       return calculatedRoleValue(field, QVariant(client->stringOf(stored)));
                   });
        }
        if (name == QLatin1String("NOPDESCR_Template"))
            return articleTexts(field);
        switch (field.kind()) {
        case db::FieldKind::Data:
            return stored(field);
        case db::FieldKind::Lookup:
            return lookedUp(&field, [&field](const QVariant &stored) { return roleValue(field, stored); });
        case db::FieldKind::Calculated:
            break;
        }
        return false;
    }

public:
    using AmountPick = TDM::JournalAmountPick;

private:
    const db::Field *fieldNamed(const char *name) const
    {
        return m_journal.findField(QString::fromLatin1(name));
    }

    bool scan(const QStringList &columns, const std::function<void(int, sqlite3_stmt *)> &each)
    {
        return m_journal.scanInOrder(columns, each);
    }

    template <typename Number> bool numbers(const QStringList &columns, Number number)
    {
        return scan(columns, [this, &number](int row, sqlite3_stmt *handle) {
            m_provided.present[size_t(row)] = number(handle, m_provided.values[size_t(row)]) ? 1 : 0;
        });
    }

    bool amounts(AmountPick pick) { return amounts(pick, {}); }

public:
    // The amount `pick` chooses, and at the same time those `others` choose
    // (into their vectors, sized here): the footers and group sums ask for
    // three amounts of the same rows in turn.
    bool amounts(AmountPick pick, const std::vector<std::pair<AmountPick, std::vector<double> *>> &others)
    {
        const bool today = m_dm.JournalAtTodaysRates();
        const QHash<qint64, double> todays = m_dm.JournalTodaysRates();
        for (const auto &other : others)
            other.second->assign(m_provided.values.size(), 0.0);
        return numbers({QStringLiteral("\"IN\""), QStringLiteral("\"OUT\""), QStringLiteral("\"Curs\""),
                        QStringLiteral("\"Valuta\"")},
                       [&](sqlite3_stmt *handle, double &number) {
                           const double rate =
                               today ? todays.value(int64At(handle, 4), 0.0) : doubleAt(handle, 3);
                           const TDM::JournalAmounts amounts =
                               m_dm.JournalAmountsOf(doubleAt(handle, 1), doubleAt(handle, 2), rate);
                           number = pick(amounts);
                           const size_t row = size_t(&number - m_provided.values.data());
                           for (const auto &other : others)
                               (*other.second)[row] = other.first(amounts);
                           return true;
                       });
    }

private:
    bool imageTypes()
    {
        return numbers(
            {QStringLiteral("\"IN\""), QStringLiteral("\"id_PrvList\""), QStringLiteral("\"IsMove\"")},
            [](sqlite3_stmt *handle, double &number) {
                const bool fromPosting = db::Field::storedInt64(columnAt(handle, 2)) >= 1;
                if (db::Field::storedInt64(columnAt(handle, 3)) > 0)
                    number = 3;
                else if (db::Field::storedDouble(columnAt(handle, 1)) > 0)
                    number = fromPosting ? 4 : 1;
                else
                    number = fromPosting ? 5 : 2;
                return true;
            });
    }

    bool stored(const db::Field &field)
    {
        const QString column = db::quoteIdentifier(field.name());
        if (field.type() == db::FieldType::String || field.type() == db::FieldType::Memo) {
            Dictionary<QString> texts{m_provided, {}};
            return scan({column}, [&](int row, sqlite3_stmt *handle) {
                const QVariant value = columnAt(handle, 1);
                if (value.isValid())
                    texts.put(row, value.toString(), [&] { return roleValue(field, value); });
            });
        }
        if (field.type() == db::FieldType::Blob)
            return false;
        return numbers({column}, [&field](sqlite3_stmt *handle, double &number) {
            return ui::GroupingProxyModel::sortNumber(roleValue(field, columnAt(handle, 1)), number);
        });
    }

    // A field looked up by one stored key field: its value for each key, once.
    template <typename Make> bool lookedUp(const db::Field *field, Make valueOf)
    {
        if (!field || field->kind() != db::FieldKind::Lookup || field->lookup().keyFields.size() != 1)
            return false;
        const db::Field *key = m_journal.findField(field->lookup().keyFields.first());
        if (!key || key->kind() != db::FieldKind::Data)
            return false;
        Dictionary<QString> values{m_provided, {}};
        return scan({db::quoteIdentifier(key->name())}, [&](int row, sqlite3_stmt *handle) {
            const QVariant stored = columnAt(handle, 1);
            values.put(row, stored.toString() + QLatin1Char(':') + QString::number(stored.typeId()),
                       [&] { return valueOf(m_journal.lookupValueOf(*field, stored).value_or(QVariant())); });
        });
    }

    // The article's name with the operation's date put into its
    // placeholders: by the article, and by the date for articles whose name
    // holds one.
    bool articleTexts(const db::Field &field)
    {
        const db::Field *article = fieldNamed("NOpText");
        if (!article || article->kind() != db::FieldKind::Lookup || article->lookup().keyFields.size() != 1)
            return false;
        const db::Field *key = m_journal.findField(article->lookup().keyFields.first());
        if (!key || key->kind() != db::FieldKind::Data)
            return false;
        struct Name {
            QString text;
            bool templated = false;
        };
        QHash<qint64, Name> names;
        Dictionary<QString> texts{m_provided, {}};
        return scan({db::quoteIdentifier(key->name()), QStringLiteral("\"DATE_M\"")},
                    [&](int row, sqlite3_stmt *handle) {
                        const QVariant stored = columnAt(handle, 1);
                        const qint64 id = stored.isValid() ? db::Field::storedInt64(stored) : -1;
                        auto found = names.constFind(id);
                        if (found == names.cend()) {
                            Name name;
                            const QVariant looked =
                                stored.isValid()
                                    ? m_journal.lookupValueOf(*article, stored).value_or(QVariant())
                                    : QVariant();
                            name.text = article->stringOf(looked);
                            // A placeholder always gives way to something else.
                            name.templated =
                                TDM::ArticleNameFromTemplate(name.text, QDate(2000, 1, 1)) != name.text;
                            found = names.insert(id, name);
                        }
                        QString text = found->text;
                        if (found->templated)
                            text = TDM::ArticleNameFromTemplate(
                                text, db::Field::storedDateTime(columnAt(handle, 2)).date());
                        texts.put(row, text, [&] { return calculatedRoleValue(field, QVariant(text)); });
                    });
    }

    TDM &m_dm;
    db::Table &m_journal;
    Provided &m_provided;
};

// The columns read for the rows the journal counted, kept while no write on
// the connection and no other filter can have changed them: the journal is
// read again after a write, its groups are built again after each of its
// signals, and each time the same columns are asked for. The amounts the
// footers and group sums add up are read in one pass.
class ReadColumns {
public:
    bool take(const db::Table &journal, TDM &dm, const QString &name, Provided &provided)
    {
        if (!(m_key == keyOf(dm, journal)))
            return false;
        const auto found = m_columns.constFind(name);
        if (found == m_columns.cend() || found->column.values.size() != provided.values.size() ||
            (found->lookedUp && found->lookups != journal.lookupGeneration()))
            return false;
        provided = found->column;
        return true;
    }

    bool read(db::Table &journal, TDM &dm, const db::Field &field, Provided &provided)
    {
        const Key key = keyOf(dm, journal);
        if (!(m_key == key)) {
            m_columns.clear();
            m_key = key;
        }
        const QString name = field.name();
        if (summed().contains(name)) {
            std::vector<std::pair<TDM::JournalAmountPick, std::vector<double> *>> others;
            std::vector<std::vector<double>> values(size_t(summed().size()));
            for (qsizetype i = 0; i < summed().size(); ++i) {
                if (summed()[i] != name)
                    others.emplace_back(TDM::JournalAmountColumn(summed()[i]), &values[size_t(i)]);
            }
            if (!EngineColumn(dm, journal, provided).amounts(TDM::JournalAmountColumn(name), others))
                return false;
            for (qsizetype i = 0; i < summed().size(); ++i) {
                if (summed()[i] == name)
                    continue;
                Provided &other = m_columns[summed()[i]].column;
                other.values = std::move(values[size_t(i)]);
                other.present.assign(other.values.size(), 1);
            }
        } else if (!EngineColumn(dm, journal, provided).read(field)) {
            return false;
        }
        // Texts looked up in other tables (an account's name) are read
        // again when those tables are: the accounts are, after each write.
        const bool lookedUp = field.kind() == db::FieldKind::Lookup ||
                              name == QLatin1String("ClientName_copy") ||
                              name == QLatin1String("NOPDESCR_Template");
        m_columns.insert(name, {provided, lookedUp, journal.lookupGeneration()});
        return true;
    }

private:
    static const QStringList &summed()
    {
        static const QStringList names{QStringLiteral("IN_Currency"), QStringLiteral("OUT_Currency"),
                                       QStringLiteral("Ballance_Currency")};
        return names;
    }

    struct Key {
        QString rows;
        db::NamedParams params;
        qint64 changes = -1;
        int count = -1;
        double workRate = 0, projectRate = 0;
        bool today = false;
        QHash<qint64, double> todays;
        bool operator==(const Key &other) const
        {
            return rows == other.rows && params == other.params && changes == other.changes &&
                   count == other.count && workRate == other.workRate && projectRate == other.projectRate &&
                   today == other.today && todays == other.todays;
        }
    };
    static Key keyOf(TDM &dm, const db::Table &journal)
    {
        return {journal.selectSql(),       journal.selectParams(), dm.database().totalChanges(),
                journal.recordCount(),     dm.WorkCurrencyRate,    dm.ProjectCurrencyRate,
                dm.JournalAtTodaysRates(), dm.JournalTodaysRates()};
    }

    struct Kept {
        Provided column;
        bool lookedUp = false;
        quint64 lookups = 0;
    };
    Key m_key;
    QHash<QString, Kept> m_columns;
};

} // namespace

ui::GroupingProxyModel::ColumnValuesProvider journalColumnProvider(TDM &dm, const ui::DatasetModel &model)
{
    auto read = std::make_shared<ReadColumns>();
    return [&dm, &model, read](int column, ui::GroupingProxyModel::ProvidedColumn &provided) {
        const db::Field *field = model.fieldAt(column);
        if (!field || !dm.Query1 || model.dataset() != dm.Query1.get())
            return false;
        db::Table &journal = *dm.Query1;
        if (!journal.isActive())
            return false;
        if (journal.isStale()) {
            // Written since its rows were counted: none is where it was, and
            // the journal is read again from the event loop. Until then its
            // rows hold no values, as its unread cells do.
            journal.refreshLater();
            return true;
        }
        if (!journal.canFetchMore())
            return dm.JournalColumnValues(field->name(), provided.values, provided.present);
        // Rows not read yet: the engine reads the column over the same rows,
        // in the same order, so that sorting and grouping read no row.
        if (provided.values.size() != size_t(journal.recordCount()))
            return false;
        try {
            if (read->take(journal, dm, field->name(), provided) || read->read(journal, dm, *field, provided))
                return true;
        } catch (const std::exception &error) {
            qWarning("journal column %s: %s", qPrintable(field->name()), error.what());
        }
        provided.values.assign(provided.values.size(), 0.0);
        provided.present.assign(provided.present.size(), 0);
        provided.dictionary.clear();
        return false;
    };
}
