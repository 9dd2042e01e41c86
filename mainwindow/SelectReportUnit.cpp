/*
 * A small modal-style form that asks which exchange rate a short report should use: the current
 * one or that of each deal. The choice travels as a number, 0 or 1, through itemIndex and
 * setItemIndex, with the button group holding the mapping. OK and Cancel end the dialog with the
 * usual accept and reject results, and the help button unfolds an explanation below them.
 */
#include "SelectReportUnit.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfmSelectReport::TfmSelectReport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSelectReport"));
    setWindowTitle(QStringLiteral("Подготовка краткого отчета"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(this);
    SELECT = new QGroupBox(QStringLiteral(" Как обработать валюты: "), this);
    SELECT->setObjectName(QStringLiteral("SELECT"));
    auto *choices = new QVBoxLayout(SELECT);
    currentRate = new QRadioButton(QStringLiteral("По текущему курсу"), SELECT);
    dealRate = new QRadioButton(QStringLiteral("По курсу сделок"), SELECT);
    m_group = new QButtonGroup(this);
    // These IDs are the values itemIndex returns and setItemIndex takes, so changing them changes
    // what callers receive.
    m_group->addButton(currentRate, 0);
    m_group->addButton(dealRate, 1);
    currentRate->setChecked(true);
    choices->addWidget(currentRate);
    choices->addWidget(dealRate);
    layout->addWidget(SELECT);

    auto *buttons = new QHBoxLayout;
    cxButton_Help = new QPushButton(QStringLiteral("?"), this);
    cxButton_Help->setObjectName(QStringLiteral("cxButton_Help"));
    // Taking the width from the hint's height makes the button roughly square.
    cxButton_Help->setFixedWidth(cxButton_Help->sizeHint().height());
    btOk = new QPushButton(QStringLiteral("Выполнить"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(cxButton_Help);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    cxMemo1 = new QPlainTextEdit(this);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setReadOnly(true);
    cxMemo1->setPlainText(QStringLiteral("Пояснения:\n"
                                         "  по текущему курсу - итоговые суммы \n"
                                         "            приводятся к базовой валюте по \n"
                                         "            текущему курсу и \n"
                                         "            вычисляется результат.\n"
                                         "  по курсу сделок - итоговые суммы приводятся \n"
                                         "            к базовой валюте по курсу прописанному в \n"
                                         "            сделке и вычисляется результат \n"
                                         "            по текущему курсу."));
    // The text has nine lines; room for ten leaves space for the frame and margins. A line spacing
    // of 17 pixels gives a height of 170.
    cxMemo1->setFixedHeight(cxMemo1->fontMetrics().lineSpacing() * 10);
    cxMemo1->setVisible(false);
    layout->addWidget(cxMemo1);
    // The layout holds the dialog at its size hint, so it grows by itself when the hidden memo is
    // shown, and the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cxButton_Help, &QPushButton::clicked, this, &TfmSelectReport::cxButton_HelpClick);
}

int TfmSelectReport::itemIndex() const
{
    // checkedId is -1 when no button is checked, which becomes 0, the current rate.
    return std::max(0, m_group->checkedId());
}

void TfmSelectReport::setItemIndex(int index)
{
    // An index other than 0 or 1 finds no button and leaves the choice as it was. The group is
    // exclusive, so checking one button clears the other.
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

void TfmSelectReport::cxButton_HelpClick()
{
    // This goes one way: the help button disappears with the click, so the explanation stays open
    // for as long as the dialog object lives.
    cxMemo1->setVisible(true);
    cxButton_Help->setVisible(false);
}
