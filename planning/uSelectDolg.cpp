/*
 * Turns a tree over tblDolg into the choice of one project key. The constructor builds the model,
 * the tree and the buttons; the first show expands the tree and focuses the row named by
 * DBTreeTag. From then on a change of the current row runs focusedChanged, which remembers the key
 * and enables or disables the OK button. btnOKClick checks the choice again and moves tblDolg to
 * it, since SelectProject reads the key from that table once the window has closed. Closing passes
 * through done, which saves the remembered key and the window's place.
 */
#include "uSelectDolg.h"

#include "AppPaths.h"
#include "ColorNumbers.h"
#include "DataModule.h"
#include "DatasetTreeModel.h"
#include "DirectoryRules.h"
#include "IniFile.h"
#include "NOpUnit.h"
#include "WindowPlacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

namespace {

const char *const SelectDolgSection = "TfmSelectDolg";
const QString TagKey = QStringLiteral("DBTree.Tag");
const QString DolgKeyField = QStringLiteral("Id_Dolg");
const QString FolderField = QStringLiteral("ISFOLDER");

// Answers an empty QVariant when the dataset lacks the field, so a missing column reads as an
// empty text or 0 instead of failing. The row goes to valueAt unchecked: the caller keeps it in
// range.
QVariant fieldAt(const db::Dataset &set, int row, const QString &name)
{
    const db::Field *field = set.findField(name);
    return field ? set.valueAt(row, field->index()) : QVariant();
}

} // namespace

TfmSelectDolg::TfmSelectDolg(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmSelectDolg"));
    setWindowTitle(QStringLiteral("Выберите Долг или Бизнес проект"));
    AllowFolders = false;

    // An unreadable settings file costs no more than the remembered row: the error is logged,
    // DBTreeTag stays 0 and showEvent then skips the focusing.
    try {
        DBTreeTag =
            ini::IniFile(AppPaths::iniPath()).readInteger(QString::fromLatin1(SelectDolgSection), TagKey, 0);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }

    m_model = new ui::DatasetTreeModel(m_dm.ds_tblDolg, DolgKeyField, QStringLiteral("ID_PARENT"), this);
    m_model->setColumns({QStringLiteral("Dolg_Text_Thema"), QStringLiteral("SUM_Value")});
    m_model->setFolderField(FolderField, dir::FolderMark);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon projectIcon = style()->standardIcon(QStyle::SP_FileIcon);
    m_model->setRoleProvider(
        [folderIcon, projectIcon](const db::Dataset &set, int row, int column, int role) -> QVariant {
            const bool folder = fieldAt(set, row, FolderField).toString() == dir::FolderMark;
            if (column == 0 && role == Qt::DecorationRole)
                return folder ? folderIcon : projectIcon;
            // Column 0 leaves here for the roles other than the icon, and so does a folder's
            // balance cell, whose text is made empty. What follows therefore deals with a
            // project's balance alone.
            if (column != 1 || folder)
                return column == 1 && role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
            // The balance as the projects tab shows it: in the project's own
            // currency, red when the project owes, grey when it is settled.
            if (role == Qt::DisplayRole)
                return fieldAt(set, row, QStringLiteral("SUM_currency")).toString().trimmed();
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            if (role == Qt::ForegroundRole) {
                // A tColor of 0, which is also what a missing field reads as, gives an invalid
                // colour and so an empty QVariant rather than black text.
                const qint64 colour = fieldAt(set, row, QStringLiteral("tColor")).toLongLong();
                const QColor shown = colour != 0 ? toQColor(colour) : QColor();
                return shown.isValid() ? QVariant(shown) : QVariant();
            }
            return {};
        });

    DBTree = new QTreeView(this);
    DBTree->setObjectName(QStringLiteral("DBTree"));
    DBTree->setModel(m_model);
    DBTree->setHeaderHidden(true);
    DBTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBTree->setSelectionMode(QAbstractItemView::SingleSelection);
    DBTree->header()->setStretchLastSection(false);
    DBTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_model->followCurrentRow(DBTree);
    // setModel gives the view a new selection model, so this connection has to follow it; made
    // earlier, it would listen to an object the tree no longer uses.
    connect(DBTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { focusedChanged(); });
    connect(DBTree, &QTreeView::doubleClicked, this, [this] { btnOKClick(); });

    btnOK = new QPushButton(QStringLiteral("Выбрать"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBTree, 1);
    layout->addLayout(buttons);
    // The default size comes before the restoring; the other way round it would overwrite a
    // restored size.
    resize(460, 520);
    RestoreWindowPlacement(*this, SelectDolgSection);
}

TfmSelectDolg::~TfmSelectDolg() = default;

int TfmSelectDolg::focusedKey() const
{
    const QModelIndex current = DBTree->currentIndex();
    return current.isValid() ? m_model->keyOf(current).toInt() : 0;
}

// Also false when no row is focused or the row lies outside the dataset, so false alone does not
// mean a project: callers test focusedKey() > 0 as well.
bool TfmSelectDolg::isFocusedFolder() const
{
    const QModelIndex current = DBTree->currentIndex();
    const db::Dataset *set = m_model->dataset();
    const int row = m_model->datasetRowOf(current);
    if (!set || row < 0 || row >= set->recordCount())
        return false;
    return fieldAt(*set, row, FolderField).toString() == dir::FolderMark;
}

bool TfmSelectDolg::focusKey(int key)
{
    const QModelIndex index = m_model->indexOfKey(key);
    if (key <= 0 || !index.isValid())
        return false;
    // A changed current index runs focusedChanged, which brings DBTreeTag and the OK button in
    // line with the new row.
    DBTree->setCurrentIndex(index);
    DBTree->scrollTo(index);
    return true;
}

void TfmSelectDolg::focusedChanged()
{
    // Without a focused row DBTreeTag keeps the last key, so losing the focus does not wipe what
    // done saves. A folder with key 12 is remembered as 12 even while AllowFolders is false and
    // the button is disabled.
    const int key = focusedKey();
    if (key > 0)
        DBTreeTag = key;
    btnOK->setEnabled(key > 0 && (AllowFolders || !isFocusedFolder()));
}

void TfmSelectDolg::btnOKClick()
{
    const int key = focusedKey();
    // The test is repeated because a double click arrives here without passing the button, whose
    // disabled state would otherwise be the only barrier.
    if (key <= 0 || (!AllowFolders && isFocusedFolder()))
        return;
    // The caller reads the choice from tblDolg, whatever moved it meanwhile.
    if (!m_dm.SafeLocate(m_dm.tblDolg.get(), DolgKeyField, key))
        return;
    accept();
}

void TfmSelectDolg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    // Set once, so showing the window again after a hide neither unfolds branches the user has
    // closed nor moves the focus back.
    m_shown = true;
    DBTree->expandAll();
    if (DBTreeTag > 0)
        focusKey(DBTreeTag);
    DBTree->setFocus();
    // AllowFolders is set by the caller after construction.
    focusedChanged();
}

