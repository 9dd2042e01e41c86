// The journal grid's layout part: its columns in their built order with
// widths and hidden flags, the layout files ("grid_storage" of an ini file,
// "Default.dat", ".grid" files) and the column customisation window.
#include "JournalGrid.h"

#include "AppPaths.h"
#include "DatasetModel.h"
#include "GridLayoutFile.h"
#include "GroupingProxyModel.h"
#include "Languageconst.h"
#include "Messages.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// One built column: the model's field name, its starting width in pixels, and whether it starts
// out hidden.
struct ColumnDef {
    const char *field;
    int width;
    bool hidden;
};

// The journal's columns in their built order.
constexpr ColumnDef kColumns[] = {
    {"PLAN_IND", 22, false},
    {"Image_Type", 22, false},
    {"DateOnly", 76, false},
    {"ImageType", 21, false},
    {"txt_GroupPay_copy", 167, true},
    {"NOPDESCR_Template", 187, false},
    {"IN", 87, false},
    {"OUT", 89, false},
    {"ValutaText", 46, false},
    {"Curs", 38, false},
    {"ClientName_copy", 137, false},
    {"SchetText", 124, false},
    {"MEMO", 328, false},
    {"fYear", 54, true},
    {"fMonth", 108, true},
    {"txtDolg", 250, false},
    {"txtDayWeek", 80, true},
    {"txtGroup_PR", 250, true},
    {"txtGroup_CL", 250, true},
    {"txtGroup_SH", 250, true},
    {"DATE_M", 125, false},
    {"tColor", 40, true},
    {"tColorFont", 40, true},
    {"txtPrv", 250, true},
};

// For the Latin field names of the table only; Cyrillic text such as GridFilter has to go through
// fromUtf8() instead.
QString str(const char *text)
{
    return QString::fromLatin1(text);
}

const char *const GridFilter = "Файл настроек (*.grid)";

} // namespace

// The table's order carries over to the customisation list, and setViewFilter() accepts only
// criteria on these names.
QStringList JournalGrid::columnFields()
{
    QStringList names;
    for (const ColumnDef &def : kColumns)
        names << str(def.field);
    return names;
}

QStringList JournalGrid::hiddenFields()
{
    QStringList names;
    for (const ColumnDef &def : kColumns)
        if (def.hidden)
            names << str(def.field);
    return names;
}

void JournalGrid::applyBuiltColumns()
{
    // The widths were chosen for a small font; a date must still fit.
    const int dateWidth = m_view->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 16;
    // The built width is a minimum. If the moment text measures 130, DATE_M gets 146 instead of
    // 125; at 100 it would need 116 and stays at 125.
    const int momentWidth =
        m_view->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16;
    for (const ColumnDef &def : kColumns) {
        const int column = columnOf(str(def.field));
        if (column < 0)
            continue;
        int width = def.width;
        if (str(def.field) == QLatin1String("DateOnly"))
            width = std::max(width, dateWidth);
        else if (str(def.field) == QLatin1String("DATE_M"))
            width = std::max(width, momentWidth);
        // Hidden columns get their width too, so one that is ticked on later appears at its built
        // size. Column positions are not touched.
        m_view->setColumnWidth(column, width);
        m_view->setColumnHidden(column, def.hidden);
    }
}

// Saving and loading share this name; changing it would leave the settings in existing layout
// files unread.
QString JournalGrid::layoutSection()
{
    return QStringLiteral("grid_storage");
}

QString JournalGrid::defaultLayoutPath()
{
    return AppPaths::homeFile(tx::lg_ToolsGrig() + QStringLiteral(".ini"));
}

// The path returned may not exist when no shipped copy is found, which is why resetToFactory()
// checks for the file first.
QString JournalGrid::factoryLayoutPath()
{
    const QString shipped = AppPaths::findShipped(QStringLiteral("Default.dat"));
    return shipped.isEmpty() ? AppPaths::homeFile(QStringLiteral("Default.dat")) : shipped;
}

