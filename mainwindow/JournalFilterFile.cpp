/*
 * Keeps the journal's filter criteria in an INI file as a count followed by numbered field,
 * operator and value keys, which saving writes and loading reads back through a check of field and
 * operator.
 */
#include "JournalFilterFile.h"

#include "AppPaths.h"
#include "IniFile.h"

#include <QFile>

namespace {
const QString Section = QStringLiteral("JournalFilter");
// Loading compares against these in lower case, so a new entry must be lower case too.
const QStringList Operators{QStringLiteral("="),   QStringLiteral("<>"), QStringLiteral("<"),
                            QStringLiteral("<="),  QStringLiteral(">"),  QStringLiteral(">="),
                            QStringLiteral("like")};
} // namespace

QString JournalFilterFile::defaultPath()
{
    return AppPaths::homeFile(QStringLiteral("def.flt"));
}

void JournalFilterFile::save(const QString &path, const QList<JournalViewCriterion> &criteria)
{
    // An empty list leaves an earlier file as it is; clear() is what removes it.
    if (criteria.isEmpty())
        return;
    ini::IniFile file;
    file.setPath(path);
    file.writeInteger(Section, QStringLiteral("Count"), int(criteria.size()));
    for (int i = 0; i < criteria.size(); ++i) {
        // Keys count from 1: criteria[0] becomes Field1, Operator1 and Value1, as load() expects.
        const QString n = QString::number(i + 1);
        file.writeString(Section, QStringLiteral("Field") + n, criteria[i].field);
        file.writeString(Section, QStringLiteral("Operator") + n, criteria[i].op);
        file.writeString(Section, QStringLiteral("Value") + n, criteria[i].value);
    }
    file.save();
}

QList<JournalViewCriterion> JournalFilterFile::load(const QString &path, const QStringList &allowedFields)
{
    QList<JournalViewCriterion> criteria;
    if (!QFile::exists(path))
        return criteria;
    const ini::IniFile file(path);
    // A negative count reads nothing, and 5000 reads only the first 1000.
    const int count = qBound(0, file.readInteger(Section, QStringLiteral("Count")), 1000);
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        JournalViewCriterion c{file.readString(Section, QStringLiteral("Field") + n),
                               file.readString(Section, QStringLiteral("Operator") + n).toLower(),
                               file.readString(Section, QStringLiteral("Value") + n)};
        // A criterion that fails is dropped alone, the rest keeping their order; the field keeps
        // the file's letter case.
        if (allowedFields.contains(c.field, Qt::CaseInsensitive) && Operators.contains(c.op))
            criteria.append(c);
    }
    return criteria;
}

void JournalFilterFile::clear(const QString &path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}
