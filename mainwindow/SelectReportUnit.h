#pragma once
// "Подготовка краткого отчета": how the short report treats currencies (at
// today's rates or at the deals' own rates), with a "?" button that unfolds
// the explanation.
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class TfmSelectReport : public QDialog {
    Q_OBJECT
public:
    explicit TfmSelectReport(QWidget *parent = nullptr);

    // 0 "По текущему курсу" (the default), 1 "По курсу сделок".
    int itemIndex() const;
    void setItemIndex(int index);
    // The "?" button: shows the explanation, grows the window, hides itself.
    void cxButton_HelpClick();

    QGroupBox *SELECT = nullptr;
    QRadioButton *currentRate = nullptr;
    QRadioButton *dealRate = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
    QPushButton *cxButton_Help = nullptr;
    QPlainTextEdit *cxMemo1 = nullptr;

private:
    QButtonGroup *m_group = nullptr;
};
