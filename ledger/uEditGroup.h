#pragma once
// The group edit dialog: the fields of all selected operations at once.
// Each editor shows whether its field is shared (light cyan), differs
// (window colour) or was changed by the user (info colour, red bold); only
// changed fields are applied. RunGroupEdit is the whole command: collect
// the rows, show the dialog, write the changes in one transaction.
#include "EditGroupRules.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class TDM;

namespace editgroup {

// A directory chooser: the chosen row's ID and name, or nothing.
using Selector = std::function<std::optional<std::pair<int, QString>>(QWidget *owner)>;

// The directories as choosers. The project chooser is the planning
// windows' (TfmNOp::SelectProjectHook); nothing without it.
std::optional<std::pair<int, QString>> chooseAccount(TDM &dm, QWidget *owner);
std::optional<std::pair<int, QString>> chooseClient(TDM &dm, QWidget *owner);
std::optional<std::pair<int, QString>> chooseProject(TDM &dm, QWidget *owner);
std::optional<std::pair<int, QString>> chooseArticle(TDM &dm, QWidget *owner);

// The choosers a window runs, owned by the window: the directories on the
// window's data module unless its owner (a test) puts others in.
struct Selectors {
    explicit Selectors(TDM &dm);
    Selector account;
    Selector client;
    Selector project;
    Selector article;
};

} // namespace editgroup

class TfmEditGroup : public QDialog {
    Q_OBJECT
public:
    explicit TfmEditGroup(TDM &dm, QWidget *parent = nullptr);
    ~TfmEditGroup() override;

    // Fills the editors from the selection; the fills do not count as
    // changes. `names` gives the shared account, client, project and
    // article texts.
    struct SharedNames {
        QString account, client, project, article;
    };
    void setSelection(const editgroup::GroupSelection &selection, const SharedNames &names);
    const editgroup::GroupEditState &state() const { return m_state; }

    // The account, client, project and article choosers.
    editgroup::Selectors selectors;

    QLineEdit *Schet = nullptr;
    QDateTimeEdit *DATE_M = nullptr;
    QLineEdit *CLIENT = nullptr;
    QLineEdit *SysTag1 = nullptr;
    QLineEdit *ID_NOP = nullptr;
    QDoubleSpinBox *cxIN = nullptr;
    QDoubleSpinBox *cxOUT = nullptr;
    QComboBox *ImageType = nullptr;
    QComboBox *Valuta = nullptr;
    QCheckBox *boxComment = nullptr;
    QLineEdit *Comment = nullptr;
    QComboBox *PLAN_IND_BOX = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;

    // Button 0 of a button edit: the selector; button 1: back to unchanged.
    void chooseFor(editgroup::GroupField field);
    void clearField(editgroup::GroupField field);
    void btOkClick();

    // The group-edit command on the selected journal rows; answers the
    // number of rows written.
    static int RunGroupEdit(TDM &dm, QWidget *parent, const QList<qint64> &selected, qint64 focused);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The window's outline: the chosen rows (account, date, client,
    // project, article), the value rows, the colour legend, the buttons.
    void build();
    void addButtonEdit(QFormLayout *form, const QString &label, QLineEdit *&edit,
                       editgroup::GroupField field);
    void addChoiceRows(QFormLayout *form);
    void addValueRows(QFormLayout *form);
    QHBoxLayout *buildLegend();
    void addAmountKeys();
    QHBoxLayout *buildButtonRow();
    // The look of a state as a style sheet: background, and for a change the red bold font.
    QString look(editgroup::FieldState state) const;
    void paint(QWidget *editor, editgroup::FieldState state);
    void changed(editgroup::GroupField field, QWidget *editor);
    void followAmount(editgroup::GroupField field, QDoubleSpinBox *box,
                      double editgroup::GroupValues::*value);
    void leaveUnchanged(editgroup::GroupField field);
    QWidget *editorOf(editgroup::GroupField field) const;

    TDM &m_dm;
    editgroup::GroupEditState m_state;
    editgroup::GroupSelection m_selection; // as collected: the shared values and each field's first state
    bool m_attached = false;
};
