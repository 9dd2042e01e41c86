#pragma once
// Small editors the scenario and posting windows share (their tree boxes are
// ui::makeTreeLookup): the currency list, a number box, and a memo
// tied to a text field of a dataset (the field binder has no memo).
#include <QKeySequence>
#include <QObject>
#include <QString>

class DirectoryTreeModel;
class QAction;
class QComboBox;
class TDM;

class QDoubleSpinBox;
class QPlainTextEdit;
class QWidget;

namespace db {
class DataSource;
}

namespace postingwidgets {

// A window command with its object name, caption, hint (the caption when
// empty) and key.
QAction *command(QObject *owner, const char *objectName, const QString &caption, const QString &hint = {},
                 const QKeySequence &key = {});

// The posting scenarios of "Prv" (`source`) as a tree: `fields` as columns
// under `headers`, sorted by "Prv_Sort", names bold, groups and scenarios
// with their pictures (from `owner`'s style; `owner` owns the model).
DirectoryTreeModel *scenarioTree(db::DataSource *source, const QStringList &fields,
                                 const QStringList &headers, QWidget *owner);
// The currency codes of the data module's "Money" with their IDs as item
// data.
QComboBox *currencyBox(TDM &dm, QWidget *parent);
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
    bool m_writing = false; // the user's text is being written into the row
};

} // namespace postingwidgets
