/*
 * Turns groups of the service codes into bracketed SQL lists, so that a query can put one after IN
 * while the numbers stay defined in the header's constants.
 */
#include "ServiceArticles.h"

#include <QStringList>
#include <initializer_list>

namespace datastore::service {

namespace {

// The codes are integers, so they need no quoting.
QString codeList(std::initializer_list<int> codes)
{
    QStringList texts;
    for (const int code : codes)
        texts << QString::number(code);
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

QString debtCodesSql()
{
    return codeList({WeBorrow, WeRepay, WeLend, DebtReturned, DebtWrittenOff});
}

QString interestCodesSql()
{
    return codeList({WePayInterest, WeReceiveInterest});
}

QString folderCodesSql()
{
    return codeList({DebtFolder, BusinessFolder, InterestFolder});
}

} // namespace datastore::service
