#pragma once
// The language dialog: picks one of the language files of the home's
// "Language" folder. Modal; on OK, SelectedFile holds the chosen file's full
// path. It writes nothing: the caller stores the choice and reloads the texts.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

class TfmLangSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfmLangSelect(QWidget *parent = nullptr);
    // The same over a given folder and Russian file (tests, other homes).
    TfmLangSelect(const QString &languageDir, const QString &russianFile, QWidget *parent = nullptr);

    QString SelectedFile;  // the Russian file until OK picks another
    QStringList FilePaths; // line i belongs to entry i of the combo box

    QComboBox *cxComboBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QWidget *PanelBottom = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;

public Q_SLOTS:
    void btOkClick();

private:
    void build(const QString &languageDir, const QString &russianFile);
};
