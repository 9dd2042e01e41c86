#pragma once
// Pieces of SQL text that our code builds: null-safe filter conditions and
// lists of IDs. Neither ever takes user text; values go in as parameters.
#include <QList>
#include <QString>

namespace db {

// Makes a filter condition null-safe: "<>" and "!=" outside quotes become
// "IS NOT", so a row whose field is empty passes "VisibleIND<>-1" (an empty
// field differs from every value, which a plain "<>" in SQL would not say). Texts in quotes are left as they
// are.
QString nullSafeCondition(const QString &condition);

// "\"field\" IN (1,2,3)" for a set of IDs (subtrees, search hits); "0=1" for
// an empty set. Whole numbers only, so the text cannot carry anything else.
// A qualified field ("N.Schet" or "\"N\".\"Schet\"") is quoted part by part.
QString idInList(const QString &field, const QList<qint64> &ids);
QString idInList(const QString &field, const QList<int> &ids);

// Replaces each "%NAME" whose name is in `macros` (case-free) by its
// fragment. A fragment is SQL built by our code from IDs and fixed texts; it
// must never contain user text.
QString expandMacros(const QString &sql, const QList<QPair<QString, QString>> &macros);

} // namespace db
