/*
 * Shows a bank statement file as accounts and their operations, collects the import settings and
 * writes the operations as rows into a working import table. A file name reaches FilenameEdit from
 * the saved settings, the file dialog or StatementFile, and btnRefreshClick turns it into
 * m_statement, which the grids and the import both read. Importing closes the window with OK but
 * leaves the catalogue and balances alone; the caller runs applyBeforeImport later, so the window
 * object must outlive its closing.
 */
#include "xmlimp_main.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "Database.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "Servis.h"
#include "uBufImport.h"
#include "uEditGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace exchange;

namespace {

const QString BankSection = QStringLiteral("TfmBankMain");
const QString NoProject = QStringLiteral("(без проекта)");
const QString NoClient = QStringLiteral("(Клиент по умолчанию)");

// Takes the desktop theme's icon when it has one by that name, and otherwise the widget style's
// standard icon, so a button has a picture without a theme too.
QIcon bankIcon(const char *name, QStyle::StandardPixmap fallback, const QWidget *widget)
{
    return QIcon::fromTheme(QString::fromLatin1(name), widget->style()->standardIcon(fallback));
}

// Marks a label as holding a real choice, bold and red. An empty style sheet gives the colour back
// to the palette, so the same call with false undoes the marking.
void chosenLook(QLabel *label, bool chosen)
{
    QFont font = label->font();
    font.setBold(chosen);
    label->setFont(font);
    label->setStyleSheet(chosen ? QStringLiteral("color: red;") : QString());
}

} // namespace

// selectors is declared before m_dm and therefore initialised first, which is why it takes the
// parameter and not the member.
TfmBankMain::TfmBankMain(TDM &dm, QWidget *parent) : QDialog(parent), selectors(dm), m_dm(dm)
{
    setObjectName(QStringLiteral("fmBankMain"));
    setWindowTitle(tx::partner_NameUrl());
    WorkFileName = AppPaths::homeFile(BankWorkFileName());

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buildFileRow());
    pages = new QTabWidget(this);
    pages->addTab(buildStatementPage(), QStringLiteral("Счета >> Операции"));
    pages->addTab(buildSettingsPage(), QStringLiteral("Настройка импорта"));
    layout->addWidget(pages, 1);
    layout->addLayout(buildBottomRow());

    // The settings go into widgets the build functions have just made, and before wireCommands(),
    // so restoring the check box runs no handler; FormShow() brings the comment field into line
    // later.
    const ini::IniFile ini(AppPaths::iniPath());
    FilenameEdit->setText(ini.readString(BankSection, QStringLiteral("FilenameEdit.FileName")));
    cxCheckBox1->setChecked(ini.readBool(BankSection, QStringLiteral("cxCheckBox1.Checked")));

    wireCommands();
    resize(900, 560);
}

QHBoxLayout *TfmBankMain::buildFileRow()
{
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Файл выписки по счету:"), this));
    FilenameEdit = new QLineEdit(this);
    FilenameEdit->setObjectName(QStringLiteral("FilenameEdit"));
    FilenameEdit->setReadOnly(true); // chosen, never typed
    top->addWidget(FilenameEdit, 1);
    btnSelectFile = new QPushButton(bankIcon("document-open", QStyle::SP_DialogOpenButton, this),
                                    QStringLiteral("Выбрать"), this);
    btnSelectFile->setDefault(true);
    top->addWidget(btnSelectFile);
    btnOnLine = new QPushButton(bankIcon("internet-web-browser", QStyle::SP_DriveNetIcon, this),
                                QStringLiteral("Выбор источника загрузки данных"), this);
    top->addWidget(btnOnLine);
    btnRefresh = new QPushButton(bankIcon("view-refresh", QStyle::SP_BrowserReload, this),
                                 QStringLiteral("Обновить"), this);
    top->addWidget(btnRefresh);
    return top;
}

