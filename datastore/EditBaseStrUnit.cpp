/*
 * Builds a small form with a name and a folder path, and hands both texts back as typed. The
 * caller fills it through setEntry, runs the dialog and reads entryName and entryPath. The home
 * folder given at construction never changes the path text; it only resolves a relative one for
 * the folder picker and the data check.
 */
#include "EditBaseStrUnit.h"

#include "BaseManagerRules.h"
#include "Messages.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfmEditBaseStr::TfmEditBaseStr(const QString &home, QWidget *parent) : QDialog(parent), m_home(home)
{
    setWindowTitle(QStringLiteral("База данных - свойства"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(QStringLiteral("Новая база"), this);
    m_name->setMaxLength(128);
    form->addRow(QStringLiteral("Наименование:"), m_name);

    auto *pathRow = new QHBoxLayout;
    m_path = new QLineEdit(this);
    m_path->setMaxLength(255);
    m_path->setMinimumWidth(360);
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this] {
        QString start = m_path->text().trimmed();
        // A relative path is resolved against the home folder, so with home "/home/u" the text
        // "data" opens the picker at "/home/u/data". An empty text stays empty and leaves the
        // starting folder to the picker.
        if (!start.isEmpty())
            start = QDir(m_home).absoluteFilePath(start);
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Путь:"), start);
        // A cancelled picker returns an empty string, which must not wipe the path already typed.
        if (!folder.isEmpty())
            m_path->setText(QDir::toNativeSeparators(folder));
    });
    pathRow->addWidget(m_path);
    pathRow->addWidget(browse);
    form->addRow(QStringLiteral("Путь:"), pathRow);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    // Goes to btOkClick and not straight to accept, so that the data check runs before the dialog
    // closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmEditBaseStr::btOkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmEditBaseStr::reject);
    layout->addWidget(buttons);
}

QString TfmEditBaseStr::entryName() const
{
    return m_name->text();
}

QString TfmEditBaseStr::entryPath() const
{
    return m_path->text();
}

void TfmEditBaseStr::setEntry(const QString &name, const QString &path)
{
    // The line edits cut what exceeds their limits: 128 characters for the name, 255 for the path.
    m_name->setText(name);
    m_path->setText(path);
}

void TfmEditBaseStr::btOkClick()
{
    // A folder without data yet is allowed (it may be filled later or lie on
    // a drive that is not mounted now): the user is told and the entry kept.
    if (!BaseManagerRules::folderHoldsData(entryPath(), m_home))
        msg::error(BaseManagerRules::noDataMessage(entryPath()));
    accept();
}
