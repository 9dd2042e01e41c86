/*
 * Asks where a computed credit schedule should go and has it written to the database. The
 * constructor builds the fields, fills in defaults and only then connects the handlers that let
 * the currency follow the account and the mark follow the article. The "..." buttons open
 * directories through runChooser, and an accepted choice is carried back into its look-up. On
 * saving, options() gathers the fields, credit::checkSave() tests them, the user confirms, and
 * credit::saveSchedule() writes the rows handed to the constructor. The dialog closes as accepted
 * only after that write has succeeded.
 */
#include "ufmGenerateRecord.h"

#include "DataModule.h"
#include "DecimalSpinBox.h"
#include "IconRegistry.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "NOpClientUnit.h"
#include "NOpUnit.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "TreeComboBox.h"
#include "TreeLookup.h"
#include "ViewContext.h"
#include "uSelectDolg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Reads one column of the first "Family" row; a value that is not a number comes back as 0, which
// callers must treat as not set. The column name goes into the SQL text itself, so it has to be a
// fixed name from the code.
int settingsValue(TDM &dm, const char *field)
{
    return dm.database()
        .scalar(QStringLiteral("SELECT \"%1\" FROM \"Family\" ORDER BY \"Family\" LIMIT 1")
                    .arg(QLatin1String(field)))
        .toInt();
}

} // namespace

// The dialog keeps its own rows but only a reference to the data module, which must therefore
// outlive it.
TfmGenerateRecord::TfmGenerateRecord(TDM &dm, std::vector<credit::Row> rows, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("TfmGenerateRecord"));
    setWindowTitle(QStringLiteral("Сохранить кредит в базу данных"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("Сохранение платежей по кредиту в базе данных\r\n"
                                             "Внимание! Данная операция необратима."),
                              this);
    header->setStyleSheet(QStringLiteral("font-weight: bold; color: #a03000;"));
    layout->addWidget(header);

    layout->addLayout(buildFields());
    buildOptions(layout);
    layout->addLayout(buildButtons());
    showDefaults();
    // Connected after showDefaults(), so filling in the defaults does not set off these handlers;
    // showDefaults() calls the currency rule itself for that reason.
    connect(cbCurrency, &QComboBox::currentIndexChanged, this, [this] { DBLookupComboBox2Click(); });
    connect(lcAccount, &ui::TreeComboBox::keyChosen, this, [this](int key) { accountChosen(key); });
    connect(lcArticle, &ui::TreeComboBox::keyChosen, this, [this](int key) { articleChosen(key); });
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, sizeHint().height());
}

