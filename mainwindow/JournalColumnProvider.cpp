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

private:
    using AmountPick = TDM::JournalAmountPick;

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

    bool amounts(AmountPick pick)
    {
        const bool today = m_dm.JournalAtTodaysRates();
        const QHash<qint64, double> todays = m_dm.JournalTodaysRates();
        return numbers(
            {QStringLiteral("\"IN\""), QStringLiteral("\"OUT\""), QStringLiteral("\"Curs\""),
             QStringLiteral("\"Valuta\"")},
            [&](sqlite3_stmt *handle, double &number) {
                const double rate = today ? todays.value(db::Field::storedInt64(columnAt(handle, 4)), 0.0)
                                          : db::Field::storedDouble(columnAt(handle, 3));
                number = pick(m_dm.JournalAmountsOf(db::Field::storedDouble(columnAt(handle, 1)),
                                                    db::Field::storedDouble(columnAt(handle, 2)), rate));
                return true;
            });
    }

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

} // namespace

ui::GroupingProxyModel::ColumnValuesProvider journalColumnProvider(TDM &dm, const ui::DatasetModel &model)
{
    return [&dm, &model](int column, ui::GroupingProxyModel::ProvidedColumn &provided) {
        const db::Field *field = model.fieldAt(column);
        if (!field || !dm.Query1 || model.dataset() != dm.Query1.get())
            return false;
        db::Table &journal = *dm.Query1;
        if (!journal.isActive() || !journal.canFetchMore())
            return dm.JournalColumnValues(field->name(), provided.values, provided.present);
        // Rows not read yet: the engine reads the column over the same rows,
        // in the same order, so that sorting and grouping read no row.
        if (provided.values.size() != size_t(journal.recordCount()))
            return false;
        try {
            if (EngineColumn(dm, journal, provided).read(*field))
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
