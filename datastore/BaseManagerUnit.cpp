/*
 * Shows the list of data folders and returns the one the user starts with. The grid, the model and
 * the data source all look at the table owned by m_rules, and the source's signals keep the path
 * label in step with the current row. The buttons pass their work to m_rules and show its errors
 * as messages. Starting stores the path in SelectedPath before the window closes, because closing
 * also closes the list.
 */
#include "BaseManagerUnit.h"

#include "AppPaths.h"
#include "BaseManagerRules.h"
#include "DataSource.h"
#include "DatasetModel.h"
#include "EditBaseStrUnit.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Table.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TfmBaseManager::TfmBaseManager(QWidget *parent, const QString &home)
    : QDialog(parent), m_rules(std::make_unique<BaseManagerRules>(home.isEmpty() ? AppPaths::home() : home))
{
    // Held as a replaceable function, so a caller can answer for the editor without opening its
    // window.
    runEditor = [](TfmEditBaseStr &editor) { return editor.exec(); };
    setWindowTitle(QStringLiteral("Запуск: ") + tx::lg_LedgoraName());

    auto *layout = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    auto *page = new QWidget(pages);
    auto *pageLayout = new QVBoxLayout(page);

    m_source = std::make_unique<db::DataSource>(&m_rules->table());
    // With automatic editing off, the row changes only through the entry editor and m_rules.
    m_source->setAutoEdit(false);
    m_model = new ui::DatasetModel(m_source.get(), this);
    m_model->setColumns({QStringLiteral("Name_base")});
    m_grid = new QTableView(page);
    m_grid->setModel(m_model);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setShowGrid(false);
    QFont bold = m_grid->font();
    bold.setBold(true);
    m_grid->setFont(bold);
    m_model->followCurrentRow(m_grid);
    // A double click takes the same path as the start button, including its checks.
    connect(m_grid, &QTableView::doubleClicked, this, &TfmBaseManager::btnRunClick);
    pageLayout->addWidget(m_grid);

    pageLayout->addWidget(new QLabel(QStringLiteral("Путь к данным"), page));
    m_pathLabel = new QLabel(page);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pathLabel->setWordWrap(true);
    pageLayout->addWidget(m_pathLabel);
    pages->addTab(page, QStringLiteral(" Информационные базы "));
    layout->addWidget(pages);

    cxCheckBox1 = new QCheckBox(QStringLiteral("Показывать при запуске"), this);
    // clicked is sent for the user's action only. FormShow() sets the box from the settings with
    // setChecked(), which must not write them back.
    connect(cxCheckBox1, &QCheckBox::clicked, this, &TfmBaseManager::cxCheckBox1Click);
    cxCBReindex = new QCheckBox(QStringLiteral("Восстановить"), this);
    cxCBReindex->setToolTip(QStringLiteral("Провести реиндексацию базы данных"));
    cxCBReindex->hide();
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(cxCheckBox1);
    boxes->addWidget(cxCBReindex);
    boxes->addStretch();
    layout->addLayout(boxes);

    auto *buttons = new QHBoxLayout;
    btnRun = new QPushButton(tx::lg_LedgoraName(), this);
    btnRun->setDefault(true);
    cxButton1 = new QPushButton(QStringLiteral("Добавить"), this);
    cxButton2 = new QPushButton(QStringLiteral("Изменить"), this);
    cxButton3 = new QPushButton(QStringLiteral("Удалить"), this);
    cxButton4 = new QPushButton(QStringLiteral("Выход"), this);
    for (QPushButton *button : {btnRun, cxButton1, cxButton2, cxButton3, cxButton4}) {
        // In a dialog, a focused auto-default button would take the Enter key. With only btnRun
        // marked, Enter starts the program even when another button has the focus.
        button->setAutoDefault(button == btnRun);
        buttons->addWidget(button);
    }
    connect(btnRun, &QPushButton::clicked, this, &TfmBaseManager::btnRunClick);
    connect(cxButton1, &QPushButton::clicked, this, &TfmBaseManager::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, &TfmBaseManager::cxButton2Click);
    connect(cxButton3, &QPushButton::clicked, this, &TfmBaseManager::cxButton3Click);
    connect(cxButton4, &QPushButton::clicked, this, &TfmBaseManager::cxButton4Click);
    layout->addLayout(buttons);

    // The path can change by moving to another row, by an edit of the row or by a change of the
    // whole set, so all three signals are needed.
    connect(m_source.get(), &db::DataSource::scrolled, this, &TfmBaseManager::updatePath);
    connect(m_source.get(), &db::DataSource::recordChanged, this, &TfmBaseManager::updatePath);
    connect(m_source.get(), &db::DataSource::dataSetChanged, this, &TfmBaseManager::updatePath);
    // The table was positioned before the connections existed, so the first path has to be fetched
    // by hand.
    updatePath();
    resize(420, 360);

    // Comes last, when the window is fully built, since the warning appears from within the
    // constructor.
    if (!m_rules->setAsideFile().isEmpty())
        msg::warning(BaseManagerRules::setAsideMessage(m_rules->setAsideFile()));
}