QWidget *TfmBankMain::buildStatementPage()
{
    auto *statementPage = new QWidget;
    auto *statementLayout = new QVBoxLayout(statementPage);
    auto *splitter = new QSplitter(Qt::Vertical, statementPage);
    gridAccounts = new QTreeWidget(splitter);
    gridAccounts->setObjectName(QStringLiteral("gridAccounts"));
    gridAccounts->setRootIsDecorated(false);
    // The column order here is relied on by fillAccounts(), which fills the cells by position and
    // right-aligns column 2, the balance.
    gridAccounts->setHeaderLabels({QStringLiteral("Номер счета"), QStringLiteral("Счет"),
                                   QStringLiteral("Остаток"), QStringLiteral("Валюта"),
                                   QStringLiteral("Владелец")});
    auto *operationsPanel = new QWidget(splitter);
    auto *operationsLayout = new QVBoxLayout(operationsPanel);
    operationsLayout->setContentsMargins(0, 0, 0, 0);
    gridOperations = new QTreeWidget(operationsPanel);
    gridOperations->setObjectName(QStringLiteral("gridOperations"));
    gridOperations->setRootIsDecorated(false);
    // showOperationsOf() fills these nine columns by position and right-aligns columns 0 and 2,
    // the number and the amount.
    gridOperations->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Дата"), QStringLiteral("Сумма"),
                                     QStringLiteral("Валюта"), QStringLiteral("Курс"),
                                     QStringLiteral("Вид операции"), QStringLiteral("Описание"),
                                     QStringLiteral("Назначение"), QStringLiteral("Код операции")});
    operationsLayout->addWidget(gridOperations, 1);
    operationsFooter = new QLabel(operationsPanel);
    operationsFooter->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    operationsLayout->addWidget(operationsFooter);
    // Spare height is shared one part to the accounts and two parts to the operations.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    statementLayout->addWidget(splitter);
    return statementPage;
}

