#pragma once
// The editor of one entry of the database list: a name and a data folder.
// Saving warns when the folder holds no data but keeps the entry as typed.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TfmEditBaseStr : public QDialog {
    Q_OBJECT
public:
    // `home` resolves relative folders for the data check.
    explicit TfmEditBaseStr(const QString &home, QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *pathEdit() const { return m_path; }
    QString entryName() const;
    QString entryPath() const;
    void setEntry(const QString &name, const QString &path);

public Q_SLOTS:
    // "Сохранить": the data notice when the folder holds none, then OK.
    void btOkClick();

private:
    QString m_home;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_path = nullptr;
};
