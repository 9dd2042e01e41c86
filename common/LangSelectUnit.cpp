/*
 * Builds the dialog's widgets in code and fills the combo box from listLanguages. Both
 * constructors end in build, which adds a choice's name to the box and its path to FilePaths in
 * the same loop step, so one index fits both. OK turns the current index into SelectedFile; Cancel
 * leaves it as build set it.
 */
#include "LangSelectUnit.h"

#include "AppPaths.h"
#include "LangSelectRules.h"
#include "Languageconst.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString homeLanguageDir()
{
    const QString dir = AppPaths::homeFile(QStringLiteral("Language"));
    QDir().mkpath(dir); // a folder that cannot be made just lists the Russian entry
    return dir;
}

QString russianLanguageFile()
{
    const QString relative = QStringLiteral("Language/Russian.lng");
    const QString shipped = AppPaths::findShipped(relative);
    // Without a shipped copy the home's path is returned unchecked; the list shows a Russian entry
    // even when that file is missing.
    return shipped.isEmpty() ? AppPaths::homeFile(relative) : shipped;
}

} // namespace

TfmLangSelect::TfmLangSelect(QWidget *parent) : QDialog(parent)
{
    const QString languageDir = homeLanguageDir();
    build(languageDir, russianLanguageFile());
}

TfmLangSelect::TfmLangSelect(const QString &languageDir, const QString &russianFile, QWidget *parent)
    : QDialog(parent)
{
    build(languageDir, russianFile);
}

void TfmLangSelect::build(const QString &languageDir, const QString &russianFile)
{
    setObjectName(QStringLiteral("fmLangSelect"));
    setWindowTitle(QStringLiteral("Choose language of the interface"));
    // CustomizeWindowHint drops the default decorations, so just the title, system menu and close
    // button named here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Language of the interface:"), this);
    cxComboBox1 = new QComboBox(this);
    cxComboBox1->setEditable(false);
    QFont bold = cxComboBox1->font();
    bold.setBold(true);
    cxComboBox1->setFont(bold);
    Label1->setBuddy(cxComboBox1);

    PanelBottom = new QWidget(this);
    btOk = new QPushButton(QStringLiteral("OK"), PanelBottom);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), PanelBottom);
    auto *buttons = new QHBoxLayout(PanelBottom);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(cxComboBox1);
    layout->addStretch();
    layout->addWidget(PanelBottom);

    connect(btOk, &QPushButton::clicked, this, &TfmLangSelect::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The preselection follows the language name now in the text table, not a stored file path.
    const LanguageList list = listLanguages(languageDir, russianFile, tx::lg_Language());
    for (const LanguageChoice &choice : list.entries) {
        cxComboBox1->addItem(choice.name);
        FilePaths << choice.path;
    }
    // constFirst needs a non-empty list, which the Russian entry, added unconditionally,
    // guarantees even for an empty folder.
    SelectedFile = FilePaths.constFirst();
    cxComboBox1->setCurrentIndex(list.preselected);
    setMinimumWidth(320);
}

void TfmLangSelect::btOkClick()
{
    const int index = cxComboBox1->currentIndex();
    // The index is -1 when nothing is selected; SelectedFile then keeps its value and the dialog
    // still accepts.
    if (index >= 0 && index < FilePaths.size())
        SelectedFile = FilePaths.at(index);
    accept();
}
