#include "ShetaUnit.h"

#include "ColorNumbers.h"
#include "DataModule.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"
#include "FormatFloat.h"
#include "IconRegistry.h"
#include "Languageconst.h"
#include "Messages.h"
#include "RatesUpdater.h"
#include "SQLModule.h"
#include "Servis.h"
#include "ShetaRules.h"
#include "Table.h"
#include "ViewContext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

std::function<void(QTreeView *, const QString &)> TfmSchet::PrintAccountsHook;
std::function<void(QWidget *, const QDate &, const QDate &)> TfmSchet::AccountReportHook;
std::function<void()> TfmSchet::CalculatorHook;

namespace {

const QString AccountName = QStringLiteral("SchetName");
const QString BookBalance = QStringLiteral("OST_MAIN_currence_TXT");
const QString WorkBalance = QStringLiteral("OST_currence_TXT");

} // namespace

TfmSchet::TfmSchet(TDM &dm, QWidget *parent)
    : DirectoryWindow(dm, parent, dm.DS_Schet, dir::accountTable(), QStringLiteral("TfmSchet"))
{
    setObjectName(QStringLiteral("fmSchet"));
    setWindowTitle(QStringLiteral("Счета"));

    m_model->setSortField(dir::TableOrder);
    m_model->setFieldColumns({AccountName, QStringLiteral("txt_Remain_Curr"), BookBalance, WorkBalance,
                              QStringLiteral("img_Tree"), QStringLiteral("ISFOLDER")},
                             {QStringLiteral("Счет"), QStringLiteral("Валюта"),
                              QStringLiteral("Остаток (валюта счета)"), QStringLiteral("Остаток"),
                              QStringLiteral("Рисунок"), QStringLiteral("Тип")});
    m_model->setEditableFields({AccountName});
    m_model->setBoldFields({AccountName, WorkBalance});
    m_model->setRoleProvider([this](const db::Dataset &set, int row, int column, int role) {
        return roleOf(set, row, column, role);
    });

    createCommands();
    QWidget *top = buildBalancePanel();
    Footer = new QLabel(this);
    Footer->setAlignment(Qt::AlignRight);
    finishLayout(top, Footer);
    DBTree->header()->resizeSection(0, 220);
    m_rememberColumnWidths = true;
    // The first opening shows the balances whole ("15 000,75(R…" at 640 x
    // 520); a size the user gave the window comes back over it.
    resize(900, 600);

    // The balances of today; the rates of today come first.
    m_dm.FillRatesForDate(QDate::currentDate());
    FilterChange();
    btEditClick();
    showAccountName();
}

