#pragma once
// "Сохранить кредит в базу данных": where and how a credit schedule goes
// into the database (account, client, project, article, currency and rate,
// comment, deal mark, who pays, planned future payments, planner events).
// "Сохранить в базу" asks once and writes every payment in one transaction.
#include "ufmCreditCalcRules.h"

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class TDM;

namespace ui {
class TreeComboBox;
}

class TfmGenerateRecord : public QDialog {
    Q_OBJECT
public:
    TfmGenerateRecord(TDM &dm, std::vector<credit::Row> rows, QWidget *parent = nullptr);

    ui::TreeComboBox *lcAccount = nullptr;
    ui::TreeComboBox *lcClient = nullptr;
    ui::TreeComboBox *lcProject = nullptr;
    ui::TreeComboBox *lcArticle = nullptr;
    QComboBox *cbCurrency = nullptr;
    QLabel *lbRate = nullptr;
    QDoubleSpinBox *seRate = nullptr;
    QLineEdit *edMemo = nullptr;
    QComboBox *cbImageType = nullptr;
    QRadioButton *rbWePay = nullptr;         // "Мы платим"
    QRadioButton *rbTheyPay = nullptr;       // "Нам платят"
    QCheckBox *cbWorkDays = nullptr;         // "Будущие платежи как планируемые"
    QCheckBox *cxCheckBoxSheduler = nullptr; // "Создать события в ежедневнике"
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
    QToolButton *btAccount = nullptr; // "..." beside each look-up
    QToolButton *btClient = nullptr;
    QToolButton *btProject = nullptr;
    QToolButton *btArticle = nullptr;
    // How the directories and the project selector are shown (exec(); a
    // test puts its own in).
    std::function<int(QDialog &)> runChooser = [](QDialog &dialog) { return dialog.exec(); };

    credit::SaveOptions options() const;
    // The currency rule: its rate on the first payment's date; the rate
    // shows only for a currency other than the base one.
    void DBLookupComboBox2Click();
    void btOkClick();
    // The directories beside the look-ups: the account (F3) and the client
    // (F4) directory, no folders; the article directory on the current
    // article; the project selector. OK puts the chosen row into the look-up.
    void RxSpeedButton2Click();
    void RxSpeedButton1Click();
    void RxSpeedButton6Click();
    void chooseProject();

private:
    QFormLayout *buildFields();
    void buildOptions(QVBoxLayout *layout);
    QHBoxLayout *buildButtons();
    void showDefaults();
    void accountChosen(int account);
    void articleChosen(int article);

    TDM &m_dm;
    std::vector<credit::Row> m_rows;
};
