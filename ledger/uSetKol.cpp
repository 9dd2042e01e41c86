/*
 * Edits the price, quantity and note of the current tSplit row and keeps price, quantity and total
 * in step while the user types. Each readable entry goes straight into the row's edit buffer; OK
 * posts that buffer and Cancel drops it. The total is only shown: typing into it changes the price
 * instead. The handlers listen to textEdited, which fires for typing but not for setText, so a
 * recalculated box starts no further calculation. The row must be current before the dialog is
 * shown, because showing it reads the row and writes the price back.
 */
#include "uSetKol.h"

#include "DataModule.h"
#include "DecimalSpinBox.h"
#include "EntryDialogRules.h"
#include "Refusal.h"
#include "Table.h"
#include "uCommentsList.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString Pay = QStringLiteral("Pay");
const QString Count = QStringLiteral("CountPay");
const QString Note = QStringLiteral("Descript");

} // namespace

TfmSetKol::TfmSetKol(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmSetKol"));
    setWindowTitle(QStringLiteral("Введите сумму и количество"));

    DBText1 = new QLabel(this);
    cxDBCalcEdit1 = new QLineEdit(this);
    cxDBCalcEdit2 = new ui::DecimalSpinBox(this);
    cxDBCalcEdit2->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The three decimals here and the three optional places of the mask below have to agree, or
    // the box would hold digits it does not show.
    cxDBCalcEdit2->setDecimals(3);
    // No minus: a negative quantity was stored as 1 without a word.
    cxDBCalcEdit2->setRange(0, 999999999.0);
    cxDBCalcEdit2->setDisplayMask(QStringLiteral(",0.###"));
    cxDBCalcEdit3 = new QLineEdit(QStringLiteral("0"), this);
    cxDBTextEdit1 = new QLineEdit(this);
    cxDBTextEdit1->setMaxLength(128);
    CommentButton = new QToolButton(this);
    CommentButton->setText(QStringLiteral("Комментарий:  "));
    CommentButton->setPopupMode(QToolButton::InstantPopup);
    // The menu reaches the note through two callbacks, one that reads the present text and one
    // that puts in a chosen one.
    mpComment = new TypicalCommentMenu(
        m_dm, 1, [this] { return cxDBTextEdit1->text(); },
        [this](const QString &text) {
            // setText raises no textEdited, so the row has to be written by hand here.
            cxDBTextEdit1->setText(text);
            writeField(Note, text);
        },
        this);
    CommentButton->setMenu(mpComment);
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto *form = new QFormLayout;
    form->addRow(DBText1);
    form->addRow(QStringLiteral("Стоимость за ед."), cxDBCalcEdit1);
    form->addRow(QStringLiteral("Количество"), cxDBCalcEdit2);
    form->addRow(QStringLiteral("Итого:"), cxDBCalcEdit3);
    auto *note = new QHBoxLayout;
    note->addWidget(CommentButton);
    note->addWidget(cxDBTextEdit1, 1);
    form->addRow(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Measured after the rows are added, since the hint comes from them; the width is at least
    // 420.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));

    connect(cxDBCalcEdit1, &QLineEdit::textEdited, this, &TfmSetKol::PriceChanged);
    // The inner line edit reports typing alone, with the raw text; the box's own valueChanged
    // would fire for setValue too.
    connect(cxDBCalcEdit2->findChild<QLineEdit *>(), &QLineEdit::textEdited, this,
            &TfmSetKol::QuantityChanged);
    connect(cxDBCalcEdit3, &QLineEdit::textEdited, this, &TfmSetKol::TotalChanged);
    connect(cxDBTextEdit1, &QLineEdit::textEdited, this,
            [this](const QString &text) { writeField(Note, text); });
    connect(btOk, &QPushButton::clicked, this, &TfmSetKol::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &TfmSetKol::btCancelClick);
    load();
}

TfmSetKol::~TfmSetKol() = default;

// Copies the row into the boxes. The total is left alone here; showEvent obtains it through
// PriceChanged.
void TfmSetKol::load()
{
    db::Table &line = *m_dm.tSplit;
    if (!line.isActive())
        return;
    DBText1->setText(line.fieldByName(QStringLiteral("text_Pay")).asString());
    // setText blocks the price box a second time, which does no harm: a blocker restores the state
    // it found.
    const QSignalBlocker quiet1(cxDBCalcEdit1), quiet2(cxDBCalcEdit2), quiet3(cxDBTextEdit1);
    setText(cxDBCalcEdit1, line.fieldByName(Pay).asDouble());
    cxDBCalcEdit2->setValue(line.fieldByName(Count).asDouble());
    cxDBTextEdit1->setText(line.fieldByName(Note).asString());
}

// Reloads at each showing, so the menu and the boxes follow the row that is current then and not
// the one at construction.
void TfmSetKol::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    mpComment->Fill();
    load();
    // Works out the total from the price and quantity just loaded. It also writes the price back,
    // which puts an active row into edit mode before anything is typed.
    PriceChanged(cxDBCalcEdit1->text());
    // The price is typed first, over what it shows: the cursor after the
    // shown "3,5" made a typed 5 into 3,55.
    cxDBCalcEdit1->setFocus(Qt::OtherFocusReason);
    cxDBCalcEdit1->selectAll();
}

