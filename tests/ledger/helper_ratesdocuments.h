#pragma once
// Rates documents as the two services write them, for the reader and download tests.
#include "RatesDownload.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// The rate source and the kind of a failure as columns of the tests' data
// tables.
Q_DECLARE_METATYPE(RateSource)
Q_DECLARE_METATYPE(rates::RatesError::Kind)

namespace ratesdocs {

struct Entry {
    QString charCode;
    QString nominal;
    QString value; // as written, with the source's separator
    QString name;
};

// The Russian bank's style: windows-1251, decimal commas.
QByteArray cbr(const QString &date, const QList<Entry> &entries);
// The Moldovan bank's style: UTF-8, decimal points.
QByteArray bnm(const QString &date, const QList<Entry> &entries);

// A realistic day: USD 1 "30,9436", JPY 100 "25,1234", UAH 10 "57,47", Cyrillic names.
QByteArray cbrDay(const QString &date = QStringLiteral("02.03.2002"));
// RUB 1 "0.25", USD 1 "12.5", EUR 1 "11.0".
QByteArray bnmDay(const QString &date = QStringLiteral("02.03.2002"));

} // namespace ratesdocs
