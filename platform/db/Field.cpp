/*
 * Converts a field's value between the typed form callers use, the storage form the dataset keeps
 * and the text shown to the user. setValue() sends a value through toStorage() to the dataset, and
 * value() brings it back through fromStorage(). Several as...() readers first ask the dataset for
 * a plain slot and take the cell straight from its store; otherwise they read a variant and use
 * the stored...() converters, so both paths must agree. Untyped fields skip conversion by declared
 * type. Masked numbers go through one formatter shared by all fields.
 */
#include "Field.h"

#include <optional>

#include "Database.h"
#include "Dataset.h"

#include <QLocale>
#include <cmath>

namespace db {

namespace {

Field::FloatFormatter &floatFormatter()
{
    // Created at first use, so it is ready even when another static object sets or calls it during
    // start-up. It starts empty, which selects the built-in format.
    static Field::FloatFormatter formatter;
    return formatter;
}

// Reads "yyyy-MM-dd[ HH:mm[:ss]]" digit by digit: dates are read for every
// row a grid draws, and QDateTime::fromString is slow.
bool digits(const QString &text, qsizetype at, int count, int &out)
{
    // `out` is written on success only; parseStoredDateTime() relies on this to keep its zeros
    // when a part cannot be read.
    if (at + count > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t ch = text.at(at + i).unicode();
        if (ch < u'0' || ch > u'9')
            return false;
        value = value * 10 + (ch - u'0');
    }
    out = value;
    return true;
}

QDateTime parseStoredDateTime(const QString &text)
{
    int year = 0, month = 0, day = 0;
    // Parts are read at fixed places and the separators are not looked at. A text without digits
    // in the date places is left to dateTimeFromSql(); digits that form no real date, such as
    // 2023-02-30, give an invalid result.
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day))
        return dateTimeFromSql(text);
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};
    int hour = 0, minute = 0, second = 0;
    // Sixteen characters reach the minutes and nineteen the seconds: "2024-03-05 14:30" gives
    // 14:30:00, and a bare date gives midnight. An impossible hour such as 25 makes the QTime
    // invalid, which QDateTime turns into midnight.
    if (text.size() >= 16 && digits(text, 11, 2, hour) && digits(text, 14, 2, minute)) {
        if (text.size() >= 19)
            digits(text, 17, 2, second);
    }
    return QDateTime(date, QTime(hour, minute, second));
}

QString cutToSize(const QString &text, int size)
{
    // A size of 0 or less means no limit. Sizes count UTF-16 units, not visible characters.
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype length = size;
    // With size 5 and a surrogate pair in units 4 and 5, unit 4 is the high half, so four units
    // are kept.
    if (text.at(length - 1).isHighSurrogate()) // never split a character in two
        --length;
    return text.left(length);
}

