// Every editor window's money, rate, quantity and date boxes typed into key
// by key, under a C and a Russian default locale, and the stored row read
// back from the data file: a comma or a point separates the decimals, blanks
// group the thousands, letters are refused visibly and leave the stored value
// as it was (a plain text box refuses them at the save with its message),
// an emptied number box stores nought; dates are typed as digits or with
// points, a date box stores exactly the date it shows, and a date typed over
// a date and time keeps the time.
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "EditNOpUnit.h"
#include "FormatFloat.h"
#include "MoneyUnit.h"
#include "ScriptedPrompt.h"
#include "ShetaUnit.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "helper_budjetfixture.h"
#include "helper_postings.h"
#include "uBudgetProp.h"
#include "uEventDialog.h"
#include "uMovePrv.h"
#include "uMovePrvRules.h"
#include "uProvide.h"
#include "uScheduler.h"
#include "uSelectNOPforB.h"
#include "uSetKol.h"
#include "ufmCreditCalc.h"
#include "ufmGenerateRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <functional>
#include <optional>

namespace {

// What was there before the user typed: letters must leave it.
constexpr double Before = 777.0;

// One box of one window: opens the window on a row holding Before, answers
// the box; saves as the window's own command does; reads the stored value.
// The data folder a row's windows share, made by the first of them.
using Folder = std::shared_ptr<void>;

struct Opened {
    std::shared_ptr<void> folder; // the data folder: outlives the window
    std::function<QVariant(const QString &sql)> scalar;
    std::unique_ptr<QWidget> window;
    QWidget *box = nullptr; // a number or date box, or a plain text box
    std::function<void()> save;
};
struct BoxCase {
    std::function<Opened(Folder &folder)> open;
    QString storedSql; // one number (or date text) of the saved row
    double factor = 1; // the stored number for a typed 1
    bool signs = true; // the box takes negative numbers
    // What the window's own rule makes of the number before it is stored,
    // and the start of the message it shows when that changes the number.
    std::function<double(double)> rule = [](double value) { return value; };
    QString ruleNotice = {};
    // A plain text box takes any key: a text that is no number is refused
    // when the window saves, with this message.
    QString refusedAtSave = {};
    // What the window says when a date box is saved emptied; none: a box
    // that stores no blank keeps its date.
    QString blankRefusal = QStringLiteral("Введите дату.");
};

void showWindow(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

PostingsFixture &onPostingsFolder(Folder &slot, Opened &opened)
{
    if (!slot)
        slot = std::make_shared<PostingsFixture>();
    auto *f = static_cast<PostingsFixture *>(slot.get());
    opened.folder = slot;
    opened.scalar = [f](const QString &sql) { return f->scalar(sql); };
    return *f;
}

budgetfixture::Folder &onBudgetFolder(Folder &slot, Opened &opened)
{
    if (!slot)
        slot = std::make_shared<budgetfixture::Folder>(budgetfixture::make());
    auto *f = static_cast<budgetfixture::Folder *>(slot.get());
    opened.folder = slot;
    opened.scalar = [f](const QString &sql) { return f->dm->database().scalar(sql); };
    return *f;
}

// Shows the window and keeps it, with the box typed into and the window's
// own save command.
template <typename Window>
Opened shown(Opened opened, std::unique_ptr<Window> window, QWidget *box, std::function<void(Window &)> save)
{
    showWindow(*window);
    opened.box = box;
    opened.save = [raw = window.get(), save] { save(*raw); };
    opened.window = std::move(window);
    return opened;
}

// A new operation on account 1, article 5, with `field` = Before.
Opened operationEditor(Folder &folder, const QString &field, int currency, QDoubleSpinBox *TfmEditNOp::*box)
{
    Opened opened;
    PostingsFixture &f = onPostingsFolder(folder, opened);
    db::Table &row = *f.dm().Table1;
    if (!row.isActive())
        row.open();
    row.append();
    row.setValue(QStringLiteral("Schet"), 1);
    row.setValue(QStringLiteral("ID_NOP"), 5);
    row.setValue(QStringLiteral("Valuta"), currency);
    row.setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2026, 5, 17), QTime(0, 0)));
    if (!field.isEmpty())
        row.setValue(field, Before);
    auto editor = std::make_unique<TfmEditNOp>(f.dm());
    showWindow(*editor);
    opened.box = editor.get()->*box;
    TfmEditNOp *raw = editor.get();
    opened.save = [raw] { QTest::mouseClick(raw->btOk, Qt::LeftButton); };
    opened.window = std::move(editor);
    return opened;
}

