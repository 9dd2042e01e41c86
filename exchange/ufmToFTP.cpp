/*
 * Checks the connection fields, uploads one archive over FTP on a worker thread and reports the
 * outcome. btnRunClick copies the fields into a request and starts the worker, whose callbacks
 * return as queued calls on the dialog's thread, ending with finishUpload. A non-null m_worker
 * means an upload is running; closing the dialog then only sets the m_stop flag. Settings are read
 * in the constructor and written on a real close, while passwords go to FtpSecretStore under a key
 * built from host, port and user.
 */
#include "ufmToFTP.h"

#include "AppPaths.h"
#include "FtpSecretStore.h"
#include "IniFile.h"
#include "IntegerSpinBox.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Servis.h"
#include "ToFTPRules.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>

namespace {

const QString FtpSection = QStringLiteral("TfmToFTP");

} // namespace

// The order matters: layOut places the widgets that the two make methods create, and loadSettings
// uses the boxes' initial values as fallbacks. The archive is not known yet, so what depends on it
// waits for FormShow.
TfmToFTP::TfmToFTP(QWidget *parent, const QString &iniPath)
    : QDialog(parent), m_iniPath(iniPath.isEmpty() ? AppPaths::iniPath() : iniPath)
{
    setObjectName(QStringLiteral("fmToFTP"));
    setWindowTitle(QStringLiteral("Сохранить на FTP"));

    makeFields();
    makeStateLabels();
    layOut();

    connect(btnRun, &QPushButton::clicked, this, &TfmToFTP::btnRunClick);
    // Stops a running upload (connecting included); else closes the dialog.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    loadSettings();
}

// The connection's and the file's boxes and the send button.
void TfmToFTP::makeFields()
{
    cxHost = new QLineEdit(this);
    cxHost->setObjectName(QStringLiteral("cxHost"));
    cxUserID = new QLineEdit(this);
    cxUserID->setObjectName(QStringLiteral("cxUserID"));
    cxPassword = new QLineEdit(this);
    cxPassword->setObjectName(QStringLiteral("cxPassword"));
    cxPassword->setEchoMode(QLineEdit::Password);
    cxPort = new ui::IntegerSpinBox(this);
    cxPort->setObjectName(QStringLiteral("cxPort"));
    // The spin box clamps to this range, so a remembered port of 70000 loads as 65535 and 0 loads
    // as 1. The 21 set next is also the fallback when the settings hold no port.
    cxPort->setRange(1, 65535);
    cxPort->setValue(21);
    cxDir = new QLineEdit(this);
    cxDir->setObjectName(QStringLiteral("cxDir"));
    cxRemoteFile = new QLineEdit(QStringLiteral("filename.ldg"), this);
    cxRemoteFile->setObjectName(QStringLiteral("cxRemoteFile"));
    cxCheckName = new QCheckBox(QStringLiteral("Сохранять имя файла"), this);
    cxCheckName->setObjectName(QStringLiteral("cxCheckName"));
    cxCheckName->setChecked(true);
    cxCheckClose = new QCheckBox(QStringLiteral("Закрыть по завершении"), this);
    cxCheckClose->setObjectName(QStringLiteral("cxCheckClose"));
    cxCheckClose->setChecked(true);
    btnRun = new QPushButton(QStringLiteral("Отправить"), this);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnRun->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
}

