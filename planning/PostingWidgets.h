#pragma once
// Small editors the scenario and posting windows share: a drop-down tree
// over a data module table, the currency list, a number box, and a memo
// tied to a text field of a dataset (the field binder has no memo).
#include <QKeySequence>
#include <QObject>
#include <QString>

class QAction;
class QComboBox;

class QDoubleSpinBox;
class QPlainTextEdit;
class QWidget;

namespace db {
class DataSource;
}

namespace ui {
class TreeComboBox;
}

namespace postingwidgets {

// A window command with its object name, caption, hint (the caption when
// empty) and key.
QAction *command(QObject *owner, const char *objectName, const QString &caption, const QString &hint = {},
                 const QKeySequence &key = {});

// A tree box over `source` (key field, "ID_PARENT", text field); groups
// ("ISFOLDER" = "F") cannot be chosen.
ui::TreeComboBox *treeBox(QWidget *parent, db::DataSource *source, const QString &key, const QString &text);
// The currency codes of "Money" with their IDs as item data.
QComboBox *currencyBox(QWidget *parent);
// A number box without buttons, with `decimals` decimals and group separators.
QDoubleSpinBox *numberBox(QWidget *parent, int decimals);

// Ties a memo to a text field of the data source's dataset: it shows the
// field of the current row and writes the user's text into it (putting the
// dataset into edit).
class MemoBinding : public QObject {
public:
    MemoBinding(QPlainTextEdit *memo, db::DataSource *source, const QString &field);
    void refresh();

private:
    QPlainTextEdit *m_memo;
    db::DataSource *m_source;
    QString m_field;
    bool m_showing = false;
};

} // namespace postingwidgets
