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
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
            result.append(ch);
            continue;
        }
        const QChar after = i + 1 < condition.size() ? condition.at(i + 1) : QChar();
        if ((ch == QLatin1Char('<') && after == QLatin1Char('>')) ||
            (ch == QLatin1Char('!') && after == QLatin1Char('='))) {
            result.append(QLatin1String(" IS NOT "));
            ++i;
            continue;
        }
        result.append(ch);
    }
    return result;
}

namespace {

template <typename T> QString idList(const QString &field, const QList<T> &ids)
{
    if (ids.isEmpty())
        return QStringLiteral("0=1");
    QString text = quoteIdentifier(field) + QLatin1String(" IN (");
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
        while (end < sql.size() && isNameChar(sql.at(end)))
            ++end;
        const QString name = sql.mid(i + 1, end - i - 1);
        bool replaced = false;
        for (const auto &macro : macros) {
            if (macro.first.compare(name, Qt::CaseInsensitive) == 0) {
                result.append(macro.second);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result.append(sql.mid(i, end - i));
        i = end - 1;
    }
    return result;
}

} // namespace db
