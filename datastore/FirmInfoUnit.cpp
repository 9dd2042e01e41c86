/*
 * Builds the settings dialog and keeps its widgets and the settings row in step. Plain edits and
 * dates go through m_binder; coded check boxes, trees and bank buttons call m_rules inside run,
 * which puts the row into edit. Changes of the row come back as data source signals to showRow,
 * which reloads the coded widgets with their signals blocked, so that loading is never taken for
 * an edit. The four installation options stay outside this loop: the constructor reads them from
 * the ini file and FormClose hands them to the rules when done runs for the first time. The page
 * and row builders must run before bindFields and showRow, because both use the widgets they
 * create.
 */
#include "FirmInfoUnit.h"

#include "AppPaths.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DatasetTreeModel.h"
#include "DateBox.h"
#include "FieldBinder.h"
#include "IniFile.h"
#include "IntegerSpinBox.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Refusal.h"
#include "Servis.h"
#include "TreeComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using Flag = FirmInfoRules::Flag;

namespace {

// The "ISFOLDER" value that marks a folder row; each tree's model and its combo box are given the
// same mark.
const QString FolderMark = QStringLiteral("F");
// Caption colour of the edit lock box while the lock is on.
const QColor Maroon(0x80, 0x00, 0x00);
// An empty lock date shows as blank.
const QDateTime NoLockDate(QDate(1900, 1, 1), QTime(0, 0));

} // namespace

TfmFirmInfo::TfmFirmInfo(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm), m_rules(*dm.Table_FirmInfo)
{
    setWindowTitle(QStringLiteral("Информация о семье (настройки)"));
    setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    // The fixed-size constraint keeps the dialog at its layout's size hint, so it shrinks and
    // grows by itself when the backup controls are folded or shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *top = new QFormLayout;
    FamilyName = new QLineEdit(this);
    top->addRow(QStringLiteral("Имя пользователя"), FamilyName);
    layout->addLayout(top);

    pages = new QTabWidget(this);
    pages->addTab(buildStartPage(), QStringLiteral("При старте программы"));
    pages->addTab(buildBackupPage(), QStringLiteral("Резервное копирование"));
    pages->addTab(buildRatesPage(), QStringLiteral("Обновление курсов валют"));
    // Every page's tab shows whole, also while the backup page is folded
    // and the dialog at its narrowest.
    pages->setMinimumWidth(pages->tabBar()->sizeHint().width() +
                           2 * pages->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, pages));
    layout->addWidget(pages);

    layout->addLayout(buildLockRow());
    layout->addLayout(buildButtons());
    // Comes after the last builder: the binder is handed widgets from the pages and from the lock
    // row, and these pointers are null until then.
    bindFields();

    // The installation's options, as the file holds them now.
    const FirmInfoRules::InstallOptions options =
        FirmInfoRules::readOptions(ini::IniFile(AppPaths::iniPath()));
    // These boxes are connected to no rule, so ticking them here or later touches neither the row
    // nor the file before the dialog closes.
    cbManager->setChecked(options.manager);
    cbRusCheck->setChecked(options.rusCheck);
    cbCurrentDisk->setChecked(options.currentDisk);
    cbQueryExit->setChecked(options.queryExit);

    // Loads the row into the coded widgets first, because the folding on the next line reads the
    // state of cxDBCheckBox2. It has to be called by hand: setChecked does not emit clicked.
    showRow();
    cxDBCheckBox2Click();
}

