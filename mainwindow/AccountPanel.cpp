/*
 * Shows an account's figures for a period in read-only boxes, with a per-currency table that a
 * button unfolds and an optional balance at one transaction. The figures arrive ready-made: the
 * panel formats them, puts the dates into the captions and picks a colour, but does no accounting
 * beyond rounding the transaction balance. The constructor builds the widgets and ties the
 * visibility of the foldable parts to their buttons. After that showFigures, setCaption and
 * setTransactionBalance each fill their own part and may come in any order.
 */
#include "AccountPanel.h"

#include "FigureBox.h"
#include "FormatFloat.h"
#include "Languageconst.h"
#include "Servis.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A read-only line edit, unlike a plain label, lets the user select and copy the figure. The name
// is read as Latin-1, so keep it to ASCII.
QLineEdit *valueBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// The mask is asked for on each call, so a changed mask shows at the next filling.
QString money(double value)
{
    return formatFloat(value, tx::lg_mask_currency());
}

} // namespace

AccountPanel::AccountPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AccountPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    cxPageControlAcInfo = new QTabWidget(this);
    cxPageControlAcInfo->setObjectName(QStringLiteral("cxPageControlAcInfo"));
    outer->addWidget(cxPageControlAcInfo);
    // Created without a parent; addTab hands it to the tab widget, which then owns it.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("cxTabSheetAcInfo"));
    cxPageControlAcInfo->addTab(page, tx::lg_InfoAcc());
    closeAcInfo = new QToolButton(cxPageControlAcInfo);
    closeAcInfo->setObjectName(QStringLiteral("closeAcInfo"));
    closeAcInfo->setText(QStringLiteral("×"));
    closeAcInfo->setToolTip(QStringLiteral("Закрыть"));
    closeAcInfo->setAutoRaise(true);
    cxPageControlAcInfo->setCornerWidget(closeAcInfo, Qt::TopRightCorner);
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    // Both captions stay empty until showFigures puts the period's dates into them.
    el1 = new QLabel(page);
    el1->setObjectName(QStringLiteral("el1"));
    el2 = new QLabel(page);
    el2->setObjectName(QStringLiteral("el2"));
    // The rows read downwards as a sum: a start of 100, income 50 and expense 30 give a profit of
    // 20 and an end of 120.
    ev1 = valueBox(page, "ev1");
    evIN = valueBox(page, "evIN");
    evOUT = valueBox(page, "evOUT");
    evBALANCE = valueBox(page, "evBALANCE");
    ev2 = valueBox(page, "ev2");
    form->addRow(el1, ev1);
    form->addRow(tx::lg_titleDiagrIn(), evIN);
    form->addRow(tx::lg_titleDiagrOut(), evOUT);
    form->addRow(tx::lg_titleDiagrProfit(), evBALANCE);
    form->addRow(el2, ev2);
    LabelCUR = new QLabel(page);
    LabelCUR->setObjectName(QStringLiteral("LabelCUR"));
    layout->addWidget(LabelCUR);

    btnCurrInfo = new QToolButton(page);
    btnCurrInfo->setObjectName(QStringLiteral("btnCurrInfo"));
    btnCurrInfo->setText(QStringLiteral("По валютам ^^^"));
    // The checked state is the open state of the card. To close the card from code, uncheck this
    // button: hiding the table alone would leave the button pressed and the × visible.
    btnCurrInfo->setCheckable(true);
    closeCurrInfo = new QToolButton(page);
    closeCurrInfo->setObjectName(QStringLiteral("closeCurrInfo"));
    closeCurrInfo->setText(QStringLiteral("×"));
    closeCurrInfo->setToolTip(QStringLiteral("Закрыть"));
    closeCurrInfo->setAutoRaise(true);
    // Hidden by hand, as is the table below, because toggled fires on a change only and the button
    // starts unchecked.
    closeCurrInfo->setVisible(false);
    auto *cardBar = new QHBoxLayout;
    cardBar->addWidget(btnCurrInfo, 1);
    cardBar->addWidget(closeCurrInfo);
    layout->addLayout(cardBar);
    grCurrInfo = new QTableView(page);
    grCurrInfo->setObjectName(QStringLiteral("grCurrInfo"));
    grCurrInfo->setToolTip(QStringLiteral("    Подробно по валютам"));
    dxMemCurrInfo = new QStandardItemModel(0, 6, this);
    dxMemCurrInfo->setObjectName(QStringLiteral("dxMemCurrInfo"));
    grCurrInfo->setModel(dxMemCurrInfo);
    grCurrInfo->verticalHeader()->hide();
    // The balance captions carry their dates ("остаток на 01.12.2026"): the
    // columns take the width of caption and figures, never cutting a date.
    grCurrInfo->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grCurrInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grCurrInfo->setVisible(false);
    layout->addWidget(grCurrInfo);
    connect(btnCurrInfo, &QToolButton::toggled, grCurrInfo, &QWidget::setVisible);
    connect(btnCurrInfo, &QToolButton::toggled, closeCurrInfo, &QWidget::setVisible);

    CheckBox_CalcTansact = new QCheckBox(QStringLiteral("На транзакцию"), page);
    CheckBox_CalcTansact->setObjectName(QStringLiteral("CheckBox_CalcTansact"));
    CheckBox_CalcTansact->setToolTip(QStringLiteral("Остаток на транзакцию по счету (группе)"));
    DBText_CalcTansact = new QLabel(page);
    DBText_CalcTansact->setObjectName(QStringLiteral("DBText_CalcTansact"));
    Text_CalcTansact = new QLabel(page);
    Text_CalcTansact->setObjectName(QStringLiteral("Text_CalcTansact"));
    layout->addWidget(CheckBox_CalcTansact);
    layout->addWidget(DBText_CalcTansact);
    layout->addWidget(Text_CalcTansact);
    layout->addStretch();
    // The two labels follow the check box. Unchecking hides them but keeps their texts, so
    // checking again brings back the last balance until a new one is set.
    auto follow = [this](bool on) {
        DBText_CalcTansact->setVisible(on);
        Text_CalcTansact->setVisible(on);
    };
    connect(CheckBox_CalcTansact, &QCheckBox::toggled, this, follow);
    // The box starts unchecked and has sent no signal yet, so the first state is applied directly.
    follow(false);
}

