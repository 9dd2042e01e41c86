#include "PostingWidgets.h"

#include "DataModule.h"
#include "DatasetTreeModel.h"
#include "TreeComboBox.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeySequence>
#include <QPlainTextEdit>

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

ui::TreeComboBox *treeBox(QWidget *parent, db::DataSource *source, const QString &key, const QString &text)
{
    auto *model = new ui::DatasetTreeModel(source, key, QStringLiteral("ID_PARENT"), parent);
    model->setSortField(text);
    model->setColumns({text});
    model->setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
    auto *box = new ui::TreeComboBox(parent);
    box->setModel(model);
    box->setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
    return box;
}

QComboBox *currencyBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    if (DM && DM->Table_Money && DM->Table_Money->isActive()) {
        const db::Dataset &money = *DM->Table_Money;
        const int code = money.fieldByName(QStringLiteral("CODE")).index();
        const int id = money.fieldByName(QStringLiteral("ID")).index();
        for (int row = 0; row < money.recordCount(); ++row)
            box->addItem(money.displayTextAt(row, code), money.valueAt(row, id));
    }
    return box;
}

QDoubleSpinBox *numberBox(QWidget *parent, int decimals)
{
    auto *edit = new QDoubleSpinBox(parent);
    edit->setDecimals(decimals);
    edit->setRange(-999999999999.0, 999999999999.0);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setGroupSeparatorShown(true);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

MemoBinding::MemoBinding(QPlainTextEdit *memo, db::DataSource *source, const QString &field)
    : QObject(memo), m_memo(memo), m_source(source), m_field(field)
{
    for (auto signal : {&db::DataSource::dataSetChanged, &db::DataSource::stateChanged})
        connect(source, signal, this, [this] { refresh(); });
    connect(source, &db::DataSource::scrolled, this, [this] { refresh(); });
    connect(source, &db::DataSource::recordChanged, this, [this] { refresh(); });
    connect(memo, &QPlainTextEdit::textChanged, this, [this] {
        db::Dataset *set = m_source->dataset();
        if (m_showing || !set || !set->isActive() || (set->isEmpty() && !set->isEditing()))
            return;
        if (!set->isEditing() && !m_source->edit())
            return;
        set->setValue(m_field, m_memo->toPlainText());
    });
    refresh();
}

void MemoBinding::refresh()
{
    db::Dataset *set = m_source->dataset();
    const QString text = set && set->isActive() && (!set->isEmpty() || set->isEditing())
                             ? set->fieldByName(m_field).asString()
                             : QString();
    if (text == m_memo->toPlainText())
        return;
    m_showing = true;
    m_memo->setPlainText(text);
    m_showing = false;
}

} // namespace postingwidgets