QHBoxLayout *TfmFirmInfo::buildLockRow()
{
    // The edit lock and its date.
    auto *lockRow = new QHBoxLayout;
    // addFlagBox connects toggled to the rule, and a button emits toggled before clicked. When
    // cxDBCheckBoxRedClick runs, the row therefore already holds the new flag.
    cxDBCheckBoxRed = addFlagBox(Flag::EditLock, QStringLiteral("Дата запрета редактирования"), this);
    cxDBCheckBoxRed->setToolTip(QStringLiteral("ВНИМАНИЕ! Только на редактирование, удалять можно"));
    connect(cxDBCheckBoxRed, &QCheckBox::clicked, this, &TfmFirmInfo::cxDBCheckBoxRedClick);
    LockDate = new ui::DateBox(this);
    LockDate->setCalendarPopup(true);
    // A date edit shows its special text while it stands at its minimum. The text is a single
    // space because an empty one would switch the feature off.
    LockDate->setMinimumDateTime(NoLockDate);
    LockDate->setSpecialValueText(QStringLiteral(" "));
    LockDateClear = new QToolButton(this);
    LockDateClear->setText(QStringLiteral("Очистить"));
    LockDateToday = new QToolButton(this);
    LockDateToday->setText(QStringLiteral("Сегодня"));
    // A null value means no lock date. Like the button for today, this only edits the row; the
    // post comes with a save or with closing.
    connect(LockDateClear, &QToolButton::clicked, this,
            [this] { run([this] { m_rules.setValue(QStringLiteral("LastModif"), QVariant()); }); });
    // Puts the current date and time into the field; whether the time is displayed depends on the
    // format set in applyLockDateFormat.
    connect(LockDateToday, &QToolButton::clicked, this, [this] {
        run([this] { m_rules.setValue(QStringLiteral("LastModif"), QDateTime::currentDateTime()); });
    });
    lockRow->addWidget(cxDBCheckBoxRed);
    lockRow->addWidget(LockDate);
    lockRow->addWidget(LockDateClear);
    lockRow->addWidget(LockDateToday);
    lockRow->addStretch();
    return lockRow;
}

QHBoxLayout *TfmFirmInfo::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    btSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btSave->setToolTip(QStringLiteral("Сохранить"));
    btCancel = new QPushButton(QStringLiteral("Отменить изменения"), this);
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(btSave, &QPushButton::clicked, this, [this] { run([this] { m_rules.save(); }); });
    // Does not go through run, so it reloads the widgets itself. Only the row's pending edit is
    // dropped: the four installation boxes keep their ticks and are still written on closing.
    connect(btCancel, &QPushButton::clicked, this, [this] {
        m_rules.cancelChanges();
        showRow();
    });
    // reject leads to done and so to FormClose: closing this way saves a pending edit even though
    // the dialog's result is Rejected.
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);
    buttons->addWidget(btClose);
    return buttons;
}

void TfmFirmInfo::bindFields()
{
    // Plain fields go through the binder; the coded boxes, the trees and the
    // source choice through the rules.
    m_binder = std::make_unique<ui::FieldBinder>(m_dm.DS_FInfo);
    m_binder->bind(FamilyName, QStringLiteral("FamilyName"));
    m_binder->bind(ShiftDays, QStringLiteral("P1"));
    // Binds the item data, not the position in the list: "Этот год" is the fifth entry but is
    // stored as 4.
    m_binder->bind(StartPeriod, QStringLiteral("P3"), ui::ComboValue::ItemData);
    m_binder->bind(BackupInterval, QStringLiteral("DefSys2"));
    m_binder->bind(BackupCount, QStringLiteral("P6"));
    m_binder->bind(BackupPrefix, QStringLiteral("A1"));
    m_binder->bind(BackupFolder, QStringLiteral("PATH_Autosave"));
    m_binder->bind(BankScript, QStringLiteral("BankScript"));
    m_binder->bind(LabelCurr, QStringLiteral("LabelCurr"));
    m_binder->bind(LockDate, QStringLiteral("LastModif"), ui::DateBlank::Allowed);
    // The binder knows nothing of the coded widgets, so they are reloaded on every one of these
    // signals. A single edit may run showRow several times, which is harmless because it only
    // reads the row and sets widgets.
    for (auto signal : {&db::DataSource::dataSetChanged, &db::DataSource::stateChanged})
        connect(m_dm.DS_FInfo, signal, this, &TfmFirmInfo::showRow);
    connect(m_dm.DS_FInfo, &db::DataSource::recordChanged, this, &TfmFirmInfo::showRow);
    connect(m_dm.DS_FInfo, &db::DataSource::fieldChanged, this, &TfmFirmInfo::showRow);
}

// Defined here because the header only forward-declares ui::FieldBinder, and the unique_ptr needs
// the complete type to delete it.
TfmFirmInfo::~TfmFirmInfo() = default;