// The account, client, project, article, currency and rate, comment, mark.
QFormLayout *TfmGenerateRecord::buildFields()
{
    auto *form = new QFormLayout;
    // Each look-up has its directory beside it, to choose from or to add to.
    auto withButton = [this](QWidget *box, QToolButton *&button, const QString &hint) {
        auto *row = new QHBoxLayout;
        // `button` refers to the member pointer passed in, so btAccount and the others exist only
        // after their withButton call. The shortcuts and connections further down rely on that.
        button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        button->setToolTip(hint);
        row->addWidget(box, 1);
        row->addWidget(button);
        return row;
    };
    lcAccount = ui::makeTreeLookup(this, m_dm.DS_Schet, QStringLiteral("ID"), QStringLiteral("SchetName"));
    form->addRow(QStringLiteral("Счет"), withButton(lcAccount, btAccount, QStringLiteral("Счета (F3)")));
    lcClient =
        ui::makeTreeLookup(this, m_dm.DS_NOP_Client, QStringLiteral("ID_CLIENT_NOP"), QStringLiteral("Name"));
    form->addRow(QStringLiteral("Клиент"), withButton(lcClient, btClient, QStringLiteral("Клиенты (F4)")));
    lcProject = ui::makeTreeLookup(this, m_dm.ds_tblDolg, QStringLiteral("Id_Dolg"),
                                   QStringLiteral("Dolg_Text_Thema"));
    // -1 is the key for no project: the clear button sets it, showDefaults() starts with it, and
    // options() passes it on for saving.
    lcProject->setNoKey(-1);
    QHBoxLayout *projectRow = withButton(lcProject, btProject, QStringLiteral("Выбрать проект"));
    auto *clearProject = new QToolButton(this);
    clearProject->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    clearProject->setToolTip(QStringLiteral("очистить"));
    projectRow->addWidget(clearProject);
    form->addRow(QStringLiteral("Проект"), projectRow);
    lcArticle = ui::makeTreeLookup(this, m_dm.DS_NOP, QStringLiteral("ID_NOP"), QStringLiteral("DESCR"));
    form->addRow(QStringLiteral("Статья"),
                 withButton(lcArticle, btArticle, QStringLiteral("Выбрать статью")));
    btAccount->setShortcut(QKeySequence(Qt::Key_F3));
    btClient->setShortcut(QKeySequence(Qt::Key_F4));
    connect(btAccount, &QToolButton::clicked, this, [this] { RxSpeedButton2Click(); });
    connect(btClient, &QToolButton::clicked, this, [this] { RxSpeedButton1Click(); });
    connect(btArticle, &QToolButton::clicked, this, [this] { RxSpeedButton6Click(); });
    connect(btProject, &QToolButton::clicked, this, [this] { chooseProject(); });
    cbCurrency = new QComboBox(this);
    db::Statement money(m_dm.database(),
                        QStringLiteral("SELECT \"ID\", \"CODE\" FROM \"Money\" ORDER BY \"ID\""));
    // The currency's ID is the item's data and its code the text, so findData() and currentData()
    // elsewhere work with IDs rather than list positions.
    while (money.step())
        cbCurrency->addItem(money.text(1), money.int64(0));
    form->addRow(QStringLiteral("Валюта"), cbCurrency);
    auto *rate = new ui::DecimalSpinBox(this);
    // The mask belongs to the derived class, hence the local pointer; seRate is declared as a
    // plain QDoubleSpinBox.
    rate->setDisplayMask(QStringLiteral(",0.####"));
    seRate = rate;
    // Set before a rate is put in, because the spin box rounds values to its decimals: with two of
    // them 0.011111 would become 0.01.
    seRate->setDecimals(6);
    seRate->setRange(0, 1e9);
    seRate->setButtonSymbols(QAbstractSpinBox::NoButtons);
    lbRate = new QLabel(QStringLiteral("Курс"), this);
    form->addRow(lbRate, seRate);
    edMemo = new QLineEdit(this);
    form->addRow(QStringLiteral("Комментарий"), edMemo);
    cbImageType = new QComboBox(this);
    ui::fillPictureCombo(cbImageType, ui::PictureList::Marks);
    form->addRow(QStringLiteral("Метка сделок"), cbImageType);
    connect(clearProject, &QToolButton::clicked, this, [this] { lcProject->setCurrentKey(-1); });
    return form;
}

// Who pays, and what the future payments and the planner get.
void TfmGenerateRecord::buildOptions(QVBoxLayout *layout)
{
    auto *kind = new QGroupBox(QStringLiteral("Тип операций"), this);
    auto *kindLayout = new QHBoxLayout(kind);
    // Both buttons share the group box as parent, which makes them exclude each other. options()
    // therefore reads only rbTheyPay.
    rbWePay = new QRadioButton(QStringLiteral("Мы платим"), kind);
    rbTheyPay = new QRadioButton(QStringLiteral("Нам платят"), kind);
    rbWePay->setChecked(true);
    kindLayout->addWidget(rbWePay);
    kindLayout->addWidget(rbTheyPay);
    layout->addWidget(kind);
    // Despite its name this box has nothing to do with working days: options() reads it as
    // futurePlanned.
    cbWorkDays = new QCheckBox(QStringLiteral("Будущие платежи как планируемые"), this);
    cbWorkDays->setChecked(true);
    layout->addWidget(cbWorkDays);
    cxCheckBoxSheduler = new QCheckBox(QStringLiteral("Создать события в ежедневнике"), this);
    cxCheckBoxSheduler->setToolTip(QStringLiteral("Создать события с напоминаним в ежедневнике"));
    cxCheckBoxSheduler->setChecked(true);
    layout->addWidget(cxCheckBoxSheduler);
}