void TfmSchet::createCommands()
{
    InsertFolder->setText(QStringLiteral("Добавить группу"));
    InsertFolder->setToolTip(QStringLiteral("Добавить группу счетов"));
    InsertSubFolder->setText(QStringLiteral("Вложенная группа"));
    InsertSubFolder->setToolTip(QStringLiteral("добавить Вложенную группу"));
    DataSetInsert1->setText(QStringLiteral("Новый счет"));
    DataSetInsert1->setToolTip(QStringLiteral("Добавить счет"));
    aPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));

    btEdit = new QAction(QStringLiteral("Разрешить изменения"), this);
    btEdit->setObjectName(QStringLiteral("btEdit"));
    btEdit->setCheckable(true);
    btEdit->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    aCopyToClipboard = new QAction(QStringLiteral("Отчет по счетам"), this);
    aCopyToClipboard->setObjectName(QStringLiteral("aCopyToClipboard"));
    aCopyToClipboard->setToolTip(QStringLiteral("Отчет по счетам за период"));
    aCalc = new QAction(QStringLiteral("Калькулятор"), this);
    OrderUp = new QAction(QStringLiteral("▲"), this);
    OrderUp->setToolTip(QStringLiteral("Изменение положения счета"));
    OrderDown = new QAction(QStringLiteral("▼"), this);
    OrderDown->setToolTip(QStringLiteral("Изменение положения счета"));
    btnResort = new QAction(QStringLiteral("Пересортировать"), this);
    btnResort->setToolTip(QStringLiteral("Пересортировать по алфавиту"));

    connect(DataSetEdit1, &QAction::triggered, this, &TfmSchet::DataSetEdit1Execute);
    connect(btEdit, &QAction::triggered, this, &TfmSchet::btEditClick);
    connect(DataSetDelete1, &QAction::triggered, this, &TfmSchet::DataSetDelete1Execute);
    connect(aPrint, &QAction::triggered, this, &TfmSchet::aPrintExecute);
    connect(aCopyToClipboard, &QAction::triggered, this, &TfmSchet::aCopyToClipboardExecute);
    connect(aCalc, &QAction::triggered, this, [] {
        if (CalculatorHook)
            CalculatorHook();
    });
    // Commands whose target is not in this build yet are shown disabled, so
    // none of them silently does nothing.
    addPictureChoices(dir::accountPictureNames(), ui::PictureList::Accounts);
    aPrint->setEnabled(bool(PrintAccountsHook));
    aCopyToClipboard->setEnabled(bool(AccountReportHook));
    aCalc->setEnabled(bool(CalculatorHook));
    connect(OrderUp, &QAction::triggered, this, &TfmSchet::moveUp);
    connect(OrderDown, &QAction::triggered, this, &TfmSchet::moveDown);
    connect(btnResort, &QAction::triggered, this, &TfmSchet::btnResortClick);

    // The tree's own commands above, the edit mode with saving and the
    // outputs below.
    for (QAction *action :
         {ActionClose, Select, InsertFolder, InsertSubFolder, DataSetInsert1, DataSetDelete1, btnMove})
        ToolBar->addAction(action);
    for (QAction *action : {btEdit, DataSetPost1, DataSetCancel1, aPrint, aCopyToClipboard, aCalc})
        toolBarRow(1)->addAction(action);
    for (QAction *action : {Select, InsertFolder, InsertSubFolder, DataSetInsert1, DataSetDelete1,
                            DataSetPost1, DataSetCancel1, DataSetEdit1})
        DBTree->addAction(action);
}

QWidget *TfmSchet::buildBalancePanel()
{
    // The date of the balances and the opening balance.
    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("Остаток на"), top));
    DateEdit1 = new ui::DateBox(QDate::currentDate(), top);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setCalendarPopup(true);
    DateEdit1->setToolTip(QStringLiteral("Остаток вычисляется на введенную дату"));
    dateRow->addWidget(DateEdit1);
    cxCheckBox1 = new QCheckBox(QStringLiteral("Ввести начальный остаток счета:"), top);
    dateRow->addWidget(cxCheckBox1);
    dateRow->addStretch(1);
    auto *orderBar = new QToolBar(top);
    for (QAction *action : {OrderUp, OrderDown, btnResort})
        orderBar->addAction(action);
    dateRow->addWidget(orderBar);
    topLayout->addLayout(dateRow);
    topLayout->addWidget(buildOpeningPage(top));

    connect(cxCheckBox1, &QCheckBox::toggled, this, [this](bool checked) {
        OpeningPage->setVisible(checked);
        if (checked && !btEdit->isChecked())
            DataSetEdit1Execute();
    });
    connect(m_dm.DS_Schet, &db::DataSource::scrolled, this, &TfmSchet::showAccountName);
    connect(m_dm.DS_Schet, &db::DataSource::dataSetChanged, this, [this] {
        showAccountName();
        updateFooter();
    });
    // A rename saved (here or by any other window) shows in the caption at once.
    connect(m_dm.DS_Schet, &db::DataSource::recordChanged, this, [this] {
        showAccountName();
        updateFooter();
    });
    // The main window's balance counts the opening balance: once one is
    // saved (by the page's button, the tool bar or moving to another
    // account) the balance shows it, not when the directory closes.
    connect(m_dm.DS_Schet, &db::DataSource::fieldChanged, this, [this](db::Field *field) {
        if (field->name() == QLatin1String("Remainder") || field->name() == QLatin1String("Remainder_Curr"))
            m_openingEdited = true;
    });
    connect(m_dm.DS_Schet, &db::DataSource::stateChanged, this, [this] {
        if (!m_openingEdited || m_dm.Table_Schet->isEditing())
            return;
        m_openingEdited = false;
        if (m_dm.main)
            m_dm.main->RecalcAccountInfo();
    });
    connect(RemainderCurrency, &QComboBox::activated, this, [this] { FilterChange(); });
    connect(DateEdit1, &QDateTimeEdit::dateChanged, this, [this] { FilterChange(); });
    return top;
}

