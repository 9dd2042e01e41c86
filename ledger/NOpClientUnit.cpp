/*
 * Builds the client directory window on top of DirectoryWindow, which owns the shared tree,
 * toolbar and commands, while this code supplies the columns, pictures, captions and defaults for
 * clients. The constructor sets up the model, then creates its own actions, connects them, places
 * them on the bars and adds the details tabs. Tree and tabs work on the same data source,
 * m_dm.DS_NOP_Client, so the tabs' fields are bound to the data the tree shows. Editing is
 * switched on through DataSetEdit1Execute, whether from the command, the Enter key or an insert.
 * The visibility of the details is read from the ini file on construction and written back in
 * beforeClose.
 */
#include "NOpClientUnit.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DirectoryRules.h"
#include "FieldBinder.h"
#include "IconRegistry.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Servis.h"
#include "Table.h"

#include <QAction>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

// Shared by all instances and empty until someone assigns it, so one assignment serves every
// window of this class.
std::function<void()> TfmNOpClient::PrintClientsHook;

namespace {

const QString ClientName = QStringLiteral("Name");
// Serves both as the section given to the base class and as the ini section for the details
// toggle; with a different value the stored toggle would no longer be found.
const QString ClientSection = QStringLiteral("TfmNOpClient");

} // namespace