// Creates a box for one coded flag and enters it in m_flagBoxes, from which showRow reloads it.
// The caller still has to place the box in a layout, and each flag should get one box only, since
// a second insert would replace the first in the map.
QCheckBox *TfmFirmInfo::addFlagBox(Flag flag, const QString &caption, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    m_flagBoxes.insert(flag, box);
    // toggled also fires when code changes the tick, which is why showRow has to block signals
    // while it loads. The inner lambda may capture by reference because run finishes before the
    // slot returns.
    connect(box, &QCheckBox::toggled, this,
            [this, flag](bool on) { run([&] { m_rules.setFlag(flag, on); }); });
    return box;
}

QWidget *TfmFirmInfo::buildStartPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    addFlagBox(Flag::UpdateRates, QStringLiteral("Разрешить обновление курсов валют при старте"), page);
    layout->addWidget(flagBox(Flag::UpdateRates));

    layout->addLayout(buildStartFields(page));

    // The list order is the order on the page.
    const QList<QPair<Flag, QString>> boxes = {
        {Flag::OldStyle, QStringLiteral("Старый стиль (Не показывать панель статей)")},
        {Flag::ClientGroups, QStringLiteral("Разрешить назначать группы клиентов для платежа")},
        {Flag::CurrentRateTotals, QStringLiteral("Итоги столбцов таблиц по текущему курсу валюты")},
        {Flag::ColouredButtons, QStringLiteral("Цветные кнопки на панели главного окна")},
        {Flag::Captions, QStringLiteral("Подписи")},
        {Flag::TimeOfDay, QStringLiteral("Разрешить время в платежах и переводах")},
    };
    for (const auto &[flag, caption] : boxes) {
        layout->addWidget(addFlagBox(flag, caption, page));
        // These boxes also reapply the folding of the backup page. cxDBCheckBox2 does not exist
        // yet at this point, but the slot reads it only on a click, when buildBackupPage has long
        // run.
        if (flag != Flag::ClientGroups && flag != Flag::TimeOfDay)
            connect(flagBox(flag), &QCheckBox::clicked, this, &TfmFirmInfo::cxDBCheckBox2Click);
    }
    // Connected after the rule's own toggled slot, and slots run in the order of connection, so
    // the format is chosen from the flag just stored.
    connect(flagBox(Flag::TimeOfDay), &QCheckBox::toggled, this, &TfmFirmInfo::applyLockDateFormat);

    layout->addWidget(buildInstallBox(page));
    layout->addStretch();
    return page;
}

// Creates the two trees, the day shift and the report period. The tree models are children of the
// dialog rather than of the page, and follow the data module's sources through the key and parent
// key named here.
QFormLayout *TfmFirmInfo::buildStartFields(QWidget *page)
{
    auto *form = new QFormLayout;
    m_accounts =
        new ui::DatasetTreeModel(m_dm.DS_Schet, QStringLiteral("ID"), QStringLiteral("ID_PARENT"), this);
    m_accounts->setSortField(QStringLiteral("SchetName"));
    m_accounts->setColumns({QStringLiteral("SchetName")});
    m_accounts->setFolderField(QStringLiteral("ISFOLDER"), FolderMark);
    AccountTree = new ui::TreeComboBox(page);
    AccountTree->setModel(m_accounts);
    AccountTree->setFolderField(QStringLiteral("ISFOLDER"), FolderMark);
    // Accounts always allow folders to be picked; for clients this depends on a flag and is set in
    // showRow.
    AccountTree->setFoldersSelectable(true);
    // The trees are not bound by the binder: a chosen key is written through the rules, and
    // showRow sets the current key from the field.
    connect(AccountTree, &ui::TreeComboBox::keyChosen, this,
            [this](int key) { run([&] { m_rules.setValue(QStringLiteral("Shet"), key); }); });
    form->addRow(QStringLiteral("Основной Счет"), AccountTree);

    m_clients = new ui::DatasetTreeModel(m_dm.DS_NOP_Client, QStringLiteral("ID_CLIENT_NOP"),
                                         QStringLiteral("ID_PARENT"), this);
    m_clients->setSortField(QStringLiteral("Name"));
    m_clients->setColumns({QStringLiteral("Name")});
    m_clients->setFolderField(QStringLiteral("ISFOLDER"), FolderMark);
    ClientTree = new ui::TreeComboBox(page);
    ClientTree->setModel(m_clients);
    ClientTree->setFolderField(QStringLiteral("ISFOLDER"), FolderMark);
    connect(ClientTree, &ui::TreeComboBox::keyChosen, this,
            [this](int key) { run([&] { m_rules.setValue(QStringLiteral("Client"), key); }); });
    form->addRow(QStringLiteral("Клиент по умолчанию"), ClientTree);

    auto *shift = new QHBoxLayout;
    shift->addWidget(new QLabel(QStringLiteral("\"Сдвигать\" конец отчетного периода на"), page));
    ShiftDays = new ui::IntegerSpinBox(page);
    ShiftDays->setRange(0, 365);
    shift->addWidget(ShiftDays);
    shift->addWidget(new QLabel(QStringLiteral("дней вперед"), page));
    shift->addStretch();
    form->addRow(shift);

    StartPeriod = new QComboBox(page);
    // Each entry carries its stored code, so the list can be reordered without changing saved
    // settings. Picking the first entry, "За сегодня", stores 5, not 0.
    const QList<QPair<QString, int>> periods = {{QStringLiteral("За сегодня"), 5},
                                                {QStringLiteral("Эта неделя"), 2},
                                                {QStringLiteral("Этот месяц"), 1},
                                                {QStringLiteral("Этот квартал"), 3},
                                                {QStringLiteral("Этот год"), 4}};
    for (const auto &[caption, code] : periods)
        StartPeriod->addItem(caption, code);
    form->addRow(QStringLiteral("Отчетный период:"), StartPeriod);
    return form;
}