// The posting of a two-line scenario with "PrvValue" = Before.
Opened postingEditor(Folder &folder, bool dateBox)
{
    Opened opened;
    PostingsFixture &f = onPostingsFolder(folder, opened);
    const int scenario = f.addScenario(QStringLiteral("s"), {{1, "Value"}, {255, "Value"}});
    const std::optional<qint64> posting = moveprv::CreatePosting(f.dm(), scenario);
    if (!posting)
        qFatal("no posting");
    db::Table &row = *f.dm().tPrvList;
    row.edit();
    row.setValue(QStringLiteral("PrvValue"), Before);
    row.setValue(QStringLiteral("PrvDate"), QDateTime(QDate(2026, 5, 17), QTime(9, 30)));
    row.post();
    auto editor = std::make_unique<TfmMovePrv>(f.dm());
    showWindow(*editor);
    opened.box = dateBox ? static_cast<QAbstractSpinBox *>(editor->dateEdit) : editor->valueEdit;
    TfmMovePrv *raw = editor.get();
    opened.save = [raw] {
        raw->aGenerateExecute();
        raw->btOkClick();
    };
    opened.window = std::move(editor);
    return opened;
}

// The scenario window on a scenario whose input value is Before.
Opened scenarioWindow(Folder &folder)
{
    Opened opened;
    PostingsFixture &f = onPostingsFolder(folder, opened);
    const int scenario = f.addScenario(QStringLiteral("s"), {{1, "Value"}}, 0, 1, Before);
    auto window = std::make_unique<TfmProvide>(f.dm());
    showWindow(*window);
    if (!window->focusKey(scenario))
        qFatal("scenario not shown");
    window->TreeClick();
    opened.box = window->findChild<QWidget *>(QStringLiteral("Panel1"))->findChild<QDoubleSpinBox *>();
    TfmProvide *raw = window.get();
    opened.save = [raw] { raw->DataSetPost1->trigger(); };
    opened.window = std::move(window);
    return opened;
}

// The budget position 2 (a constant expense limit) with both limits = Before.
Opened positionDialog(Folder &folder, bool income)
{
    Opened opened;
    budgetfixture::Folder &f = onBudgetFolder(folder, opened);
    db::Table &position = *f.dm->tbl_b_lim;
    f.dm->SafeLocate(&position, QStringLiteral("B_id"), 2);
    position.edit();
    position.setValue(QStringLiteral("B_lim_ValuePlus"), Before);
    position.setValue(QStringLiteral("B_lim_ValueMinus"), Before);
    position.post();
    auto dialog = std::make_unique<TfmSelectNop_B>(*f.dm);
    showWindow(*dialog);
    opened.box = income ? dialog->constPlus : dialog->constMinus;
    TfmSelectNop_B *raw = dialog.get();
    opened.save = [raw] { raw->okClick(); };
    opened.window = std::move(dialog);
    return opened;
}

// The properties of budget 1 (its own period, from 01.03.2024).
Opened budgetProperties(Folder &folder, bool start)
{
    Opened opened;
    budgetfixture::Folder &f = onBudgetFolder(folder, opened);
    // An end far ahead: every typed start is a valid period.
    db::Table &budget = *f.dm->tblBudget;
    budget.edit();
    budget.setValue(QStringLiteral("Budget_Finish"), QDate(2099, 12, 31));
    budget.post();
    auto dialog = std::make_unique<TfmBudgetPropertis>(*f.dm);
    showWindow(*dialog);
    opened.box = start ? dialog->startEdit : dialog->finishEdit;
    TfmBudgetPropertis *raw = dialog.get();
    opened.save = [raw] { raw->okClick(); };
    opened.window = std::move(dialog);
    return opened;
}