QWidget *TfmSchet::buildOpeningPage(QWidget *parent)
{
    auto *opening = new QGroupBox(QStringLiteral("Начальный остаток на счете"), parent);
    OpeningPage = opening;
    auto *form = new QFormLayout(opening);
    m_accountName = new QLabel(opening);
    m_binder = new ui::FieldBinder(m_dm.DS_Schet, this);
    m_binder->setLockedReason(ui::lockedUntilAllowed(btEdit->text()));
    RemainderEdit = new ui::DecimalSpinBox(opening);
    RemainderEdit->setRange(-1e12, 1e12);
    RemainderEdit->setDecimals(2);
    // Money shows in the program's form once editing ends ("1 234,56").
    static_cast<ui::DecimalSpinBox *>(RemainderEdit)->setDisplayMask(QStringLiteral(",0.00"));
    RemainderCurrency = new QComboBox(opening);
    {
        QStringList codes;
        QList<int> ids;
        m_dm.FillListFromDataSet(codes, m_dm.Table_Money.get(),
                                 m_dm.Table_Money->fieldByName(QStringLiteral("CODE")).index(), ids);
        for (int i = 0; i < codes.size(); ++i)
            RemainderCurrency->addItem(codes[i], ids.value(i));
    }
    m_binder->bind(RemainderEdit, QStringLiteral("Remainder"));
    m_binder->bind(RemainderCurrency, QStringLiteral("Remainder_Curr"));
    form->addRow(m_accountName);
    form->addRow(QStringLiteral("Остаток:"), RemainderEdit);
    form->addRow(QStringLiteral("Валюта:"), RemainderCurrency);
    auto *postButton = new QPushButton(DataSetPost1->text(), opening);
    auto *cancelButton = new QPushButton(DataSetCancel1->text(), opening);
    auto *openingButtons = new QHBoxLayout;
    openingButtons->addWidget(postButton);
    openingButtons->addWidget(cancelButton);
    form->addRow(openingButtons);
    opening->setVisible(false);
    connect(postButton, &QPushButton::clicked, this, [this] {
        postPending();
        FilterChange();
    });
    connect(cancelButton, &QPushButton::clicked, this, &TfmSchet::DataSetCancelExecute);
    return opening;
}

void TfmSchet::showAccountName()
{
    db::Table &accounts = *m_dm.Table_Schet;
    m_accountName->setText(accounts.isActive() && !accounts.isEmpty() ? accounts.value(AccountName).toString()
                                                                      : QString());
}

TfmSchet::~TfmSchet() = default;