// The password note, the source, the state and the progress.
void TfmToFTP::makeStateLabels()
{
    PasswordNote =
        new QLabel(QStringLiteral("Пароль не запоминается: на этом компьютере нет доступного хранилища "
                                  "паролей, его нужно вводить при каждой отправке."),
                   this);
    PasswordNote->setObjectName(QStringLiteral("PasswordNote"));
    PasswordNote->setWordWrap(true);
    PasswordNote->setStyleSheet(QStringLiteral("color: #a04000"));
    // An explicit hide keeps the note out of sight when the dialog shows its children.
    // keepPassword later reads this state to learn whether the note has been shown.
    PasswordNote->hide();
    StaticText2 = new QLabel(this);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setStyleSheet(QStringLiteral("color: grey"));
    StaticText2->setWordWrap(true);
    StaticText2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    txtState = new QLabel(this);
    txtState->setObjectName(QStringLiteral("txtState"));
    txtState->setWordWrap(true);
    StaticText1 = new QLabel(this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    QFont bold = StaticText1->font();
    bold.setBold(true);
    StaticText1->setFont(bold);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
}

void TfmToFTP::layOut()
{
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Host:"), cxHost);
    form->addRow(QStringLiteral("User ID:"), cxUserID);
    form->addRow(QStringLiteral("Пароль:"), cxPassword);
    form->addRow(QString(), PasswordNote);
    form->addRow(QStringLiteral("Port"), cxPort);
    form->addRow(QStringLiteral("Directory:"), cxDir);
    form->addRow(QStringLiteral("Имя файла архива:"), cxRemoteFile);
    auto *checks = new QHBoxLayout;
    checks->addWidget(cxCheckName);
    checks->addWidget(cxCheckClose);
    checks->addStretch(1);
    form->addRow(QString(), checks);
    auto *source = new QHBoxLayout;
    auto *sourceLabel = new QLabel(QStringLiteral("Источник:"), this);
    sourceLabel->setStyleSheet(QStringLiteral("color: grey"));
    source->addWidget(sourceLabel);
    source->addWidget(StaticText2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRun);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(source);
    layout->addWidget(StaticText1);
    layout->addWidget(ProgressBar);
    layout->addWidget(txtState);
    layout->addLayout(buttons);
    setMinimumWidth(440);
}

// The worker's callbacks hold `this` and the stop flag, so both must outlive it, hence the wait.
// Qt discards queued calls not yet delivered along with the dialog, so finishUpload will not run
// and its cleanup is done here.
TfmToFTP::~TfmToFTP()
{
    if (m_worker) {
        // A transfer still running is stopped, not left behind the dialog.
        m_stop->store(true);
        m_worker->wait();
        delete m_worker;
        delete m_stop;
    }
}

// ---------------------------------------------------------------- remembered values

void TfmToFTP::loadSettings()
{
    ini::IniFile settings(m_iniPath);
    // A missing text or port key leaves what the box already holds, here the value from
    // makeFields.
    cxHost->setText(settings.readString(FtpSection, QStringLiteral("cxHost_Text"), cxHost->text()));
    cxRemoteFile->setText(
        settings.readString(FtpSection, QStringLiteral("cxRemoteFile_Text"), cxRemoteFile->text()));
    cxUserID->setText(settings.readString(FtpSection, QStringLiteral("cxUserID_Text"), cxUserID->text()));
    cxDir->setText(settings.readString(FtpSection, QStringLiteral("cxDir_Text"), cxDir->text()));
    cxPort->setValue(settings.readInteger(FtpSection, QStringLiteral("cxPort_Value"), cxPort->value()));
    cxCheckName->setChecked(settings.readBool(FtpSection, QStringLiteral("cxCheckName_Checked"), true));
    cxCheckClose->setChecked(settings.readBool(FtpSection, QStringLiteral("cxCheckClose_Checked"), true));
    // A password an older installation wrote in the clear goes to the store
    // when there is one, and leaves the file either way.
    const QString clear = settings.readString(FtpSection, QStringLiteral("cxPassword_Text"));
    // Tests for the key, not its content, so an empty entry is removed too. The host, port and
    // user boxes are already filled, which the store's key needs.
    if (settings.valueExists(FtpSection, QStringLiteral("cxPassword_Text"))) {
        if (!clear.isEmpty()) {
            cxPassword->setText(clear);
            if (!FtpSecretStore::instance().write(
                    ftprules::secretKey(cxHost->text(), cxPort->value(), cxUserID->text()), clear))
                PasswordNote->show();
        }
        settings.deleteKey(FtpSection, QStringLiteral("cxPassword_Text"));
        try {
            settings.save();
        } catch (const ini::IniError &) {
        }
    }
}

// Called from done, so edits are remembered after a cancel as well. A failed write is only logged
// and does not keep the dialog open. Deleting the password key again covers a removal that
// loadSettings could not save.
void TfmToFTP::saveSettings() const
{
    try {
        ini::IniFile settings(m_iniPath);
        settings.writeString(FtpSection, QStringLiteral("cxHost_Text"), cxHost->text());
        settings.writeString(FtpSection, QStringLiteral("cxRemoteFile_Text"), cxRemoteFile->text());
        settings.writeString(FtpSection, QStringLiteral("cxUserID_Text"), cxUserID->text());
        settings.writeString(FtpSection, QStringLiteral("cxDir_Text"), cxDir->text());
        settings.writeInteger(FtpSection, QStringLiteral("cxPort_Value"), cxPort->value());
        settings.writeBool(FtpSection, QStringLiteral("cxCheckName_Checked"), cxCheckName->isChecked());
        settings.writeBool(FtpSection, QStringLiteral("cxCheckClose_Checked"), cxCheckClose->isChecked());
        settings.deleteKey(FtpSection, QStringLiteral("cxPassword_Text"));
        settings.save();
    } catch (const ini::IniError &error) {
        qWarning("FTP settings: %s", qPrintable(error.message()));
    }
}

// A password already in the box wins over the stored one, and without a host and a user there is
// no account to look up. Those cases return before the availability check, so they do not raise
// the note.
void TfmToFTP::fillPasswordFromStore()
{
    if (!cxPassword->text().isEmpty() || cxHost->text().isEmpty() || cxUserID->text().isEmpty())
        return;
    if (const auto kept = FtpSecretStore::instance().read(ftprules::secretKey(
            ftprules::withoutTrailingDelimiter(cxHost->text()), cxPort->value(), cxUserID->text())))
        cxPassword->setText(*kept);
    if (!FtpSecretStore::instance().available())
        PasswordNote->show();
}

// Called only after a successful upload, so a password the server refused is not stored here. An
// empty password or a successful write ends the method silently.
void TfmToFTP::keepPassword(const net::FtpUploadRequest &request)
{
    if (request.password.isEmpty() ||
        FtpSecretStore::instance().write(ftprules::secretKey(request.host, request.port, request.user),
                                         request.password))
        return;
    // Said once: the note stays in the dialog from then on.
    const bool said = !PasswordNote->isHidden();
    // The state is read before show() changes it. isHidden looks at the note itself, whereas
    // isVisible would also be false while the dialog is off screen.
    PasswordNote->show();
    if (!said)
        msg::info(QStringLiteral("Архив отправлен, но пароль не запомнен: на этом компьютере нет доступного "
                                 "хранилища паролей. В следующий раз его нужно будет ввести снова."));
}

// ---------------------------------------------------------------- show and close

void TfmToFTP::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; preparing it once keeps the user's
    // edits of the remote name.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

// Runs at the first show because ArchiveName is set after construction. Without an existing file
// the remote name keeps its remembered value and the source label stays empty.
void TfmToFTP::FormShow()
{
    if (!ArchiveName.isEmpty() && QFileInfo(ArchiveName).isFile()) {
        cxRemoteFile->setText(
            ftprules::proposedRemoteName(cxCheckName->isChecked(), cxRemoteFile->text(), ArchiveName));
        StaticText2->setText(QDir::toNativeSeparators(ArchiveName));
    }
    fillPasswordFromStore();
}

// accept, reject and the window's close button all arrive here. During an upload it returns
// without saving or closing, so the first request only stops the transfer; once finishUpload has
// cleared m_worker, the next one closes the dialog.
void TfmToFTP::done(int result)
{
    if (m_worker) {
        // Closing while sending stops the transfer first.
        m_stop->store(true);
        return;
    }
    saveSettings();
    QDialog::done(result);
}

// ---------------------------------------------------------------- upload

void TfmToFTP::btnRunClick()
{
    // The method is public, so the disabled button alone does not keep out a second call, which
    // would overwrite m_worker and m_stop.
    if (m_worker)
        return;
    const QString missing =
        ftprules::missingFieldMessage(cxHost->text(), cxUserID->text(), cxRemoteFile->text());
    if (!missing.isEmpty()) {
        txtState->setText(missing);
        return;
    }
    btnRun->setFocus();
    // The archive is looked at before any connection: without it there is
    // nothing to send.
    if (ArchiveName.isEmpty() || !QFileInfo(ArchiveName).isFile()) {
        txtState->setText(QStringLiteral("Архив источник отсутсвует!"));
        return;
    }

    // Everything the upload needs is copied out of the widgets here, since the worker must not
    // touch them. Host and folder are trimmed; user, password and remote name go as typed.
    net::FtpUploadRequest request;
    request.host = ftprules::withoutTrailingDelimiter(cxHost->text().trimmed());
    request.port = cxPort->value();
    request.user = cxUserID->text();
    request.password = cxPassword->text();
    request.folder = ftprules::withoutTrailingDelimiter(cxDir->text().trimmed());
    request.remoteName = cxRemoteFile->text();
    request.localFile = ArchiveName;
    request.connectTimeoutMs = connectTimeoutMs;
    request.responseTimeoutMs = responseTimeoutMs;
    // The last check comes before the button is disabled or a worker exists, so returning leaves
    // the dialog ready for another try.
    if (const QString problem = net::ftpRequestProblem(request); !problem.isEmpty()) {
        txtState->setText(problem);
        return;
    }

    btnRun->setEnabled(false);
    StaticText1->setText(QStringLiteral("Соединение с FTP >>"));
    NMFTPTransactionStart();
    // Both threads use the flag, hence the atomic. The worker captures its own copy of the pointer
    // and does not read the member, which belongs to this thread.
    m_stop = new std::atomic_bool(false);
    std::atomic_bool *stop = m_stop;
    // The worker only reports; every widget changes on this thread.
    m_worker = QThread::create([this, request, stop] {
        net::FtpUploadCallbacks callbacks;
        callbacks.status = [this](const QString &line) {
            QMetaObject::invokeMethod(
                this, [this, line] { NMFTPStatus(line); }, Qt::QueuedConnection);
        };
        callbacks.connected = [this] {
            QMetaObject::invokeMethod(
                this, [this] { NMFTPConnect(); }, Qt::QueuedConnection);
        };
        callbacks.progress = [this, stop](qint64 sent, qint64 total) {
            QMetaObject::invokeMethod(
                this, [this, sent, total] { NMFTPPacketSent(sent, total); }, Qt::QueuedConnection);
            return !stop->load();
        };
        callbacks.cancelled = [stop] { return stop->load(); };
        const net::FtpUploadResult result = net::ftpUpload(request, callbacks);
        // Posted last: Qt delivers these queued calls in posting order, so a late status or
        // progress line cannot overwrite the final texts. The request travels along so that the
        // password kept is the one sent, even if the box was edited meanwhile.
        QMetaObject::invokeMethod(
            this, [this, result, request] { finishUpload(result, request); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

void TfmToFTP::finishUpload(const net::FtpUploadResult &result, const net::FtpUploadRequest &request)
{
    // This call can arrive while the worker's function is still returning, and destroying a
    // running QThread ends the program. The flag goes after the wait because the callbacks may
    // read it until then.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    delete m_stop;
    m_stop = nullptr;
    btnRun->setEnabled(true);
    m_lastResult = result;

    using Outcome = net::FtpUploadResult::Outcome;
    const bool done = result.outcome == Outcome::Done;
    if (done) {
        NMFTPPacketSent(result.bytesSent, QFileInfo(request.localFile).size());
        NMFTPSuccess();
        // The password worked: the store keeps it for the next time.
        keepPassword(request);
    } else if (result.outcome == Outcome::ConnectFailed) {
        // What went wrong stays in the status line under the message.
        txtState->setText(result.message);
        NMFTPConnectionFailed(result.message);
    } else {
        NMFTPTransactionStop();
        // The connection line no longer claims a connection under way.
        StaticText1->setText(result.outcome == Outcome::Aborted ? QStringLiteral("Отправка отменена")
                                                                : QStringLiteral("Отправка не выполнена"));
        // libcurl's English words go to the log, not to the user.
        if (!result.technical.isEmpty())
            qWarning("FTP upload: %s", qPrintable(result.technical));
        // Cancelling was the user's own choice, so it brings no error box.
        if (result.outcome != Outcome::Aborted)
            msg::error(result.message);
    }
    // Listeners run while the dialog is still open, with lastResult set and isSending already
    // false.
    Q_EMIT uploadFinished(done);
    // accept() leads to done(), which saves and closes only because m_worker was cleared above.
    // After a failure the dialog stays open for another attempt.
    if (done && cxCheckClose->isChecked())
        accept();
}

// ---------------------------------------------------------------- client events

void TfmToFTP::NMFTPConnect()
{
    StaticText1->setText(QStringLiteral("Cоединение с FTP"));
}

void TfmToFTP::NMFTPStatus(const QString &text)
{
    txtState->setText(text);
}

void TfmToFTP::NMFTPConnectionFailed(const QString &reason)
{
    StaticText1->setText(QStringLiteral("соединение с FTP прервано"));
    msg::error(QStringLiteral("Ошибка соединения с FTP.") +
               (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason));
}

void TfmToFTP::NMFTPPacketSent(qint64 sent, qint64 total)
{
    StaticText1->setText(ftprules::bytesText(sent, total));
    ProgressBar->setValue(ftprules::percentSent(sent, total));
}

// Clears what an earlier attempt left, so a retry does not begin with a partly filled bar.
void TfmToFTP::NMFTPTransactionStart()
{
    ProgressBar->setValue(0);
    txtState->setText(QStringLiteral("Старт!"));
}

void TfmToFTP::NMFTPTransactionStop()
{
    txtState->setText(QStringLiteral("Остановлено!"));
}

void TfmToFTP::NMFTPSuccess()
{
    txtState->setText(QStringLiteral("Полностью загружено!"));
}
