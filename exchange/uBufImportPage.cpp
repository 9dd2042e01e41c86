// The import page of the exchange buffer window ("Импорт данных").
#include "uBufImportPage.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DataPath.h"
#include "Database.h"
#include "DatasetModel.h"
#include "GroupingProxyModel.h"
#include "ImportProgress.h"
#include "ImportTableRules.h"
#include "Importqifbcb.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "ProgressUnit.h"
#include "Servis.h"
#include "Table.h"
#include "uImportFromXLS.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace exchange;

namespace {

const QString ImportPageSection = QStringLiteral("TfmBuf");
const QString ImportFilter = QStringLiteral("Файлы импорта (*.csv *.dat);;Все файлы (*)");
const QString QifFilter = QStringLiteral("Файлы QIF (*.qif);;Все файлы (*)");
constexpr int ImportPageRows = 256; // rows of the import table read at a time

// Captions are narrow literals holding Cyrillic text, so they are decoded as UTF-8 explicitly.
// Field names go through here too and, being plain ASCII, come out unchanged.
QString pageText(const char *text)
{
    return QString::fromUtf8(text);
}

// The desktop's icon theme is asked first. Where it has no icon of that name, the widget's style
// supplies the fallback, so the button still gets a picture.
QIcon pageIcon(const char *name, QStyle::StandardPixmap fallback, const QWidget *widget)
{
    return QIcon::fromTheme(QString::fromLatin1(name), widget->style()->standardIcon(fallback));
}

// The import grid's model: a row the last import left out is painted and
// tells why in its tool tip.
class RefusedRowsModel : public ui::DatasetModel {
public:
    RefusedRowsModel(db::DataSource *source, const QHash<qint64, QString> &refused, QObject *parent)
        : ui::DatasetModel(source, parent), m_refused(refused)
    {
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Both roles are answered from the one lookup below. The empty check comes first, so that
        // painting costs nothing extra while no row is refused.
        if ((role == Qt::BackgroundRole || role == Qt::ToolTipRole) && !m_refused.isEmpty()) {
            const db::Dataset *set = dataset();
            // The view may still ask about a row the dataset no longer holds or before it is open.
            // Such a request falls through to the base model.
            if (set && set->isActive() && index.row() < set->recordCount()) {
                // "ID" is not one of the grid's columns, so it is read from the dataset itself.
                // Refusals are kept by ID and not by row number, so a mark stays with its record
                // when rows above it are deleted.
                const qint64 id =
                    set->valueAt(index.row(), set->fieldByName(QStringLiteral("ID")).index()).toLongLong();
                const auto found = m_refused.constFind(id);
                if (found != m_refused.constEnd())
                    return role == Qt::ToolTipRole ? QVariant(QStringLiteral("Не импортирована: ") + *found)
                                                   : QVariant(QColor(255, 200, 200));
            }
        }
        return ui::DatasetModel::data(index, role);
    }

private:
    // A reference to the page's own hash, not a copy: what the page clears or inserts is seen at
    // the next paint. The model cannot notice such a change by itself, so the page has to emit
    // dataChanged, as showRefusedRows does.
    const QHash<qint64, QString> &m_refused;
};

// Stores a dialog folder in the ini file for the next start. A failure is only logged, because a
// folder that was not saved is no reason to stop the user's work with the file.
void remember(const char *key, const QString &folder)
{
    try {
        ini::IniFile ini(AppPaths::iniPath());
        ini.writeString(ImportPageSection, QString::fromLatin1(key), folder);
        ini.save();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

QString openError()
{
    return QStringLiteral("\nВНИМАНИЕ! Ошибка открытия файла импорта!\n");
}

} // namespace

TBufImportPage::TBufImportPage(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm) {}

TBufImportPage::~TBufImportPage()
{
    // The window's shared commands may be gone already: only the table closes.
    if (ds_ADOTable1)
        ds_ADOTable1->setDataset(nullptr);
    // The table was built on the database object and goes first; the database it refers to
    // follows.
    m_importTable.reset();
    m_import.reset();
}

// To be called once, after construction and before the page is used. The order matters: the shared
// commands are stored first because the tool bar adds them, the page's actions are made before the
// bar that shows them, and the commands are updated last, when both the actions and the grid
// exist. importCommand, onlySelected and memoSuffix must be set, since they are used without a
// null check.
void TBufImportPage::build(const Shared &shared)
{
    m_shared = shared;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    makeImportActions();
    layout->addWidget(makeImportBar());
    makeImportGrid(layout);

    const ini::IniFile ini(AppPaths::iniPath());
    m_importDir = ini.readString(ImportPageSection, QStringLiteral("OpenDialog_imp_InitialDir"));
    m_qifDir = ini.readString(ImportPageSection, QStringLiteral("OpenDialog1_InitialDir"));

    updateImportCommands();
}

void TBufImportPage::makeImportActions()
{
    auto action = [this](const char *name, const char *caption, const char *hint, QIcon icon) {
        auto *a = new QAction(icon, pageText(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        // An empty hint means that the caption serves as the tool tip: impOpenBase passes "" and
        // so shows "Загрузить файл импорта".
        a->setToolTip(pageText(hint[0] ? hint : caption));
        return a;
    };
    impNewFile = action("impNewFile", "Создать файл импорта", "Создать пустой файл импорта",
                        pageIcon("document-new", QStyle::SP_FileIcon, this));
    impNewFileXLS = action("impNewFileXLS", "Создать фай импорта Excel", "", QIcon());
    impOpenBase = action("impOpenBase", "Загрузить файл импорта", "",
                         pageIcon("document-open", QStyle::SP_DialogOpenButton, this));
    aFromQIF = action("aFromQIF", "Импорт из QIF", "Загрузить из QIF",
                      pageIcon("document-import", QStyle::SP_FileDialogContentsView, this));
    btImportFromXLS = action("btImportFromXLS", "Импорт из Excel", "", QIcon());
    Delete_from_Imp = action("Delete_from_Imp", "Удалить из файла импорта", "",
                             pageIcon("edit-delete", QStyle::SP_TrashIcon, this));

    connect(impNewFile, &QAction::triggered, this, [this] { impNewFileExecute(); });
    connect(impOpenBase, &QAction::triggered, this, [this] { impOpenBaseExecute(); });
    connect(aFromQIF, &QAction::triggered, this, [this] { aFromQIFExecute(); });
    connect(impNewFileXLS, &QAction::triggered, this, [this] { impNewFileXLSClick(); });
    connect(btImportFromXLS, &QAction::triggered, this, [this] { btImportFromXLSClick(); });
    connect(Delete_from_Imp, &QAction::triggered, this, [this] { Delete_from_ImpExecute(); });
}

QToolBar *TBufImportPage::makeImportBar()
{
    auto *bar = new QToolBar(QStringLiteral("Import Access panel"), this);
    bar->setObjectName(QStringLiteral("Import Access panel"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    auto subMenu = [this, bar](const char *caption, const char *icon, QStyle::StandardPixmap fallback,
                               const QList<QAction *> &items) {
        auto *menu = new QMenu(pageText(caption), bar);
        menu->addActions(items);
        auto *button = new QToolButton(bar);
        button->setText(pageText(caption));
        button->setIcon(pageIcon(icon, fallback, this));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The button has no action of its own, so a click opens the menu at once.
        button->setPopupMode(QToolButton::InstantPopup);
        button->setMenu(menu);
        bar->addWidget(button);
    };
    subMenu("Создать...", "document-new", QStyle::SP_FileIcon, {impNewFile, impNewFileXLS});
    subMenu("Импортировать из...", "document-import", QStyle::SP_DialogOpenButton,
            {impOpenBase, aFromQIF, btImportFromXLS});
    bar->addSeparator();
    // These two are the window's own action objects, not copies. Their enabled and checked states
    // are therefore the same on each page that shows them.
    bar->addAction(m_shared.importCommand);
    bar->addAction(m_shared.onlySelected);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" + к комментарию "), bar));
    bar->addWidget(makeMemoSuffixBox(bar));
    bar->addSeparator();
    bar->addAction(Delete_from_Imp);
    return bar;
}

QLineEdit *TBufImportPage::makeMemoSuffixBox(QToolBar *bar)
{
    // The same suffix as on the receiving page: one text in two boxes.
    auto *memo = new QLineEdit(bar);
    memo->setObjectName(QStringLiteral("dxBarEditMemoImport"));
    memo->setFixedWidth(180);
    QLineEdit *suffix = m_shared.memoSuffix;
    // The starting text is set before the connections below are made, so it is not sent back to
    // the box it came from.
    memo->setText(suffix->text());
    memo->setCursorPosition(0);
    // Each box writes to the other, and the comparison ends the round: typing "abc" here sets the
    // suffix to "abc", whose signal then finds this box equal and stops. Without it setText would
    // run again on the box being typed in and throw its cursor to the end. The receiving box is
    // the connection's context, so the link goes when either box is destroyed.
    connect(memo, &QLineEdit::textChanged, suffix, [suffix](const QString &text) {
        if (suffix->text() != text)
            suffix->setText(text);
    });
    connect(suffix, &QLineEdit::textChanged, memo, [memo](const QString &text) {
        if (memo->text() != text)
            memo->setText(text);
    });
    return memo;
}

void TBufImportPage::makeImportGrid(QVBoxLayout *layout)
{
    cxGrid2 = new QTreeView(this);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setRootIsDecorated(false);
    cxGrid2->setUniformRowHeights(true);
    cxGrid2->setAllColumnsShowFocus(true);
    cxGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(cxGrid2, 1);

    // The source starts without a dataset. OpenImportTable attaches the table and CloseImportTable
    // detaches it, while the model, the proxy and the view stay the same for the page's whole
    // life.
    ds_ADOTable1 = new db::DataSource(nullptr, this);
    m_importModel = new RefusedRowsModel(ds_ADOTable1, m_refusedImportRows, this);
    m_importModel->setColumns({QStringLiteral("DATE_M"), QStringLiteral("Article"), QStringLiteral("Account"),
                               QStringLiteral("Project"), QStringLiteral("CLIENT"), QStringLiteral("Incom"),
                               QStringLiteral("Expense"), QStringLiteral("Currency"), QStringLiteral("Rate"),
                               QStringLiteral("MEMO")});
    m_importProxy = new ui::GroupingProxyModel(cxGrid2);
    m_importProxy->setSourceModel(m_importModel);
    cxGrid2->setModel(m_importProxy);
    m_importProxy->bindView(cxGrid2);
    m_importProxy->followCurrentRow(cxGrid2);
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the former one would be lost.
    connect(cxGrid2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateImportCommands(); });
}

// Deleting needs an open table with at least one row; importing needs a connected data module as
// well. Called after the table is opened, closed or changed, and when the selection changes.
void TBufImportPage::updateImportCommands()
{
    const bool open = m_importTable && m_importTable->isActive();
    const bool rows = open && !m_importTable->isEmpty();
    Delete_from_Imp->setEnabled(rows);
    // The import command belongs to all the window's pages. A page that is not in front leaves it
    // alone, or it would overwrite the state set for the page being shown. An unset inFront counts
    // as not shown.
    if (m_shared.inFront && m_shared.inFront())
        m_shared.importCommand->setEnabled(rows && m_dm.isConnected());
}

// Drops all that belongs to the open table: the refusal marks, the kept rows, the grid's dataset,
// then the table and its database in that order. The grid is detached first so that it does not
// point to a destroyed table. May be called when nothing is open, and the opening methods rely on
// that.
void TBufImportPage::CloseImportTable()
{
    m_refusedImportRows.clear();
    m_rowsAsWritten.reset();
    if (ds_ADOTable1)
        ds_ADOTable1->setDataset(nullptr);
    m_importTable.reset();
    m_import.reset();
    HasOpIdColumn = false;
    // The actions do not exist until build has run.
    if (Delete_from_Imp)
        updateImportCommands();
}

// The previous table is closed first, even if the new file then turns out to be unusable. That
// also resets m_rowsAsWritten, so a caller holding freshly written rows has to store them after
// this returns true.
bool TBufImportPage::OpenImportTable(const QString &path)
{
    CloseImportTable();
    ImportFileName = path;
    try {
        m_import = OpenImportDatabase(path);
        // The qualifier is needed: inside the class the bare name means the member flag, which
        // hides the function of the same name.
        HasOpIdColumn = exchange::HasOpIdColumn(*m_import);
        m_importTable = std::make_unique<db::Table>(*m_import, ImportTableName());
        m_importTable->setName(QStringLiteral("ADOTable1"));
        m_importTable->setIndexFieldNames(QStringLiteral("ID"));
        // The grid shows a screenful of a statement's thousands of rows: the
        // rest are read when they are scrolled to or needed.
        m_importTable->setFetchOnDemand(ImportPageRows);
        // Rows changed in the grid are no longer the rows written.
        m_importTable->afterPost = [this](db::Dataset &) { m_rowsAsWritten.reset(); };
        m_importTable->afterDelete = [this](db::Dataset &) { m_rowsAsWritten.reset(); };
        m_importTable->open();
        const QString mask = QStringLiteral(",0.00");
        m_importTable->fieldByName(QStringLiteral("Incom")).setDisplayFormat(mask);
        m_importTable->fieldByName(QStringLiteral("Expense")).setDisplayFormat(mask);
        m_importTable->fieldByName(QStringLiteral("Rate")).setDisplayFormat(QStringLiteral(",0.####"));
        const struct {
            const char *field;
            QString label;
        } labels[] = {{"DATE_M", tx::lg_DATE_M()},     {"Article", tx::lg_Article()},
                      {"Account", tx::lg_Acc()},       {"Project", tx::lg_txtDolg()},
                      {"CLIENT", tx::lg_ClientName()}, {"Incom", tx::lg_IN()},
                      {"Expense", tx::lg_OUT()},       {"Currency", tx::lg_Curr()},
                      {"Rate", tx::lg_Rate()},         {"MEMO", tx::lg_Memo()}};
        for (const auto &label : labels)
            m_importTable->fieldByName(pageText(label.field)).setDisplayLabel(label.label);
        // Attached after the display formats and labels are set, so the grid does not show the
        // table without them.
        ds_ADOTable1->setDataset(m_importTable.get());
        const QFontMetrics metrics = cxGrid2->fontMetrics();
        const struct {
            const char *field;
            const char *sample;
        } widths[] = {{"DATE_M", "00.00.0000 00:00:00"},
                      {"Article", "Статья расхода дохода"},
                      {"Account", "Наличные деньги"},
                      {"Project", "Проект проект"},
                      {"CLIENT", "Клиент клиентович"},
                      {"Incom", "000 000,00"},
                      {"Expense", "000 000,00"},
                      {"Currency", "Валюта"},
                      {"Rate", "00,0000"},
                      {"MEMO", "Комментарий к операции"}};
        // Widths follow the grid's own font: each column takes the width of its sample text plus
        // 16 pixels of margin. The column is found by field name, so the order of this list need
        // not match that of the model.
        for (const auto &w : widths)
            cxGrid2->setColumnWidth(m_importModel->columnOf(pageText(w.field)),
                                    metrics.horizontalAdvance(pageText(w.sample)) + 16);
    } catch (const std::exception &error) {
        // The failure may come at any step above, with the table half set up, so everything is
        // closed again. Pending events are then processed to let the emptied grid repaint before
        // the message appears.
        CloseImportTable();
        QApplication::processEvents();
        // An ExchangeError carries its own text for the user. Any other exception is reported as a
        // file of the wrong format, followed by its technical text.
        const QString detail =
            dynamic_cast<const ExchangeError *>(&error)
                ? static_cast<const ExchangeError &>(error).message()
                : QStringLiteral("(не соответствует формат файла)\n") + QString::fromUtf8(error.what());
        msg::error(openError() + detail + QLatin1Char('\n'));
        return false;
    }
    updateImportCommands();
    return true;
}

void TBufImportPage::impNewFileExecute()
{
    // With a remembered folder "/data" this gives "/data/import.csv"; with none, import.csv in the
    // home directory.
    const QString proposed =
        QDir(m_importDir.isEmpty() ? QDir::homePath() : m_importDir).filePath(QStringLiteral("import.csv"));
    const QString filter = QStringLiteral("Файлы импорта CSV (*.csv);;Файлы импорта (*.dat)");
    QString chosen;
    // The pointer leads to the window's hook, which may itself be empty, so both are checked. The
    // desktop's dialog is used when either is missing.
    if (m_shared.saveFileDialog && *m_shared.saveFileDialog) {
        chosen = (*m_shared.saveFileDialog)(this, QStringLiteral("Создать пустой файл импорта"), m_importDir,
                                            proposed, filter);
    } else {
        QFileDialog dialog(this, QStringLiteral("Создать пустой файл импорта"),
                           QFileInfo(proposed).absolutePath(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        dialog.selectFile(QFileInfo(proposed).fileName());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (chosen.isEmpty())
        return;
    // The new file replaces what has the chosen name: never the book.
    if (datastore::namesBookFile(chosen, m_dm.DataPath)) {
        msg::error(QStringLiteral("Файл импорта нельзя записать на место файла базы данных") +
                   QStringLiteral(" [") + QDir::toNativeSeparators(chosen) + QLatin1Char(']'));
        return;
    }
    m_importDir = QFileInfo(chosen).absolutePath();
    remember("OpenDialog_imp_InitialDir", m_importDir);
    try {
        // The extension alone decides the format, in any letter case: "Bank.DAT" becomes a copy of
        // the template table, while "bank.csv" or a name with another extension gets the CSV
        // template.
        if (chosen.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive))
            CopyImportTemplate(chosen);
        else
            WriteImportCsvTemplate(chosen);
    } catch (const ExchangeError &error) {
        msg::error(error.message());
    }
}

void TBufImportPage::impOpenBaseExecute()
{
    const QString chosen = chooseFileToOpen(m_importDir, ImportFilter);
    if (chosen.isEmpty() || !QFileInfo::exists(chosen))
        return;
    m_importDir = QFileInfo(chosen).absolutePath();
    remember("OpenDialog_imp_InitialDir", m_importDir);
    QFile probe(chosen);
    // The content decides, not the extension. An SQLite database begins with a 16-byte header,
    // "SQLite format 3" and a zero byte, of which the 15 visible characters are compared. A file
    // that cannot be opened counts as not SQLite and goes on to the CSV reader.
    const bool sqlite = probe.open(QIODevice::ReadOnly) && probe.read(16).startsWith("SQLite format 3");
    probe.close();
    if (sqlite) {
        // Such a file is opened in place, so rows deleted on this page are deleted from the chosen
        // file itself.
        OpenImportTable(chosen);
        return;
    }
    // A CSV file is read whole into a fresh working table; the file itself
    // is not changed by deleting rows here.
    QList<ImportRow> rows;
    try {
        rows = ReadImportCsv(chosen);
    } catch (const ExchangeError &error) {
        CloseImportTable();
        msg::error(openError() + error.message() + QLatin1Char('\n'));
        return;
    }
    const QString work = AppPaths::homeFile(ImportWorkFileName());
    // The table now open may be this same working file, left from an earlier import, so it is
    // closed before the file is removed and made again.
    CloseImportTable();
    std::optional<QList<ImportRow>> written;
    try {
        QFile::remove(work);
        CreateImportDatabase(work);
        // A connection just for writing. It ends with this block, before OpenImportTable opens the
        // file anew for the grid.
        auto database = OpenImportDatabase(work);
        written = AppendImportRowsKept(*database, rows);
    } catch (const std::exception &error) {
        msg::error(openError() + QString::fromUtf8(error.what()));
        return;
    }
    // Stored after opening and not before, because OpenImportTable starts by closing the old table
    // and would drop the rows. If opening fails they are discarded.
    if (OpenImportTable(work))
        m_rowsAsWritten = std::move(written);
}

void TBufImportPage::btImportFromXLSClick()
{
    const TSaveCursor hourglass;
    TfmImportFromXLS dialog(this);
    dialog.btOpenClick();
    repaint();
}

void TBufImportPage::aFromQIFExecute()
{
    const QString chosen = chooseFileToOpen(m_qifDir, QifFilter);
    if (chosen.isEmpty())
        return;
    m_qifDir = QFileInfo(chosen).absolutePath();
    remember("OpenDialog1_InitialDir", m_qifDir);
    TPause pause(QStringLiteral("Импорт данных..."));
    // The whole file is read first: a file that fails to read leaves the
    // import table empty and its working file as it was.
    QList<ImportRow> rows;
    QifReading reading;
    try {
        // Besides the rows, the parser fills in "reading", from which the note on the order of
        // dates is made at the end.
        rows = ParseQifFile(chosen, &reading);
    } catch (const ExchangeError &error) {
        // The grid never goes on showing the previous file's rows, ready to
        // be imported, under a file that was refused.
        CloseImportTable();
        pause.Hide();
        msg::error(error.message());
        return;
    }
    // Every QIF import starts from an empty copy of the template.
    CloseImportTable();
    const QString work = AppPaths::homeFile(ImportWorkFileName());
    std::optional<QList<ImportRow>> written;
    try {
        CopyImportTemplate(work);
        auto database = OpenImportDatabase(work);
        EnsureOpIdColumn(*database);
        written = AppendImportRowsKept(*database, rows);
    } catch (const std::exception &error) {
        pause.Hide();
        // The connection was local to the try block and is already closed here, so the partly
        // filled working file can be removed and does not stay behind.
        QFile::remove(work);
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    pause.Hide();
    if (OpenImportTable(work))
        m_rowsAsWritten = std::move(written);
    if (const QString note = QifDateOrderNote(reading); !note.isEmpty())
        msg::info(note);
}

QList<qint64> TBufImportPage::selectedImportIds() const
{
    QList<qint64> ids;
    if (!m_importTable || !m_importTable->isActive())
        return ids;
    const int id = m_importTable->fieldByName(QStringLiteral("ID")).index();
    // The view's selection is in rows of the proxy, which may be grouped; the proxy turns them
    // into rows of the table before the IDs are read.
    for (int row : m_importProxy->sourceRowsOf(cxGrid2->selectionModel()->selectedRows()))
        ids << m_importTable->valueAt(row, id).toLongLong();
    // IDs come out in ascending order, the order of the table, whatever order the rows were
    // selected in. A missing ID converts to 0 and is dropped: 7, 0, 3 becomes 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.removeAll(0);
    return ids;
}

void TBufImportPage::Delete_from_ImpExecute()
{
    if (!m_importTable || !m_importTable->isActive())
        return;
    QList<qint64> ids;
    // The shared switch chooses what is deleted: the grid's selection when it is on, otherwise the
    // table's current record, which the proxy ties to the current row of the grid.
    if (m_shared.onlySelected->isChecked()) {
        ids = selectedImportIds();
    } else if (m_importTable->currentRow() >= 0) {
        const qint64 id = m_importTable->fieldByName(QStringLiteral("ID")).asInt64();
        if (id > 0)
            ids << id;
    }
    if (ids.isEmpty())
        return;
    // The rows are deleted through the database and not through the table, so the kept rows are
    // dropped here directly. This comes before the attempt, so that they are not trusted after a
    // deletion that failed either.
    m_rowsAsWritten.reset();
    try {
        DeleteImportRows(*m_import, ids);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
    // Read again after a failure too, so the grid shows what the table really holds.
    m_importTable->refresh();
    updateImportCommands();
}

QString TBufImportPage::chooseFileToOpen(const QString &folder, const QString &filter)
{
    if (m_shared.openFileDialog && *m_shared.openFileDialog)
        return (*m_shared.openFileDialog)(this, QString(), folder, filter);
    return QFileDialog::getOpenFileName(this, QString(), folder, filter);
}

// ---------------------------------------------------------------- import into the database

std::optional<ImportService::Outcome>
TBufImportPage::importRows(const std::function<void(int)> &beforeRow,
                           const std::function<void(ImportService &)> &beforeRows)
{
    // An empty result means that no import was run: no table is open, the user declined, or
    // nothing was selected.
    if (!m_import || !m_importTable)
        return std::nullopt;
    QList<ImportRow> rows;
    if (m_shared.onlySelected->isChecked()) {
        const QList<qint64> ids = selectedImportIds();
        const QString question = QStringLiteral("ВНИМАНИЕ! Импортировать выделенные записи в базу?\n"
                                                "выделено записей: [%1] ")
                                     .arg(ids.size());
        // The check for an empty selection is essential: keyedRows takes an empty list to mean all
        // rows, so without it "only the selected" with nothing selected would import the whole
        // table. The question is asked first, so the user sees the count of 0.
        if (msg::okCancel(question) != msg::PromptButton::Ok || ids.isEmpty())
            return std::nullopt;
        rows = keyedRows(ids);
    } else {
        if (msg::okCancel(QStringLiteral("ВНИМАНИЕ! Импортировать данные в базу?")) != msg::PromptButton::Ok)
            return std::nullopt;
        rows = keyedRows({});
    }
    HasOpIdColumn = exchange::HasOpIdColumn(*m_import);
    // Declared before the service it is attached to, and so destroyed after it.
    ImportProgress progress(int(rows.size()));
    ImportService service(m_dm);
    service.memoSuffix = m_shared.memoSuffix->text();
    service.beforeRow = beforeRow;
    service.beforeRows = beforeRows;
    progress.attach(service);
    // Every row carries a key now (its own "opID" or one of its content).
    return service.importTableRows(rows, true);
}

QList<ImportRow> TBufImportPage::keyedRows(const QList<qint64> &ids)
{
    // Keys of content count equal rows over the whole table, so a row has
    // the same key whether it goes alone or with the rest.
    QList<ImportRow> all = m_rowsAsWritten ? *m_rowsAsWritten : ReadImportRows(*m_import);
    KeyRowsByContent(all);
    // The choice is made after keying. If rows 3 and 7 are equal, row 7 is still counted with row
    // 3 when it is imported alone.
    if (ids.isEmpty())
        return all;
    QHash<qint64, qsizetype> at;
    for (qsizetype i = 0; i < all.size(); ++i)
        at.insert(all.at(i).id, i);
    QList<ImportRow> rows;
    for (qint64 id : ids) {
        // An ID that is not among the rows is passed over without an error. The result follows the
        // order of the given IDs.
        if (const auto it = at.constFind(id); it != at.constEnd())
            rows << all.at(*it);
    }
    return rows;
}

// Replaces the marks of the previous import, then repaints the grid. Both happen before the check
// for an empty list, so an import that refused nothing also clears the old marks.
void TBufImportPage::showRefusedRows(const QList<ImportService::Refused> &refused)
{
    m_refusedImportRows.clear();
    for (const ImportService::Refused &row : refused)
        m_refusedImportRows.insert(row.id, row.reason);
    // An empty model has no last row: the lower corner would be asked for at row -1.
    if (m_importModel->rowCount() > 0)
        emit m_importModel->dataChanged(
            m_importModel->index(0, 0),
            m_importModel->index(m_importModel->rowCount() - 1, m_importModel->columnCount() - 1));
    if (refused.isEmpty())
        return;
    // The first rows by their numbers; the grid marks every one of them.
    constexpr int Listed = 15;
    QStringList lines;
    for (const ImportService::Refused &row : refused.mid(0, Listed))
        lines << QStringLiteral("ID %1: %2").arg(row.id).arg(row.reason);
    // With 20 refused rows the message lists 15 and ends with "и еще 5"; with 15 or fewer, mid
    // returns them all and this line is left out.
    if (refused.size() > Listed)
        lines << QStringLiteral("и еще %1").arg(refused.size() - Listed);
    msg::warning(QStringLiteral("Не импортировано записей: %1 (они отмечены в таблице импорта).\n")
                     .arg(refused.size()) +
                 lines.join(QLatin1Char('\n')));
}