void JournalGrid::saveLayout(const QString &path) const
{
    m_layout->save(path, layoutSection(), true);
}

bool JournalGrid::loadLayout(const QString &path)
{
    const bool loaded = m_layout->load(path, layoutSection());
    // Set after the load, so the branch marks follow the grouping in force by then. It runs even
    // when the load reports failure.
    m_view->setRootIsDecorated(!m_proxy->groupColumns().isEmpty() || splitLinesShown());
    return loaded;
}

bool JournalGrid::resetToFactory(const QString &path)
{
    // Checked before anything is reset, so a missing file leaves the user's present layout alone.
    if (!QFileInfo::exists(path))
        return false;
    // The built state comes back first and the file is laid over it, so settings made since do not
    // show through where the file is silent.
    m_layout->restoreDefault();
    loadLayout(path);
    return true;
}

// withNotice silences only the success message; a failed save is reported either way.
void JournalGrid::aGridDefaltExecute(bool withNotice)
{
    try {
        saveLayout(defaultLayoutPath());
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    if (withNotice)
        msg::info(tx::lg_SaveTools());
}

bool JournalGrid::aGridToolsClearExecute(const QString &path)
{
    if (!resetToFactory(path)) {
        msg::error(tx::lg_NotExistFile() + QStringLiteral(" [") + QFileInfo(path).fileName() +
                   QStringLiteral("]!"));
        return false;
    }
    msg::info(tx::lg_CancelTollsGrid());
    return true;
}

void JournalGrid::NGridToFileClick()
{
    QString path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("Настройки.grid"),
                                                QString::fromUtf8(GridFilter));
    if (path.isEmpty())
        return;
    // Only a name without any suffix is completed: "my" becomes "my.grid", while "my.ini" is kept
    // as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".grid");
    try {
        saveLayout(path);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
}

void JournalGrid::NGridRestoreFromFileClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QStringLiteral("Настройки.grid"),
                                                      QString::fromUtf8(GridFilter));
    if (!path.isEmpty())
        loadLayout(path);
}

// One window serves all calls: it is found again by its object name, and as a child of the grid it
// goes when the grid goes. The tick handler is connected only on creation, since connecting on
// each call would run it several times per tick.
QWidget *JournalGrid::aGridToolsExecute()
{
    // The customisation stays open beside the grid, a little see-through,
    // and shows or hides the columns as they are ticked.
    auto *form = findChild<QDialog *>(QStringLiteral("GridCustomization"));
    if (!form) {
        form = new QDialog(this, Qt::Tool);
        form->setObjectName(QStringLiteral("GridCustomization"));
        form->setWindowTitle(QStringLiteral("Настроить вид таблицы"));
        form->setWindowOpacity(200.0 / 255.0);
        auto *layout = new QVBoxLayout(form);
        auto *list = new QListWidget(form);
        list->setObjectName(QStringLiteral("columns"));
        layout->addWidget(list);
        connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
            const int column = item->data(Qt::UserRole).toInt();
            const bool shown = item->checkState() == Qt::Checked;
            m_view->setColumnHidden(column, !shown);
        });
    }
    auto *list = form->findChild<QListWidget *>(QStringLiteral("columns"));
    // Filling the list would otherwise fire itemChanged. Already at setData() the handler would
    // see an item with a column but no tick yet, hide that column, and the tick below would then
    // be read from the wrong state.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const QString &field : columnFields()) {
        const int column = columnOf(field);
        if (column < 0)
            continue;
        auto *item = new QListWidgetItem(m_model->headerData(column, Qt::Horizontal).toString(), list);
        // The item carries its column number because fields missing from the model are skipped, so
        // a list row need not equal a column.
        item->setData(Qt::UserRole, column);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_view->isColumnHidden(column) ? Qt::Unchecked : Qt::Checked);
    }
    form->show();
    form->raise();
    return form;
}
