/*
 * Lets the user tick accounts, choose a period and have the balances written to a workbook. Ticks
 * are stored in the accounts table, not in the window, so the report's SQL finds them by itself
 * and they outlast the dialog. Because that SQL bypasses the open dataset, an edit still pending
 * in the table is posted before a bulk tick or a report, and the table is reopened after the bulk
 * tick. Column widths and the focused account are read from the ini file at the end of
 * construction and written back on destruction.
 */
#include "uRepAcc.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DatasetTreeModel.h"
#include "DateBox.h"
#include "Field.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Servis.h"
#include "Table.h"
#include "WindowPlacement.h"
#include "WorkbookReport.h"
#include "uRepAccRules.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString RepAccSection = QStringLiteral("TfmRepAcc");
const QString Tick = QStringLiteral("fSys1");

// The accounts tree with a tick in the name column: the tick is the row's
// "fSys1", written into the table at once.
class TickTreeModel : public ui::DatasetTreeModel {
public:
    using ui::DatasetTreeModel::DatasetTreeModel;

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = ui::DatasetTreeModel::flags(index) & ~Qt::ItemIsEditable;
        if (index.isValid() && index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::CheckStateRole && index.column() == 0) {
            const db::Dataset *set = dataset();
            const int row = datasetRowOf(index);
            if (!set || row < 0)
                return {};
            // A table without the tick field yields no check state, so the rows are drawn without
            // a box; a null tick reads as 0 and shows as unticked.
            const db::Field *tick = set->findField(Tick);
            if (!tick)
                return {};
            return set->valueAt(row, tick->index()).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
        }
        return ui::DatasetTreeModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == 0 ? QStringLiteral("Счет") : QStringLiteral("Валюта");
        return ui::DatasetTreeModel::headerData(section, orientation, role);
    }
    // Ticks one row: a folder's tick is its own and is not passed down to the accounts under it.
    // The row also becomes the current one of the dataset behind the tree.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != 0)
            return ui::DatasetTreeModel::setData(index, value, role);
        db::Dataset *set = dataset();
        const int row = datasetRowOf(index);
        if (!set || row < 0)
            return false;
        try {
            // An edit left open on another row is saved first, since the current row is about to
            // move and a new edit begins.
            if (set->isEditing())
                set->post();
            set->setCurrentRow(row);
            set->edit();
            // Qt::Checked is 2 while the table keeps 1, so the value is compared and not stored as
            // it comes; a partial check counts as 0.
            set->setValue(Tick, value.toInt() == Qt::Checked ? 1 : 0);
            set->post();
        } catch (const std::exception &) {
            // A failed edit or post must not leave the table in edit mode. The false result tells
            // the view that the tick was not taken.
            if (set->isEditing())
                set->cancel();
            return false;
        }
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
};

} // namespace

