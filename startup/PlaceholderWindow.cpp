/*
 * Shows the data module's Query1, its filter cleared, in a table that fills the window, with the
 * data folder's path in the status bar.
 */
#include "PlaceholderWindow.h"

#include "DataModule.h"
#include "DatasetModel.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

PlaceholderWindow::PlaceholderWindow(TDM &dm, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Ледгора (professional)"));
    auto *view = new QTableView(this);
    if (dm.Query1) {
        dm.Query1->setFilter(QString());
        dm.ReopenDataSet(dm.Query1.get());
    }
    // The view is the model's parent and deletes it; setModel takes no ownership.
    auto *model = new ui::DatasetModel(dm.ds_Query1, view);
    view->setModel(model);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    setCentralWidget(view);
    statusBar()->addWidget(new QLabel(QDir::toNativeSeparators(dm.DataPath), this));
    resize(1000, 600);
}
