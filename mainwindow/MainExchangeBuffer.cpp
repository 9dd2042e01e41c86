/*
 * Docks the exchange buffer under the journal and runs the bank-statement import through it. Both
 * the command and the import show the panel by cxCheckBoxBUFClick(), which creates the buffer
 * window once, on first showing; hiding keeps it. The buffer window calls back here for the
 * selected operations and to have the journal read again. The import passes from the source
 * chooser, through an optional download and the statement window, to the buffer's import page.
 */
#include "MainExchangeBuffer.h"

#include "BankBrowserLoader.h"
#include "DataModule.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "Servis.h"
#include "UrlOpener.h"
#include "uBuf.h"
#include "ueOrvi.h"
#include "ueOrviLoagXML.h"
#include "xmlimp_main.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

// The main window is the QObject parent and so owns this object. Its journal panel, buffer tabs
// and actions must be built before, as they are rearranged and wired here.
MainExchangeBuffer::MainExchangeBuffer(TfmMain &main, TDM &dm) : QObject(&main), m_main(main), m_dm(dm)
{
    setObjectName(QStringLiteral("MainExchangeBuffer"));
    runDialog = [](QDialog &dialog) { return dialog.exec(); };
    // The journal (with the articles panel at its left, when they share a
    // row) and the buffer tabs share the journal panel through a splitter,
    // so the user sizes the buffer.
    QLayout *layout = main.Panel_GRID->layout();
    QWidget *journal = main.journalGrid();
    if (auto *row = main.Panel_GRID->findChild<QSplitter *>(QStringLiteral("JournalRow")))
        journal = row;
    if (layout && journal && main.cxPageControlBUF) {
        SplitterBUF = new QSplitter(Qt::Vertical, main.Panel_GRID);
        SplitterBUF->setObjectName(QStringLiteral("SplitterBUF"));
        SplitterBUF->setChildrenCollapsible(false);
        // The journal's position is taken before it leaves the layout, so that the splitter can be
        // inserted at the same place.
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
        // Checkable, so that the command can show whether the panel is open.
        command->setCheckable(true);
        main.actions().wire(QStringLiteral("aChengData"), [this] { aChengDataExecute(); });
    }
    if (QAction *command = main.actions().action(QStringLiteral("aBankImportsXML"))) {
        main.actions().wire(QStringLiteral("aBankImportsXML"), [this] { aBankImportsXMLExecute(); });
        // Offered to the partner bank's customers only.
        const bool offered = tx::partner_ImportActive() == QLatin1String("Y");
        command->setVisible(offered);
        command->setEnabled(offered);
    }
}

void MainExchangeBuffer::aBankImportsXMLExecute()
{
    // "Выбор источника загрузки данных" in the statement window comes back
    // here for another choice.
    for (;;) {
        // Stays empty unless a statement is downloaded; this later tells whether there is a file
        // to remove.
        QString statementFile;
        {
            // The inner block ends the chooser's and the download window's lives before the
            // statement window opens.
            TfmeOrvi chooser(&m_main);
            if (runDialog(chooser) != QDialog::Accepted)
                return;
            if (chooser.choice() == TfmeOrvi::OpenPersonalSection) {
                UrlOpener::open(tx::eOrviWWW());
                return;
            }
            if (chooser.choice() == TfmeOrvi::FromInternet) {
                if (!bankbrowser::factoryOrTell())
                    return;
                TfmeOrviWWW download(&m_main);
                if (runDialog(download) != QDialog::Accepted) {
                    m_main.repaint();
                    return;
                }
                statementFile = download.SavedFile;
            }
        }
        // Showing the panel also creates the buffer window on first use, which the steps below
        // work on.
        if (!panelShown())
            cxCheckBoxBUFClick(true);
        if (!m_window)
            return;
        // The table of an earlier import is closed before the statement window runs, and the
        // import page is brought to the front.
        m_window->CloseImportTable();
        m_window->cxPageControl1->setCurrentWidget(m_window->cxTabSheetImport);

        TfmBankMain statement(m_dm, &m_main);
        statement.StatementFile = statementFile;
        const int result = runDialog(statement);
        // The downloaded statement holds the user's bank data: it goes as
        // soon as it was read.
        if (!statementFile.isEmpty())
            QFile::remove(statementFile);
        // Asked before the result is looked at, so a wish for another source starts the loop again
        // instead of counting as a cancel. The downloaded file is already gone by then, and the
        // next round begins with an empty name.
        if (statement.sourceRequested)
            continue;
        if (result != QDialog::Accepted)
            return;
        m_window->dxBarEditMemo->clear();
        if (!m_window->OpenImportTable(statement.WorkFileName))
            return;
        // The hook holds a reference to the local statement window, so it may be called only while
        // that window lives. It is set just before the import and taken off right after, since
        // m_window outlives this method.
        m_window->beforeImport = [&statement](exchange::ImportService &service) {
            statement.applyBeforeImport(service);
        };
        m_window->Add_to_BASEExecute();
        m_window->beforeImport = nullptr;
        return;
    }
}

