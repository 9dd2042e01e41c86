#include "Collation.h"

#include <QVarLengthArray>
#include <array>
#include <atomic>
#include <bitset>
#include <cstring>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace db {

namespace {

QString primaryKey(const QString &text)
{
    return noCaseKey(text).primary;
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int collate(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    // Most keys are plain ASCII (codes, numbers); compare those without
    // building strings. The result matches compareNoCase exactly.
    const auto *left8 = static_cast<const unsigned char *>(a);
    const auto *right8 = static_cast<const unsigned char *>(b);
    bool ascii = true;
    for (int i = 0; i < lengthA && ascii; ++i)
        ascii = left8[i] < 0x80;
    for (int i = 0; i < lengthB && ascii; ++i)
        ascii = right8[i] < 0x80;
    if (ascii) {
        const int common = lengthA < lengthB ? lengthA : lengthB;
        for (int i = 0; i < common; ++i) {
            int l = left8[i], r = right8[i];
            if (l >= 'A' && l <= 'Z')
                l += 32;
            if (r >= 'A' && r <= 'Z')
                r += 32;
            if (l != r)
                return l < r ? -1 : 1;
        }
        return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
    }
    const QString left = QString::fromUtf8(static_cast<const char *>(a), lengthA);
    const QString right = QString::fromUtf8(static_cast<const char *>(b), lengthB);
    return compareNoCase(left, right);
}

void resultText(sqlite3_context *context, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

QString argText(sqlite3_value *value)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
}

void upperFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    resultText(context, argText(argv[0]).toUpper());
}

void lowerFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    resultText(context, argText(argv[0]).toLower());
}

bool likeMatch(QStringView pattern, qsizetype p, QStringView text, qsizetype t, QChar escape)
{
    while (p < pattern.size()) {
        const QChar ch = pattern.at(p);
        if (!escape.isNull() && ch == escape && p + 1 < pattern.size()) {
            if (t >= text.size() || pattern.at(p + 1) != text.at(t))
                return false;
            p += 2;
            ++t;
            continue;
        }
        if (ch == QLatin1Char('%')) {
            while (p < pattern.size() && pattern.at(p) == QLatin1Char('%'))
                ++p;
            if (p == pattern.size())
                return true;
            for (qsizetype start = t; start <= text.size(); ++start) {
                if (likeMatch(pattern, p, text, start, escape))
                    return true;
            }
            return false;
        }
        if (t >= text.size())
            return false;
        if (ch != QLatin1Char('_') && ch != text.at(t))
            return false;
        ++p;
        ++t;
    }
    return t == text.size();
}

// The primary case-free key (see noCaseKey) of each UTF-16 unit, worked out
// once from the key of the unit alone: folding maps one character at a time,
// so the key of a text is the keys of its units in a row. A unit marked
// `whole` is keyed only with its text (a surrogate, a character whose key
// is longer than one unit, and the byte-order mark, which a text's
// conversion drops when it leads).
struct UnitKeys {
    std::array<char16_t, 0x10000> key{};
    std::bitset<0x10000> whole;
};

const UnitKeys &unitKeys()
{
    static const std::unique_ptr<UnitKeys> keys = [] {
        auto made = std::make_unique<UnitKeys>();
        for (int unit = 0; unit < 0x10000; ++unit) {
            const QChar ch{char16_t(unit)};
            const QString key = ch.isSurrogate() || unit == 0xFEFF ? QString() : primaryKey(QString(ch));
            if (key.size() == 1)
                made->key[size_t(unit)] = key.at(0).unicode();
            else
                made->whole.set(size_t(unit));
        }
        return made;
    }();
    return *keys;
}

std::atomic<quint64> textsConvertedWhole{0};

using KeyBuffer = QVarLengthArray<char16_t, 256>;

