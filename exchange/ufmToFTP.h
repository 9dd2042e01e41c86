#pragma once
// The dialog "Сохранить на FTP": sends one backup archive to an FTP server.
// The main window writes the archive, sets ArchiveName and shows the dialog;
// the user checks the server, account, folder and remote name and presses
// "Отправить". The transfer runs on a worker thread so the status texts and
// the progress bar move while it runs; the dialog stays open until a
// transfer the server confirmed (then it closes when "Закрыть по завершении"
// is ticked). The values are remembered in Ledgora.ini, section "TfmToFTP",
// except the password, which only the desktop's secret store keeps.
#include "FtpUpload.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QThread;

class TfmToFTP : public QDialog {
    Q_OBJECT
public:
    // Reads the remembered values from `iniPath` (the home's Ledgora.ini when empty).
    explicit TfmToFTP(QWidget *parent = nullptr, const QString &iniPath = QString());
    ~TfmToFTP() override;

    // Full path of the archive to send; set before the dialog is shown.
    QString ArchiveName;

    QLineEdit *cxHost = nullptr;
    QLineEdit *cxUserID = nullptr;
    QLineEdit *cxPassword = nullptr;
    QSpinBox *cxPort = nullptr;
    QLineEdit *cxDir = nullptr;
    QLineEdit *cxRemoteFile = nullptr;
    QCheckBox *cxCheckName = nullptr;  // "Сохранять имя файла"
    QCheckBox *cxCheckClose = nullptr; // "Закрыть по завершении"
    QPushButton *btnRun = nullptr;     // "Отправить"
    QPushButton *btnCancel = nullptr;  // "Отмена": stops a running upload, else closes
    QLabel *PasswordNote = nullptr;    // said when no store can keep the password
    QLabel *StaticText2 = nullptr;     // the archive's path
    QLabel *txtState = nullptr;        // checks and the server's status
    QLabel *StaticText1 = nullptr;     // connection state and byte counter
    QProgressBar *ProgressBar = nullptr;

    // Starts the upload (or shows why it cannot start).
    void btnRunClick();
    bool isSending() const { return m_worker != nullptr; }
    // The last finished upload's result.
    net::FtpUploadResult lastResult() const { return m_lastResult; }

    // Time limits of the transfer (tests shorten them).
    int connectTimeoutMs = 15000;
    int responseTimeoutMs = 30000;

Q_SIGNALS:
    // An upload ended (after its texts were shown).
    void uploadFinished(bool done);

protected:
    void showEvent(QShowEvent *event) override;

public:
    void done(int result) override;

private:
    void makeFields();
    void makeStateLabels();
    void layOut();
    void FormShow();
    void loadSettings();
    void saveSettings() const;
    void fillPasswordFromStore();
    // Keeps the password that worked; says so when it cannot be kept.
    void keepPassword(const net::FtpUploadRequest &request);
    void NMFTPConnect();
    void NMFTPStatus(const QString &text);
    void NMFTPConnectionFailed(const QString &reason);
    void NMFTPPacketSent(qint64 sent, qint64 total);
    void NMFTPTransactionStart();
    void NMFTPTransactionStop();
    void NMFTPSuccess();
    void finishUpload(const net::FtpUploadResult &result, const net::FtpUploadRequest &request);

    QString m_iniPath;
    QThread *m_worker = nullptr;
    std::atomic_bool *m_stop = nullptr;
    net::FtpUploadResult m_lastResult;
    bool m_shownOnce = false;
};
