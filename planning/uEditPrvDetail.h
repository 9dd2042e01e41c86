#pragma once
// The scenario line editor "Позиция проводки" (its opener sets the caption)
// on the current row of the data module's tPrvDetail, which the opener appended or put
// into edit. It previews the line's formula with the scenario's current
// values, inserts variable names into the formula, and can start with the
// combined account-and-article chooser TfmSel_Acc_Art. "Сохранить" saves the
// scenario, whose rule saves and evaluates every line, this one included.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TDM;

namespace db {
class Table;
}

namespace ui {
class FieldBinder;
class TreeComboBox;
} // namespace ui

class TfmEditPrvDetail : public QDialog {
    Q_OBJECT
public:
    explicit TfmEditPrvDetail(TDM &dm, QWidget *parent = nullptr);
    ~TfmEditPrvDetail() override;

    // The ask marker: open the account-and-article chooser first.
    bool AskAccountAndArticle = false;

    ui::TreeComboBox *accountBox = nullptr;
    ui::TreeComboBox *articleBox = nullptr;
    QComboBox *typeBox = nullptr;
    QCheckBox *currencyCheck = nullptr;
    QComboBox *currencyBox = nullptr;
    QCheckBox *projectCheck = nullptr;
    ui::TreeComboBox *projectBox = nullptr;
    QSpinBox *sortBox = nullptr;
    QPlainTextEdit *formulaMemo = nullptr;
    QLineEdit *resultBox = nullptr;
    QLabel *formulaReason = nullptr;    // why the preview failed; hidden while it succeeds
    QPushButton *btInput = nullptr;     // "Вх.Знач"
    QPushButton *btVars[3] = {};        // "Перем 1" .. "Перем 3"
    QPushButton *btInputRate = nullptr; // "Курс Вх"
    QPushButton *btLineRate = nullptr;  // "Курс Вал."
    QPushButton *btEvaluate = nullptr;  // "Вычислить"
    QPushButton *btSave = nullptr;      // "Сохранить"
    QPushButton *btCancel = nullptr;    // "Отменить"

    // The preview: the memo's text evaluated with the scenario's current
    // values; shows the value (3 decimals) or err_txt in red. True on success.
    bool EvaluateFormula();
    // Whether the last preview failed.
    bool previewFailed() const { return m_previewFailed; }
    // Appends a name to the formula (no separator) and writes it to the line.
    void insertName(const QString &text);
    // "Сохранить".
    void SaveClick();
    // The article and account buttons and the ask chooser.
    void chooseArticle();
    void chooseAccount();
    void askAccountAndArticle();

    // How the chooser windows are shown (exec() unless the owner, a test,
    // puts another in).
    std::function<int(QDialog &)> runChooser = [](QDialog &dialog) { return dialog.exec(); };

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGridLayout *buildForm();
    QHBoxLayout *buildInsertRow();
    QHBoxLayout *buildButtons();
    void wireEditors();
    void refreshFromRow();
    void typeChanged();
    void setLineValue(const QString &field, const QVariant &value);
    db::Table &lines() const;

    TDM &m_dm;
    ui::FieldBinder *m_binder = nullptr;
    bool m_previewFailed = false;
    bool m_activated = false;
    bool m_refreshing = false;
};

// "Выберите счет и статью...": the account and article directories side by
// side; "Сохранить" only for an account and an article (no groups). On
// Accepted the data module's account and article tables stand on the choice.
class TfmSel_Acc_Art : public QDialog {
    Q_OBJECT
public:
    explicit TfmSel_Acc_Art(TDM &dm, QWidget *parent = nullptr);
    ~TfmSel_Acc_Art() override;

    QLabel *accountName = nullptr;
    QLabel *articleName = nullptr;
    QPushButton *btSave = nullptr;
    QPushButton *btCancel = nullptr;

    // Whether the current account and article are both choosable.
    bool choiceAllowed() const;
    void SaveClick();

private:
    void currentChanged();

    TDM &m_dm;
};