// The primary key of a UTF-8 text unit by unit, without making a string of
// it. False where the text must be keyed whole (a unit so marked, a
// character beyond the basic plane, a malformed sequence): the caller then
// takes the exact way.
bool keyOfUtf8(const unsigned char *bytes, int length, KeyBuffer &key)
{
    const UnitKeys &keys = unitKeys();
    // A unit takes at least a byte: the key is written in place, with no
    // growth checked at every unit (this runs for every row a search reads).
    key.resize(length);
    char16_t *out = key.data();
    for (int i = 0; i < length;) {
        const unsigned lead = bytes[i];
        unsigned unit = 0;
        if (lead < 0x80) {
            unit = lead;
            i += 1;
        } else if (lead >= 0xC2 && lead < 0xE0 && i + 1 < length && (bytes[i + 1] & 0xC0) == 0x80) {
            unit = ((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
            i += 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && i + 2 < length && (bytes[i + 1] & 0xC0) == 0x80 &&
                   (bytes[i + 2] & 0xC0) == 0x80) {
            unit = ((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
            if (unit < 0x800)
                return false; // an overlong form
            i += 3;
        } else {
            return false;
        }
        if (keys.whole.test(unit))
            return false;
        *out++ = keys.key[unit];
    }
    key.resize(out - key.data());
    return true;
}

// Whether `row` holds `text`: a plain scan for its first unit, the rest
// compared in one go, which for the short texts a search looks for in short
// comments costs less than a general string search set up for every row.
bool holds(QStringView row, QStringView text)
{
    const qsizetype length = text.size();
    if (length == 0)
        return true;
    const QChar *units = row.data();
    const QChar first = text.front();
    const size_t restBytes = size_t(length - 1) * sizeof(QChar);
    for (qsizetype at = 0, last = row.size() - length; at <= last; ++at) {
        if (units[at] == first && std::memcmp(units + at + 1, text.data() + 1, restBytes) == 0)
            return true;
    }
    return false;
}

// A LIKE pattern keyed once for every row of a statement: the pattern and
// the escape as given, their keys, and, for the common "%text%" with no
// wildcard inside, the text looked for.
struct KeyedPattern {
    QByteArray escapeBytes;
    bool escapeValid = false;
    QChar givenEscape;
    QChar escape; // keyed
    QString key;
    std::optional<QString> contained;
};

// The literal text of a key "%...%" that holds no other wildcard, its
// escaped characters taken as they are; none for any other pattern.
std::optional<QString> containedText(const QString &key, QChar escape)
{
    if (escape == QLatin1Char('%') || escape == QLatin1Char('_') || !key.startsWith(QLatin1Char('%')))
        return std::nullopt;
    qsizetype p = 0;
    while (p < key.size() && key.at(p) == QLatin1Char('%'))
        ++p;
    QString text;
    for (; p < key.size() && key.at(p) != QLatin1Char('%'); ++p) {
        QChar ch = key.at(p);
        if (!escape.isNull() && ch == escape && p + 1 < key.size())
            ch = key.at(++p);
        else if (ch == QLatin1Char('_'))
            return std::nullopt;
        text.append(ch);
    }
    if (p == key.size())
        return std::nullopt; // no closing "%": the text must end the row's
    for (; p < key.size(); ++p) {
        if (key.at(p) != QLatin1Char('%'))
            return std::nullopt;
    }
    return text;
}

bool sameBytes(sqlite3_value *value, const QByteArray &bytes)
{
    const auto *text = sqlite3_value_text(value);
    return sqlite3_value_bytes(value) == bytes.size() &&
           (bytes.isEmpty() || std::memcmp(text, bytes.constData(), size_t(bytes.size())) == 0);
}

void keyEscape(KeyedPattern &pattern, int argc, sqlite3_value **argv)
{
    pattern.escapeValid = true;
    pattern.givenEscape = pattern.escape = QChar();
    if (argc < 3)
        return;
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argv[2]));
    pattern.escapeBytes = QByteArray(bytes, sqlite3_value_bytes(argv[2]));
    const QString escape = QString::fromUtf8(pattern.escapeBytes);
    pattern.escapeValid = escape.size() == 1;
    if (pattern.escapeValid) {
        pattern.givenEscape = escape.at(0);
        pattern.escape = primaryKey(escape).at(0);
    }
}

std::unique_ptr<KeyedPattern> keyPattern(int argc, sqlite3_value **argv)
{
    auto pattern = std::make_unique<KeyedPattern>();
    keyEscape(*pattern, argc, argv);
    pattern->key = primaryKey(argText(argv[0]));
    if (pattern->escapeValid)
        pattern->contained = containedText(pattern->key, pattern->escape);
    return pattern;
}

bool likeKeyed(const KeyedPattern &pattern, sqlite3_value **argv)
{
    thread_local KeyBuffer key;
    if (!keyOfUtf8(sqlite3_value_text(argv[1]), sqlite3_value_bytes(argv[1]), key)) {
        ++textsConvertedWhole;
        return likeNoCase(argText(argv[0]), argText(argv[1]), pattern.givenEscape);
    }
    const QStringView row(key.constData(), key.size());
    if (pattern.contained)
        return holds(row, *pattern.contained);
    return likeMatch(pattern.key, 0, row, 0, pattern.escape);
}

// like(pattern, text [, escape]) as SQLite calls it for "text LIKE pattern".
// The pattern is keyed once for the statement while it stays the same, and
// each row's text is keyed without a string made of it.
void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto *kept = static_cast<KeyedPattern *>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<KeyedPattern> made;
    if (!kept) {
        made = keyPattern(argc, argv);
        kept = made.get();
    } else if (argc == 3 && !sameBytes(argv[2], kept->escapeBytes)) {
        keyEscape(*kept, argc, argv);
        kept->contained = kept->escapeValid ? containedText(kept->key, kept->escape) : std::nullopt;
    }
    if (!kept->escapeValid) {
        sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
        return;
    }
    sqlite3_result_int(context, likeKeyed(*kept, argv) ? 1 : 0);
    if (made)
        sqlite3_set_auxdata(context, 0, made.release(),
                            [](void *pattern) { delete static_cast<KeyedPattern *>(pattern); });
}

} // namespace

