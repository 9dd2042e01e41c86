#pragma once
// The exchange-buffer panel of the main window: the command "Буфер обмена
// данными" (aChengData) shows and hides the buffer tabs under the journal,
// with a splitter between them; on first show the kept buffer window TfmBuf
// is created and docked there. The buffer adds the journal's selected
// operations, and the journal is read again when they got exchange
// identifiers. The window makes one of these in its constructor.
//
// It also carries the bank-statement import (aBankImportsXML, offered when
// the language setting partner_ImportActive is "Y"): the source chooser, the
// internet-bank download or a file, the statement window, then the buffer's
// import page imports the statement's rows.
#include <QList>
#include <QObject>
#include <functional>

class QDialog;
class QSplitter;
class TDM;
class TfmBuf;
class TfmMain;

class MainExchangeBuffer : public QObject {
    Q_OBJECT
public:
    MainExchangeBuffer(TfmMain &main, TDM &dm);

    // Shows (creating and docking the buffer window on first use) or hides
    // the panel; the command's check mark follows. Showing turns the
    // journal's multiple selection on, so the rows to send can be picked.
    void cxCheckBoxBUFClick(bool shown);
    void aChengDataExecute() { cxCheckBoxBUFClick(!panelShown()); }
    void btnCloseBufClick() { cxCheckBoxBUFClick(false); }
    bool panelShown() const;
    TfmBuf *window() const { return m_window; }

    // The operation IDs of the journal rows selected (or the current one).
    QList<qint64> selectedOperationIds() const;

    void aBankImportsXMLExecute();
    // How the command's modal windows are shown (the chooser, the download
    // and the statement window): exec() unless the owner, a test, puts
    // another in.
    std::function<int(QDialog &)> runDialog;

private:
    void dock();

    TfmMain &m_main;
    TDM &m_dm;
    TfmBuf *m_window = nullptr;
    QSplitter *SplitterBUF = nullptr;
};