// Creates the boxes for the ini options without connecting them; the ticks themselves hold the
// choice until FormClose collects them.
QGroupBox *TfmFirmInfo::buildInstallBox(QWidget *page)
{
    auto *install = new QGroupBox(page);
    auto *installLayout = new QVBoxLayout(install);
    cbManager = new QCheckBox(QStringLiteral("Менеджер управления базами"), install);
    cbRusCheck = new QCheckBox(QStringLiteral("Дополнительная поддержка русского языка"), install);
    cbRusCheck->setToolTip(QStringLiteral("включать при проблемах отображения русского языка"));
    cbCurrentDisk = new QCheckBox(QStringLiteral("Подключение базы с текущего логического диска"), install);
    cbCurrentDisk->setToolTip(
        QStringLiteral("Подключение базы с текущего логического диска (для флеш-дисков)"));
    cbQueryExit = new QCheckBox(QStringLiteral("Спрашивать разрешения на выход из программы"), install);
    cbQueryExit->setToolTip(QStringLiteral("Спросить разрешение на выход из программы"));
    for (QCheckBox *box : {cbManager, cbRusCheck, cbCurrentDisk, cbQueryExit})
        installLayout->addWidget(box);
    return install;
}

QWidget *TfmFirmInfo::buildBackupPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    cxDBCheckBox2 = addFlagBox(Flag::AutoBackup, QStringLiteral("Резервное копирование, каждые "), page);
    // Runs after the toggled slot. If the rule did not take the change, showRow has already put
    // the old tick back and the folding follows that.
    connect(cxDBCheckBox2, &QCheckBox::clicked, this, &TfmFirmInfo::cxDBCheckBox2Click);
    BackupInterval = new ui::IntegerSpinBox(page);
    BackupInterval->setRange(1, 365);
    auto *intervalLabel = new QLabel(QStringLiteral("дней, хранить"), page);
    BackupCount = new ui::IntegerSpinBox(page);
    BackupCount->setRange(1, 999);
    auto *countLabel = new QLabel(QStringLiteral("последних"), page);
    row->addWidget(cxDBCheckBox2);
    row->addWidget(BackupInterval);
    row->addWidget(intervalLabel);
    row->addWidget(BackupCount);
    row->addWidget(countLabel);
    row->addStretch();
    layout->addLayout(row);

    auto *prefixLabel = new QLabel(
        QStringLiteral("Префикс наименования резервной копии данных\n(добаляется к имени файла)"), page);
    BackupPrefix = new QLineEdit(page);
    layout->addWidget(prefixLabel);
    layout->addWidget(BackupPrefix);

    auto *folderLabel = new QLabel(QStringLiteral("Папка для хранения резервных копий"), page);
    BackupFolder = new QLineEdit(page);
    BackupFolderButton = new QToolButton(page);
    BackupFolderButton->setText(QStringLiteral("..."));
    connect(BackupFolderButton, &QToolButton::clicked, this, [this] {
        // A cancelled folder dialog returns an empty string, and the stored folder then stays as
        // it is.
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), BackupFolder->text());
        if (!folder.isEmpty())
            deAfterDialog(folder);
    });
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(BackupFolder, 1);
    folderRow->addWidget(BackupFolderButton);
    layout->addWidget(folderLabel);
    layout->addLayout(folderRow);
    layout->addStretch();

    // Everything that is folded while automatic backups are off. cxDBCheckBox2 itself must stay
    // out of the list, or it would vanish with the rest and backups could not be switched on
    // again.
    m_backupControls = {BackupInterval, intervalLabel, BackupCount,  countLabel,        prefixLabel,
                        BackupPrefix,   folderLabel,   BackupFolder, BackupFolderButton};
    return page;
}

