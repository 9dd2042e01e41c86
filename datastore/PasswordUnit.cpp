/*
 * Reads the stored password text, asks for the password until it is matched, refused or cancelled,
 * and takes a new one in a second dialog. AdmitByPassword builds TPasswordDlg on the stored text,
 * and each OK goes through PasswordAttempts to PasswordHash::verify; the dialog's result code
 * carries the answer back. TChangePassForm only checks that its two entries agree: hashing and
 * saving the new text are left to its caller.
 */
#include "PasswordUnit.h"

#include "Database.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PasswordHash.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The password is a gate of the program: the data file itself is not
// enciphered, and whoever sets a password should know it.
QLabel *guardNote(QWidget *parent)
{
    auto *note = new QLabel(QStringLiteral("Пароль защищает вход в программу, а не файл данных."), parent);
    note->setObjectName(QStringLiteral("GuardNote"));
    note->setWordWrap(true);
    return note;
}

} // namespace

QString StoredPassword(db::Database &database)
{
    // Sorted so that, should there be several rows, the one with the lowest "Family" is read each
    // time.
    return database.scalar(QStringLiteral("SELECT \"Password\" FROM \"Family\" ORDER BY \"Family\" LIMIT 1"))
        .toString();
}

bool AdmitByPassword(const QString &stored, QWidget *parent)
{
    TPasswordDlg dialog(stored, parent);
    // With no password set the dialog is built but not run, so nothing appears; otherwise
    // cancelling counts as not admitted, just as a refusal does.
    if (dialog.noPassword())
        return true;
    return dialog.exec() == QDialog::Accepted;
}

PasswordAttempts::Result PasswordAttempts::check(const QString &typed)
{
    // Counted before the test and never reset: wrong entries 1 to 3 give TryAgain, the fourth
    // makes 4 > 3 and gives Refused. A right password is accepted whatever the count, as it is
    // tested first.
    ++m_attempts;
    if (PasswordHash::verify(typed, m_stored))
        return Result::Accepted;
    return m_attempts > 3 ? Result::Refused : Result::TryAgain;
}

TPasswordDlg::TPasswordDlg(const QString &stored, QWidget *parent)
    : QDialog(parent), m_attempts(stored), m_noPassword(PasswordHash::isNone(stored))
{
    // The second letter is a Latin "o", as users of the program know it.
    setWindowTitle(QStringLiteral("Пoдключение"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_edit = new QLineEdit(this);
    m_edit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пароль:"), m_edit);
    layout->addLayout(form);
    layout->addWidget(guardNote(this));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPasswordDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TPasswordDlg::reject);
    layout->addWidget(buttons);
    m_edit->setFocus();
    // Taken last, when the layout holds every widget the size must fit.
    setFixedSize(sizeHint());
}

void TPasswordDlg::accept()
{
    // OK does not close the dialog by itself. Only the QDialog calls below end exec(), so TryAgain
    // leaves it open with the same counter.
    switch (m_attempts.check(m_edit->text())) {
    case PasswordAttempts::Result::Accepted:
        QDialog::accept();
        return;
    case PasswordAttempts::Result::TryAgain:
        msg::error(QStringLiteral("Пароль не верен! В доступе отказано!!!"));
        m_edit->clear();
        m_edit->setFocus();
        return;
    case PasswordAttempts::Result::Refused:
        msg::error(QStringLiteral("Пароль не верен! В доступе отказано!!!"));
        QDialog::reject();
        return;
    }
}

TChangePassForm::TChangePassForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Изменение пароля "));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_first = new QLineEdit(this);
    m_second = new QLineEdit(this);
    // Masked: a password is never shown on the screen.
    m_first->setEchoMode(QLineEdit::Password);
    m_second->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Введите новый пароль:"), m_first);
    form->addRow(QStringLiteral("Подтверждение пароля:"), m_second);
    layout->addLayout(form);
    layout->addWidget(
        new QLabel(QStringLiteral("(чтобы отменить запрос пароля -\nоставьте оба поля пустыми)"), this));
    layout->addWidget(guardNote(this));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OК"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TChangePassForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TChangePassForm::reject);
    layout->addWidget(buttons);
    m_first->setFocus();
}

QString TChangePassForm::newPassword() const
{
    // Plain text exactly as typed, not a hash.
    return m_first->text();
}

void TChangePassForm::accept()
{
    // The comparison is exact, so "abc" and "Abc" differ. Two empty fields are equal and pass,
    // which is how a password is removed.
    if (m_first->text() != m_second->text()) {
        msg::warning(QStringLiteral("Пароли не совпадают!.."));
        m_first->setFocus();
        return;
    }
    QDialog::accept();
}
