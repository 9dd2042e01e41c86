/*
 * Builds the controls that scenario and posting windows have in common and ties a memo to a
 * dataset field. The builders hand back objects owned by the parent they are given. The memo
 * binding runs both ways: signals of the data source refill the memo, and typing writes into the
 * row; two flags, one for each direction, keep the two paths from triggering each other.
 */
#include "PostingWidgets.h"

#include "DataModule.h"
#include "DecimalSpinBox.h"
#include "DirectoryWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QStyle>
#include <QWidget>

namespace postingwidgets {

QAction *command(QObject *owner, const char *objectName, const QString &caption, const QString &hint,
                 const QKeySequence &key)
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setToolTip(hint.isEmpty() ? caption : hint);
    if (!key.isEmpty())
        action->setShortcut(key);
    return action;
}

DirectoryTreeModel *scenarioTree(db::DataSource *source, const QStringList &fields,
                                 const QStringList &headers, QWidget *owner)
{
    const QString folderField = QStringLiteral("ISFOLDER");
    const QString folderMark = QStringLiteral("F");
    auto *tree = new DirectoryTreeModel(source, QStringLiteral("Prv_id"), QStringLiteral("Id_Parent"), owner);
    tree->setFolderField(folderField, folderMark);
    tree->setSortField(QStringLiteral("Prv_Sort"));
    tree->setFieldColumns(fields, headers);
    tree->setBoldFields({QStringLiteral("Prv_Name")});
    const QIcon folderIcon = owner->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon scenarioIcon = owner->style()->standardIcon(QStyle::SP_FileDialogContentsView);
    // The lambda outlives this call, so it captures the icons and field names by value. Only the
    // first column's decoration is answered; other requests get an invalid QVariant.
    tree->setRoleProvider([=](const db::Dataset &set, int row, int column, int role) {
        if (column != 0 || role != Qt::DecorationRole)
            return QVariant();
        const bool folder = set.valueAt(row, set.fieldByName(folderField).index()).toString() == folderMark;
        return QVariant(folder ? folderIcon : scenarioIcon);
    });
    return tree;
}

QComboBox *currencyBox(TDM &dm, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    // With the currency table missing or closed the box is returned without items, not as null.
    if (dm.Table_Money && dm.Table_Money->isActive()) {
        const db::Dataset &money = *dm.Table_Money;
        const int code = money.fieldByName(QStringLiteral("CODE")).index();
        const int id = money.fieldByName(QStringLiteral("ID")).index();
        for (int row = 0; row < money.recordCount(); ++row)
            box->addItem(money.displayTextAt(row, code), money.valueAt(row, id));
    }
    return box;
}

QDoubleSpinBox *numberBox(QWidget *parent, int decimals)
{
    auto *edit = new ui::DecimalSpinBox(parent);
    edit->setDecimals(decimals);
    edit->setRange(-999999999999.0, 999999999999.0);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Money shows at least two decimals; the digits typed beyond stay shown.
    edit->setDisplayMask(QStringLiteral(",0.00"));
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// The memo is the parent, so the binding goes when the memo does; the data source is not owned and
// has to outlive it.
MemoBinding::MemoBinding(QPlainTextEdit *memo, db::DataSource *source, const QString &field)
    : QObject(memo), m_memo(memo), m_source(source), m_field(field)
{
    for (auto signal : {&db::DataSource::dataSetChanged, &db::DataSource::stateChanged})
        connect(source, signal, this, [this] { refresh(); });
    connect(source, &db::DataSource::scrolled, this, [this] { refresh(); });
    connect(source, &db::DataSource::recordChanged, this, [this] { refresh(); });
    connect(memo, &QPlainTextEdit::textChanged, this, [this] {
        db::Dataset *set = m_source->dataset();
        // Text set by refresh is not the user's, and an empty dataset takes text only while a new
        // row is being edited.
        if (m_showing || !set || !set->isActive() || (set->isEmpty() && !set->isEditing()))
            return;
        // Putting the row into edit tells the bound views the row changed;
        // the memo must not be refilled from the row then, or the key just
        // typed (the first one on a row not yet in edit) is lost.
        const QScopedValueRollback writing(m_writing, true);
        // edit() is asked only when the row is not in edit yet; if it answers false, nothing is
        // stored.
        if (set->isEditing() || m_source->edit())
            set->setValue(m_field, m_memo->toPlainText());
    });
    refresh();
}

void MemoBinding::refresh()
{
    if (m_writing)
        return;
    db::Dataset *set = m_source->dataset();
    const QString text = set && set->isActive() && (!set->isEmpty() || set->isEditing())
                             ? set->fieldByName(m_field).asString()
                             : QString();
    // Refilling with equal text would reset the cursor and the undo history.
    if (text == m_memo->toPlainText())
        return;
    // setPlainText emits textChanged before it returns; without the flag, merely showing another
    // row would put it into edit.
    m_showing = true;
    m_memo->setPlainText(text);
    m_showing = false;
}

} // namespace postingwidgets