TfmBaseManager::~TfmBaseManager()
{
    // The view and model go before the list they show.
    m_grid->setModel(nullptr);
    // The model is a child of the window and would otherwise be deleted by the base class, after
    // m_source and m_rules had already gone.
    delete m_model;
    m_source.reset();
}

QString TfmBaseManager::NormalizeDataPath(const QString &path)
{
    return BaseManagerRules::NormalizeDataPath(path);
}

void TfmBaseManager::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored; they must not reset the check box and the focus.
    if (!event->spontaneous())
        FormShow();
}

void TfmBaseManager::FormShow()
{
    cxCheckBox1->setChecked(m_rules->showAtStart());
    setWindowTitle(QStringLiteral("Запуск: ") + tx::lg_LedgoraName());
    m_grid->setFocus();
}

void TfmBaseManager::updatePath()
{
    // With no current entry the text is empty, which clears the label.
    m_pathLabel->setText(m_rules->currentPath());
}

void TfmBaseManager::btnRunClick()
{
    QString path;
    try {
        // Fetched first, because an empty path throws: the window then stays open and nothing has
        // been saved.
        path = m_rules->chosenPath();
    } catch (const BaseListError &error) {
        msg::error(error.message());
        return;
    }
    try {
        m_rules->rememberChoice(cxCheckBox1->isChecked());
    } catch (const ini::IniError &error) {
        // The choice itself is sound; only remembering it failed.
        msg::error(error.message());
    }
    SelectedPath = path;
    // isHidden() tells whether the box itself was hidden, as the constructor does, so a tick
    // counts only after something has shown it.
    m_reindexRequested = !cxCBReindex->isHidden() && cxCBReindex->isChecked();
    accept();
}

// Returns true only when the entry was saved. Cancelling the editor, having nothing to change or
// failing to save all give false, and only the last shows a message.
bool TfmBaseManager::editEntry(bool adding)
{
    TfmEditBaseStr editor(m_rules->home(), this);
    if (!adding) {
        if (m_rules->entryCount() == 0)
            return false;
        editor.setEntry(m_rules->currentName(), m_rules->currentPath());
    }
    if (runEditor(editor) != QDialog::Accepted)
        return false;
    try {
        // addEntry() makes the new row current, while editEntry() rewrites the row whose values
        // filled the editor above.
        if (adding)
            m_rules->addEntry(editor.entryName(), editor.entryPath());
        else
            m_rules->editEntry(editor.entryName(), editor.entryPath());
    } catch (const db::DbError &error) {
        msg::error(error.message());
        return false;
    }
    m_grid->setFocus();
    return true;
}

void TfmBaseManager::cxButton1Click()
{
    editEntry(true);
}

void TfmBaseManager::cxButton2Click()
{
    editEntry(false);
}

void TfmBaseManager::cxButton3Click()
{
    // Only the list entry goes; the folder and its data stay where they are.
    try {
        // The answer is not used: with one entry left the call returns false and the list simply
        // stays as it is.
        m_rules->deleteCurrent();
    } catch (const db::DbError &error) {
        msg::error(error.message());
    }
}

void TfmBaseManager::cxButton4Click()
{
    // Leaves SelectedPath unset by this window and passes through done(), which releases the list.
    reject();
}

void TfmBaseManager::cxCheckBox1Click()
{
    try {
        // Saved at once, so the choice holds even if the user then leaves without starting.
        m_rules->setShowAtStart(cxCheckBox1->isChecked());
    } catch (const ini::IniError &error) {
        msg::error(error.message());
    }
}

// Both accept() and reject() arrive here, so each way out lets the list file go.
void TfmBaseManager::done(int result)
{
    // The list is held only while the window is up.
    m_grid->setModel(nullptr);
    m_rules->close();
    QDialog::done(result);
}
