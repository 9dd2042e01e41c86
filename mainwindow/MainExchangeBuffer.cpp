#include "MainExchangeBuffer.h"

#include "DataModule.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainActions.h"
#include "Servis.h"
#include "uBuf.h"

#include <QAction>
#include <QLayout>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

MainExchangeBuffer::MainExchangeBuffer(TfmMain &main, TDM &dm) : QObject(&main), m_main(main), m_dm(dm)
{
    setObjectName(QStringLiteral("MainExchangeBuffer"));
    // The journal and the buffer tabs share the journal panel through a
    // splitter, so the user sizes the buffer.
    QLayout *layout = main.Panel_GRID->layout();
    JournalGrid *journal = main.journalGrid();
    if (layout && journal && main.cxPageControlBUF) {
        SplitterBUF = new QSplitter(Qt::Vertical, main.Panel_GRID);
        SplitterBUF->setObjectName(QStringLiteral("SplitterBUF"));
        SplitterBUF->setChildrenCollapsible(false);
        const int at = layout->indexOf(journal);
        layout->removeWidget(journal);
        layout->removeWidget(main.cxPageControlBUF);
        SplitterBUF->addWidget(journal);
        SplitterBUF->addWidget(main.cxPageControlBUF);
        SplitterBUF->setStretchFactor(0, 3);
        SplitterBUF->setStretchFactor(1, 2);
        if (auto *box = qobject_cast<QBoxLayout *>(layout))
            box->insertWidget(at, SplitterBUF, 1);
        else
            layout->addWidget(SplitterBUF);
    }
    auto *hide = new QToolButton(main.cxPageControlBUF);
    hide->setObjectName(QStringLiteral("btnCloseBuf"));
    hide->setText(QStringLiteral("Спрятать"));
    hide->setAutoRaise(true);
    connect(hide, &QToolButton::clicked, this, [this] { btnCloseBufClick(); });
    main.cxPageControlBUF->setCornerWidget(hide, Qt::TopRightCorner);

    if (QAction *command = main.actions().action(QStringLiteral("aChengData"))) {
        command->setCheckable(true);
        main.actions().wire(QStringLiteral("aChengData"), [this] { aChengDataExecute(); });
    }
}

bool MainExchangeBuffer::panelShown() const
{
    return m_main.cxPageControlBUF && !m_main.cxPageControlBUF->isHidden();
}

void MainExchangeBuffer::cxCheckBoxBUFClick(bool shown)
{
    const TSaveCursor hourglass;
    if (QAction *command = m_main.actions().action(QStringLiteral("aChengData"))) {
        const QSignalBlocker quiet(command);
        command->setChecked(shown);
    }
    if (shown && m_main.journalGrid() && m_main.journalGrid()->NQSumm &&
        !m_main.journalGrid()->NQSumm->isChecked())
        m_main.journalGrid()->NQSumm->setChecked(true);
    m_main.cxPageControlBUF->setVisible(shown);
    if (shown && !m_window)
        dock();
}

void MainExchangeBuffer::dock()
{
    if (m_main.activeTab() != mainrules::MainTab::Summary) {
        m_main.setActiveTab(mainrules::MainTab::Summary);
        m_main.FilterChange();
    }
    m_window = new TfmBuf(m_dm);
    m_window->selectedOperations = [this] { return selectedOperationIds(); };
    m_window->operationsChanged = [this] {
        // The rows now carry their identifiers; the journal reads them anew.
        if (m_dm.Query1 && m_dm.Query1->isActive())
            m_dm.Query1->refresh();
        if (m_dm.Table1 && m_dm.Table1->isActive() && !m_dm.Table1->isEditing())
            m_dm.Table1->refresh();
    };
    QWidget *page = m_main.cxPageControlBUF->widget(0);
    if (!page->layout()) {
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
    }
    page->layout()->addWidget(m_window);
    m_window->show();
}

QList<qint64> MainExchangeBuffer::selectedOperationIds() const
{
    QList<qint64> ids;
    db::Table *journal = m_dm.Query1.get();
    JournalGrid *grid = m_main.journalGrid();
    if (!journal || !journal->isActive() || !grid)
        return ids;
    const int idColumn = journal->fieldByName(QStringLiteral("ID_NOP_M")).index();
    for (int row : grid->selectedRows()) {
        if (row >= 0 && row < journal->recordCount())
            ids << journal->valueAt(row, idColumn).toLongLong();
    }
    return ids;
}
