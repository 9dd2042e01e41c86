/*
 * Edits one budget position, the current row of tbl_b_lim, which the constructor puts into edit
 * mode. A FieldBinder ties the name, the comment, the values and the check box to their fields,
 * while the type and the article are written to the row directly by setTypeItem, aSelectNopExecute
 * and clearArticle. The type also selects the page of value editors and the hint. okClick posts
 * the row and closes the window; Cancel posts nothing and leaves the pending edit to the code that
 * opened the window.
 */
#include "uSelectNOPforB.h"

#include "CommandBoundary.h"
#include "DataModule.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"
#include "Languageconst.h"
#include "Messages.h"
#include "NOpUnit.h"
#include "Refusal.h"
#include "Servis.h"
#include "Table.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Runs the article directory modally and reads the choice from the current row of Table_NOP.
// Folders may be chosen, since a position can stand for a group of articles. Cancel gives 0, which
// aSelectNopExecute takes as no choice.
int TfmSelectNop_B::ChooseInDirectory(TDM &dm, QWidget *owner, int current)
{
    TSaveCursor busy;
    TfmNOp picker(dm, owner);
    picker.AllowFolderSelect = 1;
    picker.setWindowTitle(tx::lg_TitleSelectNop());
    if (current > 0)
        picker.DBTreeTag = current;
    if (picker.exec() != QDialog::Accepted)
        return 0;
    return dm.Table_NOP->fieldByName(QStringLiteral("ID_NOP")).asInt();
}

namespace {

// Called before the direct setValue calls below, because the row may have left edit mode since the
// constructor. A row already being edited is left alone, which keeps its pending changes.
void ensureEditing(db::Table &positions)
{
    if (!positions.isEditing())
        positions.edit();
}

QDoubleSpinBox *limitEdit(QWidget *parent)
{
    auto *edit = new ui::DecimalSpinBox(parent);
    edit->setDecimals(3);
    // The lower bound of 0 keeps out negative amounts: income and expense are two separate fields,
    // not one signed value.
    edit->setRange(0, 99999999.999); // at most 12 characters
    edit->setDisplayMask(QStringLiteral(",0.###"));
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return edit;
}

} // namespace

