#include "BalanceRule.h"

#include "Catalogue.h"

namespace datastore {

QString countsInBalance(const QString &alias)
{
    QString field = db::quoteIdentifier(QStringLiteral("PLAN_IND"));
    if (!alias.isEmpty())
        field = db::quoteIdentifier(alias) + QLatin1Char('.') + field;
    return QStringLiteral("IFNULL(%1, 0) <> 1").arg(field);
}

} // namespace datastore