TfmRepAcc::TfmRepAcc(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmRepAcc"));
    setWindowTitle(QStringLiteral("Отчет по счетам за период"));
    auto *layout = new QVBoxLayout(this);

    auto *periodRow = new QHBoxLayout;
    PeriodButton = new QToolButton(this);
    PeriodButton->setText(QStringLiteral(" Отчетный период"));
    PeriodButton->setIcon(QIcon::fromTheme(QStringLiteral("view-calendar")));
    PeriodButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PeriodButton->setPopupMode(QToolButton::InstantPopup);
    PopupMenuPeriod = new QMenu(PeriodButton);
    PeriodButton->setMenu(PopupMenuPeriod);
    periodRow->addWidget(PeriodButton);
    const auto dateEdit = [this](const QString &hint) {
        auto *edit = new ui::DateBox(QDate::currentDate(), this);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setToolTip(hint);
        return edit;
    };
    periodRow->addWidget(new QLabel(QStringLiteral("Начало"), this));
    DateEdit1 = dateEdit(QStringLiteral("Начало отчетного периода"));
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    periodRow->addWidget(DateEdit1);
    periodRow->addWidget(new QLabel(QStringLiteral("Конец"), this));
    DateEdit2 = dateEdit(QStringLiteral("Конец отчетного периода"));
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    periodRow->addWidget(DateEdit2);
    periodRow->addStretch();
    layout->addLayout(periodRow);

    auto *tickRow = new QHBoxLayout;
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setIcon(QIcon::fromTheme(QStringLiteral("edit-select-all")));
    SpeedButton1->setText(QStringLiteral("Выбрать всё"));
    SpeedButton1->setToolTip(QStringLiteral("Выбрать всё"));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setIcon(QIcon::fromTheme(QStringLiteral("edit-select-none")));
    SpeedButton2->setText(QStringLiteral("Снять выделение"));
    SpeedButton2->setToolTip(QStringLiteral("Снять выделение"));
    for (QToolButton *button : {SpeedButton1, SpeedButton2}) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tickRow->addWidget(button);
    }
    tickRow->addStretch();
    layout->addLayout(tickRow);

    DBTree = new QTreeView(this);
    DBTree->setObjectName(QStringLiteral("DBTree"));
    m_model = new TickTreeModel(m_dm.DS_Schet, QStringLiteral("ID"), QStringLiteral("ID_PARENT"), this);
    m_model->setSortField(QStringLiteral("SysTag1"));
    m_model->setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
    m_model->setColumns({QStringLiteral("SchetName"), QStringLiteral("txt_Remain_Curr")});
    DBTree->setModel(m_model);
    DBTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBTree->expandAll();
    layout->addWidget(DBTree, 1);

    auto *buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("Подготовить"), QDialogButtonBox::AcceptRole);
    btOk->setDefault(true);
    btOk->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet")));
    btCancel = buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    btCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    layout->addWidget(buttons);

    buildPeriodMenu();
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SelectAll(true); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SelectAll(false); });
    connect(btOk, &QPushButton::clicked, this, &TfmRepAcc::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The default size comes first so that a stored placement can replace it. The settings come
    // last because they need the columns and rows of the model to be in place.
    resize(560, 520);
    RestoreWindowPlacement(*this, "TfmRepAcc");
    restoreSettings();
}

// Runs however the window was closed, so widths and focus are kept after a cancel too. The child
// widgets still exist here, since QObject deletes them after this body.
TfmRepAcc::~TfmRepAcc()
{
    saveSettings();
    SaveWindowPlacement(*this, "TfmRepAcc");
}

