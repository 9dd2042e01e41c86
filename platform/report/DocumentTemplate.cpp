/*
 * Expands an HTML template with report data in a recursive scan. The scan starts with an empty
 * stack of open rows; a band pushes its current row, has its body filled by the same scan and pops
 * the row again. Field tags read that stack from the innermost row outwards, so a body also sees
 * the rows of the bands around it. Output is not scanned again, so a value that looks like a tag
 * is printed as it is. Separate helpers format a value, list the fields a template names and load
 * its text.
 */
#include "DocumentTemplate.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

namespace report {

namespace {

// An open band's current row, as kept on the context stack; the table is borrowed, not owned.
struct Row {
    QString alias;
    const ReportTable *table;
    int row;
};

} // namespace

QString templateValueText(const QVariant &value, const QString &format)
{
    if (format.isEmpty() || !value.isValid() || value.isNull())
        return valueText(value);
    // A whole number as format means decimals and is tried before the date patterns: "0" shows 2.6
    // as "3". A value that is not a number then falls back to its plain text.
    bool digits = false;
    const int decimals = format.toInt(&digits);
    if (digits) {
        bool number = false;
        const double v = value.toDouble(&number);
        return number ? QLocale(QLocale::Russian).toString(v, 'f', decimals) : valueText(value);
    }
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(format);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(format);
    return valueText(value);
}

namespace {

class Filler {
public:
    explicit Filler(const ReportData &data) : m_data(data) {}

    QString fill(const QString &text, QList<Row> &context)
    {
        static const QRegularExpression tag(
            QStringLiteral("\\{\\{\\s*([#/]?)\\s*([^{}|]+?)\\s*(?:\\|([^{}]*))?\\}\\}"));
        QString out;
        qsizetype at = 0;
        while (true) {
            const QRegularExpressionMatch m = tag.match(text, at);
            if (!m.hasMatch()) {
                out += text.mid(at);
                return out;
            }
            out += text.mid(at, m.capturedStart() - at);
            const QString kind = m.captured(1);
            const QString name = m.captured(2);
            // A band's own closing tag is jumped over together with its body, so one met here has
            // no opening tag.
            if (kind == QLatin1String("/"))
                throw ReportError(
                    QStringLiteral("Шаблон документа: лишнее окончание блока {{/%1}}").arg(name));
            if (kind == QLatin1String("#")) {
                const qsizetype close = findClose(text, name, m.capturedEnd());
                if (close < 0)
                    throw ReportError(QStringLiteral("Шаблон документа: блок {{#%1}} не закрыт").arg(name));
                const QString body = text.mid(m.capturedEnd(), close - m.capturedEnd());
                // The band's text is already filled HTML; escaping it again would show its markup
                // as text.
                out += band(name, body, context);
                // The closing tag may hold spaces, so its end is searched for, not computed from
                // the name.
                at = text.indexOf(QLatin1String("}}"), close) + 2;
                continue;
            }
            out += value(m.captured(0), name, m.captured(3).trimmed(), context).toHtmlEscaped();
            at = m.capturedEnd();
        }
    }

private:
    // The position of the "{{/name}}" that closes a band opened before
    // `from`, skipping bands of the same name nested inside.
    static qsizetype findClose(const QString &text, const QString &name, qsizetype from)
    {
        static const QRegularExpression tag(QStringLiteral("\\{\\{\\s*([#/])\\s*([^{}|]+?)\\s*\\}\\}"));
        // Bands of this name still open inside: for "{{#A}}x{{#A}}y{{/A}}z{{/A}}" the inner
        // opening makes it 1, the first closing 0, and the second closing, met at 0, is the
        // answer.
        int depth = 0;
        auto it = tag.globalMatch(text, from);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(2) != name)
                continue;
            if (m.captured(1) == QLatin1String("#"))
                ++depth;
            else if (depth-- == 0)
                return m.capturedStart();
        }
        return -1;
    }

    QString band(const QString &alias, const QString &body, QList<Row> &context)
    {
        const ReportTable *table = m_data.table(alias);
        if (!table)
            return {};
        QList<int> rows;
        const DetailLink *link = m_data.detailLink(alias);
        const Row *master = nullptr;
        for (qsizetype i = context.size() - 1; link && i >= 0; --i) {
            if (context.at(i).alias == link->master) {
                master = &context.at(i);
                break;
            }
        }
        // Without a link, or with the master band not open, the band repeats over the whole table.
        // The master pointer leads into the context list, so it is used before the appends below,
        // which may move the list's storage.
        if (master) {
            rows = m_data.detailRows(alias, master->row);
        } else {
            rows.resize(table->rowCount());
            for (int i = 0; i < rows.size(); ++i)
                rows[i] = i;
        }
        QString out;
        for (const int row : std::as_const(rows)) {
            context.append({alias, table, row});
            out += fill(body, context);
            context.removeLast();
        }
        return out;
    }

    QString value(const QString &written, const QString &name, const QString &format,
                  const QList<Row> &context) const
    {
        const int dot = int(name.indexOf(QLatin1Char('.')));
        // The first dot splits the name, so "A.B.C" is field "B.C" of A; without a dot it is a
        // parameter.
        if (dot <= 0)
            return m_data.hasParameter(name) ? templateValueText(m_data.parameter(name), format) : written;
        const QString alias = name.left(dot);
        const QString field = name.mid(dot + 1);
        // The innermost row of the alias decides, even if its table lacks the field.
        for (qsizetype i = context.size() - 1; i >= 0; --i) {
            const Row &row = context.at(i);
            if (row.alias != alias)
                continue;
            const int column = row.table->columnIndex(field);
            return column < 0 ? written : templateValueText(row.table->value(row.row, column), format);
        }
        // Outside its band a known field prints nothing; an unknown one keeps its tag.
        const ReportTable *table = m_data.table(alias);
        return table && table->columnIndex(field) >= 0 ? QString() : written;
    }

    const ReportData &m_data;
};

} // namespace

QString fillDocumentTemplate(const QString &html, const ReportData &data)
{
    QList<Row> context;
    return Filler(data).fill(html, context);
}

QSet<QString> documentTemplateFields(const QString &html, const QString &alias)
{
    // Barring # and / from the name leaves band tags out.
    static const QRegularExpression tag(QStringLiteral("\\{\\{\\s*([^{}|#/]+?)\\s*(?:\\|[^{}]*)?\\}\\}"));
    // The dot keeps alias "A" from matching "AB.X".
    const QString prefix = alias + QLatin1Char('.');
    QSet<QString> fields;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (name.startsWith(prefix))
            fields.insert(name.mid(prefix.size()));
    }
    return fields;
}

QString readDocumentTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Не удалось прочитать шаблон:\n[%1]").arg(path));
    return QString::fromUtf8(file.readAll());
}

} // namespace report