// QDialog brings accept, reject and the closing of the window here, so the focused row is
// remembered after Cancel too. m_closed keeps a second call from saving again, and a failed write
// is logged without keeping the window open.
void TfmSelectDolg::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        SaveWindowPlacement(*this, SelectDolgSection);
        try {
            ini::IniFile ini(AppPaths::iniPath());
            ini.writeInteger(QString::fromLatin1(SelectDolgSection), TagKey, DBTreeTag);
            ini.save();
        } catch (const std::exception &error) {
            qWarning("%s", error.what());
        }
    }
    QDialog::done(result);
}

std::optional<int> TfmSelectDolg::SelectProject(TDM &dm, QWidget *owner, bool allowFolders, const Runner &run)
{
    if (!dm.isConnected() || !dm.tblDolg->isActive())
        return std::nullopt;
    TfmSelectDolg window(dm, owner);
    window.AllowFolders = allowFolders;
    if ((run ? run(window) : window.exec()) != QDialog::Accepted)
        return std::nullopt;
    // Relies on btnOKClick having moved tblDolg. A runner that answers Accepted without going
    // through it gets the key of whatever row the table stands on.
    const int project = dm.tblDolg->fieldByName(DolgKeyField).asInt();
    return project > 0 ? std::optional<int>(project) : std::nullopt;
}

void TfmSelectDolg::installProjectSelector(TDM &dm, Runner run)
{
    // The QPointer turns null when the module is destroyed, so the stored hook answers nothing
    // instead of using a dangling reference. Projects chosen this way exclude folders, as false is
    // passed for allowFolders.
    TfmNOp::SelectProjectHook = [module = QPointer<TDM>(&dm), run = std::move(run)](QWidget *owner) {
        return module ? SelectProject(*module, owner, false, run) : std::nullopt;
    };
}
