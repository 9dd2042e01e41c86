/*
 * Lets the user pick an existing file and remembers its folder between runs. The constructor reads
 * the last folder from the ini file into the window, and btOpenClick starts there, checks the
 * choice and writes the new folder back. A replaceable chooser, shared by all these windows, can
 * take the place of the file dialog.
 */
#include "uImportFromXLS.h"

#include "AppPaths.h"
#include "IniFile.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The constructor reads and btOpenClick writes under this same section and key; changing one side
// alone would lose the remembered folder.
const QString storageSection = QStringLiteral("TfmImportFromXLS");
const QString storageKey = QStringLiteral("OpenDialog_imp.InitialDir");

TfmImportFromXLS::FileChooser &chooser()
{
    static TfmImportFromXLS::FileChooser c;
    return c;
}

} // namespace

TfmImportFromXLS::FileChooser TfmImportFromXLS::setFileChooser(FileChooser c)
{
    // The old chooser is handed back so the caller can reinstall it later. Installing an empty one
    // brings back the file dialog.
    FileChooser previous = std::move(chooser());
    chooser() = std::move(c);
    return previous;
}

TfmImportFromXLS::TfmImportFromXLS(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Импорт из Excel"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    btRun = new QPushButton(QStringLiteral("Загрузить в Ледгора"), this);
    btRun->setToolTip(QStringLiteral("Открыть файл импорта Excel"));
    btOpen = new QPushButton(QStringLiteral("Открыть файл импорта Excel"), this);
    btOpen->setToolTip(QStringLiteral("Открыть файл импорта Excel"));
    top->addWidget(btRun);
    top->addWidget(btOpen);
    top->addStretch(1);
    layout->addLayout(top);
    layout->addStretch(1);
    connect(btRun, &QPushButton::clicked, this, &TfmImportFromXLS::btRunClick);
    connect(btOpen, &QPushButton::clicked, this, [this] { btOpenClick(); });

    const ini::IniFile storage(AppPaths::iniPath());
    m_initialDir = storage.readString(storageSection, storageKey);
}

QString TfmImportFromXLS::btOpenClick()
{
    QString chosen;
    if (chooser()) {
        chosen = chooser()(this, m_initialDir, fileFilter());
    } else {
        QFileDialog dialog(this, windowTitle(), m_initialDir, fileFilter());
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    // Both ways of asking end in this check. A cancelled dialog, a missing path or a folder
    // returns here, before the remembered folder changes.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return {};

    // Remember the folder for the next time, as the form storage did.
    m_initialDir = QFileInfo(chosen).absolutePath();
    try {
        ini::IniFile storage(AppPaths::iniPath());
        storage.writeString(storageSection, storageKey, m_initialDir);
        storage.save();
    } catch (const ini::IniError &) {
        // The folder is a convenience; failing to keep it changes nothing else.
    }
    return chosen;
}
