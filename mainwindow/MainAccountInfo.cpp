/*
 * Fills the account balance box in the filter strip and the account panel beside it, both in the
 * display currency picked in the strip. A currency pick, the panel button or an outside call leads
 * to RecalcAccountInfo, which resolves the rate, stores it in the data module and takes the sums
 * from a one-entry cache. The balance at the focused journal row is worked out separately, by
 * CalcTransactionBalance, from the rate stored there. So after a currency change the recalculation
 * has to run before the row balance is asked for.
 */
#include "MainAccountInfo.h"

#include "AccountPanel.h"
#include "AccountPanelRules.h"
#include "DataModule.h"
#include "DataSource.h"
#include "FigureBox.h"
#include "FormatFloat.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainContext.h"
#include "MainFilterStrip.h"
#include "MainRefresh.h"
#include "OperationSums.h"
#include "QuietSet.h"
#include "Servis.h"
#include "Table.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>

MainAccountInfo::MainAccountInfo(TfmMain &window, TDM &dm, MainContext &context, MainFilterStrip &strip,
                                 AccountPanel &panel, MainActions &actions, MainRefresh &refresh)
    : QObject(&window), m_window(window), m_dm(dm), m_context(context), m_strip(strip), m_panel(panel),
      m_actions(actions), m_refresh(refresh)
{
    MainFilterStrip &s = m_strip;
    connect(s.ComboBoxValuta2, &QComboBox::activated, this, [this] { ComboBoxValuta2Change(); });
    // toggled also fires on setChecked, so the panel's close button, which only unchecks this one,
    // still goes through btnAcInfoClick and hides the panel.
    connect(s.btnAcInfo, &QToolButton::toggled, this, [this] { btnAcInfoClick(); });
    // The panel's own close buttons release the buttons that show them.
    connect(m_panel.closeAcInfo, &QToolButton::clicked, this,
            [this] { m_strip.btnAcInfo->setChecked(false); });
    connect(m_panel.closeCurrInfo, &QToolButton::clicked, this,
            [this] { m_panel.btnCurrInfo->setChecked(false); });
    // The balance box's menu recomputes the balance.
    s.CurrencyEdit1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *recalc = new QAction(QStringLiteral("Пересчитать остаток"), s.CurrencyEdit1);
    recalc->setObjectName(QStringLiteral("NRecalcBalance"));
    s.CurrencyEdit1->addAction(recalc);
    connect(recalc, &QAction::triggered, this, [this] { ComboBoxValuta2Change(); });
    connect(m_panel.CheckBox_CalcTansact, &QCheckBox::toggled, this, [this] { CalcTransactionBalance(); });
    // The selection model is fetched once, here: cxGrid1 needs its model before this object is
    // built, and a later setModel would leave this connection on the old selection model.
    connect(m_window.cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { followFocusedRow(); });
    // The row can stay in front while its balance changes: a write read the
    // journal anew (an amount of this row or of one before it), a filter
    // left no row, a new display currency recomputed the journal's amounts,
    // a row before it was deleted.
    connect(m_dm.ds_Query1, &db::DataSource::dataSetChanged, this, [this] { followFocusedRow(); });
    connect(m_dm.ds_Query1, &db::DataSource::recordChanged, this, [this] { followFocusedRow(); });
    connect(m_dm.ds_Query1, &db::DataSource::rowRemoved, this, [this] { followFocusedRow(); });
    // Drops the cached figures without reading anything; the next call of figures() builds them
    // again.
    connect(&m_dm, &TDM::written, this, [this] { m_figures.reset(); });
}

// Returns the cached figures, reading the database only when something they depend on has changed.
// The reference points into m_figures, so it holds only until the next rebuild or the reset after
// a write.
const MainAccountInfo::Figures &MainAccountInfo::figures(double rate)
{
    const ViewContext &v = m_context.view;
    db::Database &database = m_dm.database();
    // The table versions stand for the data and the other fields for the question asked. A new
    // input to the sums has to join this key, or stale figures would be shown.
    const FiguresKey key{
        &database,
        database.versionOf({QStringLiteral("NOpM"), QStringLiteral("Schet"), QStringLiteral("Money"),
                            QStringLiteral("Curs"), datastore::OperationSums::tableName()}),
        v.accountFilterId,
        v.DateEdit1,
        v.DateEdit2,
        rate};
    // A new key replaces the whole entry, card included, so totals and card never come from
    // different periods or rates.
    if (!m_figures || !(m_figures->key == key))
        m_figures = Figures{key, mainrules::AccountPanelSums(database, key.account, key.start, key.end, rate),
                            std::nullopt};
    // The card is read only while the panel button is down. Opening the panel with an unchanged
    // key keeps the totals and adds just the card.
    if (m_strip.btnAcInfo->isChecked() && !m_figures->card)
        m_figures->card = mainrules::CurrencyCard(database, key.account, key.start, key.end);
    return *m_figures;
}

void MainAccountInfo::followFocusedRow()
{
    if (m_panel.isVisible() && m_panel.CheckBox_CalcTansact->isChecked())
        CalcTransactionBalance();
}

// Picks a currency by id from code. An id missing from CurrencyIds gives position -1 and changes
// nothing.
void MainAccountInfo::SelectPanelCurrency(int currencyId)
{
    const int position = int(m_context.view.CurrencyIds.indexOf(currencyId));
    if (position < 0 || position >= m_strip.ComboBoxValuta2->count())
        return;
    // setCurrentIndex does not emit activated, the signal connected above, so the handler is
    // called by hand afterwards.
    quietly(m_strip.ComboBoxValuta2, [&] { m_strip.ComboBoxValuta2->setCurrentIndex(position); });
    ComboBoxValuta2Change();
}

