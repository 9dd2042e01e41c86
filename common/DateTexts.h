#pragma once
// Short dates in questions, captions and the journal's texts, written by the
// program itself so they read the same whatever the machine's locale.
#include <QDate>
#include <QString>

// "14.12.2026" when `language` is exactly "Russian"; otherwise the locale's
// short date.
QString ShortDateText(const QDate &date, const QString &language);
// The same under the interface language of the text table (lg_Language).
QString ShortDateText(const QDate &date);
