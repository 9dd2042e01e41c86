#pragma once
// "Свойства позиции бюджета": the current row of the data module's position
// table (put into editing when it is not): name, article (chosen in the
// article directory, folders allowed, or cleared), note, limit type with its
// limits and whether it counts in its group. OK saves the row; "Отмена" and
// Escape drop the change.
#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TDM;

namespace ui {
class FieldBinder;
}

class TfmSelectNop_B : public QDialog {
    Q_OBJECT
public:
    explicit TfmSelectNop_B(TDM &dm, QWidget *parent = nullptr);
    ~TfmSelectNop_B() override;

    // The article directory as a chooser (folders allowed): the chosen
    // "ID_NOP", or 0 when nothing was chosen.
    static int ChooseInDirectory(TDM &dm, QWidget *owner, int current);
    // The chooser "Выбрать статью" runs: the directory unless the owner puts
    // another in.
    std::function<int(QWidget *owner, int current)> chooseArticle;

    // The article chooser: the position takes the chosen article and its name.
    void aSelectNopExecute();
    // The article field's second button: no article, the name stays.
    void clearArticle();
    void setTypeItem(int item);
    void okClick();

    QLineEdit *nameEdit = nullptr;
    QLineEdit *articleEdit = nullptr;
    QToolButton *chooseButton = nullptr;
    QToolButton *clearButton = nullptr;
    QPushButton *selectNopButton = nullptr; // "Выбрать статью"
    QLineEdit *memoEdit = nullptr;
    QButtonGroup *typeGroup = nullptr;
    QLabel *hintLabel = nullptr;
    QStackedWidget *valuePages = nullptr;
    QDoubleSpinBox *constPlus = nullptr;
    QDoubleSpinBox *constMinus = nullptr;
    QDoubleSpinBox *percentPlus = nullptr;
    QDoubleSpinBox *percentMinus = nullptr;
    QCheckBox *checkEdit = nullptr; // "Участвует в расчетах"
    QLabel *groupPicture = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
    void showType();
    void showArticle();
    // The name, article and comment; the type group with its hint; the
    // value pages by type; the check box and buttons.
    QFormLayout *buildFields();
    QGroupBox *buildTypeGroup();
    QStackedWidget *buildValuePages();
    QHBoxLayout *buildBottomRow();

    ui::FieldBinder *m_binder = nullptr;
    QWidget *m_emptyPage = nullptr;
};