QHBoxLayout *TfmGenerateRecord::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    btOk = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")),
                           QStringLiteral("Сохранить в базу"), this);
    // Enter in a field can start the save this way, without the focus having left that field;
    // btOkClick() allows for it.
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    return buttons;
}

// The settings' account in its currency, the settings' client.
void TfmGenerateRecord::showDefaults()
{
    const int account = settingsValue(m_dm, "Shet");
    lcAccount->setCurrentKey(account);
    const int client = settingsValue(m_dm, "Client");
    // Without a usable client in the settings, client 1 is preselected.
    lcClient->setCurrentKey(client >= 1 ? client : 1);
    lcProject->setCurrentKey(-1);
    const QVariant accountCurrency = m_dm.database().scalar(
        QStringLiteral("SELECT \"ID_Currency\" FROM \"Schet\" WHERE \"ID\" = ?"), {account});
    // The account's currency comes first, then the view's filter currency, then 1. A result of 0
    // or below also becomes 1, and a currency not in the list selects the first item, because
    // findData() answers -1 and qMax lifts it to 0.
    int currency =
        accountCurrency.isValid() ? accountCurrency.toInt() : (m_dm.view ? m_dm.view->filterCurrencyId : 1);
    cbCurrency->setCurrentIndex(qMax(0, cbCurrency->findData(currency > 0 ? currency : 1)));
    DBLookupComboBox2Click();
}

void TfmGenerateRecord::DBLookupComboBox2Click()
{
    const int currency = cbCurrency->currentData().toInt();
    const QDate first = m_rows.empty() ? QDate::currentDate() : m_rows.front().date;
    // Replaces a rate typed by hand whenever the currency changes. This one rate, taken for the
    // first payment, is saved with every operation of the schedule; without rows today's date is
    // used.
    seRate->setValue(m_dm.GetRateOnDate(currency > 0 ? currency : 1, first));
    seRate->setVisible(currency != 1);
    lbRate->setVisible(currency != 1);
}

// The account's currency comes with it.
void TfmGenerateRecord::accountChosen(int account)
{
    // Needed when the account comes from the directory; from the look-up's own signal it is the
    // current key already.
    lcAccount->setCurrentKey(account);
    const QVariant c = m_dm.database().scalar(
        QStringLiteral("SELECT \"ID_Currency\" FROM \"Schet\" WHERE \"ID\" = ?"), {account});
    // Changing the index sets off DBLookupComboBox2Click(), which fetches the new rate. If the
    // account has the same currency as before, the index does not change and a typed rate stays.
    if (c.isValid() && c.toInt() > 0)
        cbCurrency->setCurrentIndex(qMax(0, cbCurrency->findData(c.toInt())));
}

