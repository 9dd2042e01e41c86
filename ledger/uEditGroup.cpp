/*
 * Edits the fields of many selected operations through one dialog. RunGroupEdit collects the rows,
 * looks up the shared names, fills the dialog with setSelection and, once it is accepted, passes
 * the ids and the dialog's state to applyGroupEdit. Two records run side by side: m_selection
 * stays as collected, while m_state follows the user, and leaveUnchanged goes back from the second
 * to the first. setSelection has to come before the first show, because showEvent connects the
 * change handlers and a later fill would count as an edit. The directory fields get their ID and
 * name from replaceable selectors.
 */
#include "uEditGroup.h"

#include "CommandBoundary.h"
#include "DataModule.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "IconRegistry.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "NOpClientUnit.h"
#include "NOpUnit.h"
#include "ProgressUnit.h"
#include "Refusal.h"
#include "Servis.h"
#include "ShetaUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <memory>

using editgroup::FieldState;
using editgroup::GroupField;

namespace {

// Display text only: whether a field is written depends on its state in m_state, and this text is
// not compared with anything here.
const QString Unchanged = QStringLiteral("<останется без изменений>");

// Runs a directory window modally and reads the choice from the data module's table, not from the
// window. Window needs a (TDM, owner) constructor, an AllowFolderSelect member and exec(); any
// result other than Accepted gives nothing.
template <typename Window>
std::optional<std::pair<int, QString>> runSelector(TDM &dm, QWidget *owner, const QString &caption,
                                                   int allowFolder, db::Table &table, const QString &key,
                                                   const QString &name)
{
    TSaveCursor busy;
    Window window(dm, owner);
    window.setWindowTitle(caption);
    window.AllowFolderSelect = allowFolder;
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    // Takes the table's current row, so the window must leave the chosen row current when it is
    // accepted. The ID goes first and the display name second, as Selector expects.
    return std::make_pair(table.fieldByName(key).asInt(), table.fieldByName(name).asString());
}

// Answers 0 when the settings table is closed or has no row, so callers need no check of their
// own.
int settingsP2(const TDM &dm)
{
    return dm.Table_FirmInfo->isActive() && !dm.Table_FirmInfo->isEmpty()
               ? dm.Table_FirmInfo->fieldByName(QStringLiteral("P2")).asInt()
               : 0;
}

} // namespace

namespace editgroup {

// The lambdas keep a reference to dm, so the data module has to outlive this object and any copy
// of its selectors.
Selectors::Selectors(TDM &dm)
    : account([&dm](QWidget *owner) { return chooseAccount(dm, owner); }),
      client([&dm](QWidget *owner) { return chooseClient(dm, owner); }),
      project([&dm](QWidget *owner) { return chooseProject(dm, owner); }),
      article([&dm](QWidget *owner) { return chooseArticle(dm, owner); })
{
}

std::optional<std::pair<int, QString>> chooseAccount(TDM &dm, QWidget *owner)
{
    return runSelector<TfmSchet>(dm, owner, QStringLiteral("Выберите счет"), 0, *dm.Table_Schet,
                                 QStringLiteral("ID"), QStringLiteral("SchetName"));
}

std::optional<std::pair<int, QString>> chooseClient(TDM &dm, QWidget *owner)
{
    // Folders can be chosen only when P2 is exactly 1; a P2 of 0 or 2, or missing settings, passes
    // 0.
    return runSelector<TfmNOpClient>(dm, owner, QStringLiteral("Выберите клиента"),
                                     settingsP2(dm) == 1 ? 1 : 0, *dm.Table_NOP_Client,
                                     QStringLiteral("ID_CLIENT_NOP"), QStringLiteral("Name"));
}

std::optional<std::pair<int, QString>> chooseArticle(TDM &dm, QWidget *owner)
{
    return runSelector<TfmNOp>(dm, owner, QStringLiteral("Выберите статью"), 0, *dm.Table_NOP,
                               QStringLiteral("ID_NOP"), QStringLiteral("DESCR"));
}

std::optional<std::pair<int, QString>> chooseProject(TDM &dm, QWidget *owner)
{
    // The project selector lives with the planning windows, which install
    // it on the article directory.
    if (!TfmNOp::SelectProjectHook)
        return std::nullopt;
    // The hook gives back an ID alone, so the name shown in the dialog is fetched separately by
    // that ID.
    const std::optional<int> project = TfmNOp::SelectProjectHook(owner);
    if (!project)
        return std::nullopt;
    return std::make_pair(*project, dm.database()
                                        .scalar(QStringLiteral("SELECT \"Dolg_Text_Thema\" FROM \"Dolg\" "
                                                               "WHERE \"Id_Dolg\" = ?"),
                                                {*project})
                                        .toString());
}

} // namespace editgroup

