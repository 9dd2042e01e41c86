/*
 * Lets the user choose what a new database takes over from the open one, then has it built and
 * connected. The constructor lays out the pages and asks the data module for today's rates, which
 * a balance carry later reads from the open database. The check boxes, date and folder text hold
 * the choices until the create button is pressed; options() then gathers them into one structure
 * for NewDataBaseRules. The dialog closes as accepted only after createAndSwitch() returns, while
 * a refusal, a declined question or an exception leaves it open with the choices intact.
 */
#include "NewDataBaseUnit.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DateBox.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Servis.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString Explanation = QStringLiteral(
    "Мастер создает новую базу данных в выбранной директории и подключает ее.\n\n"
    "В новую базу переносятся настройки, список валют и история курсов. Списки счетов, статей, "
    "клиентов, бизнес-проектов, события ежедневника, сценарии проводок и бюджеты переносятся по "
    "выбору; записи операций и проводки не переносятся.\n\n"
    "\"Перенести остатки\" записывает остаток каждого счета на выбранную дату в его начальный "
    "остаток в новой базе.\n\n"
    "Если в выбранной директории уже есть данные программы, заменяется только файл данных; "
    "другие файлы директории не затрагиваются. Открытую базу выбрать нельзя.");

} // namespace

TfmNewDataBase::TfmNewDataBase(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Новая база данных"));
    auto *layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);

    // The page builders use `pages` as parent and fill the member pointers that options() reads,
    // so the tab widget has to exist before this call.
    pages->addTab(buildWizardPage(), QStringLiteral("Мастер новой базы данных"));
    auto *notes = new QPlainTextEdit(Explanation, pages);
    notes->setReadOnly(true);
    pages->addTab(notes, QStringLiteral("Пояснения"));
    layout->addWidget(pages);

    auto *buttons = new QHBoxLayout;
    btOk = new QPushButton(QStringLiteral("Создать"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(btOk, &QPushButton::clicked, this, &TfmNewDataBase::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // The balance carry counts the operations at today's rates.
    if (m_dm.isConnected()) {
        // A failure here is only logged, so the dialog still opens; a carry would then use
        // whatever rates the open database already holds.
        try {
            m_dm.FillRatesForDate(QDate::currentDate());
        } catch (const std::exception &error) {
            qWarning("rates for the new database: %s", error.what());
        }
    }
}

QWidget *TfmNewDataBase::buildWizardPage()
{
    auto *page = new QWidget(pages);
    auto *pageLayout = new QVBoxLayout(page);
    cxCheckBox1 = new QCheckBox(QStringLiteral("Сохранить список счетов"), page);
    cxCheckBox2 = new QCheckBox(QStringLiteral("Сохранить список статей"), page);
    cxCheckBox3 = new QCheckBox(QStringLiteral("Сохранить список клиентов"), page);
    cxCheckBox4 = new QCheckBox(QStringLiteral("Перенести остатки"), page);
    cxCheckBox5 = new QCheckBox(QStringLiteral("Сохранить список бизн.проектов"), page);
    cxCheckBox6 = new QCheckBox(QStringLiteral("Сохранить события ежедневника"), page);
    cxCheckBox7 = new QCheckBox(QStringLiteral("Сохранить сценарии проводок"), page);
    cxCheckBox8 = new QCheckBox(QStringLiteral("Сохранить бюджеты"), page);
    // Everything starts checked except the balance carry, which matches the carry group being
    // hidden at first.
    for (QCheckBox *box : {cxCheckBox1, cxCheckBox2, cxCheckBox3, cxCheckBox4, cxCheckBox5, cxCheckBox6,
                           cxCheckBox7, cxCheckBox8}) {
        box->setChecked(box != cxCheckBox4);
        pageLayout->addWidget(box);
    }
    // `clicked` answers the user's action and not setChecked(), so code that changes this box must
    // also bring the group and the two dependent boxes in line.
    connect(cxCheckBox4, &QCheckBox::clicked, this, &TfmNewDataBase::cxCheckBox4Click);
    pageLayout->addWidget(buildCarryBox(page));

    cxRadioButton1 = new QRadioButton(
        QStringLiteral("Подключить новую базу  (директории создаются только на 1 уровень!)"), page);
    // Fixed on and disabled: options() does not read it, because the new database is connected in
    // every successful run.
    cxRadioButton1->setChecked(true);
    cxRadioButton1->setEnabled(false);
    pageLayout->addWidget(cxRadioButton1);

    pageLayout->addLayout(buildFolderRow(page));

    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setRange(0, NewDataBaseRules::ProgressMaximum);
    ProgressBar1->setValue(0);
    pageLayout->addWidget(ProgressBar1);
    pageLayout->addStretch();
    return page;
}

QGroupBox *TfmNewDataBase::buildCarryBox(QWidget *page)
{
    const QString currency = m_dm.WorkCurrencyText;
    GroupBox1 =
        new QGroupBox(QStringLiteral(" Перенос остатков в [") + currency + QStringLiteral("] "), page);
    auto *carry = new QHBoxLayout(GroupBox1);
    carry->addWidget(new QLabel(QStringLiteral("Ввести начальные остатки:"), GroupBox1));
    carry->addWidget(new QLabel(QStringLiteral("на дату"), GroupBox1));
    cxDateEdit1 = new ui::DateBox(QDate::currentDate(), GroupBox1);
    cxDateEdit1->setCalendarPopup(true);
    carry->addWidget(cxDateEdit1);
    carry->addStretch();
    // An explicit hide keeps the group hidden when the page is shown, until cxCheckBox4Click()
    // makes it visible.
    GroupBox1->hide();
    return GroupBox1;
}

QHBoxLayout *TfmNewDataBase::buildFolderRow(QWidget *page)
{
    auto *folderRow = new QHBoxLayout;
    // Only a proposal, nothing is created yet: with "Новые данные" and "Новые данные 1" already
    // present, the field shows "Новые данные 2".
    DirectoryEdit1 = new QLineEdit(NewDataBaseRules::proposeTargetFolder(AppPaths::home()), page);
    DirectoryButton = new QToolButton(page);
    DirectoryButton->setText(QStringLiteral("..."));
    connect(DirectoryButton, &QToolButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), DirectoryEdit1->text());
        // A cancelled folder dialog returns an empty string, and the typed path then stays.
        if (!folder.isEmpty())
            DirectoryEdit1->setText(folder);
    });
    folderRow->addWidget(DirectoryEdit1, 1);
    folderRow->addWidget(DirectoryButton);
    return folderRow;
}