// The opening balance of account 1 in the account directory, = Before:
// "Ввести начальный остаток счета:" ticked, saved by the page's own button.
Opened openingBalance(Folder &folder)
{
    Opened opened;
    PostingsFixture &f = onPostingsFolder(folder, opened);
    db::Table &accounts = *f.dm().Table_Schet;
    f.dm().SafeLocate(&accounts, QStringLiteral("ID"), 1);
    accounts.edit();
    accounts.setValue(QStringLiteral("Remainder"), Before);
    accounts.post();
    auto window = std::make_unique<TfmSchet>(f.dm());
    QWidget *box = window->RemainderEdit;
    opened = shown<TfmSchet>(std::move(opened), std::move(window), box, [](TfmSchet &w) {
        QTest::mouseClick(w.OpeningPage->findChildren<QPushButton *>().value(0), Qt::LeftButton);
    });
    auto *directory = static_cast<TfmSchet *>(opened.window.get());
    if (!directory->focusKey(1))
        qFatal("account not shown");
    QTest::mouseClick(directory->cxCheckBox1, Qt::LeftButton);
    return opened;
}

// The rates window on the euro's one rate (= Before), saved by the rate
// navigator's "Сохранить", which takes no focus.
Opened ratesWindow(Folder &folder, bool dateBox)
{
    Opened opened;
    PostingsFixture &f = onPostingsFolder(folder, opened);
    f.exec(QStringLiteral("UPDATE \"Curs\" SET \"Curs\" = ? WHERE \"ID_Money\" = 3"), {Before});
    auto window = std::make_unique<TfmMoney>(f.dm());
    QWidget *box = dateBox ? static_cast<QWidget *>(window->EditDate) : window->EditCurs;
    opened = shown<TfmMoney>(std::move(opened), std::move(window), box,
                             [](TfmMoney &w) { w.aCursePost->trigger(); });
    if (!f.dm().SafeLocate(f.dm().Table_Money.get(), QStringLiteral("ID"), 3))
        qFatal("no euro");
    f.dm().Table_Curse->refresh();
    return opened;
}

// A payment event, income and expense = Before, its reminder on
// 17.05.2026, shown in the planner's event panel and saved by its button.
Opened plannerPanel(Folder &folder, int box)
{
    Opened opened;
    PostingsFixture &f = onPostingsFolder(folder, opened);
    planner::PlannerRow pay;
    pay.caption = QStringLiteral("Кредит");
    pay.start = QDateTime(QDate(2026, 5, 17), QTime(9, 30));
    pay.kind = planner::PaymentEvent;
    pay.article = 5;
    pay.in = Before;
    pay.out = Before;
    pay.reminder = true;
    pay.reminderTime = QDateTime(QDate(2026, 5, 17), QTime(0, 0));
    const qint64 id = planner::writeEvent(f.dm(), pay);
    auto window = std::make_unique<TfmScheduler>(f.dm());
    window->setCurrentEvent(id);
    planner::SchedulerEventPanel *panel = window->ScrollBox1;
    const QList<QWidget *> boxes{panel->seIn, panel->seOut, panel->deReminder};
    return shown<TfmScheduler>(std::move(opened), std::move(window), boxes.at(box), [](TfmScheduler &w) {
        QTest::mouseClick(w.ScrollBox1->btSave, Qt::LeftButton);
    });
}

// The event dialog on an event of 17.05.2026 09:30; OK, and the planner
// writes the dialog's event as its "Изменить" does.
Opened eventDialog(Folder &folder)
{
    Opened opened;
    PostingsFixture &f = onPostingsFolder(folder, opened);
    planner::PlannerRow meeting;
    meeting.caption = QStringLiteral("Встреча");
    meeting.start = QDateTime(QDate(2026, 5, 17), QTime(9, 30));
    meeting.finish = meeting.start.addSecs(3600);
    const qint64 id = planner::writeEvent(f.dm(), meeting);
    auto dialog = std::make_unique<planner::TfmEventDialog>(*planner::loadRow(f.dm().database(), id));
    QWidget *box = dialog->deStart;
    return shown<planner::TfmEventDialog>(std::move(opened), std::move(dialog), box,
                                          [dm = &f.dm()](planner::TfmEventDialog &d) {
                                              QTest::mouseClick(d.btOk, Qt::LeftButton);
                                              if (d.result() == QDialog::Accepted)
                                                  planner::writeEvent(*dm, d.row());
                                          });
}

