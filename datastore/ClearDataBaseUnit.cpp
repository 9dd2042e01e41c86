/*
 * Builds the wizard's widgets and turns their state into one ClearOptions. The date field is the
 * single holder of the clearing date: "До даты" takes what the user entered, while "Все" computes
 * a day and writes it into the same field. Once the date is settled the user confirms, and
 * ClearDataBaseRules does the work while its hook moves the progress bar. Only a completed run
 * closes the dialog as accepted; a missing date, a declined question or an error caught from the
 * run leaves it open for another try.
 */
#include "ClearDataBaseUnit.h"

#include "ClearDataBaseRules.h"
#include "DataModule.h"
#include "DateBox.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "Servis.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The date field shows nothing while it holds its minimum.
const QDate NoDate(1900, 1, 1);

} // namespace

TfmClearDataBase::TfmClearDataBase(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Мастер очистки базы данных"));
    auto *layout = new QVBoxLayout(this);

    auto *warning = new QLabel(QStringLiteral("ВНИМАНИЕ! Операция очистки необратима!"), this);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    layout->addWidget(warning);

    cxRadioGroup1 = new QGroupBox(QStringLiteral(" Очистить проведенные записи: "), this);
    auto *radios = new QHBoxLayout(cxRadioGroup1);
    rbAll = new QRadioButton(QStringLiteral("Все"), cxRadioGroup1);
    rbBeforeDate = new QRadioButton(QStringLiteral("До даты"), cxRadioGroup1);
    rbBeforeDate->setChecked(true);
    cxDateEdit1 = new ui::DateBox(cxRadioGroup1);
    cxDateEdit1->setCalendarPopup(true);
    cxDateEdit1->setMinimumDate(NoDate);
    // The special text appears only while the field is at its minimum. It is a space because Qt
    // takes an empty text to mean that there is no special text, and would then show 01.01.1900 as
    // a real date.
    cxDateEdit1->setSpecialValueText(QStringLiteral(" "));
    cxDateEdit1->setDate(NoDate);
    radios->addWidget(rbAll);
    radios->addWidget(rbBeforeDate);
    radios->addWidget(cxDateEdit1);
    radios->addStretch();
    // clicked is not emitted by setChecked(), so code that switches the buttons itself must also
    // call cxRadioGroup1Click() to show or hide the date.
    connect(rbAll, &QRadioButton::clicked, this, &TfmClearDataBase::cxRadioGroup1Click);
    connect(rbBeforeDate, &QRadioButton::clicked, this, &TfmClearDataBase::cxRadioGroup1Click);
    layout->addWidget(cxRadioGroup1);

    cxCheckBox2 = new QCheckBox(QStringLiteral("Сохранить остатки на счетах"), this);
    cxCheckBox2->setChecked(true);
    cxCheckBox3 = new QCheckBox(QStringLiteral("Удалить планируемые записи до даты очистки"), this);
    layout->addWidget(cxCheckBox2);
    layout->addWidget(cxCheckBox3);

    SpeedButton1 = new QPushButton(QStringLiteral("Создать резервную копию данных"), this);
    SpeedButton1->setToolTip(QStringLiteral("Создать архив данных"));
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmClearDataBase::SpeedButton1Click);
    layout->addWidget(SpeedButton1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);

    auto *buttons = new QHBoxLayout;
    btOk = new QPushButton(QStringLiteral("Очистить"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(btOk, &QPushButton::clicked, this, &TfmClearDataBase::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
}

QDate TfmClearDataBase::clearingDate() const
{
    // Turns the minimum back into an invalid QDate, so callers need only isValid(). The minimum
    // day itself can therefore never be a clearing date.
    const QDate date = cxDateEdit1->date();
    return date == NoDate ? QDate() : date;
}

void TfmClearDataBase::setClearingDate(const QDate &date)
{
    cxDateEdit1->setDate(date.isValid() ? date : NoDate);
}

void TfmClearDataBase::cxRadioGroup1Click()
{
    // Hiding the field keeps its value: after "Все" was declined or failed, switching back to "До
    // даты" shows the day computed for it.
    const bool beforeDate = rbBeforeDate->isChecked();
    cxDateEdit1->setVisible(beforeDate);
    if (beforeDate)
        cxDateEdit1->setFocus();
}

void TfmClearDataBase::SpeedButton1Click()
{
    if (m_dm.main)
        m_dm.main->BackupToArchive(true);
}

void TfmClearDataBase::btOkClick()
{
    ClearDataBaseRules rules(m_dm);
    try {
        if (rbBeforeDate->isChecked()) {
            if (!clearingDate().isValid()) {
                msg::error(QStringLiteral("Введите дату очистки данных."));
                cxDateEdit1->setFocus();
                return;
            }
        } else {
            // The rules delete what lies strictly before the date, hence the day after the latest
            // operation: with the last one on 31 May the date is 1 June, and 31 May goes too.
            const QDate date = rules.clearAllDate();
            if (!date.isValid()) {
                msg::info(QStringLiteral("В базе нет записей для очистки."));
                return;
            }
            setClearingDate(date);
        }
        if (msg::ask(tx::inf_txt(), ui::PromptIcon::Error,
                     QStringLiteral("Данная операция необратима! Очистить данные?"),
                     ui::PromptButton::Yes | ui::PromptButton::No) != ui::PromptButton::Yes)
            return;

        ClearOptions options;
        options.date = clearingDate();
        options.keepBalances = cxCheckBox2->isChecked();
        options.deletePlanned = cxCheckBox3->isChecked();
        {
            // The inner block ends the busy cursor before any message box opens, also when run()
            // throws.
            TSaveCursor busy;
            // A QProgressBar whose range is 0 to 0 turns into an endless busy indicator, so a
            // database without accounts still gets a maximum of 1. Without keepBalances the hook
            // is not called and the bar stays at 0.
            ProgressBar1->setMaximum(qMax(1, rules.accountCount()));
            ProgressBar1->setValue(0);
            rules.afterAccount = [this](int done) { ProgressBar1->setValue(done); };
            rules.run(options);
        }
    } catch (const db::DbError &error) {
        // The run was rolled back, so accounts already counted on the bar no longer count.
        ProgressBar1->setValue(0);
        msg::error(error.message());
        return;
    } catch (const std::exception &error) {
        ProgressBar1->setValue(0);
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // Everything that shows data reads it afresh.
    if (m_dm.main)
        m_dm.main->SaveData(true);
    // Closes the wizard first, so the success message does not appear over a dialog that could be
    // run again.
    accept();
    msg::info(QStringLiteral("Данные успешно очищены!"));
}