QVariant TfmSchet::roleOf(const db::Dataset &set, int row, int column, int role) const
{
    const QString field = m_model->fieldColumns().value(column);
    auto value = [&](const QString &name) {
        const db::Field *f = set.findField(name);
        return f ? set.valueAt(row, f->index()) : QVariant();
    };
    const bool folder = value(QStringLiteral("ISFOLDER")).toString() == dir::FolderMark;
    if (field == AccountName && role == Qt::DecorationRole) {
        // The row's own picture ("img_Tree"); one outside the list shows as
        // a folder or a plain account.
        const QVariant picture = value(QStringLiteral("img_Tree"));
        const int index = picture.isNull() ? -1 : picture.toInt();
        const QIcon icon = ui::icons().picture(ui::PictureList::Accounts, index);
        return icon.isNull() ? ui::icons().picture(ui::PictureList::Accounts, folder ? 0 : 4) : icon;
    }
    if (field == QStringLiteral("img_Tree") && (role == Qt::DisplayRole || role == Qt::DecorationRole)) {
        // The picture column: the picture with its description.
        const QVariant picture = value(QStringLiteral("img_Tree"));
        if (picture.isNull())
            return {};
        if (role == Qt::DecorationRole)
            return ui::icons().picture(ui::PictureList::Accounts, picture.toInt());
        return dir::pictureName(dir::accountPictureNames(), picture.toInt());
    }
    if (field == QStringLiteral("ISFOLDER") && role == Qt::DisplayRole)
        return folder ? QStringLiteral("Группа счетов") : QStringLiteral("Счет");
    if (field == WorkBalance && role == Qt::ForegroundRole) {
        const QModelIndex index = m_model->indexOfKey(value(QStringLiteral("ID")));
        if (index.isValid() && m_model->rowCount(index) > 0)
            return DBTree->currentIndex().siblingAtColumn(0) == index ? QVariant()
                                                                      : QVariant(QColor(Qt::blue));
        const int colour = value(QStringLiteral("ColorOst")).toInt();
        if (colour > 0)
            return toQColor(colour);
    }
    if ((field == WorkBalance || field == BookBalance) && role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

double TfmSchet::balanceTotal() const
{
    db::Table &accounts = *m_dm.Table_Schet;
    if (!accounts.isActive())
        return 0.0;
    const int field = accounts.fieldByName(QStringLiteral("OST_currency")).index();
    double total = 0.0;
    for (int row = 0; row < accounts.recordCount(); ++row)
        total += accounts.valueAt(row, field).toDouble();
    return total;
}

void TfmSchet::updateFooter()
{
    if (Footer)
        Footer->setText(formatFloat(RoundDigits(balanceTotal(), 2), QStringLiteral(",0.00")));
}

void TfmSchet::FilterChange()
{
    TSaveCursor hourglass;
    if (!postPending())
        return;
    guarded([&] { sheta::ApplyBalanceDate(m_dm, SQLM, DateEdit1->date()); });
    updateFooter();
    if (isVisible())
        fitBalanceColumns();
}

void TfmSchet::btEditClick()
{
    const bool editing = btEdit->isChecked();
    DataSetEdit1->setVisible(!editing);
    m_source->setAutoEdit(editing);
    setTreeEditable(editing);
    // The opening balance's box refuses keys, with the reason, through its
    // binder while editing is off (Enter on a new account's name ends it);
    // its currency list, which a binder only sets back after a choice, is
    // greyed for as long.
    RemainderCurrency->setEnabled(editing);
}

void TfmSchet::DataSetEdit1Execute()
{
    btEdit->setChecked(!btEdit->isChecked());
    btEditClick();
}

void TfmSchet::allowEditingForInsert()
{
    // A new row opens its name for typing, so inserting always leaves the
    // window editing (flipping here would close the editor every other time).
    if (!btEdit->isChecked()) {
        btEdit->setChecked(true);
        btEditClick();
    }
}

void TfmSchet::rowInserted()
{
    // A new account is given its currency and opening balance in the same
    // step as its name: the page with both opens beside it, editable.
    db::Table &accounts = *m_dm.Table_Schet;
    m_newAccount = 0;
    if (accounts.isEmpty() || accounts.fieldByName(QStringLiteral("ISFOLDER")).asString() == dir::FolderMark)
        return;
    m_newAccount = accounts.fieldByName(QStringLiteral("ID")).asInt();
    // Once the window has an offer to make, it is for the account added
    // last: the one the user goes on to name.
    if (m_offerDefault > 0 || sheta::OfferAsDefaultAccount(m_dm, m_newAccount))
        m_offerDefault = m_newAccount;
    cxCheckBox1->setChecked(true);
    btEditClick();
}

void TfmSchet::beforeClose()
{
    offerAsDefault();
}

void TfmSchet::offerAsDefault()
{
    const int account = std::exchange(m_offerDefault, 0);
    if (account < 1)
        return;
    const QVariant name = m_dm.database().scalar(
        QStringLiteral("SELECT \"SchetName\" FROM \"Schet\" WHERE \"ID\" = ?"), {account});
    // Asked again now: the account may be gone, or booked to meanwhile.
    if (name.isNull() || !sheta::DefaultAccountUnused(m_dm, account))
        return;
    if (msg::yesNo(sheta::defaultAccountQuestion(name.toString())) == msg::PromptButton::Yes)
        guarded([&] { sheta::MakeDefaultAccount(m_dm, account); });
}

void TfmSchet::enterPressed()
{
    if (m_newAccount > 0 && focusedKey() == m_newAccount) {
        // Enter on the new account's name goes on to its opening balance and
        // currency, editing still allowed (it ended editing, and the
        // currency stayed grey until "Разрешить изменения" was found).
        m_newAccount = 0;
        postPending();
        TreeClick();
        offerAsDefault();
        RemainderEdit->setFocus(Qt::TabFocusReason);
        return;
    }
    postPending();
    TreeClick();
    DataSetEdit1Execute();
}

void TfmSchet::fillNewRow(db::Dataset &set, bool folder)
{
    set.setValue(QStringLiteral("ISFOLDER"), folder ? dir::FolderMark : QStringLiteral("S"));
    if (folder)
        set.setValue(QStringLiteral("ID_Currency"), 0);
    set.setValue(QStringLiteral("img_Tree"), folder ? 0 : 4);
    set.setValue(AccountName, folder ? QStringLiteral("Новая группа") : QStringLiteral("Новый счет"));
}

void TfmSchet::afterShow()
{
    numberPresetRow();
    fitBalanceColumns();
}

void TfmSchet::fitBalanceColumns()
{
    // Columns the user never sized fit their content. A balance is never
    // cut: a width remembered from smaller balances grows to the figures
    // shown now ("667 790 654,…" came back otherwise), a wider one stays.
    const QStringList &fields = m_model->fieldColumns();
    for (int column = 1; column < m_model->columnCount(); ++column) {
        const bool balance = fields.value(column) == BookBalance || fields.value(column) == WorkBalance;
        if (!hasStoredWidth(column)) {
            DBTree->resizeColumnToContents(column);
        } else if (balance) {
            const int kept = DBTree->header()->sectionSize(column);
            DBTree->resizeColumnToContents(column);
            if (DBTree->header()->sectionSize(column) < kept)
                DBTree->header()->resizeSection(column, kept);
        }
    }
}

void TfmSchet::DataSetDelete1Execute()
{
    if (postPending())
        deleteNamedRow(*m_dm.Table_Schet, dir::deletePolicy(dir::NamedDirectory::Accounts), tx::wrn_txt(),
                       ui::PromptIcon::Error);
}

void TfmSchet::aPrintExecute()
{
    if (PrintAccountsHook)
        PrintAccountsHook(DBTree, sheta::printTitle(DateEdit1->date()));
}

QString TfmSchet::treeText() const
{
    QStringList lines;
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            QStringList cells;
            for (int column = 0; column < m_model->columnCount(); ++column) {
                QString text = m_model->index(row, column, parent).data().toString();
                if (column == 0)
                    text = QString(depth * 2, QLatin1Char(' ')) + text;
                cells.append(text);
            }
            lines.append(cells.join(QLatin1Char('\t')));
            walk(m_model->index(row, 0, parent), depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return lines.join(QLatin1Char('\n'));
}

void TfmSchet::aCopyToClipboardExecute()
{
    if (!AccountReportHook)
        return;
    QApplication::clipboard()->setText(treeText());
    const QDate from = m_dm.view ? m_dm.view->DateEdit1 : QDate::currentDate();
    const QDate to = m_dm.view ? m_dm.view->DateEdit2 : QDate::currentDate();
    // The directory stays shown under the report: hiding a modal window
    // would end it, and the caller would take that for a choice.
    guarded([&] { AccountReportHook(this, from, to); });
    repaint();
    btEditClick();
}

void TfmSchet::rowSaved(db::Dataset &set, bool inserted)
{
    // A new account in a currency without rates would count at 1.0.
    if (inserted && set.fieldByName(QStringLiteral("ISFOLDER")).asString() != QLatin1String("F"))
        RatesUpdater(m_dm).OfferRatesFor(set.fieldByName(QStringLiteral("ID_Currency")).asInt());
}