// The selectors are built from the parameter dm, not from m_dm: selectors is declared before m_dm,
// so the reference member is not yet bound at that point.
TfmEditGroup::TfmEditGroup(TDM &dm, QWidget *parent) : QDialog(parent), selectors(dm), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Групповое редактирование"));
    build();
}

TfmEditGroup::~TfmEditGroup() = default;

// The order counts: rows appear in the order they are added, addAmountKeys needs the boxes made by
// addValueRows, and the connections need the buttons and the check box to exist.
void TfmEditGroup::build()
{
    auto *form = new QFormLayout(this);
    addChoiceRows(form);
    addValueRows(form);
    form->addRow(buildLegend());
    addAmountKeys();
    form->addRow(buildButtonRow());
    connect(btOk, &QPushButton::clicked, this, &TfmEditGroup::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Handles only the visibility and focus of the comment line. The tick enters m_state through a
    // second connection made in showEvent, so a tick set before the first show is not recorded
    // there.
    connect(boxComment, &QCheckBox::toggled, this, [this](bool checked) {
        Comment->setVisible(checked);
        if (checked)
            Comment->setFocus();
    });
}

// `edit` is a reference to the member pointer, so the new line edit lands straight in Schet,
// CLIENT, SysTag1 or ID_NOP. Both buttons capture the field by value, since they fire long after
// this call has returned.
void TfmEditGroup::addButtonEdit(QFormLayout *form, const QString &label, QLineEdit *&edit, GroupField field)
{
    edit = new QLineEdit(Unchanged, this);
    // Read-only because a typed name would have no ID behind it; the ID comes from the selector
    // together with the text.
    edit->setReadOnly(true);
    auto *choose = new QToolButton(this);
    choose->setText(QStringLiteral("..."));
    auto *clear = new QToolButton(this);
    clear->setText(QStringLiteral("X"));
    connect(choose, &QToolButton::clicked, this, [this, field] { chooseFor(field); });
    connect(clear, &QToolButton::clicked, this, [this, field] { clearField(field); });
    auto *row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(choose);
    row->addWidget(clear);
    form->addRow(label, row);
}

void TfmEditGroup::addChoiceRows(QFormLayout *form)
{
    addButtonEdit(form, QStringLiteral("Счет:"), Schet, GroupField::Schet);
    DATE_M = new ui::DateBox(this);
    DATE_M->setCalendarPopup(true);
    DATE_M->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    // Rows whose dates differ show no date (the lowest one stands for it),
    // never a date of their own such as 01.01.2000 00:00.
    DATE_M->setSpecialValueText(QStringLiteral(" "));
    form->addRow(QStringLiteral("Дата:"), DATE_M);
    addButtonEdit(form, QStringLiteral("Клиент:"), CLIENT, GroupField::CLIENT);
    addButtonEdit(form, QStringLiteral("Проект:"), SysTag1, GroupField::SysTag1);
    addButtonEdit(form, QStringLiteral("Статья:"), ID_NOP, GroupField::ID_NOP);
}

void TfmEditGroup::addValueRows(QFormLayout *form)
{
    const auto amount = [this] {
        auto *edit = new ui::DecimalSpinBox(this);
        edit->setDecimals(3);
        // No minus: the key is refused as typed, where a negative amount was
        // written as 0 to every row without a word.
        edit->setRange(0, 999999999999.0);
        edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Money shows in the program's form once editing ends.
        edit->setDisplayMask(QStringLiteral(",0.00"));
        return edit;
    };
    cxIN = amount();
    cxIN->setToolTip(QStringLiteral("Быстрый выбор Alt+1"));
    form->addRow(QStringLiteral("Доход:"), cxIN);
    cxOUT = amount();
    cxOUT->setToolTip(QStringLiteral("Быстрый выбор Alt+2"));
    form->addRow(QStringLiteral("Расход:"), cxOUT);
    // The position in this list is itself the value: setSelection uses imageType as the index and
    // the change handler stores the index back.
    ImageType = new QComboBox(this);
    ui::fillPictureCombo(ImageType, ui::PictureList::Marks);
    form->addRow(QStringLiteral("Метка:"), ImageType);
    Valuta = new QComboBox(this);
    db::Table &money = *m_dm.Table_Money;
    // Each item shows the CODE text and carries the value of the row's column 0 as its data. The
    // data, not the position, is what setSelection searches for and what goes into
    // values.currency.
    for (int row = 0; row < money.recordCount(); ++row)
        Valuta->addItem(money.displayTextAt(row, money.fieldByName(QStringLiteral("CODE")).index()),
                        money.valueAt(row, 0));
    form->addRow(QStringLiteral("Валюта"), Valuta);
    boxComment = new QCheckBox(QStringLiteral("Комментарий"), this);
    Comment = new QLineEdit(this);
    Comment->setStyleSheet(QStringLiteral("color: red;"));
    Comment->setVisible(false);
    form->addRow(boxComment, Comment);
    // btOkClick stores the index of this list as planItem, so the order of the items is part of
    // the rule: 0 leaves the rows alone, 1 makes them planned, 2 makes them carried out.
    PLAN_IND_BOX = new QComboBox(this);
    PLAN_IND_BOX->addItems({QStringLiteral("Оставить без изменений"),
                            QStringLiteral("Назначить \"Планируемый\""),
                            QStringLiteral("Назначить \"Проведенная операция\"")});
    form->addRow(QStringLiteral("Планируемый платёж:"), PLAN_IND_BOX);
}

QHBoxLayout *TfmEditGroup::buildLegend()
{
    // The legend of the editors' colours, each in the look it names.
    auto *legend = new QHBoxLayout;
    const struct {
        const char *name;
        const char *text;
        FieldState state;
    } legends[] = {
        {"lbSame", "Cовпадают", FieldState::Shared},
        {"lbDiffer", "Не совпадают", FieldState::Differs},
        {"lbChanged", "Изменен", FieldState::Changed},
    };
    for (const auto &entry : legends) {
        auto *label = new QLabel(QString::fromUtf8(entry.text), this);
        label->setObjectName(QString::fromLatin1(entry.name));
        // The border is added to whatever look() returns. For "differs" that is an empty string,
        // so the label keeps the window's colour and gets just the frame.
        label->setStyleSheet(look(entry.state) +
                             QStringLiteral(" border: 1px solid gray; padding: 1px 4px;"));
        legend->addWidget(label);
    }
    legend->addStretch();
    return legend;
}

void TfmEditGroup::addAmountKeys()
{
    // Alt+1 and Alt+2 go to the amounts, as their hints say.
    for (auto [key, target] : {std::pair{Qt::Key_1, cxIN}, std::pair{Qt::Key_2, cxOUT}}) {
        auto *jump = new QAction(this);
        jump->setShortcut(QKeySequence(Qt::ALT | key));
        // The shortcut works because the action belongs to the dialog; creating it with a parent
        // alone would not make the keys active.
        addAction(jump);
        // The target box is the connection's context object, so the connection ends with the box
        // and the captured pointer is not used after it.
        connect(jump, &QAction::triggered, target, [target] { target->setFocus(); });
    }
}

QHBoxLayout *TfmEditGroup::buildButtonRow()
{
    btOk = new QPushButton(QStringLiteral("Сохранить"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    return buttons;
}

// Ties each field to its widget for painting and refilling. A new GroupField needs a case here, or
// its editor comes back null. The four directory fields must stay QLineEdit, as chooseFor and
// clearField cast the result to that type.
QWidget *TfmEditGroup::editorOf(GroupField field) const
{
    switch (field) {
    case GroupField::Schet:
        return Schet;
    case GroupField::DATE_M:
        return DATE_M;
    case GroupField::CLIENT:
        return CLIENT;
    case GroupField::SysTag1:
        return SysTag1;
    case GroupField::ID_NOP:
        return ID_NOP;
    case GroupField::IN:
        return cxIN;
    case GroupField::OUT:
        return cxOUT;
    case GroupField::ImageType:
        return ImageType;
    case GroupField::Valuta:
        return Valuta;
    }
    return nullptr;
}

QString TfmEditGroup::look(FieldState state) const
{
    switch (state) {
    case FieldState::Shared:
        return QStringLiteral("background-color: rgb(223, 255, 255);");
    case FieldState::Differs:
        // An empty sheet takes off earlier styling, which gives the editor back its normal
        // colours.
        return {};
    case FieldState::Changed:
        // Style sheets know no tool-tip role: the info colour goes in by value.
        return QStringLiteral("background-color: %1; color: red; font-weight: bold;")
            .arg(palette().color(QPalette::ToolTipBase).name());
    }
    return {};
}

// Replaces the editor's whole style sheet, so colours of the previous state do not linger, and a
// style set elsewhere on the same editor would be lost.
void TfmEditGroup::paint(QWidget *editor, FieldState state)
{
    // A drop-down list takes a background of its own only together with a
    // frame; without one the style's shading hides the colour.
    const bool list = qobject_cast<QComboBox *>(editor) != nullptr;
    const QString sheet = look(state);
    editor->setStyleSheet(sheet.isEmpty() || !list
                              ? sheet
                              : sheet + QStringLiteral(" border: 1px solid palette(mid); border-radius: 2px;"
                                                       " padding: 1px 4px;"));
}

// Copies the selection twice over: whole into m_selection as the point of return, and its state
// into m_state as the working copy. Directory fields that differ are skipped and keep the
// placeholder text they were built with.
void TfmEditGroup::setSelection(const editgroup::GroupSelection &selection, const SharedNames &names)
{
    m_selection = selection;
    m_state = selection.state;
    const editgroup::GroupValues &v = selection.shared;
    const auto shared = [&](GroupField field) { return m_state.state(field) == FieldState::Shared; };
    if (shared(GroupField::Schet))
        Schet->setText(names.account);
    if (shared(GroupField::CLIENT))
        CLIENT->setText(names.client);
    if (shared(GroupField::SysTag1))
        SysTag1->setText(names.project);
    if (shared(GroupField::ID_NOP))
        ID_NOP->setText(names.article);
    // A field the rows differ on shows an empty box: a value in it would
    // read as the rows' own.
    DATE_M->setDateTime(shared(GroupField::DATE_M) ? v.date : DATE_M->minimumDateTime());
    // The value goes in first and the text is cleared after it, because setValue writes the text
    // anew. The reverse order would leave a number showing in a box whose rows differ.
    cxIN->setValue(v.in);
    if (!shared(GroupField::IN))
        cxIN->clear();
    cxOUT->setValue(v.out);
    if (!shared(GroupField::OUT))
        cxOUT->clear();
    if (shared(GroupField::ImageType))
        ImageType->setCurrentIndex(v.imageType);
    // A currency that is not in the list gives index -1, which leaves the list with nothing
    // selected.
    if (shared(GroupField::Valuta))
        Valuta->setCurrentIndex(Valuta->findData(v.currency));
}

void TfmEditGroup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden. Without this guard the handlers would be
    // connected a second time and the colours painted over again.
    if (m_attached)
        return;
    m_attached = true;
    for (const GroupField field :
         {GroupField::Schet, GroupField::DATE_M, GroupField::CLIENT, GroupField::SysTag1, GroupField::ID_NOP,
          GroupField::IN, GroupField::OUT, GroupField::ImageType, GroupField::Valuta})
        paint(editorOf(field), m_state.state(field));
    // Changes count from here on: the caller's filling is not one.
    connect(DATE_M, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &d) {
        // An emptied date box changes nothing.
        if (d == DATE_M->minimumDateTime()) {
            // The minimum date stands for an empty box, so it must not reach values.date; the
            // field returns to its first state instead.
            leaveUnchanged(GroupField::DATE_M);
            return;
        }
        m_state.values.date = d;
        changed(GroupField::DATE_M, DATE_M);
    });
    followAmount(GroupField::IN, cxIN, &editgroup::GroupValues::in);
    followAmount(GroupField::OUT, cxOUT, &editgroup::GroupValues::out);
    // The value is stored before changed() is called, because changed() marks and paints the field
    // but knows nothing of its value.
    connect(ImageType, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.values.imageType = index;
        changed(GroupField::ImageType, ImageType);
    });
    connect(Valuta, &QComboBox::currentIndexChanged, this, [this] {
        // Reads the item's data, the currency's key, since the position in the list says nothing
        // about which currency it is.
        m_state.values.currency = Valuta->currentData().toInt();
        changed(GroupField::Valuta, Valuta);
    });
    connect(boxComment, &QCheckBox::toggled, this, [this](bool checked) {
        m_state.setCommentChecked(checked);
        boxComment->setStyleSheet(checked ? QStringLiteral("color: red; font-weight: bold;") : QString());
    });
    connect(Comment, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.comment = text; });
}

