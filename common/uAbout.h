#pragma once
// The about box: the program's picture with a link to its web site, its name
// and its version. A click on the picture starts a mail to the support address.
#include <QDialog>
#include <QImage>

class QHBoxLayout;
class QLabel;
class QLCDNumber;
class QPushButton;
class TGURLLabel;

class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget *owner = nullptr);

    // The program's version, "xxxxxxxxx" when the build gave none.
    static QString GetVersionString();
    // The picture shown when there is no usable "logo.jpg" in the home.
    static QImage builtInPicture();

    QString versionText() const { return m_versionText; }
    bool showsLogoFile() const { return m_logoFromFile; }

    QWidget *LMDPanelFill1;
    QLabel *Image1;
    TGURLLabel *GURLLabel;
    QWidget *LMDFill1;
    QWidget *LMDFill2;
    QLabel *LMDLabelFill1;
    QLCDNumber *LabelVersion;
    QPushButton *cxButton1;

public Q_SLOTS:
    void GURLLabelClick();
    void Image1Click();
    void cxButton1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildUpperPanel();
    void buildLink();
    QWidget *buildLowerPanel();
    QHBoxLayout *buildVersionRow();

    QString m_versionText;
    bool m_logoFromFile = false;
};
