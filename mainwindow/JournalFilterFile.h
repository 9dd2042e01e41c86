#pragma once
// The default journal filter "def.flt": the journal view's own column
// filter (what the user narrowed the grid to), saved by "Сохранить текущий
// фильтр по умолчанию" and applied at the first show. The file is plain
// text the user may edit, so it is read as data only: criteria name
// journal fields the caller allows, and nothing of it ever reaches SQL.
#include <QList>
#include <QString>
#include <QStringList>

struct JournalViewCriterion {
    QString field;
    QString op; // "=", "<>", "<", "<=", ">", ">=", "like"
    QString value;
    bool operator==(const JournalViewCriterion &) const = default;
};

class JournalFilterFile {
public:
    static QString defaultPath(); // <home>/def.flt

    // Writes the criteria; nothing is written for an empty list. Throws
    // ini::IniError when the file cannot be written.
    static void save(const QString &path, const QList<JournalViewCriterion> &criteria);
    // The criteria whose field is in `allowedFields` and whose operator is
    // known; a missing or unreadable file gives none.
    static QList<JournalViewCriterion> load(const QString &path, const QStringList &allowedFields);
    // Deletes the file when it exists; silent.
    static void clear(const QString &path);
};