void MainAccountInfo::ComboBoxValuta2Change()
{
    m_context.view.selectedCurrencyIndex = m_strip.ComboBoxValuta2->currentIndex();
    RecalcAccountInfo();
}

void MainAccountInfo::btnAcInfoClick()
{
    const bool down = m_strip.btnAcInfo->isChecked();
    m_actions.action(QStringLiteral("aAccDetail"))->setChecked(down);
    m_panel.setVisible(down);
    if (!down)
        m_panel.btnCurrInfo->setChecked(false);
    if (down)
        RecalcAccountInfo();
    // Comes after RecalcAccountInfo, which may have just set the WorkCurrencyRate used here.
    CalcTransactionBalance();
}

void MainAccountInfo::RecalcAccountInfo()
{
    // isVisibleTo asks whether the strip would show if the window did, so figures are also
    // computed while the window itself is hidden.
    if (m_window.restoreOnly() || !m_dm.isConnected() || !m_strip.isVisibleTo(&m_window))
        return;
    TSaveCursor busy;
    ViewContext &v = m_context.view;
    const int position = m_strip.ComboBoxValuta2->currentIndex();
    const int currency = position >= 0 && position < v.CurrencyIds.size() ? v.CurrencyIds.at(position) : 0;
    // Ids 0 (nothing selected) and 1 take the rate 1.0 without a lookup; from 2 on the rate is
    // today's, whatever the period shown.
    const double rate = currency > 1 ? m_dm.GetRateOnDate(currency, QDate::currentDate()) : 1.0;
    // Must be compared before the block below overwrites the work currency. With no currency
    // selected that block is skipped, so it counts as unchanged.
    const bool sameCurrency =
        currency <= 0 || (m_dm.WorkCurrencyID == currency && m_dm.WorkCurrencyRate == rate &&
                          m_dm.WorkCurrencyText == m_strip.ComboBoxValuta2->currentText());
    if (currency > 0) {
        m_dm.WorkCurrencyText = m_strip.ComboBoxValuta2->currentText();
        m_dm.WorkCurrencyID = currency;
        m_dm.WorkCurrencyRate = rate;
        v.selectedCurrencyRate = rate;
        m_strip.ComboBoxValuta2->setToolTip(mainrules::rateHint(currency, rate));
    }
    const Figures &shown = figures(rate);
    const mainrules::AccountPanelTotals &totals = shown.totals;
    ui::showFigure(m_strip.CurrencyEdit1, formatFloat(totals.balanceNow, tx::lg_mask_currency()));
    // Rounded to two digits first, so a remainder such as -0.004 counts as zero and stays white,
    // while -0.01 turns red.
    m_strip.CurrencyEdit1->setStyleSheet(
        RoundDigits(totals.balanceNow, 2) >= 0
            ? QStringLiteral("QLineEdit { color: white; background: gray; }")
            : QStringLiteral("QLineEdit { color: red; background: white; }"));
    // A currency without a rate of its own counted at 1.0: said beside the
    // figure, so that 500 dollars are not read as 500 roubles.
    const QString unrated = totals.unratedCurrencies.join(QStringLiteral(", "));
    m_strip.lbNoRate->setVisible(!unrated.isEmpty());
    m_strip.lbNoRate->setText(QStringLiteral("нет курса: ") + unrated);
    m_strip.lbNoRate->setToolTip(
        QStringLiteral("Курс валюты (%1) не загружен: суммы в ней посчитаны по курсу 1. "
                       "Загрузите курсы командой \"Курсы валют ЦБ\".")
            .arg(unrated));
    // The card can be dereferenced because figures() filled it under this same button check.
    if (m_strip.btnAcInfo->isChecked()) {
        m_panel.showFigures(totals, *shown.card, v.DateEdit1, v.DateEdit2,
                            m_strip.ComboBoxValuta2->currentText());
    }
    // The journal's display-currency fields follow a new currency or rate (a
    // refresh that reads the journal anew computes them anyway). After a save
    // or a delete they stand: read again, a grouped journal of a million rows
    // would read its group and sum columns once more.
    if (!sameCurrency && m_dm.Query1->isActive() && !m_refresh.journalReloads())
        m_dm.Query1->recalculate();
}

void MainAccountInfo::CalcTransactionBalance()
{
    if (!m_panel.CheckBox_CalcTansact->isChecked() || !m_dm.isConnected() || !m_dm.Query1->isActive() ||
        m_dm.Query1->isEmpty()) {
        // An empty text with no balance clears what an earlier row left in the panel.
        m_panel.setTransactionBalance(QString(), std::nullopt);
        return;
    }
    const qint64 id = m_dm.Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    if (id <= 0) {
        m_panel.setTransactionBalance(QString(), std::nullopt);
        return;
    }
    TSaveCursor busy;
    const QDateTime moment = m_dm.Query1->fieldByName(QStringLiteral("DATE_M")).value().toDateTime();
    const double balance = mainrules::TransactionBalance(m_dm.database(), m_context.view.accountFilterId, id,
                                                         moment, m_dm.WorkCurrencyRate);
    m_panel.setTransactionBalance(m_dm.Query1->fieldByName(QStringLiteral("NOpText")).asString(), balance);
}