// Marks the field for writing and paints it. There is no comparison with the old value: picking
// the value the rows already share still counts as a change.
void TfmEditGroup::changed(GroupField field, QWidget *editor)
{
    m_state.change(field);
    paint(editor, FieldState::Changed);
}

// An amount counts as changed once something is typed into it, a 0 too (its
// value may not change: the box of differing rows holds 0 unseen); a box
// left empty changes nothing, so no row gets a 0 the user did not type.
void TfmEditGroup::followAmount(GroupField field, QDoubleSpinBox *box, double editgroup::GroupValues::*value)
{
    // Whether the user emptied the box: the box itself shows 0,000 again
    // once it reads the empty text, before it says that editing ended.
    const auto emptied = std::make_shared<bool>(false);
    // Captures everything by value, as the handlers outlive this call. The member pointer selects
    // values.in or values.out, so one body serves both amounts.
    const auto take = [this, field, box, value] {
        m_state.values.*value = box->value();
        changed(field, box);
    };
    // Listens to the line edit inside the spin box, whose textEdited comes from typing and not
    // from setValue or clear. In a box that holds an unseen 0, typing 0 leaves the value as it was
    // and valueChanged silent; this handler still records it.
    connect(box->findChild<QLineEdit *>(), &QLineEdit::textEdited, this,
            [box, emptied, take](const QString &text) {
                *emptied = ui::withoutAffixes(text, box->prefix(), box->suffix()).isEmpty();
                if (!*emptied)
                    take();
            });
    // Covers changes that do not come from typed text, such as steps with the arrow keys. Emptying
    // a box that held 200 can report 0 here, which is dropped; a step from the emptied box to 1
    // clears the flag and is taken.
    connect(box, &QDoubleSpinBox::valueChanged, this, [emptied, take](double typed) {
        if (*emptied && typed == 0.0)
            return; // the emptied text read as nought
        *emptied = false;
        take();
    });
    // The return to the first state waits for the end of editing, so that a user who deletes 200
    // in order to type 300 does not see the old amount jump back in between. Until then m_state
    // still holds the last amount taken.
    connect(box, &QAbstractSpinBox::editingFinished, this, [this, field, emptied] {
        if (!*emptied)
            return;
        *emptied = false;
        leaveUnchanged(field);
    });
}