TfmNOpClient::TfmNOpClient(TDM &dm, QWidget *parent)
    : DirectoryWindow(dm, parent, dm.DS_NOP_Client, dir::clientTable(), ClientSection)
{
    setObjectName(QStringLiteral("fmNOpClient"));
    setWindowTitle(QStringLiteral("Клиенты"));

    m_model->setSortField(dir::TableOrder);
    // The manual order ("SysTag1") sorts the tree and is not shown: a bare
    // number without a caption said nothing to the user.
    m_model->setFieldColumns(
        {ClientName, QStringLiteral("Prim"), QStringLiteral("img_Tree")},
        {QStringLiteral("Структура номенклатора"), QStringLiteral("Прим."), QStringLiteral("Рисунок")});
    m_model->setEditableFields({ClientName, QStringLiteral("Prim")});
    m_model->setBoldFields({ClientName});
    // The column numbers follow the list given to setFieldColumns above: 0 is the name, 2 is
    // "img_Tree". Reordering that list means changing the tests here too.
    m_model->setRoleProvider([this](const db::Dataset &set, int row, int column, int role) -> QVariant {
        if (column == 2 && (role == Qt::DisplayRole || role == Qt::DecorationRole)) {
            // The picture column: the picture with its description.
            const db::Field *picture = set.findField(QStringLiteral("img_Tree"));
            // The field is looked up by name on each call and may be absent; a missing field and a
            // null value both end as an empty cell.
            const QVariant value = picture ? set.valueAt(row, picture->index()) : QVariant();
            if (value.isNull())
                return {};
            if (role == Qt::DecorationRole)
                return ui::icons().picture(ui::PictureList::Clients, value.toInt());
            return dir::pictureName(dir::clientPictureNames(), value.toInt());
        }
        if (column != 0 || role != Qt::DecorationRole)
            return {};
        const db::Field *folder = set.findField(QStringLiteral("ISFOLDER"));
        const bool isFolder = folder && set.valueAt(row, folder->index()).toString() == dir::FolderMark;
        // The row's own picture ("img_Tree"); one outside the list shows as
        // a folder or a plain client.
        const db::Field *picture = set.findField(QStringLiteral("img_Tree"));
        const QVariant value = picture ? set.valueAt(row, picture->index()) : QVariant();
        // A null picture asks for index -1. Whenever the icon comes back null, ISFOLDER decides: 0
        // for a folder, 4 for a client, the same numbers fillNewRow stores. So a client row with
        // no picture goes from -1 to 4.
        const QIcon icon = ui::icons().picture(ui::PictureList::Clients, value.isNull() ? -1 : value.toInt());
        return icon.isNull() ? ui::icons().picture(ui::PictureList::Clients, isFolder ? 0 : 4) : icon;
    });

    InsertFolder->setText(QStringLiteral("Добавить группу"));
    InsertFolder->setToolTip(QStringLiteral("Добавить группу клиентов"));
    InsertSubFolder->setText(QStringLiteral("Вложенная группа"));
    InsertSubFolder->setToolTip(QStringLiteral("добавить Вложенную группу"));
    DataSetInsert1->setText(QStringLiteral("Новый клиент"));
    DataSetInsert1->setToolTip(QStringLiteral("Добавить клиент"));

    dxRecInfo = new QAction(QStringLiteral("Реквизиты"), this);
    dxRecInfo->setObjectName(QStringLiteral("dxRecInfo"));
    dxRecInfo->setCheckable(true);
    OrderUp = new QAction(QStringLiteral("▲"), this);
    OrderUp->setToolTip(QStringLiteral("Изменение положения счета"));
    OrderDown = new QAction(QStringLiteral("▼"), this);
    OrderDown->setToolTip(QStringLiteral("Изменение положения счета"));
    btnResort = new QAction(QStringLiteral("Пересортировать"), this);
    btnResort->setToolTip(QStringLiteral("Пересортировать по алфавиту"));

    connect(DataSetEdit1, &QAction::triggered, this, &TfmNOpClient::DataSetEdit1Execute);
    connect(DataSetDelete1, &QAction::triggered, this, &TfmNOpClient::DataSetDelete1Execute);
    addPictureChoices(dir::clientPictureNames(), ui::PictureList::Clients);
    connect(aPrint, &QAction::triggered, this, &TfmNOpClient::aPrintExecute);
    connect(OrderUp, &QAction::triggered, this, &TfmNOpClient::moveUp);
    connect(OrderDown, &QAction::triggered, this, &TfmNOpClient::moveDown);
    connect(btnResort, &QAction::triggered, this, &TfmNOpClient::btnResortClick);

    // Three rows, so that none hides behind a bar's "»": the tree's
    // commands, editing, the client's own and the order.
    for (QAction *action :
         {ActionClose, Select, InsertFolder, InsertSubFolder, DataSetInsert1, DataSetDelete1})
        ToolBar->addAction(action);
    for (QAction *action : {DataSetPost1, DataSetCancel1, DataSetEdit1, btnMove})
        toolBarRow(1)->addAction(action);
    for (QAction *action : {aPrint, dxRecInfo, OrderUp, OrderDown, btnResort})
        toolBarRow(2)->addAction(action);
    // The same action objects are shared with the bars, so a change of state, such as hiding
    // DataSetEdit1, shows in both places.
    for (QAction *action : {Select, InsertFolder, InsertSubFolder, DataSetInsert1, DataSetDelete1,
                            DataSetPost1, DataSetCancel1, DataSetEdit1})
        DBTree->addAction(action);

    // The cast holds because buildDetails returns the QTabWidget it creates; returning another
    // widget type there would break it.
    Details = static_cast<QTabWidget *>(buildDetails());
    // Connected before the stored state is restored, so setChecked(true) below already reaches
    // Details.
    connect(dxRecInfo, &QAction::toggled, Details, &QWidget::setVisible);
    if (StoreState) {
        // A failure to read the ini file is only logged; the action then stays unchecked and the
        // window opens without the details.
        try {
            dxRecInfo->setChecked(ini::IniFile(AppPaths::iniPath())
                                      .readBool(ClientSection, QStringLiteral("dxRecInfo.Down"), false));
        } catch (const std::exception &error) {
            qWarning("%s", error.what());
        }
    }
    // Needed for the unchecked case: setChecked(false) on an action that is already unchecked
    // emits no toggled signal, so the connection above would not hide the tabs.
    Details->setVisible(dxRecInfo->isChecked());
    finishLayout(nullptr, Details);
    DBTree->header()->resizeSection(0, 260);
}

TfmNOpClient::~TfmNOpClient() = default;

