#pragma once
// The receipt and the PD-4 invoice of one operation, without widgets: the
// operation's row, its receipt lines in print order, the client's row and
// the invoice's texts.
#include "ReportData.h"

#include <QDate>
#include <QString>

namespace db {
class Database;
class Dataset;
} // namespace db

namespace receiptrules {

// One report row of a dataset's row; row -1 is the current record as it
// stands, pending edits included.
report::ReportTable &RecordTable(report::ReportData &data, const QString &alias, const db::Dataset &set,
                                 int row = -1);

// The lines of an operation's receipt: "Id_NOP_M", "Pay" (price), "text_Pay"
// (the line article's parent, " >> " and the article, 68 characters),
// "CountPay", "Pay_and_Kol" (price x quantity), "Descript"; ordered by
// "text_Pay", then "CountPay". A line whose article is gone still prints.
report::ReportTable &ReceiptLinesTable(report::ReportData &data, const QString &alias, db::Database &database,
                                       qint64 operationId);

// Every field of a client ("NOpClient"); no row when the client is missing.
report::ReportTable &ClientTable(report::ReportData &data, const QString &alias, db::Database &database,
                                 qint64 clientId);

// "1234 руб. 05 коп.": the amount rounded to kopecks (never truncated), the
// kopecks as two digits.
QString SumText(double amount);
// "ИНН банка <INNBANK>, БИК <BIK>, код МФО <MFO>"
QString BankText(const QString &innBank, const QString &bik, const QString &mfo);
// " [<family>] от <today in words>"
QString ReceiptTitle(const QString &familyName, const QDate &today);

} // namespace receiptrules