// Replaces the totals and the whole currency table in one go. Totals and rows are shown as they
// come, without a check that they belong to the same period.
void AccountPanel::showFigures(const mainrules::AccountPanelTotals &totals,
                               const QList<mainrules::CurrencyCardRow> &rows, const QDate &start,
                               const QDate &end, const QString &currencyText)
{
    // One pair of texts serves the box captions and the table headers, so their dates cannot
    // disagree. An invalid date gives an empty text.
    const QString startText = start.toString(QStringLiteral("dd.MM.yyyy"));
    const QString endText = end.toString(QStringLiteral("dd.MM.yyyy"));
    el1->setText(tx::lg_To() + startText);
    el2->setText(tx::lg_To() + endText);
    LabelCUR->setText(currencyText);
    ui::showFigure(ev1, money(totals.start));
    ui::showFigure(evIN, money(totals.income));
    ui::showFigure(evOUT, money(totals.expense));
    ui::showFigure(evBALANCE, money(totals.profit));
    ui::showFigure(ev2, money(totals.end));

    // clear() removes the headers and columns along with the rows, so the labels are set again at
    // each filling. It also deletes the old items, so no pointer to one may be kept across this
    // call.
    dxMemCurrInfo->clear();
    dxMemCurrInfo->setHorizontalHeaderLabels({QStringLiteral("Валюта"), tx::lg_RemainderTo() + startText,
                                              tx::lg_titleDiagrIn(), tx::lg_titleDiagrOut(),
                                              tx::lg_titleDiagrProfit(), tx::lg_RemainderTo() + endText});
    for (const mainrules::CurrencyCardRow &row : rows) {
        QList<QStandardItem *> items{new QStandardItem(row.code)};
        // The order must match the header labels above: opening balance, income, expense,
        // difference, closing balance.
        for (double v : {row.ost1, row.in, row.out, row.ballance, row.ost2}) {
            auto *item = new QStandardItem(formatFloat(v, QStringLiteral(",0.00")));
            // The unrounded number stays beside the text, so readers of the model need not parse
            // the formatted figure.
            item->setData(v, Qt::UserRole);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        // The currency's ID sits on the first cell alone; look there to tell which currency a row
        // stands for.
        items.first()->setData(row.currencyId, Qt::UserRole);
        dxMemCurrInfo->appendRow(items);
    }
}

void AccountPanel::setCaption(const QString &caption)
{
    cxPageControlAcInfo->setTabText(0, caption);
}

void AccountPanel::setTransactionBalance(const QString &article, std::optional<double> balance)
{
    DBText_CalcTansact->setText(article);
    // Without a balance only the figure is cleared; the article set above remains.
    if (!balance) {
        Text_CalcTansact->clear();
        return;
    }
    // Rounded before the sign is tested, so the colour agrees with the amount: 0.004 becomes 0 and
    // is gray, where the raw value would be navy.
    const double rounded = RoundDigits(*balance, 2);
    Text_CalcTansact->setText(money(rounded));
    const char *colour = rounded > 0 ? "navy" : (rounded < 0 ? "red" : "gray");
    Text_CalcTansact->setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(colour)));
}