TfmSelectNop_B::TfmSelectNop_B(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmSelectNop_B"));
    setWindowTitle(QStringLiteral("Свойства позиции бюджета"));
    ensureEditing(*m_dm.tbl_b_lim);
    // The chooser is a replaceable function, so articles can come from elsewhere without a change
    // to aSelectNopExecute.
    chooseArticle = [this](QWidget *owner, int current) { return ChooseInDirectory(m_dm, owner, current); };

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buildFields());
    layout->addWidget(buildTypeGroup());
    layout->addWidget(buildValuePages());
    layout->addLayout(buildBottomRow());

    // The builders above have to run first, as the binder and the connections use the widgets they
    // create.
    m_binder = new ui::FieldBinder(m_dm.ds_tbl_b_lim, this);
    m_binder->bind(nameEdit, QStringLiteral("B_Name"));
    m_binder->bind(memoEdit, QStringLiteral("B_memo"));
    // The constant page and the percentage page share these two fields. A stored 15 in
    // B_lim_ValuePlus shows as income 15 on one and as 15 percent on the other; B_lim_type decides
    // which reading applies.
    m_binder->bind(constPlus, QStringLiteral("B_lim_ValuePlus"));
    m_binder->bind(constMinus, QStringLiteral("B_lim_ValueMinus"));
    m_binder->bind(percentPlus, QStringLiteral("B_lim_ValuePlus"));
    m_binder->bind(percentMinus, QStringLiteral("B_lim_ValueMinus"));
    m_binder->bind(checkEdit, QStringLiteral("B_check"));

    // A type outside 0 to 2 is shown as 2: a stored 7 checks the percentage button, yet the row
    // keeps its 7 until a type is set. Checking a button from code does not emit idClicked, so
    // opening the window writes no type.
    const int type = m_dm.tbl_b_lim->fieldByName(QStringLiteral("B_lim_type")).asInt();
    if (QAbstractButton *button = typeGroup->button(type >= 0 && type <= 2 ? type : 2))
        button->setChecked(true);
    connect(typeGroup, &QButtonGroup::idClicked, this, [this](int id) { setTypeItem(id); });
    connect(chooseButton, &QToolButton::clicked, this, [this] { aSelectNopExecute(); });
    connect(selectNopButton, &QPushButton::clicked, this, [this] { aSelectNopExecute(); });
    connect(clearButton, &QToolButton::clicked, this, [this] { clearArticle(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { okClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    showArticle();
    showType();
}

QFormLayout *TfmSelectNop_B::buildFields()
{
    auto *form = new QFormLayout;
    nameEdit = new QLineEdit(this);
    form->addRow(QStringLiteral("Наименование:"), nameEdit);
    auto *articleRow = new QHBoxLayout;
    articleEdit = new QLineEdit(this);
    articleEdit->setReadOnly(true);
    chooseButton = new QToolButton(this);
    chooseButton->setText(QStringLiteral("…"));
    chooseButton->setToolTip(QStringLiteral("Выбрать статью (группу статей)"));
    clearButton = new QToolButton(this);
    clearButton->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    clearButton->setToolTip(QStringLiteral("Очистить статью"));
    selectNopButton = new QPushButton(QStringLiteral("Выбрать статью"), this);
    selectNopButton->setToolTip(QStringLiteral("Выбрать статью (группу статей)"));
    articleRow->addWidget(articleEdit, 1);
    articleRow->addWidget(chooseButton);
    articleRow->addWidget(clearButton);
    articleRow->addWidget(selectNopButton);
    form->addRow(QStringLiteral("Статья:"), articleRow);
    memoEdit = new QLineEdit(this);
    form->addRow(QStringLiteral("Комментарий:"), memoEdit);
    return form;
}

QGroupBox *TfmSelectNop_B::buildTypeGroup()
{
    auto *types = new QGroupBox(QStringLiteral(" Тип позиции бюджета "), this);
    auto *typesLayout = new QVBoxLayout(types);
    typeGroup = new QButtonGroup(this);
    // The position in this list becomes the button's id, the value stored in B_lim_type and the
    // index of the hint in showType. Reordering the texts would change the meaning of stored rows.
    const QStringList items = {QStringLiteral("Вычисляется по составляющим"),
                               QStringLiteral("Постоянное значение"), QStringLiteral("Процент в группе")};
    for (int item = 0; item < items.size(); ++item) {
        auto *button = new QRadioButton(items[item], types);
        typeGroup->addButton(button, item);
        typesLayout->addWidget(button);
    }
    hintLabel = new QLabel(types);
    hintLabel->setWordWrap(true);
    typesLayout->addWidget(hintLabel);
    return types;
}

QStackedWidget *TfmSelectNop_B::buildValuePages()
{
    valuePages = new QStackedWidget(this);
    // Fills the member pointers through its reference parameters, so one helper builds both pages.
    // valuePages must already exist, as it is the parent of the page.
    auto valuePage = [this](const QString &title, QDoubleSpinBox *&plus, QDoubleSpinBox *&minus) {
        auto *page = new QGroupBox(title, valuePages);
        auto *pageForm = new QFormLayout(page);
        plus = limitEdit(page);
        minus = limitEdit(page);
        pageForm->addRow(QStringLiteral("Доход:"), plus);
        pageForm->addRow(QStringLiteral("Расход:"), minus);
        valuePages->addWidget(page);
    };
    m_emptyPage = new QWidget(valuePages);
    // Pages are added in the order of the types: 0 empty, 1 constant, 2 percentage. showType
    // selects them by these indexes.
    valuePages->addWidget(m_emptyPage);
    valuePage(QStringLiteral("Значение"), constPlus, constMinus);
    valuePage(QStringLiteral("Процент в группе"), percentPlus, percentMinus);
    return valuePages;
}

QHBoxLayout *TfmSelectNop_B::buildBottomRow()
{
    auto *bottom = new QHBoxLayout;
    checkEdit = new QCheckBox(QStringLiteral("Участвует в расчетах"), this);
    groupPicture = new QLabel(this);
    groupPicture->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(groupPicture);
    bottom->addWidget(checkEdit);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    return bottom;
}

TfmSelectNop_B::~TfmSelectNop_B() = default;

void TfmSelectNop_B::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Read at show, so the folder picture follows the row as it stands then; ISFOLDER "F" marks a
    // group.
    groupPicture->setVisible(m_dm.tbl_b_lim->fieldByName(QStringLiteral("ISFOLDER")).asString() ==
                             QLatin1String("F"));
    showType();
    nameEdit->setFocus();
}

void TfmSelectNop_B::showType()
{
    static const QStringList hints = {
        QStringLiteral("Сумма по составляющим группы, вложенность на один уровень"),
        QStringLiteral("У позиции назначается конкретное значение (лимит по статье)"),
        QStringLiteral("В группе суммируются значения и вычисляется процент")};
    // With no button checked the id is -1: the empty page is shown, and value() answers an empty
    // hint where indexing would go out of range.
    const int item = typeGroup->checkedId();
    valuePages->setCurrentIndex(item == 1 ? 1 : item == 2 ? 2 : 0);
    hintLabel->setText(hints.value(item));
}

void TfmSelectNop_B::showArticle()
{
    articleEdit->setText(m_dm.tbl_b_lim->fieldByName(QStringLiteral("txtNop")).asString());
}

// Checks the button too, so a call from code keeps the group in step with the row. The two amounts
// are not reset: 50 entered as a constant appears as 50 percent after a switch to item 2.
void TfmSelectNop_B::setTypeItem(int item)
{
    if (QAbstractButton *button = typeGroup->button(item))
        button->setChecked(true);
    ensureEditing(*m_dm.tbl_b_lim);
    m_dm.tbl_b_lim->setValue(QStringLiteral("B_lim_type"), item);
    showType();
}

void TfmSelectNop_B::aSelectNopExecute()
{
    const int current = m_dm.tbl_b_lim->fieldByName(QStringLiteral("B_id_Nop")).asInt();
    // A result below 1 leaves the row untouched, whether the choice was cancelled or no chooser is
    // set.
    const int chosen = chooseArticle ? chooseArticle(this, current) : 0;
    if (chosen < 1)
        return;
    // The name is looked up by key, not taken from the current row of Table_NOP, so it is right
    // for a replaced chooser as well.
    const QString name =
        m_dm.database()
            .scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), db::Params{chosen})
            .toString();
    ensureEditing(*m_dm.tbl_b_lim);
    m_dm.tbl_b_lim->setValue(QStringLiteral("B_id_Nop"), chosen);
    // The position takes over the article's name, replacing one typed before; the refresh then
    // shows it in nameEdit.
    m_dm.tbl_b_lim->setValue(QStringLiteral("B_Name"), name);
    m_binder->refresh();
    articleEdit->setText(name);
}

void TfmSelectNop_B::clearArticle()
{
    ensureEditing(*m_dm.tbl_b_lim);
    // 0 stands for no article. B_Name is not touched, so the position keeps the name it had.
    m_dm.tbl_b_lim->setValue(QStringLiteral("B_id_Nop"), 0);
    articleEdit->clear();
}

void TfmSelectNop_B::okClick()
{
    // Enter presses the default button without moving the focus. Taking the focus here makes an
    // editor still being typed in finish its entry before the row is posted.
    btnOK->setFocus();
    // When the post fails the window stays open with the entries in place, so the user can correct
    // them and try again. A row no longer in edit mode has nothing to post and is simply accepted.
    if (!RunCommand(
            [this] {
                if (m_dm.tbl_b_lim->isEditing())
                    m_dm.tbl_b_lim->post();
            },
            EngineText))
        return;
    accept();
}
