#pragma once
// The internet bank: the chooser TfmeOrvi ("Выберите действие") with its
// three ways to a statement, and the rules the download window follows.
#include <QDialog>
#include <QString>
#include <QUrl>

class QRadioButton;
class QPushButton;

namespace orvi {

// Before a navigation: an address whose text holds "response" (any case)
// is the statement being asked for, so the browser makes way for the wait
// text.
bool HidesBrowser(const QUrl &address);
// A content type that carries an XML document.
bool IsXmlContentType(const QString &contentType);
// A page is taken as the statement only when it comes from the bank's own
// address (scheme, host and port of the configured start address).
bool FromBankHost(const QUrl &page, const QUrl &bank);
// The statement a page from the bank's host holds, or nothing. An XML
// document (by its content type) is the statement as `text` gives it (its
// serialised XML). Any other page counts when its text holds "?xml": from
// its declaration on, with the viewer's "- <" fold markers taken out.
QString StatementText(const QString &contentType, const QString &text);
// The statement as "online.xml" holds it: UTF-8 with its declaration.
// `serialized` is the document's XML without a declaration; one given
// with its own declaration keeps the document but takes ours.
QByteArray StatementFileBytes(const QString &serialized);

} // namespace orvi

class TfmeOrvi : public QDialog {
    Q_OBJECT
public:
    enum Choice { FromInternet = 0, FromFile = 1, OpenPersonalSection = 2 };

    explicit TfmeOrvi(QWidget *parent = nullptr);
    ~TfmeOrvi() override;

    int choice() const;
    void setChoice(int choice);

    QRadioButton *rbInternet = nullptr;
    QRadioButton *rbFile = nullptr;
    QRadioButton *rbPersonal = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
};
