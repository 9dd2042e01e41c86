#pragma once
// The access-password dialog shown before a data folder is used, and the
// change-password dialog. The stored form of the password is PasswordHash's;
// the password guards the program, not the data file.
#include <QDialog>

class QLineEdit;
class QLabel;
namespace db {
class Database;
}

// The settings row's "Password" of the connected data folder. Throws
// db::DbError when the row cannot be read.
QString StoredPassword(db::Database &database);
// The access check before a data folder is used: nothing to ask when no
// password is set, else the access-password dialog; true when the user is
// let in (the fourth wrong entry in a row refuses).
bool AdmitByPassword(const QString &stored, QWidget *parent = nullptr);

// Counts the tries at the access password: the fourth wrong entry in a row
// refuses access.
class PasswordAttempts {
public:
    enum class Result { Accepted, TryAgain, Refused };
    explicit PasswordAttempts(QString stored) : m_stored(std::move(stored)) {}
    Result check(const QString &typed);
    int attempts() const { return m_attempts; }

private:
    QString m_stored;
    int m_attempts = 0;
};

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    // stored: the settings row's "Password".
    explicit TPasswordDlg(const QString &stored, QWidget *parent = nullptr);
    // True when no password is set: the caller does not show the dialog.
    bool noPassword() const { return m_noPassword; }

    QLineEdit *passwordEdit() const { return m_edit; }

public Q_SLOTS:
    void accept() override;

private:
    PasswordAttempts m_attempts;
    bool m_noPassword = false;
    QLineEdit *m_edit = nullptr;
};

class TChangePassForm : public QDialog {
    Q_OBJECT
public:
    explicit TChangePassForm(QWidget *parent = nullptr);
    // The new password (empty: remove the password).
    QString newPassword() const;

    QLineEdit *firstEdit() const { return m_first; }
    QLineEdit *secondEdit() const { return m_second; }

public Q_SLOTS:
    void accept() override;

private:
    QLineEdit *m_first = nullptr;
    QLineEdit *m_second = nullptr;
};
