/*
 * Builds a small dialog in code: a path line with a browse button, above an accept and a reject
 * button. The text of the line is the dialog's whole result. Accepting closes the dialog with any
 * text in it, an empty one too, so the caller reads the line through Directory() afterwards.
 */
#include "SelDirUnit.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfmSelDir::TfmSelDir(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Выберите директорию расположения данных"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Полный путь к данным:"), this));
    auto *row = new QHBoxLayout;
    m_directory = new QLineEdit(this);
    m_directory->setMinimumWidth(360);
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Выбрать директорию"));
    connect(browse, &QToolButton::clicked, this, [this] {
        // The chooser starts at the path already typed. It answers an empty string when it is
        // cancelled, and the typed path then stays.
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Выбрать директорию"),
                                                                 m_directory->text());
        if (!folder.isEmpty())
            m_directory->setText(folder);
    });
    row->addWidget(m_directory);
    row->addWidget(browse);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Открыть"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmSelDir::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmSelDir::reject);
    layout->addWidget(buttons);
}