// The deal mark follows the article's type.
void TfmGenerateRecord::articleChosen(int article)
{
    lcArticle->setCurrentKey(article);
    const QVariant type = m_dm.database().scalar(
        QStringLiteral("SELECT \"TYPE_NOP\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {article});
    // A type without a matching mark leaves the present choice as it is.
    const int mark = cbImageType->findData(type.toInt());
    if (mark >= 0)
        cbImageType->setCurrentIndex(mark);
}

void TfmGenerateRecord::RxSpeedButton2Click()
{
    TSaveCursor busy;
    TfmSchet directory(m_dm, this);
    directory.AllowFolderSelect = 0;
    directory.DBTreeTag = lcAccount->currentKey();
    if (runChooser(directory) != QDialog::Accepted)
        return;
    // The choice is read from the current row of the shared table, so nothing may move that table
    // between the dialog's return and this line. Going through accountChosen() brings the
    // account's currency along.
    accountChosen(m_dm.Table_Schet->fieldByName(QStringLiteral("ID")).asInt());
}

void TfmGenerateRecord::RxSpeedButton1Click()
{
    lcClient->setFocus();
    TSaveCursor busy;
    TfmNOpClient directory(m_dm, this);
    directory.AllowFolderSelect = 0;
    directory.DBTreeTag = lcClient->currentKey();
    if (runChooser(directory) != QDialog::Accepted)
        return;
    // Set directly, unlike the account and the article, because no other field follows the client.
    lcClient->setCurrentKey(m_dm.Table_NOP_Client->fieldByName(QStringLiteral("ID_CLIENT_NOP")).asInt());
}

void TfmGenerateRecord::RxSpeedButton6Click()
{
    TSaveCursor busy;
    TfmNOp directory(m_dm, this);
    directory.setWindowTitle(QStringLiteral("Выберите статью"));
    // Only a key above 1 is handed over as the starting article; otherwise the directory keeps its
    // own starting value.
    if (lcArticle->currentKey() > 1)
        directory.DBTreeTag = lcArticle->currentKey();
    if (runChooser(directory) != QDialog::Accepted)
        return;
    articleChosen(m_dm.Table_NOP->fieldByName(QStringLiteral("ID_NOP")).asInt());
}

void TfmGenerateRecord::chooseProject()
{
    TSaveCursor busy;
    // An empty answer leaves the project as it was. runChooser is passed along so that the
    // selector is shown the same way as the directories.
    if (const std::optional<int> project = TfmSelectDolg::SelectProject(m_dm, this, false, runChooser))
        lcProject->setCurrentKey(*project);
}

credit::SaveOptions TfmGenerateRecord::options() const
{
    credit::SaveOptions o;
    o.account = lcAccount->currentKey();
    o.article = lcArticle->currentKey();
    o.client = lcClient->currentKey();
    o.project = lcProject->currentKey();
    o.currency = cbCurrency->currentData().toInt();
    // The rate field is hidden for currency 1, so its content is ignored and the rate is exactly
    // 1.
    o.rate = o.currency == 1 ? 1.0 : seRate->value();
    o.imageType = cbImageType->currentData().toInt();
    o.memo = edMemo->text();
    o.weReceive = rbTheyPay->isChecked();
    o.futurePlanned = cbWorkDays->isChecked();
    o.createEvents = cxCheckBoxSheduler->isChecked();
    o.articleText = lcArticle->currentText();
    return o;
}

void TfmGenerateRecord::btOkClick()
{
    // Taking the focus makes the field being edited finish its input before options() reads it;
    // pressing Enter alone would leave the focus there.
    btOk->setFocus();
    const credit::SaveOptions o = options();
    if (const std::optional<QString> refusal = credit::checkSave(o)) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, *refusal, msg::PromptButton::Ok);
        // Same order as in checkSave(), so the focus lands on the field the message is about: with
        // both account and client missing, that is the account.
        if (o.account <= 0)
            lcAccount->setFocus();
        else if (o.article <= 0)
            lcArticle->setFocus();
        else
            lcClient->setFocus();
        return;
    }
    const QString question =
        QStringLiteral("ВНИМАНИЕ! Кредит в ") + cbCurrency->currentText() + QStringLiteral("\nНа счет: ") +
        lcAccount->currentText() + QStringLiteral("\nПо статье: ") + lcArticle->currentText() +
        QStringLiteral("\nПо проекту: ") + lcProject->currentText() + QStringLiteral("\nПо клиенту: ") +
        lcClient->currentText() + QStringLiteral(".\nВЫПОЛНИТЬ СОХРАНЕНИЕ В БАЗУ?");
    if (msg::ask(tx::wrn_txt(), msg::PromptIcon::Warning, question,
                 msg::PromptButton::Yes | msg::PromptButton::No) != msg::PromptButton::Yes)
        return;
    try {
        // Lives only inside the try block, so it is gone before an error message is shown.
        TSaveCursor wait;
        credit::saveSchedule(m_dm, m_rows, o);
    } catch (const std::exception &error) {
        msg::error(tx::lg_ErrorPost() + QLatin1Char('\n') + QString::fromUtf8(error.what()));
        // The dialog stays open with its fields unchanged, so the user can correct them or try
        // again.
        return;
    }
    // The shared tables show the new rows.
    for (db::Table *table : {m_dm.Query1.get(), m_dm.tblDolg.get()}) {
        // saveSchedule() posts through tables of its own, so open shared ones have to be read
        // again; one that is unset or closed is skipped.
        if (table && table->isActive())
            table->refresh();
    }
    accept();
}