QString foldCase(const QString &text)
{
    return text.toCaseFolded();
}

int compareNoCase(const QString &a, const QString &b)
{
    return compareNoCase(noCaseKey(a), noCaseKey(b));
}

NoCaseKey noCaseKey(const QString &text)
{
    NoCaseKey key;
    key.folded = text.toCaseFolded();
    key.primary = key.folded; // shared until a "ё" makes it differ
    if (key.folded.contains(QChar(0x0451)))
        key.primary.replace(QChar(0x0451), QChar(0x0435)); // ё as е
    return key;
}

int compareNoCase(const NoCaseKey &a, const NoCaseKey &b)
{
    const int primary = sign(a.primary.compare(b.primary));
    return primary != 0 ? primary : sign(a.folded.compare(b.folded));
}

bool equalsNoCase(const QString &a, const QString &b)
{
    return a.toCaseFolded() == b.toCaseFolded();
}

bool likeNoCase(const QString &pattern, const QString &text, QChar escape)
{
    // A search finds "ёлка" by "елка" and the other way round, as every
    // case-free comparison of the program does.
    return likeMatch(primaryKey(pattern), 0, primaryKey(text), 0,
                     escape.isNull() ? escape : primaryKey(QString(escape)).at(0));
}

quint64 likeTextsConvertedWhole()
{
    return textsConvertedWhole;
}

void registerUnicodeFunctions(sqlite3 *handle)
{
    sqlite3_create_collation_v2(handle, "ru_nocase", SQLITE_UTF8, nullptr, collate, nullptr);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(handle, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
}

} // namespace db