void TfmRepAcc::buildPeriodMenu()
{
    using repacc::PeriodItem;
    // The dates are worked out at the click, not when the menu is built, so a window left open
    // past midnight uses the new day. PeriodOf() gets the start box before it is changed, as
    // months and quarters take their year from it: with 15.03.2022 in the box, the second quarter
    // gives 01.04.2022 to 30.06.2022.
    const auto item = [this](QMenu *menu, const QString &caption, PeriodItem which, int number) {
        connect(menu->addAction(caption), &QAction::triggered, this, [this, which, number] {
            const repacc::Period period =
                repacc::PeriodOf(which, number, QDate::currentDate(), DateEdit1->date());
            DateEdit1->setDate(period.start);
            DateEdit2->setDate(period.end);
        });
    };
    item(PopupMenuPeriod, QStringLiteral("Эта неделя"), PeriodItem::ThisWeek, 0);
    item(PopupMenuPeriod, QStringLiteral("С начала года"), PeriodItem::YearToDate, 0);
    item(PopupMenuPeriod, QStringLiteral("Этот месяц"), PeriodItem::ThisMonth, 0);
    item(PopupMenuPeriod, QStringLiteral("Этот квартал"), PeriodItem::ThisQuarter, 0);
    QMenu *months = PopupMenuPeriod->addMenu(QStringLiteral("Месяц"));
    const char *const monthNames[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                      "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    for (int m = 1; m <= 12; ++m)
        item(months, QString::fromUtf8(monthNames[m - 1]), PeriodItem::Month, m);
    QMenu *quarters = PopupMenuPeriod->addMenu(QStringLiteral("Квартал"));
    const char *const quarterNames[] = {"I   квартал", "II  квартал", "III квартал", "IV квартал"};
    for (int q = 1; q <= 4; ++q)
        item(quarters, QString::fromUtf8(quarterNames[q - 1]), PeriodItem::Quarter, q);
    item(PopupMenuPeriod, QStringLiteral("Прошлый год"), PeriodItem::LastYear, 0);
}

void TfmRepAcc::restoreSettings()
{
    // A settings file that can't be read costs only the remembered look: the error is logged and
    // the window still opens.
    try {
        const ini::IniFile file(AppPaths::iniPath());
        const int name = file.readInteger(RepAccSection, QStringLiteral("cxDBTreeList1SchetName.Width"), 320);
        const int currency =
            file.readInteger(RepAccSection, QStringLiteral("cxDBTreeList1txt_DefCurrency.Width"), 80);
        // The lower bounds keep a column from being restored too narrow to see or grab: a stored 0
        // becomes 40 for the name and 20 for the currency.
        DBTree->header()->resizeSection(0, std::max(name, 40));
        DBTree->header()->resizeSection(1, std::max(currency, 20));
        const int tag = file.readInteger(RepAccSection, QStringLiteral("DBTree.Tag"), 0);
        // The remembered account may no longer be in the tree, and the default 0 may match no row;
        // then the focus is left alone.
        const QModelIndex focused = m_model->indexOfKey(tag);
        if (focused.isValid())
            DBTree->setCurrentIndex(focused);
    } catch (const std::exception &error) {
        qWarning("account report settings: %s", error.what());
    }
}

void TfmRepAcc::saveSettings() const
{
    // Called from the destructor, where an escaping exception would end the program, so a failed
    // write is only logged.
    try {
        ini::IniFile file(AppPaths::iniPath());
        file.writeInteger(RepAccSection, QStringLiteral("cxDBTreeList1SchetName.Width"),
                          DBTree->header()->sectionSize(0));
        // The key names another field than the txt_Remain_Curr column it serves; restoreSettings()
        // reads the same key, so the two must change together.
        file.writeInteger(RepAccSection, QStringLiteral("cxDBTreeList1txt_DefCurrency.Width"),
                          DBTree->header()->sectionSize(1));
        file.writeInteger(RepAccSection, QStringLiteral("DBTree.Tag"),
                          m_model->keyOf(DBTree->currentIndex()).toInt());
        file.save();
    } catch (const std::exception &error) {
        qWarning("account report settings: %s", error.what());
    }
}

void TfmRepAcc::SelectAll(bool ticked)
{
    db::Table &accounts = *m_dm.Table_Schet;
    if (accounts.isEditing())
        accounts.post();
    // This is an SQL update past the open table, so the model would go on showing the old ticks
    // without the reopen. It covers folders as well as accounts.
    repacc::SetAllTicks(m_dm.database(), ticked);
    m_dm.ReopenDataSet(&accounts);
    DBTree->expandAll();
}

void TfmRepAcc::btOkClick()
{
    TSaveCursor hourglass;
    const QDate start = DateEdit1->date();
    const QDate end = DateEdit2->date();
    const workbook::Outcome outcome = workbook::run(
        tx::lg_aToExcelExecute(), workbook::templatePath(tx::lg_AccReport()),
        {{QStringLiteral("SourceRange"), QStringLiteral("A")}}, [&](report::ReportData &data) {
            // The rows are read by SQL, which can't see a change still held in the table's edit
            // buffer.
            if (m_dm.Table_Schet->isEditing())
                m_dm.Table_Schet->post();
            const QList<repacc::AccountRow> rows =
                repacc::AccountReportRows(m_dm.database(), start, end, m_dm.WorkCurrencyID);
            if (rows.isEmpty())
                return false;
            data.setParameter(QStringLiteral("Title1"), repacc::ReportTitle(QDate::currentDate()));
            data.setParameter(QStringLiteral("DateStart"), start);
            data.setParameter(QStringLiteral("DateFinish"), end);
            // The table alias A has to match the name paired with SourceRange in the call above.
            repacc::AccountTable(data, QStringLiteral("A"), rows, m_dm.WorkCurrencyText);
            return true;
        });
    // Any other outcome leaves the window open with its dates and ticks, so the user can change
    // them and try again.
    if (outcome == workbook::Outcome::Written)
        accept();
}