// A receipt line of a saved expense, price and quantity = Before; OK.
Opened receiptLine(Folder &folder, bool price)
{
    Opened opened;
    PostingsFixture &f = onPostingsFolder(folder, opened);
    db::Table &line = *f.dm().tSplit;
    if (line.isEditing())
        line.cancel(); // a line refused before
    if (line.isEmpty()) {
        db::Table &operation = *f.dm().Table1;
        operation.setFiltered(false);
        operation.append();
        operation.setValue(QStringLiteral("ID_NOP"), 5);
        operation.setValue(QStringLiteral("Schet"), 1);
        operation.setValue(QStringLiteral("OUT"), 10.0);
        operation.post();
        line.append();
    } else {
        line.edit();
    }
    line.setValue(QStringLiteral("Pay"), Before);
    line.setValue(QStringLiteral("CountPay"), Before);
    line.post();
    auto dialog = std::make_unique<TfmSetKol>(f.dm());
    QWidget *box = price ? static_cast<QWidget *>(dialog->cxDBCalcEdit1) : dialog->cxDBCalcEdit2;
    return shown<TfmSetKol>(std::move(opened), std::move(dialog), box,
                            [](TfmSetKol &d) { QTest::mouseClick(d.btOk, Qt::LeftButton); });
}

// The credit calculator's saving dialog, one payment in euros at a rate
// of Before; "Сохранить в базу", answered Yes.
Opened creditSaving(Folder &folder)
{
    Opened opened;
    PostingsFixture &f = onPostingsFolder(folder, opened);
    credit::Row payment;
    payment.number = 1;
    payment.date = QDate(2026, 5, 17);
    payment.payment = 100;
    payment.principal = 100;
    auto dialog = std::make_unique<TfmGenerateRecord>(f.dm(), std::vector<credit::Row>{payment});
    dialog->lcAccount->setCurrentKey(1);
    dialog->lcArticle->setCurrentKey(5);
    dialog->cbCurrency->setCurrentIndex(dialog->cbCurrency->findData(3));
    dialog->cxCheckBoxSheduler->setChecked(false);
    dialog->seRate->setValue(Before);
    QWidget *box = dialog->seRate;
    return shown<TfmGenerateRecord>(std::move(opened), std::move(dialog), box, [](TfmGenerateRecord &d) {
        ui::ScriptedPrompt answers; // the question, then the report
        answers.answer(ui::PromptButton::Yes).answer(ui::PromptButton::Ok);
        QTest::mouseClick(d.btOk, Qt::LeftButton);
    });
}

const QString LastOperation = QStringLiteral(" FROM \"NOpM\" ORDER BY \"ID_NOP_M\" DESC LIMIT 1");
const QString LastEvent = QStringLiteral(" FROM \"tblScheduler\" ORDER BY \"ID\" DESC LIMIT 1");
const QString LastLine = QStringLiteral(" FROM \"Split\" ORDER BY \"Id_Split\" DESC LIMIT 1");