bool MainExchangeBuffer::panelShown() const
{
    // isHidden() tells whether the tabs themselves were hidden; isVisible() would also answer
    // false while the main window is not shown, and the command would then toggle the wrong way.
    return m_main.cxPageControlBUF && !m_main.cxPageControlBUF->isHidden();
}

void MainExchangeBuffer::cxCheckBoxBUFClick(bool shown)
{
    const TSaveCursor hourglass;
    if (QAction *command = m_main.actions().action(QStringLiteral("aChengData"))) {
        const QSignalBlocker quiet(command);
        // Set explicitly because the close button and the bank import come here without going
        // through the command.
        command->setChecked(shown);
    }
    // Hiding the panel later does not switch the multiple selection off again.
    if (shown && m_main.journalGrid() && m_main.journalGrid()->NQSumm &&
        !m_main.journalGrid()->NQSumm->isChecked())
        m_main.journalGrid()->NQSumm->setChecked(true);
    m_main.cxPageControlBUF->setVisible(shown);
    if (shown && !m_window)
        dock();
}

void MainExchangeBuffer::dock()
{
    // Done on the first showing only, since dock() runs once; the filter is applied after the tab
    // has been changed.
    if (m_main.activeTab() != mainrules::MainTab::Summary) {
        m_main.setActiveTab(mainrules::MainTab::Summary);
        m_main.FilterChange();
    }
    // Created without a parent; adding it to the page's layout below makes the page its owner.
    m_window = new TfmBuf(m_dm);
    m_window->selectedOperations = [this] { return selectedOperationIds(); };
    m_window->operationsChanged = [this] {
        // The rows now carry their identifiers; the journal reads them anew.
        if (m_dm.Query1 && m_dm.Query1->isActive())
            m_dm.Query1->refresh();
        // The refresh is skipped while a row of Table1 is being edited.
        if (m_dm.Table1 && m_dm.Table1->isActive() && !m_dm.Table1->isEditing())
            m_dm.Table1->refresh();
    };
    QWidget *page = m_main.cxPageControlBUF->widget(0);
    // A widget takes only one layout, so one is made only if the page has none.
    if (!page->layout()) {
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
    }
    page->layout()->addWidget(m_window);
    m_window->show();
}

// Grid row numbers serve directly as record positions in Query1, so both must show the same rows
// in the same order. Without an open query or a grid the list is empty.
QList<qint64> MainExchangeBuffer::selectedOperationIds() const
{
    QList<qint64> ids;
    db::Table *journal = m_dm.Query1.get();
    JournalGrid *grid = m_main.journalGrid();
    if (!journal || !journal->isActive() || !grid)
        return ids;
    const int idColumn = journal->fieldByName(QStringLiteral("ID_NOP_M")).index();
    for (int row : grid->selectedRows()) {
        // A row number outside the current records is passed over: with 10 records, rows 0 to 9
        // count.
        if (row >= 0 && row < journal->recordCount())
            ids << journal->valueAt(row, idColumn).toLongLong();
    }
    return ids;
}