QString plainNumber(double value)
{
    // Fifteen significant digits hide the binary remainder: 0.1 + 0.2 gives 0.3, not
    // 0.30000000000000004.
    QString text = QString::number(value, 'g', 15);
    // The decimal sign comes from the default locale here, not from russianNumbers().
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// Numbers are shown in the program's Russian form whatever the machine's
// locale: decimal comma, thousands grouped by a no-break blank.
QLocale russianNumbers()
{
    return QLocale(QLocale::Russian, QLocale::Russia);
}

QString builtInFloatFormat(double value, const QString &mask)
{
    // Decimals are the run of 0 and # right after the point: "#,##0.00" gives 2. Both signs count
    // alike, so 1.5 under "0.##" is shown with two decimals, as 1,50.
    const qsizetype point = mask.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (point >= 0) {
        for (qsizetype i = point + 1;
             i < mask.size() && (mask.at(i) == QLatin1Char('0') || mask.at(i) == QLatin1Char('#')); ++i)
            ++decimals;
    }
    QLocale locale = russianNumbers();
    if (mask.isEmpty()) {
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(value, 'g', 15);
    }
    // A comma anywhere in the mask turns grouping on: 1234.5 is 1234,50 under "0.00", and gets a
    // blank after the 1 under ",0.00".
    if (!mask.contains(QLatin1Char(',')))
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

} // namespace

Field::Field(Dataset &dataset, const FieldDef &def, FieldKind kind)
    : m_dataset(&dataset), m_def(def), m_kind(kind)
{
}

void Field::setFloatFormatter(FloatFormatter formatter)
{
    // Replaces the formatter for all fields at once; an empty function brings the built-in format
    // back.
    floatFormatter() = std::move(formatter);
}

QString Field::formatFloat(double value, const QString &mask)
{
    if (floatFormatter())
        return floatFormatter()(value, mask);
    return builtInFloatFormat(value, mask);
}

qint64 Field::storedInt64(const QVariant &stored)
{
    switch (stored.typeId()) {
    case QMetaType::LongLong:
        return stored.toLongLong();
    case QMetaType::Double:
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. asInt64() rounds the same
        // way on its direct path.
        return std::llround(stored.toDouble());
    case QMetaType::Bool:
        return stored.toBool() ? 1 : 0;
    case QMetaType::QString: {
        bool ok = false;
        const QString text = stored.toString().trimmed();
        // The text is tried as a whole number first, so long integers keep digits a double would
        // lose. Then "12.6" is read as a real and gives 13, and an unreadable text gives 0.
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        const double real = text.toDouble(&ok);
        return ok ? std::llround(real) : 0;
    }
    default:
        return stored.isValid() ? stored.toLongLong() : 0;
    }
}

std::optional<qint64> Field::wholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::Double: {
        const double real = value.toDouble();
        // The value must survive the trip to qint64 and back: 3.0 gives 3, while 3.5 comes back as
        // 3.0 and is refused.
        if (real == double(qint64(real)))
            return qint64(real);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

double Field::storedDouble(const QVariant &stored)
{
    switch (stored.typeId()) {
    case QMetaType::Double:
        return stored.toDouble();
    case QMetaType::LongLong:
        return double(stored.toLongLong());
    case QMetaType::QString: {
        QString text = stored.toString().trimmed();
        // A decimal comma is accepted as well as a point, so "12,5" gives 12.5. A text that is
        // still no number gives 0.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        return text.toDouble();
    }
    default:
        return stored.isValid() ? stored.toDouble() : 0.0;
    }
}

// Accepts a text, a date-time or a date, which gets midnight; any other variant, numbers included,
// gives an invalid date-time.
QDateTime Field::storedDateTime(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QString)
        return parseStoredDateTime(stored.toString());
    if (stored.typeId() == QMetaType::QDateTime)
        return stored.toDateTime();
    if (stored.typeId() == QMetaType::QDate)
        return QDateTime(stored.toDate(), QTime(0, 0));
    return {};
}

QVariant Field::toStorage(const QVariant &value) const
{
    // Null variants of any type become the invalid variant, the one form in which an empty cell is
    // stored.
    if (!value.isValid() || value.isNull())
        return {};
    if (m_untyped)
        return Database::toSqlValue(value);
    // An empty text means no value, not zero: the numeric and boolean cases below store it as
    // empty.
    const bool emptyText = value.typeId() == QMetaType::QString && value.toString().isEmpty();
    switch (m_def.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        if (emptyText)
            return {};
        return QVariant(storedInt64(value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt ||
                                            value.typeId() == QMetaType::Long
                                        ? QVariant(value.toLongLong())
                                        : value));
    case FieldType::Boolean:
        if (emptyText)
            return {};
        if (value.typeId() == QMetaType::QString) {
            // Of texts, "true" in any letter case and "1" become 1; all others become 0.
            const QString text = value.toString().trimmed();
            return QVariant(qint64(text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                                   text == QLatin1String("1")));
        }
        return QVariant(qint64(value.toBool() ? 1 : 0));
    case FieldType::Float:
        if (emptyText)
            return {};
        // Texts go to storedDouble() for the sake of the decimal comma; other types are converted
        // by QVariant.
        return QVariant(
            value.typeId() == QMetaType::LongLong
                ? double(value.toLongLong())
                : storedDouble(value.typeId() == QMetaType::QString ? value : QVariant(value.toDouble())));
    case FieldType::Date: {
        const QDateTime when = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                                                                  : storedDateTime(value);
        // The time of day is dropped here, and a value that cannot be read as a date is stored
        // empty.
        return when.isValid() ? QVariant(dateToSql(when.date())) : QVariant();
    }
    case FieldType::DateTime: {
        const QDateTime when = storedDateTime(value);
        return when.isValid() ? QVariant(dateTimeToSql(when)) : QVariant();
    }
    case FieldType::String:
    case FieldType::Memo: {
        // The size limit applies to String fields; a Memo passes 0 and is kept whole.
        const QString text = cutToSize(value.toString(), m_def.type == FieldType::String ? m_def.size : 0);
        // An empty text and no value are stored alike, so a reader cannot tell them apart later.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FieldType::Blob: {
        const QByteArray bytes = value.toByteArray();
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    }
    return value;
}

QVariant Field::fromStorage(const QVariant &stored) const
{
    if (!stored.isValid() || m_untyped)
        return stored;
    switch (m_def.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QVariant(storedInt64(stored));
    case FieldType::Boolean:
        return QVariant(storedInt64(stored) != 0);
    case FieldType::Float:
        return QVariant(storedDouble(stored));
    case FieldType::Date: {
        const QDateTime when = storedDateTime(stored);
        // An unreadable stored date becomes an invalid variant rather than a variant holding a
        // null QDate, so callers can test for empty in one way.
        return when.isValid() ? QVariant(when.date()) : QVariant();
    }
    case FieldType::DateTime: {
        const QDateTime when = storedDateTime(stored);
        return when.isValid() ? QVariant(when) : QVariant();
    }
    case FieldType::String:
    case FieldType::Memo:
        return QVariant(stored.toString());
    case FieldType::Blob:
        return QVariant(stored.toByteArray());
    }
    return stored;
}

QString Field::displayTextOf(const QVariant &stored) const
{
    return textOf(stored, m_displayFormat);
}

QString Field::textOf(const QVariant &stored, const QString &format) const
{
    if (!stored.isValid())
        return {};
    // An untyped field is judged by the type of the cell itself, so its rows may differ; a typed
    // one goes by its declared type.
    const bool number = m_untyped
                            ? (stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Double)
                            : (m_def.type == FieldType::Float || m_def.type == FieldType::Integer ||
                               m_def.type == FieldType::AutoInc);
    if (number) {
        const double value = storedDouble(stored);
        if (!format.isEmpty())
            return formatFloat(value, format);
        // Without a mask an integer is printed from the qint64, since a trip through double would
        // cut it to 15 significant digits.
        if (stored.typeId() == QMetaType::LongLong)
            return QString::number(stored.toLongLong());
        return formatFloat(value, QString());
    }
    if (!m_untyped && (m_def.type == FieldType::Date || m_def.type == FieldType::DateTime)) {
        const QDateTime when = storedDateTime(stored);
        if (!when.isValid())
            return {};
        if (!format.isEmpty())
            return when.toString(format);
        // A date-time at exactly midnight is shown as a date alone: 2024-03-05 00:00:00 gives
        // 05.03.2024.
        if (m_def.type == FieldType::Date || when.time() == QTime(0, 0))
            return when.toString(QStringLiteral("dd.MM.yyyy"));
        return when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    if (!m_untyped && m_def.type == FieldType::Boolean)
        return storedInt64(stored) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    return stored.toString();
}

QVariant Field::value() const
{
    return fromStorage(m_dataset->readCell(*this));
}

// The readers below take a plain cell of the store as it is, without a
// QVariant: rules and calculated fields read fields row by row.

bool Field::isNull() const
{
    // A slot of 0 or more stands for a cell that holds a value, so no variant is built. A negative
    // one does not mean empty: readCell() has to decide.
    if (m_dataset->plainSlotOf(*this) >= 0)
        return false;
    return !m_dataset->readCell(*this).isValid();
}

qint64 Field::asInt64() const
{
    const int slot = m_dataset->plainSlotOf(*this);
    if (slot >= 0) {
        const RowStore &store = m_dataset->m_store;
        // The store's column kind picks the reader, not the declared field type. Kinds other than
        // these two fall through to storedInt64().
        if (store.kind(m_index) == RowStore::Kind::Integer)
            return store.integerAt(slot, m_index);
        if (store.kind(m_index) == RowStore::Kind::Real)
            return std::llround(store.realAt(slot, m_index));
    }
    return storedInt64(m_dataset->readCell(*this));
}

double Field::asDouble() const
{
    const int slot = m_dataset->plainSlotOf(*this);
    if (slot >= 0) {
        const RowStore &store = m_dataset->m_store;
        if (store.kind(m_index) == RowStore::Kind::Real)
            return store.realAt(slot, m_index);
        if (store.kind(m_index) == RowStore::Kind::Integer)
            return double(store.integerAt(slot, m_index));
    }
    return storedDouble(m_dataset->readCell(*this));
}

QString Field::asString() const
{
    const int slot = m_dataset->plainSlotOf(*this);
    // The declared type is tested too, because date columns may also be kept as text; those must
    // go through stringOf() to be given the short date form.
    if (slot >= 0 && (m_def.type == FieldType::String || m_def.type == FieldType::Memo) &&
        m_dataset->m_store.kind(m_index) == RowStore::Kind::Text)
        return m_dataset->m_store.textAt(slot, m_index);
    return stringOf(m_dataset->readCell(*this));
}

QString Field::stringOf(const QVariant &stored) const
{
    if (!stored.isValid())
        return {};
    // A stored text is returned unchanged unless the field is a date or date-time, whose storage
    // text textOf() still has to rearrange.
    if (stored.typeId() == QMetaType::QString &&
        (m_untyped || (m_def.type != FieldType::Date && m_def.type != FieldType::DateTime)))
        return stored.toString();
    // A Float avoids textOf() here, so the installed formatter has no say in asString().
    if (!m_untyped && m_def.type == FieldType::Float)
        return plainNumber(storedDouble(stored));
    return textOf(stored, QString()); // dates as the short date text, numbers without a mask
}

QDate Field::asDate() const
{
    return asDateTime().date();
}

QDateTime Field::asDateTime() const
{
    const int slot = m_dataset->plainSlotOf(*this);
    // The text is parsed straight from the store by the same function storedDateTime() uses, so
    // both paths give the same date.
    if (slot >= 0 && m_dataset->m_store.kind(m_index) == RowStore::Kind::Text)
        return parseStoredDateTime(m_dataset->m_store.textAt(slot, m_index));
    return storedDateTime(m_dataset->readCell(*this));
}

bool Field::asBool() const
{
    return storedBool(m_dataset->readCell(*this));
}

bool Field::storedBool(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed();
        // A text is true when it reads "true" in any letter case or as a number that does not
        // round to 0: " 2 " is true, "0" and "abc" are false.
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || storedInt64(stored) != 0;
    }
    return storedInt64(stored) != 0;
}

QString Field::displayText() const
{
    // The field's display format applies here, whereas asString() ignores it.
    return displayTextOf(m_dataset->readCell(*this));
}

void Field::setValue(const QVariant &value)
{
    // Conversion comes first, so the dataset receives the storage form whatever type the caller
    // passed; clear() arrives as an invalid variant.
    m_dataset->writeCell(*this, toStorage(value));
}

} // namespace db