NewDataBaseOptions TfmNewDataBase::options() const
{
    NewDataBaseOptions options;
    options.accounts = cxCheckBox1->isChecked();
    options.articles = cxCheckBox2->isChecked();
    options.clients = cxCheckBox3->isChecked();
    options.carryBalances = cxCheckBox4->isChecked();
    options.projects = cxCheckBox5->isChecked();
    options.scheduler = cxCheckBox6->isChecked();
    options.scenarios = cxCheckBox7->isChecked();
    options.budgets = cxCheckBox8->isChecked();
    // The chosen day counts in full: for 31 December the carry takes operations dated before 1
    // January. Without the carry the date is not used.
    options.balanceDate = cxDateEdit1->date();
    options.workCurrencyId = m_dm.WorkCurrencyID;
    // The carry divides by this rate: an opening balance worth 50, income of 100 and expense of 30
    // at a rate of 2 give 25 + 50 - 15 = 60. A rate of 1e-9 or less counts as 1.
    options.workCurrencyRate = m_dm.WorkCurrencyRate;
    return options;
}

void TfmNewDataBase::cxCheckBox4Click()
{
    // The carry writes into the copied accounts and needs their articles.
    const bool carry = cxCheckBox4->isChecked();
    GroupBox1->setVisible(carry);
    if (carry) {
        cxCheckBox1->setChecked(true);
        cxCheckBox2->setChecked(true);
    }
    // Locked while the carry is on, since the build copies both lists then anyway. Turning it off
    // unlocks them but leaves them checked; the earlier choice is not restored.
    cxCheckBox1->setEnabled(!carry);
    cxCheckBox2->setEnabled(!carry);
}

void TfmNewDataBase::btOkClick()
{
    if (!m_dm.isConnected())
        return;
    const QString target = NewDataBaseRules::absoluteFolder(DirectoryEdit1->text());
    if (target.isEmpty()) {
        msg::error(QStringLiteral(" Директория не существует! "));
        return;
    }
    // createAndSwitch() repeats this check, but here the refusal comes before the user has
    // answered any question.
    if (NewDataBaseRules::isSameFolder(target, m_dm.database().folder())) {
        msg::error(NewDataBaseRules::sameFolderMessage());
        return;
    }
    if (msg::ask(tx::wrn_txt(), ui::PromptIcon::Question,
                 QStringLiteral(" Внимание! Приступить к созданию данных? "),
                 ui::PromptButton::Ok | ui::PromptButton::Cancel) != ui::PromptButton::Ok)
        return;
    TargetFolder = target + QLatin1Char('/');
    if (NewDataBaseRules::holdsDataFile(target) &&
        msg::ask(tx::inf_txt(), ui::PromptIcon::Error, NewDataBaseRules::replaceDataQuestion(),
                 ui::PromptButton::Ok | ui::PromptButton::Cancel) != ui::PromptButton::Ok)
        return;
    // Read before the switch, because afterwards the data module's database is the new folder's.
    SourceFolder = m_dm.database().folder();

    try {
        // Its scope ends with the try block, so it is destroyed before a handler shows its
        // message.
        TSaveCursor busy;
        // The positions arrive unevenly, 1 to 4 and then 10 to 12, so the bar jumps from a third
        // to five sixths once the core tables exist. A false answer is not examined: the new
        // folder is connected by then and the user has seen the message.
        NewDataBaseRules::createAndSwitch(m_dm, target, options(),
                                          [this](int position) { ProgressBar1->setValue(position); });
    } catch (const db::DbError &error) {
        ProgressBar1->setValue(0);
        msg::error(error.message());
        return;
    } catch (const std::exception &error) {
        ProgressBar1->setValue(0);
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    accept();
}