QWidget *TfmFirmInfo::buildRatesPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *source = new QGroupBox(QStringLiteral("Банк предоставляющий курсы"), page);
    auto *sourceLayout = new QVBoxLayout(source);
    rbCentralBank =
        new QRadioButton(QStringLiteral("Центро банк РОССИИ (курсы обновляемые ежедневно)"), source);
    rbNationalBank = new QRadioButton(QStringLiteral("National Bank of Moldova"), source);
    sourceLayout->addWidget(rbCentralBank);
    sourceLayout->addWidget(rbNationalBank);
    // clicked comes only from the user, so setting the buttons in showRow does not write
    // "BankCheck" back.
    connect(rbCentralBank, &QRadioButton::clicked, this,
            [this] { run([this] { m_rules.setValue(QStringLiteral("BankCheck"), 0); }); });
    connect(rbNationalBank, &QRadioButton::clicked, this,
            [this] { run([this] { m_rules.setValue(QStringLiteral("BankCheck"), 1); }); });
    layout->addWidget(source);

    auto *script = new QGroupBox(QStringLiteral(" Настройка скрипта "), page);
    auto *scriptLayout = new QVBoxLayout(script);
    scriptLayout->addWidget(new QLabel(QStringLiteral("Адрес скрипта курсов валют"), script));
    BankScript = new QLineEdit(script);
    // Not editable because the address follows the chosen bank: the row's before-post rule resets
    // "BankScript" to it.
    BankScript->setReadOnly(true);
    scriptLayout->addWidget(BankScript);
    scriptLayout->addWidget(
        new QLabel(QStringLiteral("(разрешайте этот адрес без авторизации для прокси с оной)"), script));
    LabelCurr = new QLineEdit(script);
    LabelCurr->setReadOnly(true);
    LabelCurr->setEnabled(false);
    scriptLayout->addWidget(LabelCurr);
    layout->addWidget(script);
    layout->addStretch();
    return page;
}

// Common path for changes made by the widgets. The handler logs the error and answers an empty
// text; the closing showRow then makes the widgets show what the row really holds, not what was
// clicked.
void TfmFirmInfo::run(const std::function<void()> &change)
{
    // A failed save has shown the save-error message already.
    RunCommand(change, [](const std::exception &error) {
        qWarning("settings: %s", error.what());
        return QString();
    });
    showRow();
}

// Loads the coded widgets from the row. It must not write to the row: it is itself called on the
// row's change signals, and a write here would set them off again.
void TfmFirmInfo::showRow()
{
    for (auto it = m_flagBoxes.cbegin(); it != m_flagBoxes.cend(); ++it) {
        // Without the blocker setChecked would emit toggled, and merely showing a row would put it
        // into edit. Boxes follow the coding, not the bare number: 77 in "DefSys3" clears its box,
        // while 77 in "P5" ticks its own.
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(m_rules.flag(it.key()));
    }
    {
        const QSignalBlocker blocker(AccountTree);
        // An empty field converts to key 0.
        AccountTree->setCurrentKey(m_rules.value(QStringLiteral("Shet")).toInt());
    }
    {
        const QSignalBlocker blocker(ClientTree);
        ClientTree->setCurrentKey(m_rules.value(QStringLiteral("Client")).toInt());
    }
    // Only exactly 1 selects the National Bank; an empty field or another number shows the central
    // bank.
    const bool national = m_rules.value(QStringLiteral("BankCheck")).toInt() == 1;
    {
        const QSignalBlocker first(rbCentralBank);
        const QSignalBlocker second(rbNationalBank);
        rbCentralBank->setChecked(!national);
        rbNationalBank->setChecked(national);
    }
    // Client folders may be chosen only while operations may take them.
    ClientTree->setFoldersSelectable(m_rules.flag(Flag::ClientGroups));
    applyLockDateFormat();
    // While the dialog is hidden, as during construction, this is left to showEvent.
    if (isVisible())
        FormShow();
}

