/*
 * Rewrites and assembles fragments of SQL as plain text, in single left-to-right passes that share
 * no state and never touch the database. Filter conditions and macro templates are copied
 * character by character, with only the matching pieces swapped. ID lists go through one template
 * for both integer widths, which first splits and quotes the field name and then prints the
 * numbers.
 */
#include "SqlText.h"

#include "Catalogue.h"

#include <QStringList>

namespace db {

QString nullSafeCondition(const QString &condition)
{
    QString result;
    result.reserve(condition.size() + 16);
    QChar quote;
    for (qsizetype i = 0; i < condition.size(); ++i) {
        const QChar ch = condition.at(i);
        if (!quote.isNull()) {
            result.append(ch);
            if (ch == quote)
                quote = QChar(); // a doubled quote reopens at the next character
            continue;
        }
        // The opening character is remembered, so the other kind of quote inside the text does not
        // end it: in 'a"<>b' the "<>" is copied untouched.
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
            result.append(ch);
            continue;
        }
        const QChar after = i + 1 < condition.size() ? condition.at(i + 1) : QChar();
        if ((ch == QLatin1Char('<') && after == QLatin1Char('>')) ||
            (ch == QLatin1Char('!') && after == QLatin1Char('='))) {
            // The spaces keep the words apart from their neighbours: "A<>1" becomes "A IS NOT 1".
            result.append(QLatin1String(" IS NOT "));
            ++i;
            continue;
        }
        result.append(ch);
    }
    return result;
}

namespace {

// "T.F", "\"T\".\"F\"" or a mix: each part quoted on its own, so a table's
// alias stays an alias. A part already in double quotes is kept as written
// (a dot inside the quotes belongs to the name).
QString quoteQualifiedName(const QString &name)
{
    const auto quotePart = [](const QString &part) {
        // Inner quotes count as part of the name only when doubled: "a""b" is kept, while "a"b" is
        // quoted again as a raw name.
        const bool quoted =
            part.size() >= 2 && part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')) &&
            !part.mid(1, part.size() - 2).remove(QLatin1String("\"\"")).contains(QLatin1Char('"'));
        return quoted ? part : quoteIdentifier(part);
    };
    QStringList parts;
    QString part;
    bool inQuotes = false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('.') && !inQuotes) {
            parts.append(quotePart(part));
            part.clear();
            continue;
        }
        if (ch == QLatin1Char('"'))
            inQuotes = !inQuotes; // a doubled quote leaves and re-enters at once
        part.append(ch);
    }
    // With a quote left open, the last part, dots included, is quoted whole as a raw name.
    parts.append(inQuotes ? quoteIdentifier(part) : quotePart(part));
    return parts.join(QLatin1Char('.'));
}

template <typename T> QString idList(const QString &field, const QList<T> &ids)
{
    if (ids.isEmpty())
        return QStringLiteral("0=1");
    QString text = quoteQualifiedName(field) + QLatin1String(" IN (");
    text.reserve(text.size() + ids.size() * 8);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text.append(QLatin1Char(','));
        text.append(QString::number(qint64(ids.at(i))));
    }
    text.append(QLatin1Char(')'));
    return text;
}

bool isNameChar(QChar ch)
{
    return ch.isLetterOrNumber() || ch == QLatin1Char('_');
}

} // namespace

QString idInList(const QString &field, const QList<qint64> &ids)
{
    return idList(field, ids);
}

QString idInList(const QString &field, const QList<int> &ids)
{
    return idList(field, ids);
}

QString expandMacros(const QString &sql, const QList<QPair<QString, QString>> &macros)
{
    QString result;
    result.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar ch = sql.at(i);
        if (ch != QLatin1Char('%') || i + 1 >= sql.size() || !isNameChar(sql.at(i + 1))) {
            result.append(ch);
            continue;
        }
        qsizetype end = i + 1;
        // The longest run is the name: with a macro ID, "%IDS" looks up IDS and does not match.
        while (end < sql.size() && isNameChar(sql.at(end)))
            ++end;
        const QString name = sql.mid(i + 1, end - i - 1);
        bool replaced = false;
        // For duplicate names the first in the list wins.
        for (const auto &macro : macros) {
            if (macro.first.compare(name, Qt::CaseInsensitive) == 0) {
                result.append(macro.second);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result.append(sql.mid(i, end - i));
        // Resumes after the name, so a "%NAME" inside an inserted fragment is not expanded again.
        i = end - 1;
    }
    return result;
}

} // namespace db