QWidget *TfmBankMain::buildSettingsPage()
{
    auto *settingsPage = new QWidget;
    auto *grid = new QGridLayout(settingsPage);
    prSelect = new QPushButton(QStringLiteral("   Проект "), settingsPage);
    prClear = new QPushButton(bankIcon("edit-clear", QStyle::SP_LineEditClearButton, this), QString(),
                              settingsPage);
    prClear->setToolTip(QStringLiteral("очистить фильтр"));
    lProject = new QLabel(NoProject, settingsPage);
    clSelect = new QPushButton(QStringLiteral("  Клиент"), settingsPage);
    clClear = new QPushButton(bankIcon("edit-clear", QStyle::SP_LineEditClearButton, this), QString(),
                              settingsPage);
    clClear->setToolTip(QStringLiteral("очистить фильтр"));
    lClient = new QLabel(NoClient, settingsPage);
    cxCheckBox1 = new QCheckBox(QStringLiteral("Комментарий"), settingsPage);
    cxTextEdit1 = new QLineEdit(settingsPage);
    // The suggested comment carries the date on which the window was built; the user may overwrite
    // it.
    cxTextEdit1->setText(QStringLiteral(">> ") + LongDateText(QDate::currentDate()));
    grid->addWidget(prSelect, 0, 0);
    grid->addWidget(prClear, 0, 1);
    grid->addWidget(lProject, 0, 2);
    grid->addWidget(clSelect, 1, 0);
    grid->addWidget(clClear, 1, 1);
    grid->addWidget(lClient, 1, 2);
    grid->addWidget(cxCheckBox1, 2, 0);
    grid->addWidget(cxTextEdit1, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    return settingsPage;
}

QHBoxLayout *TfmBankMain::buildBottomRow()
{
    auto *bottom = new QHBoxLayout;
    ProgressBar = new QProgressBar(this);
    ProgressBar->setValue(0);
    bottom->addWidget(ProgressBar, 1);
    cxButton1 = new QPushButton(bankIcon("document-import", QStyle::SP_DialogApplyButton, this),
                                QStringLiteral("Импортировать"), this);
    cxButton2 = new QPushButton(bankIcon("window-close", QStyle::SP_DialogCloseButton, this),
                                QStringLiteral("Закрыть"), this);
    bottom->addWidget(cxButton1);
    bottom->addWidget(cxButton2);
    return bottom;
}

void TfmBankMain::wireCommands()
{
    connect(btnSelectFile, &QPushButton::clicked, this, [this] { btnSelectFileClick(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    // Closes with the same result as the close button, so the caller has to look at
    // sourceRequested to tell the two apart. The flag is set before reject() so that it already
    // holds when the dialog returns.
    connect(btnOnLine, &QPushButton::clicked, this, [this] {
        sourceRequested = true;
        reject();
    });
    connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    connect(cxButton2, &QPushButton::clicked, this, [this] { reject(); });
    connect(cxCheckBox1, &QCheckBox::toggled, this, [this] { cxCheckBox1Click(); });
    connect(prSelect, &QPushButton::clicked, this, [this] { prSelectClick(); });
    connect(prClear, &QPushButton::clicked, this, [this] { prClearClick(); });
    connect(clSelect, &QPushButton::clicked, this, [this] { clSelectClick(); });
    connect(clClear, &QPushButton::clicked, this, [this] { clClearClick(); });
    // Turns the current row into an index into m_statement.accounts, with -1 for no row. This
    // holds because the rows are added in list order and the grid is not sorted; sorting it would
    // show another account's operations.
    connect(gridAccounts, &QTreeWidget::currentItemChanged, this, [this] {
        showOperationsOf(gridAccounts->currentItem()
                             ? gridAccounts->indexOfTopLevelItem(gridAccounts->currentItem())
                             : -1);
    });
}

// The child widgets are still alive here, as the base class deletes them afterwards, so
// saveSettings() can read their values. This runs however the window was closed.
TfmBankMain::~TfmBankMain()
{
    saveSettings();
}

void TfmBankMain::saveSettings()
{
    try {
        ini::IniFile ini(AppPaths::iniPath());
        // A file handed in by the caller is not remembered: an empty name is stored in its place,
        // so the next window does not open with it. After the user picks a file, StatementFile is
        // empty and the picked path is stored.
        ini.writeString(BankSection, QStringLiteral("FilenameEdit.FileName"),
                        StatementFile.isEmpty() ? FilenameEdit->text() : QString());
        ini.writeBool(BankSection, QStringLiteral("cxCheckBox1.Checked"), cxCheckBox1->isChecked());
        ini.save();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

void TfmBankMain::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events also come when a hidden or minimised window returns; the flag keeps those from
    // reading the file again and resetting the selected account.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Runs at the first showing and not in the constructor, because the caller sets StatementFile on
// the finished object. That file wins over the remembered one, and goes to btnRefreshClick() even
// if it does not exist; a remembered file that has gone is passed over, with its name left in the
// field.
void TfmBankMain::FormShow()
{
    cxCheckBox1Click();
    if (!StatementFile.isEmpty()) {
        FilenameEdit->setText(StatementFile);
        btnRefreshClick();
    } else if (!FilenameEdit->text().isEmpty() && QFileInfo::exists(FilenameEdit->text())) {
        btnRefreshClick();
    }
}

// Only shows or hides the field. Its text is kept, and cxButton1Click() passes the text on
// together with the state of the box.
void TfmBankMain::cxCheckBox1Click()
{
    cxTextEdit1->setVisible(cxCheckBox1->isChecked());
}

void TfmBankMain::btnSelectFileClick()
{
    const QString folder = QFileInfo(FilenameEdit->text()).absolutePath();
    const QString chosen = openFileDialog ? openFileDialog(this, folder)
                                          : QFileDialog::getOpenFileName(this, QString(), folder,
                                                                         QStringLiteral("Файлы XML (*.xml)"));
    // Cancelling the dialog leaves the present statement and file name as they were.
    if (chosen.isEmpty())
        return;
    // The user's own choice replaces the handed-in file, which also lets saveSettings() remember
    // the new path.
    StatementFile.clear();
    FilenameEdit->setText(chosen);
    btnRefreshClick();
}

void TfmBankMain::btnRefreshClick()
{
    // The grids show a statement whole or nothing at all.
    m_statement = BankStatement();
    fillAccounts();
    const QString file = FilenameEdit->text();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    try {
        TPause pause(tx::lg_LoadedData());
        // Read and resolved in a local copy that is moved into m_statement only when each step has
        // succeeded. If resolving the accounts throws, the half-finished copy is dropped and
        // m_statement stays empty.
        BankStatement statement = ReadBankStatement(file);
        ResolveOperationTypes(statement, m_dm);
        ResolveStatementAccounts(statement, m_dm);
        m_statement = std::move(statement);
    } catch (const ExchangeError &error) {
        msg::error(error.message());
        return;
    }
    fillAccounts();
}

void TfmBankMain::fillAccounts()
{
    gridAccounts->clear();
    for (const StatementAccount &account : m_statement.accounts) {
        auto *item =
            new QTreeWidgetItem(gridAccounts, {account.accountNumber, account.name, account.initialBalance,
                                               account.currency, account.ownerName});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = 0; c < gridAccounts->columnCount(); ++c)
        gridAccounts->resizeColumnToContents(c);
    // Making the first row current fires currentItemChanged, which fills the operations grid. With
    // no accounts that signal cannot be counted on, so the grid is emptied directly.
    if (gridAccounts->topLevelItemCount() > 0)
        gridAccounts->setCurrentItem(gridAccounts->topLevelItem(0));
    else
        showOperationsOf(-1);
}

// Accepts an index outside the list, such as -1, and then leaves the grid empty with a count of 0.
void TfmBankMain::showOperationsOf(int account)
{
    gridOperations->clear();
    // Numbers the rows and ends up as the footer's count: three operations are numbered 1 to 3 and
    // the footer shows 3.
    int n = 0;
    if (account >= 0 && account < m_statement.accounts.size()) {
        for (const StatementOperation &op : m_statement.accounts.at(account).operations) {
            auto *item = new QTreeWidgetItem(
                gridOperations,
                {QString::number(++n), op.date.toString(QStringLiteral("dd.MM.yyyy hh:mm")), op.amount,
                 op.currency, op.rate, op.typeText, op.details, op.title, op.operationId});
            item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    for (int c = 0; c < gridOperations->columnCount(); ++c)
        gridOperations->resizeColumnToContents(c);
    operationsFooter->setText(QStringLiteral("Количество: %1").arg(n));
}

// The client chosen in the window comes first, then the one linked from the "Family" table.
// Without a connection, or when the query finds no row, the name is empty.
QString TfmBankMain::defaultClientName() const
{
    if (m_clientId > 0)
        return m_clientName;
    if (!m_dm.isConnected())
        return {};
    return m_dm.database()
        .scalar(QStringLiteral("SELECT C.\"Name\" FROM \"Family\" F JOIN \"NOpClient\" C "
                               "ON C.\"ID_CLIENT_NOP\" = F.\"Client\" LIMIT 1"))
        .toString();
}

void TfmBankMain::cxButton1Click()
{
    // Also catches the case where no file was read, since m_statement is then empty.
    if (m_statement.operationCount() == 0) {
        msg::ask(QStringLiteral("Предупреждение"), ui::PromptIcon::Warning,
                 QStringLiteral("Нет записей к импорту!"), ui::PromptButton::Ok);
        return;
    }
    StatementChoices choices;
    // The id decides whether there is a choice: -1 means none, and the project name then stays
    // empty in the choices.
    if (m_projectId > 0)
        choices.projectName = m_projectName;
    choices.defaultClient = defaultClientName();
    choices.withComment = cxCheckBox1->isChecked();
    choices.comment = cxTextEdit1->text();
    const QList<ImportRow> rows = StatementImportRows(m_statement, choices);
    ProgressBar->setMaximum(std::max(1, m_statement.operationCount()));
    // A fresh working table each time: the last statement's rows never mix in.
    try {
        CopyImportTemplate(WorkFileName);
        // The steps build on one another: the copied file is opened, the column is ensured, and
        // only then are rows added. If one of them throws, the window stays open with the
        // statement still loaded, and the next attempt starts from a new copy.
        auto database = OpenImportDatabase(WorkFileName);
        EnsureOpIdColumn(*database);
        AppendImportRows(*database, rows);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // The bar does not follow single rows; it jumps to full once they are all written.
    ProgressBar->setValue(ProgressBar->maximum());
    accept();
}

// Works from the m_statement that also supplied the import rows, so the statement must not be
// reloaded between the import button and this call.
void TfmBankMain::applyBeforeImport(ImportService &service)
{
    MirrorCatalogue(m_dm, m_statement);
    SetOpeningBalances(m_dm, service, m_statement);
}

void TfmBankMain::prSelectClick()
{
    // A chooser may be unset, and the button then does nothing. An empty answer means the choice
    // was cancelled and keeps the earlier project.
    if (!selectors.project)
        return;
    const auto chosen = selectors.project(this);
    if (!chosen)
        return;
    m_projectId = chosen->first;
    m_projectName = chosen->second;
    lProject->setText(m_projectName);
    chosenLook(lProject, true);
}

void TfmBankMain::prClearClick()
{
    // Back to the "no choice" id that cxButton1Click() tests for; id, name and label change
    // together so that the screen matches what is imported.
    m_projectId = -1;
    m_projectName.clear();
    lProject->setText(NoProject);
    chosenLook(lProject, false);
}

void TfmBankMain::clSelectClick()
{
    if (!selectors.client)
        return;
    const auto chosen = selectors.client(this);
    if (!chosen)
        return;
    // From here on defaultClientName() returns this name and no longer asks the database, provided
    // the id is above 0.
    m_clientId = chosen->first;
    m_clientName = chosen->second;
    lClient->setText(m_clientName);
    chosenLook(lClient, true);
}

void TfmBankMain::clClearClick()
{
    // With the id back at -1, defaultClientName() falls back to the client from the database.
    m_clientId = -1;
    m_clientName.clear();
    lClient->setText(NoClient);
    chosenLook(lClient, false);
}
