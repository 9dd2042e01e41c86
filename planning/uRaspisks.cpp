/*
 * Builds a dialog that edits the current receipt row and keeps the row and the widgets in step by
 * two routes. Single-line fields, combos, sum and date go through m_binder, while the three memos
 * are copied by hand with showMemos() and writeMemo(). Each path that touches the row asks
 * receipts() first, so the dialog can also be built while the data module is disconnected. Saving
 * and dropping act only on a row in edit state, and both closing buttons save before they close.
 */
#include "uRaspisks.h"

#include "DataModule.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// It is empty until some other code assigns it. buildButtons() reads it once for each dialog, so
// an assignment made later enables printing only in dialogs built afterwards.
std::function<void(QWidget *owner)> TfmRaspisks::PrintHook;

TfmRaspisks::TfmRaspisks(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmRaspisks"));
    setWindowTitle(QStringLiteral("Расписка о долговых обязательствах"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    // The three builders create the widgets that the bind() calls and showMemos() below use, so
    // they have to run first.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buildFields());
    layout->addWidget(buildMemoPages(), 1);
    layout->addLayout(buildButtons());
    resize(520, 440);

    m_binder = new ui::FieldBinder(m_dm.ds_tblReceipt, this);
    m_binder->bind(cxDBTextEdit1, QStringLiteral("Name_receipt"));
    m_binder->bind(cxDBTextEdit2, QStringLiteral("Text1"));
    m_binder->bind(cxDBComboBox1, QStringLiteral("Text2"), ui::ComboValue::Text);
    m_binder->bind(cxDBComboBox2, QStringLiteral("Text3"), ui::ComboValue::Text);
    m_binder->bind(cxDBTextEdit3, QStringLiteral("Text4"));
    m_binder->bind(cxDBCalcEdit1, QStringLiteral("Summ"));
    // This combo stores the id kept as item data, while the two combos above store their text,
    // because the user may type a phrase that is not in their lists.
    m_binder->bind(cxDBLookupComboBox1, QStringLiteral("Id_Currency"), ui::ComboValue::ItemData);
    m_binder->bind(cxDBDateEdit1, QStringLiteral("Date_back"), ui::DateBlank::Allowed);
    // The memos are not bound to m_binder, so their first texts are loaded here.
    showMemos();
}

// The receipt's name, the debtor, the obligation, the creditor, the sum and
// its currency, the settling date.
QFormLayout *TfmRaspisks::buildFields()
{
    cxDBTextEdit1 = new QLineEdit(this);
    cxDBTextEdit1->setAlignment(Qt::AlignCenter);
    cxDBTextEdit2 = new QLineEdit(this);
    cxDBComboBox1 = new QComboBox(this);
    cxDBComboBox1->setEditable(true);
    cxDBComboBox1->addItems({QStringLiteral("обязуюсь выплатить"), QStringLiteral("обязуюсь вернуть"),
                             QStringLiteral("обязуюсь отчитаться"), QStringLiteral("обязуюсь сохранить")});
    cxDBComboBox2 = new QComboBox(this);
    cxDBComboBox2->setEditable(true);
    cxDBComboBox2->addItems(
        {QStringLiteral("тов."), QStringLiteral("гн."), QStringLiteral("мр."), QStringLiteral("гр.")});
    cxDBTextEdit3 = new QLineEdit(this);
    cxDBCalcEdit1 = new ui::DecimalSpinBox(this);
    // A QDoubleSpinBox starts with the range 0 to 99.99 and would clamp larger or negative sums,
    // so the range is widened before the field is bound.
    cxDBCalcEdit1->setRange(-1e12, 1e12);
    cxDBCalcEdit1->setDecimals(2);
    // The member is declared as QDoubleSpinBox, which has no display mask. The cast holds only as
    // long as the object created above is a ui::DecimalSpinBox.
    static_cast<ui::DecimalSpinBox *>(cxDBCalcEdit1)->setDisplayMask(QStringLiteral(",0.00"));
    cxDBCalcEdit1->setButtonSymbols(QAbstractSpinBox::NoButtons);
    cxDBLookupComboBox1 = new QComboBox(this);
    cxDBDateEdit1 = new ui::DateBox(this);
    cxDBDateEdit1->setCalendarPopup(true);

    // Without a connection or an open currency table the combo stays empty, and the rest of the
    // dialog is still built.
    if (m_dm.isConnected() && m_dm.Table_Money->isActive()) {
        QStringList codes;
        QList<int> ids;
        m_dm.FillListFromDataSet(codes, m_dm.Table_Money.get(), 1, ids);
        // codes and ids run in parallel. ids.value(i) gives 0 if ids were the shorter list, where
        // at(i) would be out of range.
        for (int i = 0; i < codes.size(); ++i)
            cxDBLookupComboBox1->addItem(codes.at(i), ids.value(i));
    }

    auto *form = new QFormLayout;
    form->addRow(cxDBTextEdit1);
    form->addRow(QStringLiteral("Должник"), cxDBTextEdit2);
    form->addRow(QStringLiteral("Обязательство"), cxDBComboBox1);
    form->addRow(QStringLiteral("Обращение"), cxDBComboBox2);
    form->addRow(QStringLiteral("Кредитор"), cxDBTextEdit3);
    auto *sum = new QHBoxLayout;
    sum->addWidget(cxDBCalcEdit1, 1);
    sum->addWidget(cxDBLookupComboBox1);
    form->addRow(QStringLiteral("Сумма долга"), sum);
    form->addRow(QStringLiteral("Дата расчета"), cxDBDateEdit1);
    return form;
}

QTabWidget *TfmRaspisks::buildMemoPages()
{
    cxPageControl1 = new QTabWidget(this);
    Memo1 = new QPlainTextEdit(cxPageControl1);
    Memo2 = new QPlainTextEdit(cxPageControl1);
    Memo3 = new QPlainTextEdit(cxPageControl1);
    cxPageControl1->addTab(Memo1, QStringLiteral("Особые обстоятельства:"));
    cxPageControl1->addTab(Memo2, QStringLiteral("Порядок выплаты"));
    cxPageControl1->addTab(Memo3, QStringLiteral("Примечание"));
    cxPageControl1->setMinimumHeight(120);
    // textChanged also fires when showMemos() sets the text, and writeMemo() tells the two cases
    // apart by m_showing.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { writeMemo("Memo1", Memo1->toPlainText()); });
    connect(Memo2, &QPlainTextEdit::textChanged, this, [this] { writeMemo("Memo2", Memo2->toPlainText()); });
    connect(Memo3, &QPlainTextEdit::textChanged, this, [this] { writeMemo("Memo3", Memo3->toPlainText()); });
    return cxPageControl1;
}

QHBoxLayout *TfmRaspisks::buildButtons()
{
    auto *save = new QPushButton(QStringLiteral("Сохранить изменения"), this);
    auto *drop = new QPushButton(QStringLiteral("Отменить изменения"), this);
    // These two buttons act on the row and leave the dialog open, unlike the two below.
    connect(save, &QPushButton::clicked, this, [this] { DataSetPost(); });
    connect(drop, &QPushButton::clicked, this, [this] { DataSetCancel(); });
    btOk = new QPushButton(QStringLiteral("Печать"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btOk->setEnabled(bool(PrintHook));
    if (!PrintHook)
        btOk->setToolTip(QStringLiteral("Печать документов пока недоступна"));
    btCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(drop);
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    return buttons;
}

TfmRaspisks::~TfmRaspisks() = default;

// The pointer is borrowed from the data module. It is fetched anew for each use, so a connection
// closed in the meantime gives null here.
db::Table *TfmRaspisks::receipts() const
{
    return m_dm.isConnected() ? m_dm.tblReceipt.get() : nullptr;
}

// Copies the row's memo fields into the editors, or clears them when there is no row to show.
void TfmRaspisks::showMemos()
{
    db::Table *set = receipts();
    // While the flag is set, writeMemo() ignores the textChanged signals caused below. Otherwise
    // merely showing a receipt would put its row into edit state.
    m_showing = true;
    // An appended row that is not yet posted may sit in a table that still counts as empty, so a
    // set in edit state is read even when isEmpty() is true.
    for (auto [edit, field] :
         {std::pair{Memo1, "Memo1"}, std::pair{Memo2, "Memo2"}, std::pair{Memo3, "Memo3"}})
        edit->setPlainText(set && set->isActive() && (!set->isEmpty() || set->isEditing())
                               ? set->fieldByName(QString::fromLatin1(field)).asString()
                               : QString());
    m_showing = false;
}

// Runs on each change of a memo and puts its whole text into the row's edit buffer. Nothing is
// stored until DataSetPost().
void TfmRaspisks::writeMemo(const char *field, const QString &text)
{
    db::Table *set = receipts();
    if (m_showing || !set || !set->isActive())
        return;
    // After a save or a cancel the row is no longer in edit state, so the next keystroke has to
    // open a new edit before a value can be set.
    if (!set->isEditing())
        set->edit();
    set->setValue(QString::fromLatin1(field), text);
}

void TfmRaspisks::DataSetPost()
{
    if (db::Table *set = receipts(); set && set->isEditing())
        set->post();
}

// The row is cancelled first, so that the binder and the memos then reread the restored values and
// not the dropped ones.
void TfmRaspisks::DataSetCancel()
{
    if (db::Table *set = receipts(); set && set->isEditing())
        set->cancel();
    if (m_binder)
        m_binder->refresh();
    showMemos();
}

void TfmRaspisks::btOkClick()
{
    if (!PrintHook)
        return;
    // The hook prints the current row, so pending input must be posted before it runs. If post()
    // throws, nothing is printed and the dialog stays open.
    DataSetPost();
    btOk->setFocus();
    PrintHook(this);
    accept();
}

// The dialog result is "rejected" although a pending edit was saved, so a caller must not take
// that result to mean that the receipt is unchanged.
void TfmRaspisks::btCancelClick()
{
    DataSetPost();
    reject();
}