QMap<QString, BoxCase> numberBoxes()
{
    const QString operationSum = "SELECT COALESCE(\"IN\", 0) - COALESCE(\"OUT\", 0)" + LastOperation;
    // A rate not above 0 is stored as 1.
    const auto rateRule = [](double value) { return value > 0 ? value : 1.0; };
    return {
        // Income and expense are netted on OK: the signed amount is read.
        {QStringLiteral("operation income"),
         {.open = [](Folder &f) { return operationEditor(f, "IN", 1, &TfmEditNOp::RxDBCalcEdit1); },
          .storedSql = operationSum}},
        {QStringLiteral("operation expense"),
         {.open = [](Folder &f) { return operationEditor(f, "OUT", 1, &TfmEditNOp::RxDBCalcEdit2); },
          .storedSql = operationSum,
          .factor = -1}},
        {QStringLiteral("operation rate"),
         {.open = [](Folder &f) { return operationEditor(f, "Curs", 2, &TfmEditNOp::RxDBCalcEdit3); },
          .storedSql = "SELECT \"Curs\"" + LastOperation,
          .rule = rateRule}},
        {QStringLiteral("posting value"),
         {.open = [](Folder &f) { return postingEditor(f, false); },
          .storedSql =
              QStringLiteral("SELECT \"PrvValue\" FROM \"tPrvList\" ORDER BY \"Id_PrvList\" DESC LIMIT 1")}},
        {QStringLiteral("scenario input value"),
         {.open = [](Folder &f) { return scenarioWindow(f); },
          .storedSql =
              QStringLiteral("SELECT \"Prv_def_Value\" FROM \"tPrv\" ORDER BY \"Prv_id\" DESC LIMIT 1")}},
        // Limits take no sign.
        {QStringLiteral("budget position income"),
         {.open = [](Folder &f) { return positionDialog(f, true); },
          .storedSql = QStringLiteral("SELECT \"B_lim_ValuePlus\" FROM \"b_lim\" WHERE \"B_id\" = 2"),
          .signs = false}},
        {QStringLiteral("budget position expense"),
         {.open = [](Folder &f) { return positionDialog(f, false); },
          .storedSql = QStringLiteral("SELECT \"B_lim_ValueMinus\" FROM \"b_lim\" WHERE \"B_id\" = 2"),
          .signs = false}},
        {QStringLiteral("opening balance"),
         {.open = [](Folder &f) { return openingBalance(f); },
          .storedSql = QStringLiteral("SELECT \"Remainder\" FROM \"Schet\" WHERE \"ID\" = 1")}},
        // The rates window's rule says so when it changes a rate.
        {QStringLiteral("rates window rate"),
         {.open = [](Folder &f) { return ratesWindow(f, false); },
          .storedSql = QStringLiteral("SELECT \"Curs\" FROM \"Curs\" WHERE \"ID_Money\" = 3"),
          .rule = rateRule,
          .ruleNotice = QStringLiteral("Значение курса НЕ МОЖЕТ быть нулевым")}},
        {QStringLiteral("planner income"),
         {.open = [](Folder &f) { return plannerPanel(f, 0); },
          .storedSql = "SELECT \"MyIN\"" + LastEvent,
          .signs = false}},
        {QStringLiteral("planner expense"),
         {.open = [](Folder &f) { return plannerPanel(f, 1); },
          .storedSql = "SELECT \"MyOUT\"" + LastEvent,
          .signs = false}},
        {QStringLiteral("receipt line price"),
         {.open = [](Folder &f) { return receiptLine(f, true); },
          .storedSql = "SELECT \"Pay\"" + LastLine,
          .refusedAtSave = QStringLiteral("Введите число.")}},
        // A number box: a minus or a letter is refused as it is typed.
        {QStringLiteral("receipt line quantity"),
         {.open = [](Folder &f) { return receiptLine(f, false); },
          .storedSql = "SELECT \"CountPay\"" + LastLine,
          .signs = false,
          .rule = [](double value) { return value > 0 ? value : 1.0; }}}, // a line counts at least once
        {QStringLiteral("credit saving rate"),
         {.open = [](Folder &f) { return creditSaving(f); },
          .storedSql = "SELECT \"Curs\"" + LastOperation,
          .signs = false,
          .rule = rateRule}},
    };
}

QMap<QString, BoxCase> dateBoxes()
{
    return {
        {QStringLiteral("operation date"),
         {.open =
              [](Folder &f) {
                  Opened opened = operationEditor(f, QString(), 1, &TfmEditNOp::RxDBCalcEdit2);
                  opened.box = static_cast<TfmEditNOp *>(opened.window.get())->DBDateEdit1;
                  return opened;
              },
          .storedSql = "SELECT \"DATE_M\"" + LastOperation}},
        {QStringLiteral("posting date"),
         {.open = [](Folder &f) { return postingEditor(f, true); },
          .storedSql =
              QStringLiteral("SELECT \"PrvDate\" FROM \"tPrvList\" ORDER BY \"Id_PrvList\" DESC LIMIT 1")}},
        {QStringLiteral("budget start"),
         {.open = [](Folder &f) { return budgetProperties(f, true); },
          .storedSql = QStringLiteral("SELECT \"Budget_Start\" FROM \"Budget\" WHERE \"Budget_id\" = 1")}},
        {QStringLiteral("rates window date"),
         {.open = [](Folder &f) { return ratesWindow(f, true); },
          .storedSql = QStringLiteral("SELECT \"Date\" FROM \"Curs\" WHERE \"ID_Money\" = 3")}},
        // The planner stores no blank date.
        {QStringLiteral("event start"),
         {.open = [](Folder &f) { return eventDialog(f); },
          .storedSql = "SELECT \"Start\"" + LastEvent,
          .blankRefusal = QString()}},
        {QStringLiteral("reminder date"),
         {.open = [](Folder &f) { return plannerPanel(f, 2); },
          .storedSql = "SELECT \"MyReminderTime\"" + LastEvent,
          .blankRefusal = QString()}},
    };
}