// The field goes back to what it was when the dialog opened: the rows'
// shared value in the shared colour, or an empty box where they differ.
void TfmEditGroup::leaveUnchanged(GroupField field)
{
    // The first state is read from m_selection, because m_state may already say Changed for this
    // field.
    const FieldState first = m_selection.state.state(field);
    if (first == FieldState::Differs)
        m_state.setDiffers(field);
    else
        m_state.revert(field);
    const editgroup::GroupValues &v = m_selection.shared;
    // Putting the old value back would otherwise emit the editor's change signal, and the
    // showEvent handlers would mark the field as changed again.
    const QSignalBlocker blocker(editorOf(field));
    // Only a shared date needs refilling. Where the dates differ, the box already stands at its
    // minimum and shows empty.
    if (field == GroupField::DATE_M && first == FieldState::Shared)
        DATE_M->setDateTime(v.date);
    else if (field == GroupField::IN || field == GroupField::OUT) {
        QDoubleSpinBox *box = field == GroupField::IN ? cxIN : cxOUT;
        // With a shared income of 150, typing 200, deleting it and leaving the box brings back 150
        // in the shared colour. With differing rows the text is cleared again afterwards, for the
        // same reason as in setSelection.
        box->setValue(field == GroupField::IN ? v.in : v.out);
        if (first == FieldState::Differs)
            box->clear();
    }
    paint(editorOf(field), first);
}

