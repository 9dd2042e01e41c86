#include "JournalGridFooter.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "FormatFloat.h"
#include "GroupingProxyModel.h"
#include "Languageconst.h"
#include "Servis.h"

#include <QColor>
#include <QLocale>

using ui::GroupingProxyModel;
using ui::SummaryKind;

namespace {
// "#.00": no thousands separators, two places.
QString plain(double value)
{
    return formatFloat(RoundDigits(value, 2), QStringLiteral("0.00"));
}
} // namespace

JournalSums::JournalSums(TDM &dm, ui::DatasetModel *model, GroupingProxyModel *proxy)
    : m_dm(dm), m_model(model), m_proxy(proxy)
{
    // Another connection (a restore, another folder) counts its writes from
    // zero again: the sums kept go when the journal closes.
    m_closedWatch = QObject::connect(m_model, &QAbstractItemModel::modelReset, m_model, [this] {
        if (!m_model->dataset() || !m_model->dataset()->isActive())
            m_totals.clear();
    });
}

JournalSums::~JournalSums()
{
    QObject::disconnect(m_closedWatch);
}

int JournalSums::columnOf(const char *field) const
{
    return m_model->columnOf(QString::fromLatin1(field));
}

void JournalSums::install()
{
    const int in = columnOf("IN_Currency");
    const int out = columnOf("OUT_Currency");
    const int balance = columnOf("Ballance_Currency");
    const int inShown = columnOf("IN");
    const int outShown = columnOf("OUT");
    const int client = columnOf("ClientName_copy");
    const int date = columnOf("DateOnly");
    const int id = columnOf("DATE_M");
    // The footer bar's sums, kept by the proxy and recomputed only when the
    // rows, the filter or the selection change.
    m_proxy->setFooterSummaries({{in, SummaryKind::Sum, inShown, {}},
                                 {out, SummaryKind::Sum, outShown, {}},
                                 {balance, SummaryKind::Sum, client, {}},
                                 {id, SummaryKind::Count, date, {}}});
    // Rows the journal has not read yet are summed by the engine, over the
    // same rows, without reading them into the journal.
    m_proxy->setTotalsProvider([this](const QList<ui::SummaryItem> &items, std::vector<double> &values) {
        QStringList sums;
        for (const ui::SummaryItem &item : items) {
            if (item.kind == SummaryKind::Sum)
                sums.append(m_model->fieldAt(item.column) ? m_model->fieldAt(item.column)->name()
                                                          : QString());
            else if (item.kind != SummaryKind::Count)
                return false;
        }
        std::vector<double> totals;
        if (!this->totals(sums, totals))
            return false;
        values.clear();
        size_t next = 0;
        for (const ui::SummaryItem &item : items)
            values.push_back(item.kind == SummaryKind::Count ? double(m_model->rowCount()) : totals[next++]);
        return true;
    });
    m_proxy->setGroupFooterSummaries(
        {{in, SummaryKind::Sum, inShown, plain},
         {out, SummaryKind::Sum, outShown, plain},
         {balance, SummaryKind::Sum, client, [this](double v) { return balanceText(v); }},
         {id, SummaryKind::Count, date, {}}});
    m_proxy->setGroupRowSummaries({{in, SummaryKind::Sum, inShown,
                                    [](double v) { return QString(QStringLiteral("(+) = ") + plain(v)); }},
                                   {out, SummaryKind::Sum, outShown,
                                    [](double v) { return QString(QStringLiteral("(-) = ") + plain(v)); }},
                                   {balance, SummaryKind::Sum, client,
                                    [](double v) { return QString(QStringLiteral("ост. = ") + plain(v)); }},
                                   {balance, SummaryKind::Sum, client, [](double v) {
                                        return QString(QStringLiteral("приб. = ") + plain(v));
                                    }}});
    // Rows grouped by the client show the profit of each client; every other
    // grouping shows income, expense and balance.
    m_proxy->setGroupCaptionFormatter([client](const GroupingProxyModel::GroupInfo &info) {
        QString caption = info.header + QStringLiteral(": ") + info.valueText + QStringLiteral(" (") +
                          QString::number(info.count) + QLatin1Char(')');
        const QStringList shown =
            info.column == client ? info.summaryTexts.mid(3) : info.summaryTexts.mid(0, 3);
        for (const QString &summary : shown)
            caption += QStringLiteral("   ") + summary;
        return caption;
    });
}

bool JournalSums::totals(const QStringList &fieldNames, std::vector<double> &sums)
{
    if (!m_dm.Query1 || !m_dm.Query1->isActive())
        return false;
    TotalsKey key{m_dm.Query1.get(),
                  m_dm.Query1->fromWhereSql(),
                  m_dm.Query1->selectParams(),
                  m_dm.database().totalChanges(),
                  m_dm.JournalAtTodaysRates() ? m_dm.JournalTodaysRates() : QHash<qint64, double>{},
                  m_dm.WorkCurrencyRate,
                  m_dm.ProjectCurrencyRate,
                  fieldNames};
    if (!m_totals.empty() && key == m_totalsKey) {
        sums = m_totals;
        return true;
    }
    m_totals.clear();
    if (!m_dm.JournalTotals(fieldNames, sums))
        return false;
    // Read after the sums: the display rate may have been set right by them.
    key.displayRate = m_dm.WorkCurrencyRate;
    m_totalsKey = std::move(key);
    m_totals = sums;
    return true;
}

QVariant JournalSums::footerData(int column, int role) const
{
    db::Field *field = m_model->fieldAt(column);
    db::Dataset *set = m_model->dataset();
    if (!field || !set || !set->isActive())
        return {};
    const QString name = field->name();
    // The journal counts each operation at its own rate unless the settings
    // ask for today's: the cell beside its balance says which, so that the
    // balance is not taken for the account's, which counts at today's.
    if (name == QLatin1String("SchetText")) {
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (role == Qt::DisplayRole)
            return m_dm.JournalAtTodaysRates() ? QStringLiteral("по текущему курсу")
                                               : QStringLiteral("по курсу операций");
        return {};
    }
    const bool sumColumn = name == QLatin1String("IN") || name == QLatin1String("OUT") ||
                           name == QLatin1String("ClientName_copy") || name == QLatin1String("DateOnly");
    if (!sumColumn)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Over the shown rows (the view's filter applies), or the selection.
    auto sum = [&](const char *source) { return m_proxy->footerValue(columnOf(source), SummaryKind::Sum); };
    if (name == QLatin1String("ClientName_copy")) {
        const double balance = RoundDigits(sum("Ballance_Currency"), 2);
        if (role == Qt::ForegroundRole && balance < 0)
            return QColor(Qt::red);
        if (role == Qt::BackgroundRole && balance < 0)
            return QColor(Qt::white);
        if (role == Qt::DisplayRole)
            return balanceText(balance);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    if (name == QLatin1String("DateOnly"))
        return QString::number(qint64(m_proxy->footerValue(columnOf("DATE_M"), SummaryKind::Count)));
    // The sums are in the panel's display currency (the "_Currency" fields).
    return formatFloat(RoundDigits(sum(name == QLatin1String("IN") ? "IN_Currency" : "OUT_Currency"), 2),
                       tx::lg_mask_currency());
}

QString JournalSums::balanceText(double balance) const
{
    return formatFloat(RoundDigits(balance, 2), tx::lg_Profit() + tx::lg_mask_currency() +
                                                    QStringLiteral(" '") + m_dm.WorkCurrencyText +
                                                    QLatin1Char('\''));
}