QWidget *TfmNOpClient::buildDetails()
{
    auto *tabs = new QTabWidget(this);
    // Must exist before the first call of page, which binds every edit through it.
    m_binder = new ui::FieldBinder(m_dm.DS_NOP_Client, this);
    auto page = [&](const QString &title, const QList<QPair<QString, QString>> &fields) {
        auto *widget = new QWidget(tabs);
        auto *form = new QFormLayout(widget);
        for (const auto &field : fields) {
            auto *edit = new QLineEdit(widget);
            // The field name doubles as the object name. "AdresPayer" stands on both pages, so two
            // edits carry that name and a lookup by name alone can't tell them apart.
            edit->setObjectName(field.second);
            m_binder->bind(edit, field.second);
            form->addRow(field.first, edit);
        }
        tabs->addTab(widget, title);
    };
    page(QStringLiteral("Реквизиты"), {{QStringLiteral("ФИО(Наименование) :"), QStringLiteral("FIO")},
                                       {QStringLiteral("Адрес:"), QStringLiteral("AdresPayer")},
                                       {QStringLiteral("ИНН:"), QStringLiteral("INN")},
                                       {QStringLiteral("Банк:"), QStringLiteral("BANK")},
                                       {QStringLiteral("ИНН банка:"), QStringLiteral("INNBANK")},
                                       {QStringLiteral("№ р/с:"), QStringLiteral("PC")},
                                       {QStringLiteral("БИК:"), QStringLiteral("BIK")},
                                       {QStringLiteral("№ к/с:"), QStringLiteral("KC")},
                                       {QStringLiteral("МФО:"), QStringLiteral("MFO")}});
    page(QStringLiteral("инф."), {{QStringLiteral("Клиент:"), ClientName},
                                  {QStringLiteral("Телефон:"), QStringLiteral("Phone")},
                                  {QStringLiteral("Адрес:"), QStringLiteral("AdresPayer")},
                                  {QStringLiteral("Е-маил:"), QStringLiteral("Email")},
                                  {QStringLiteral("www:"), QStringLiteral("WWW")},
                                  {QStringLiteral("Прим.:"), QStringLiteral("Prim")}});
    return tabs;
}

void TfmNOpClient::DataSetEdit1Execute()
{
    // Runs repeatedly, since Enter and inserts come here too; the tree is made editable only on
    // the first pass, while auto-edit is still off. For that reason the test must stay ahead of
    // setAutoEdit(true).
    if (!m_source->autoEdit())
        setTreeEditable(true);
    DataSetEdit1->setVisible(false);
    m_source->setAutoEdit(true);
}

void TfmNOpClient::enterPressed()
{
    // Pending changes are posted first, before the click handling and before editing is switched
    // on for the row.
    postPending();
    TreeClick();
    DataSetEdit1Execute();
}

void TfmNOpClient::fillNewRow(db::Dataset &set, bool folder)
{
    // The folder mark must be the value the role provider compares with, otherwise a new group
    // without a picture would be drawn as a client.
    set.setValue(QStringLiteral("ISFOLDER"), folder ? dir::FolderMark : QStringLiteral("S"));
    set.setValue(QStringLiteral("img_Tree"), folder ? 0 : 4);
    set.setValue(ClientName, folder ? QStringLiteral("Новая группа") : QStringLiteral("Новый клиент"));
}

void TfmNOpClient::afterShow()
{
    numberPresetRow();
    // Applied again on show so that the tabs agree with the toggle whatever happened to their
    // visibility since construction.
    Details->setVisible(dxRecInfo->isChecked());
}

void TfmNOpClient::beforeClose()
{
    if (!StoreState)
        return;
    // Section and key must match those read in the constructor. An exception from the ini file is
    // logged and goes no further, so a failed save doesn't stop the closing.
    try {
        ini::IniFile ini(AppPaths::iniPath());
        ini.writeBool(ClientSection, QStringLiteral("dxRecInfo.Down"), dxRecInfo->isChecked());
        ini.save();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TfmNOpClient::DataSetDelete1Execute()
{
    // The base class carries out the deletion; this window contributes only the table, the policy
    // for clients, the caption and the warning icon.
    deleteNamedRow(*m_dm.Table_NOP_Client, dir::deletePolicy(dir::NamedDirectory::Clients),
                   tx::wrn_stop_txt(), ui::PromptIcon::Warning);
}

void TfmNOpClient::aPrintExecute()
{
    // A local object, so it lives until the function returns and covers the whole run of the hook.
    TSaveCursor hourglass;
    // Calling an empty std::function throws std::bad_function_call, hence the test.
    if (PrintClientsHook)
        PrintClientsHook();
}
