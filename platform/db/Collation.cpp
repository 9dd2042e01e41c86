#include "Collation.h"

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

// like(pattern, text [, escape]) as SQLite calls it for "text LIKE pattern".
void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    QChar escape;
    if (argc == 3) {
        const QString escapeText = argText(argv[2]);
        if (escapeText.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = escapeText.at(0);
    }
    sqlite3_result_int(context, likeNoCase(argText(argv[0]), argText(argv[1]), escape) ? 1 : 0);
}

bool likeMatch(const QString &pattern, qsizetype p, const QString &text, qsizetype t, QChar escape)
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