// Runs the field's selector and, if something was chosen, shows the name and stores the ID. Giving
// up the choice leaves text, value and state untouched.
void TfmEditGroup::chooseFor(GroupField field)
{
    // Any field other than the first three falls through to the article chooser, and the switch
    // below does the same with its default. The two must stay in step, or an ID would be stored
    // under the wrong field.
    const editgroup::Selector &selector = field == GroupField::Schet     ? selectors.account
                                          : field == GroupField::CLIENT  ? selectors.client
                                          : field == GroupField::SysTag1 ? selectors.project
                                                                         : selectors.article;
    // An owner may install an empty selector; calling an empty std::function would throw.
    if (!selector)
        return;
    const std::optional<std::pair<int, QString>> chosen = selector(this);
    if (!chosen)
        return;
    auto *edit = static_cast<QLineEdit *>(editorOf(field));
    edit->setText(chosen->second);
    switch (field) {
    case GroupField::Schet:
        m_state.values.account = chosen->first;
        break;
    case GroupField::CLIENT:
        m_state.values.client = chosen->first;
        break;
    case GroupField::SysTag1:
        m_state.values.project = chosen->first;
        break;
    default:
        m_state.values.article = chosen->first;
        break;
    }
    changed(field, edit);
}

// Undoes a choice by reverting the state and showing the placeholder without colour. Unlike
// leaveUnchanged, it does not bring back the shared name or the shared colour, even where the rows
// agreed on the field.
void TfmEditGroup::clearField(GroupField field)
{
    auto *edit = static_cast<QLineEdit *>(editorOf(field));
    m_state.revert(field);
    edit->setText(Unchanged);
    edit->setStyleSheet(QString());
}