// Unreadable text counts as 0 here, which suits a running total only; btOkClick tests the text
// itself before saving.
double TfmSetKol::valueOf(const QLineEdit *edit) const
{
    return entry::readTypedNumber(edit->text()).value_or(0.0);
}

void TfmSetKol::setText(QLineEdit *edit, double value)
{
    // Values written from code never run the other edits' recomputation.
    const QSignalBlocker quiet(edit);
    edit->setText(entry::plainNumberText(value));
}

// Opens the row for editing on the first write. A failure goes to the log and the typed text stays
// in its box, as a message here could interrupt every keystroke.
void TfmSetKol::writeField(const QString &field, const QVariant &value)
{
    db::Table &line = *m_dm.tSplit;
    if (!line.isActive())
        return;
    try {
        if (!line.isEditing())
            line.edit();
        line.setValue(field, value);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TfmSetKol::PriceChanged(const QString &text)
{
    const std::optional<double> price = entry::readTypedNumber(text);
    // Half-typed text that is no number leaves both the row and the total at their last readable
    // values.
    if (!price)
        return;
    writeField(Pay, *price);
    if (const auto total = entry::totalForPrice(text, cxDBCalcEdit2->value()))
        setText(cxDBCalcEdit3, *total);
}

void TfmSetKol::QuantityChanged(const QString &text)
{
    const std::optional<double> quantity = entry::readTypedNumber(text);
    if (!quantity)
        return;
    // The number as typed, which may differ from what the box finally keeps; btOkClick writes the
    // box's value over it.
    writeField(Count, *quantity);
    if (const auto total = entry::totalForQuantity(text, valueOf(cxDBCalcEdit1)))
        setText(cxDBCalcEdit3, *total);
}

void TfmSetKol::TotalChanged(const QString &text)
{
    // Works backwards: the quantity stays fixed and the unit price gives way to the typed total.
    const auto price = entry::priceForTotal(text, cxDBCalcEdit2->value());
    if (!price)
        return;
    setText(cxDBCalcEdit1, *price);
    // Pay is written only while there is a quantity to spread the total over.
    if (cxDBCalcEdit2->value() > 0)
        writeField(Pay, *price);
}

void TfmSetKol::btOkClick()
{
    // Taking the focus ends the typing in the quantity box, so its value is settled before it is
    // read below.
    btOk->setFocus();
    // A text that is no number was never written: say so rather than save
    // the value from before.
    for (QLineEdit *edit : {cxDBCalcEdit1, cxDBCalcEdit3}) {
        if (!entry::readTypedNumber(edit->text())) {
            edit->setFocus();
            edit->selectAll();
            ui::Refusal(ui::PromptIcon::Warning, QString(), QStringLiteral("Введите число.")).show();
            return;
        }
    }
    // The quantity is the one the box kept, also where it refused a number
    // as the typing ended.
    writeField(Count, cxDBCalcEdit2->value());
    db::Table &line = *m_dm.tSplit;
    if (line.isEditing()) {
        try {
            line.post();
        } catch (const std::exception &error) {
            // A refusal is shown here; a failed save has been told by the
            // save-error rule, which dropped the change.
            if (!ui::showIfRefusal(error))
                qWarning("%s", error.what());
            // The dialog stays open after a failed post, with the typed texts still in the boxes.
            return;
        }
    }
    accept();
}

void TfmSetKol::keyPressEvent(QKeyEvent *event)
{
    // QDialog answers Esc with reject() alone, which would close the dialog and leave the row in
    // edit mode.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmSetKol::btCancelClick()
{
    db::Table &line = *m_dm.tSplit;
    // The row is cancelled before the dialog closes, which drops the price, quantity and note
    // together; a row not in edit mode is left as it is.
    if (line.isEditing())
        line.cancel();
    reject();
}