// Reads the flag from the row rather than from the box, so the format also follows a cancelled
// change when showRow calls this.
void TfmFirmInfo::applyLockDateFormat()
{
    // Without times of day the lock is a day.
    LockDate->setDisplayFormat(m_rules.flag(Flag::TimeOfDay) ? QStringLiteral("dd.MM.yyyy HH:mm")
                                                             : QStringLiteral("dd.MM.yyyy"));
}

void TfmFirmInfo::paintLockCaption()
{
    QPalette palette = cxDBCheckBoxRed->palette();
    // When the lock is off, the colour is taken from the dialog's palette, since the box's own may
    // still be maroon. The this-> is needed because the local variable hides the palette() method.
    palette.setColor(QPalette::WindowText,
                     m_rules.flag(Flag::EditLock) ? Maroon : this->palette().color(QPalette::WindowText));
    cxDBCheckBoxRed->setPalette(palette);
}

// Shows the lock date and its two buttons only while the edit lock is on, judged by the row's
// flag. It can be repeated at will, as it derives everything from that flag.
void TfmFirmInfo::FormShow()
{
    const bool locked = m_rules.flag(Flag::EditLock);
    // The casts give the list a single element type; the date edit and the tool buttons would
    // otherwise not deduce to one.
    for (QWidget *widget : {static_cast<QWidget *>(LockDate), static_cast<QWidget *>(LockDateClear),
                            static_cast<QWidget *>(LockDateToday)})
        widget->setVisible(locked);
    paintLockCaption();
}

void TfmFirmInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Folds or unfolds the backup page according to the tick in cxDBCheckBox2, whichever box was
// clicked.
void TfmFirmInfo::cxDBCheckBox2Click()
{
    const bool on = cxDBCheckBox2->isChecked();
    for (QWidget *widget : m_backupControls)
        widget->setVisible(on);
}

bool TfmFirmInfo::backupControlsShown() const
{
    // isHidden rather than isVisible: a control on a tab that is not in front is not visible,
    // although it has not been folded away.
    return cxDBCheckBox2->isChecked() && !BackupFolder->isHidden();
}

void TfmFirmInfo::cxDBCheckBoxRedClick()
{
    FormShow();
}

void TfmFirmInfo::deAfterDialog(const QString &folder)
{
    // The rule saves as soon as the folder is stored, so other edits pending in the row are posted
    // with it and can no longer be cancelled.
    run([&] { m_rules.chooseBackupFolder(folder); });
}

// Collects the installation's options from the boxes and runs the rules' closing sequence.
// Exceptions of the types below end here, so done goes on to close the dialog even when saving
// failed.
void TfmFirmInfo::FormClose()
{
    FirmInfoRules::InstallOptions options;
    options.manager = cbManager->isChecked();
    options.rusCheck = cbRusCheck->isChecked();
    options.currentDisk = cbCurrentDisk->isChecked();
    options.queryExit = cbQueryExit->isChecked();
    try {
        ini::IniFile settings(AppPaths::iniPath());
        const QString message = m_rules.close(settings, options);
        // Reached only when close has returned, that is after the options were written; an error
        // thrown there skips this message.
        if (!message.isEmpty())
            msg::ask(tx::err_txt(), ui::PromptIcon::Warning, message, ui::PromptButton::Ok);
    } catch (const ini::IniError &error) {
        // The specific handlers stand before the general one because catch clauses are tried in
        // order.
        msg::error(error.message());
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
    } catch (const std::exception &error) {
        qWarning("settings: %s", error.what());
    }
}

// Closing by button, by Escape or by the window frame arrives here through reject.
void TfmFirmInfo::done(int result)
{
    if (!m_closed) {
        // Set before FormClose, which may open a message box with its own event loop; a second
        // close arriving meanwhile must not start the sequence again.
        m_closed = true;
        FormClose();
    }
    QDialog::done(result);
}
