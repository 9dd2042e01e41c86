#include "g_OpenBinDialog.h"

#include "g_OemMemo.h"
#include "g_OpenBinDialogRules.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

TGOpenBinDialog::TGOpenBinDialog(QWidget *parent) : QFileDialog(parent)
{
    // The side panel needs Qt's own dialog: a desktop's native dialog cannot
    // carry a widget of ours.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFilterText(QStringLiteral("Файлы данных (*.bin,*.rom)|*.bin;*.rom|Все файлы (*.*)|*.*"));

    MemoPanel = new QFrame(this);
    MemoPanel->setObjectName(QStringLiteral("MemoPanel"));
    MemoPanel->setFocusPolicy(Qt::NoFocus);
    auto *panelLayout = new QVBoxLayout(MemoPanel);
    panelLayout->setContentsMargins(6, 6, 6, 6);

    SizeLabel = new QLabel(MemoPanel);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    panelLayout->addWidget(SizeLabel);

    RemPanel = new QFrame(MemoPanel);
    RemPanel->setObjectName(QStringLiteral("RemPanel"));
    RemPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *remLayout = new QVBoxLayout(RemPanel);
    NoDescriptionLabel = new QLabel(QStringLiteral("Нет описания файла"), RemPanel);
    NoDescriptionLabel->setAlignment(Qt::AlignCenter);
    remLayout->addWidget(NoDescriptionLabel);
    Memo = new TGOemMemo(RemPanel);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->hide();
    remLayout->addWidget(Memo);
    panelLayout->addWidget(RemPanel, 1);
    MemoPanel->setMinimumWidth(220);

    // Qt's dialog lays itself out on a grid; the panel takes a column of its
    // own on the right, over the whole height.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(MemoPanel, 0, grid->columnCount(), grid->rowCount(), 1);

    connect(this, &QFileDialog::currentChanged, this, &TGOpenBinDialog::showFileInfo);
}

void TGOpenBinDialog::setFilterText(const QString &filter)
{
    m_filter = filter;
    setNameFilters(openbin::nameFilters(filter));
}

bool TGOpenBinDialog::Execute()
{
    return exec() == QDialog::Accepted;
}

void TGOpenBinDialog::showFileInfo(const QString &path)
{
    SizeLabel->setText(openbin::fileSizeText(path));
    const QString description = openbin::findDescription(path, FilterMemo);
    bool shown = false;
    if (!description.isEmpty()) {
        try {
            Memo->loadFromFile(description);
            shown = true;
        } catch (const std::exception &) {
            // An unreadable description is no reason to break the dialog:
            // the panel says there is none.
        }
    }
    Memo->setVisible(shown);
    NoDescriptionLabel->setVisible(!shown);
}
