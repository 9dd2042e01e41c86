#pragma once
// Unicode-aware case-free text comparison. SQLite's own NOCASE, upper(),
// lower() and LIKE fold ASCII only, which leaves Cyrillic names case-bound.
#include <QString>

struct sqlite3;

namespace db {

// Folds case and treats "ё" as "е" at the first level, so "ёлка" sorts next to
// "елка"; ties are broken by the unfolded "ё" so the order stays total.
int compareNoCase(const QString &a, const QString &b);
// compareNoCase's keys of one text, worked out once where many texts are
// sorted (each comparison would fold both texts again).
struct NoCaseKey {
    QString primary; // folded, "ё" as "е"
    QString folded;
};
NoCaseKey noCaseKey(const QString &text);
int compareNoCase(const NoCaseKey &a, const NoCaseKey &b);
bool equalsNoCase(const QString &a, const QString &b); // case-free, "ё" distinct from "е"
QString foldCase(const QString &text);

// LIKE with "%" and "_" (and an optional escape character), case-free and
// with "ё" matching "е".
bool likeNoCase(const QString &pattern, const QString &text, QChar escape = QChar());

// How many row texts the engine's like() has matched by converting each
// whole to a string, the exact way it takes only for a text it cannot key
// byte by byte (a character beyond the basic plane, a malformed sequence).
// For tests that count the work of a search.
quint64 likeTextsConvertedWhole();

// Registers the collation "ru_nocase" and Unicode upper(), lower() and like().
void registerUnicodeFunctions(sqlite3 *handle);

} // namespace db