void TfmEditGroup::btOkClick()
{
    // Enter can press the default button while the cursor is still in an editor. Moving the focus
    // makes that editor finish first, so an emptied amount goes back to unchanged before the state
    // is looked at.
    btOk->setFocus();
    // The plan list has no change handler, so its choice enters the state here, and it must do so
    // before needsConfirmation is asked.
    m_state.planItem = PLAN_IND_BOX->currentIndex();
    if (!m_state.needsConfirmation()) {
        // With nothing to confirm the dialog closes as if cancelled, so RunGroupEdit writes
        // nothing.
        reject();
        return;
    }
    switch (msg::ask(tx::wrn_txt(), ui::PromptIcon::Warning, editgroup::saveQuestion(),
                     ui::PromptButton::Yes | ui::PromptButton::No | ui::PromptButton::Cancel)) {
    case ui::PromptButton::Yes:
        accept();
        break;
    // "No" throws the edits away and closes; "Cancel" keeps the dialog open with everything
    // entered so far.
    case ui::PromptButton::No:
        reject();
        break;
    default:
        break; // back to editing
    }
}

// Answers 0 when no rows were collected, when the dialog is not accepted and when the edit is
// refused; otherwise it gives the count reported by applyGroupEdit.
int TfmEditGroup::RunGroupEdit(TDM &dm, QWidget *parent, const QList<qint64> &selected, qint64 focused)
{
    editgroup::GroupSelection selection;
    {
        // Reading a long selection takes a while; the window goes before
        // the dialog shows.
        ProgressWindow reading(tx::lg_LoadedData());
        selection = editgroup::collectRows(dm, selected, focused, reading.report());
    }
    if (selection.ids.isEmpty())
        return 0;
    db::Database &database = dm.database();
    const editgroup::GroupValues &v = selection.shared;
    // The names are listed in the member order of SharedNames: account, client, project, article.
    // They are looked up even for fields that differ; setSelection then ignores those.
    SharedNames names{
        database.scalar(QStringLiteral("SELECT \"SchetName\" FROM \"Schet\" WHERE \"ID\" = ?"), {v.account})
            .toString(),
        database
            .scalar(QStringLiteral("SELECT \"Name\" FROM \"NOpClient\" WHERE \"ID_CLIENT_NOP\" = ?"),
                    {v.client})
            .toString(),
        database
            .scalar(QStringLiteral("SELECT \"Dolg_Text_Thema\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"),
                    {v.project})
            .toString(),
        database.scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {v.article})
            .toString()};
    TfmEditGroup dialog(dm, parent);
    dialog.setWindowTitle(editgroup::groupCaption(int(selection.ids.size())));
    // Must come before exec(), so that the fills happen while no change handler is connected.
    dialog.setSelection(selection, names);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    int written = 0;
    RunCommand(
        [&] {
            ProgressWindow saving(tx::lg_SaveDataPause());
            const editgroup::ApplyResult result =
                editgroup::applyGroupEdit(dm, selection.ids, dialog.state(), saving.report());
            // A refusal is shown to the user and ends the command: the account figures are not
            // recalculated and `written` stays 0.
            if (result.refusal) {
                msg::forbidden(*result.refusal);
                return;
            }
            // The data module may have no main window attached, and then there is nothing to
            // refresh.
            if (dm.main)
                dm.main->RecalcAccountInfo();
            written = result.written;
        },
        EngineText);
    return written;
}