// Selects the box's whole text and types over it, key by key.
void typeInto(QWidget *box, const QString &typed)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    if (typed.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, typed);
}

} // namespace

class TestTypedInputWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // One data folder per box and locale; each input in a window of its own.
    void numbers_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("locale");
        for (const QString &box : numberBoxes().keys()) {
            for (const char *locale : {"C", "ru_RU"})
                QTest::addRow("%s, %s", qPrintable(box), locale) << box << QString::fromLatin1(locale);
        }
    }
    void numbers()
    {
        QFETCH(QString, box);
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const double refusedKeys = std::numeric_limits<double>::quiet_NaN();
        const struct {
            const char *typed;
            double value;             // what the user meant; NaN: refused
            bool lastRefused = false; // the last key is refused, the number before it stands
        } inputs[] = {{"85000,50", 85000.5},      {"85000.50", 85000.5}, {"1 234,56", 1234.56},
                      {"1\u00A0234,56", 1234.56}, {"0,3", 0.3},          {"9,5", 9.5},
                      {"-12,5", -12.5},           {"abc", refusedKeys},  {"", 0.0},
                      {"7,5x", 7.5, true}};
        const BoxCase c = numberBoxes().value(box);
        Folder folder;
        for (const auto &input : inputs) {
            const QString typed = QString::fromUtf8(input.typed);
            ui::ScriptedPrompt prompt;
            Opened opened = c.open(folder);
            QVERIFY(opened.box);
            typeInto(opened.box, typed);
            // In a box without a sign the minus key is refused and so are the
            // digits after it: the box keeps its number, never the one typed
            // without its sign.
            // A plain text box takes the letter too and refuses the text at
            // the save.
            auto *decimal = qobject_cast<ui::DecimalSpinBox *>(opened.box);
            const bool refused =
                std::isnan(input.value) || (!c.signs && input.value < 0) || (input.lastRefused && !decimal);
            if (decimal)
                QVERIFY2(decimal->isRefused() == (refused || input.lastRefused), qPrintable(typed));
            opened.save();
            // A window that stays open shows the saved number without the red
            // of the key it refused after it.
            if (decimal && decimal->isVisible() && !refused)
                QVERIFY2(!decimal->isRefused(), qPrintable(typed));
            const double meant = refused ? Before : input.value;
            const double expected = c.factor * c.rule(meant);
            // The one message expected: the refusal at the save, or the
            // rule's notice of the number it changed.
            const QString message = refused                  ? c.refusedAtSave
                                    : c.rule(meant) != meant ? c.ruleNotice
                                                             : QString();
            QVERIFY2(prompt.count() == (message.isEmpty() ? 0 : 1),
                     qPrintable(typed + (prompt.count() ? prompt.last().text : QString())));
            if (!message.isEmpty())
                QVERIFY2(prompt.last().text.startsWith(message), qPrintable(prompt.last().text));
            const double stored = opened.scalar(c.storedSql).toDouble();
            QVERIFY2(
                qFuzzyCompare(1 + stored, 1 + expected),
                qPrintable(
                    QStringLiteral("\"%1\": stored %2, expected %3").arg(typed).arg(stored).arg(expected)));
        }
    }

    void dates_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("locale");
        for (const QString &box : dateBoxes().keys()) {
            for (const char *locale : {"C", "ru_RU"})
                QTest::addRow("%s, %s", qPrintable(box), locale) << box << QString::fromLatin1(locale);
        }
    }
    void dates()
    {
        QFETCH(QString, box);
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const struct {
            const char *typed;
            QDate date; // invalid: refused, the old date stays
        } inputs[] = {{"31122026", QDate(2026, 12, 31)},
                      {"31.12.2026", QDate(2026, 12, 31)},
                      {"05.11.2026", QDate(2026, 11, 5)},
                      {"01.01.1991", QDate(1991, 1, 1)},
                      {"31.02.2026", QDate()},
                      {"abc", QDate()}};
        const BoxCase c = dateBoxes().value(box);
        Folder folder;
        for (const auto &input : inputs) {
            const QString typed = QString::fromUtf8(input.typed);
            ui::ScriptedPrompt prompt;
            Opened opened = c.open(folder);
            auto *dateBox = qobject_cast<ui::DateBox *>(opened.box);
            QVERIFY(dateBox);
            const QDate before = dateBox->date();
            const QTime time = dateBox->time();
            typeInto(dateBox, typed);
            const bool refusedAsTyped = dateBox->isRefused();
            opened.save();
            QVERIFY2(prompt.count() == 0, qPrintable(typed));
            const QString text = opened.scalar(c.storedSql).toString();
            const QDate stored = QDate::fromString(text.left(10), Qt::ISODate);
            QVERIFY2(stored == (input.date.isValid() ? input.date : before),
                     qPrintable(typed + " -> " + text));
            // A date typed over a date and time keeps the time.
            QVERIFY2(QTime::fromString(text.mid(11, 5), QStringLiteral("HH:mm")) == time ||
                         (text.size() == 10 && time == QTime(0, 0)),
                     qPrintable(typed + " -> " + text));
            // A date that is no date is refused as it is typed (the reason
            // shows; the save then ends the red) or, when only leaving the
            // box finds it, by a red that stays after the save.
            QVERIFY2((refusedAsTyped || dateBox->isRefused()) == !input.date.isValid(), qPrintable(typed));
        }
    }

    // The credit calculator's rate, typed with a comma or a point under
    // either locale, is the rate meant: never ten times larger.
    void creditCalculatorRate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        for (const char *locale : {"C", "ru_RU"})
            for (const char *typed : {"9,5", "9.5"})
                QTest::addRow("%s, %s", locale, typed)
                    << QString::fromLatin1(locale) << QString::fromLatin1(typed);
    }
    void creditCalculatorRate()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QLocale::setDefault(QLocale(locale));
        Folder folder;
        Opened opened;
        PostingsFixture &f = onPostingsFolder(folder, opened);
        ui::ScriptedPrompt prompt;
        TfmCreditCalc calculator(f.dm());
        showWindow(calculator);
        typeInto(calculator.calcSum, QStringLiteral("500 000"));
        typeInto(calculator.calcPercent, typed);
        QTest::mouseClick(calculator.btCalc, Qt::LeftButton);
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(calculator.input().sum, 500000.0);
        QCOMPARE(calculator.input().rate, 9.5);
        QCOMPARE(calculator.calcPercent->text(), QStringLiteral("9,500 %"));
    }

    // Money of 1 234 567,89 as the posting lines and the credit schedule show
    // it: the program's form, never a rounded or scientific text.
    void moneyTexts()
    {
        const QString shown = QStringLiteral("1\u00A0234\u00A0567,89");
        Folder folder;
        Opened opened;
        PostingsFixture &f = onPostingsFolder(folder, opened);
        f.addScenario(QStringLiteral("s"), {{1, "Value"}}, 0, 1, 1234567.89);
        QCOMPARE(f.dm().tPrvDetail->fieldByName(QStringLiteral("CalcValue")).asString(), shown);

        TfmCreditCalc calculator(f.dm());
        typeInto(calculator.calcSum, QStringLiteral("1234567,89"));
        typeInto(calculator.calcPercent, QStringLiteral("0"));
        calculator.boxMonth->setCurrentIndex(0); // one month: one payment of the whole sum
        calculator.aCalcCreditExecute();
        QCOMPARE(calculator.cxGrid1->item(0, 2)->text(), shown);
        QCOMPARE(calculator.cxTextSum->text(), shown);
        QCOMPARE(formatMoney(1234567.89), shown);
    }

    // An emptied date is refused at the save with a message, or, in a box
    // that stores no blank, stays as it was; nothing is stored without a
    // date.
    void emptiedDateIsRefused()
    {
        for (const QString &box : dateBoxes().keys()) {
            const BoxCase c = dateBoxes().value(box);
            ui::ScriptedPrompt prompt;
            prompt.answer(ui::PromptButton::Ok);
            Folder folder;
            Opened opened = c.open(folder);
            const QVariant before = opened.scalar(c.storedSql);
            typeInto(opened.box, QString());
            opened.save();
            QVERIFY2(prompt.count() == (c.blankRefusal.isEmpty() ? 0 : 1), qPrintable(box));
            if (!c.blankRefusal.isEmpty())
                QCOMPARE(prompt.last().text, c.blankRefusal);
            QCOMPARE(opened.scalar(c.storedSql), before);
        }
    }
};

LEDGORA_TEST(TestTypedInputWindows)
#include "tst_typedinputwindows.moc"
