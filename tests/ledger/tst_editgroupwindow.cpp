// The group edit dialog offscreen: untouched Save closes without a question;
// a typed income is marked changed, confirmed and applied to every row;
// values the rows differ on show empty and are written only when typed;
// the whole command says while it reads and while it saves.
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "ScriptedPrompt.h"
#include "ShownWindows.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "helper_operationentry.h"
#include "uEditGroup.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using editgroup::FieldState;
using editgroup::GroupField;

class TestEditGroupWindow : public QObject {
    Q_OBJECT
private slots:
    void untouchedSaveClosesWithoutQuestion();
    void everyEditorShowsItsState();
    void changedIncomeIsConfirmedAndApplied();
    void typedIncomeTakesNoMinus_data();
    void typedIncomeTakesNoMinus();
    void differingValuesShowEmptyAndStay_data();
    void differingValuesShowEmptyAndStay();
    void commandShowsReadingAndSaving();
};

namespace {

// Two expenses of 30 on "Подарки", the first focused.
QList<qint64> twoGiftExpenses(OperationEntryFixture &f)
{
    OperationEntryFixture::Operation o;
    o.article = f.addArticle(QStringLiteral("Подарки"));
    o.out = 30;
    const qint64 a = f.addOperation(o);
    return {a, f.addOperation(o)};
}

// "Сохранить", answered Yes, then the caller's write: the rows written, or
// -1 when the dialog did not close with OK.
int saveConfirmed(OperationEntryFixture &f, TfmEditGroup &dialog, const editgroup::GroupSelection &selection)
{
    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::Yes);
    dialog.btOkClick();
    if (dialog.result() != QDialog::Accepted)
        return -1;
    return editgroup::applyGroupEdit(f.dm(), selection.ids, dialog.state()).written;
}

} // namespace

void TestEditGroupWindow::untouchedSaveClosesWithoutQuestion()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Книги"));
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 10;
    const qint64 a = f.addOperation(o);
    const qint64 b = f.addOperation(o);
    ui::ScriptedPrompt prompt;
    TfmEditGroup dialog(f.dm());
    dialog.setSelection(editgroup::collectRows(f.dm(), {a, b}, a),
                        {QStringLiteral("Основной счет"), {}, {}, {}});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.Schet->text(), QStringLiteral("Основной счет"));
    dialog.btOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(prompt.count(), 0);
}

// The colour tells the state: every editor of a value the rows share is in
// the shared colour, the drop-down lists too; a currency chosen with the
// keyboard and an income typed take the info colour of a change, as the
// legend "Изменен" shows it.
void TestEditGroupWindow::everyEditorShowsItsState()
{
    OperationEntryFixture f;
    const QList<qint64> rows = twoGiftExpenses(f);
    TfmEditGroup dialog(f.dm());
    dialog.setSelection(editgroup::collectRows(f.dm(), rows, rows.first()),
                        {QStringLiteral("Основной счет"), {}, {}, {}});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto background = [](QWidget *editor) {
        const QImage picture = editor->grab().toImage();
        return QColor(picture.pixel(picture.width() * 6 / 10, picture.height() / 2));
    };
    const QColor shared(223, 255, 255);
    for (QWidget *editor : std::initializer_list<QWidget *>{dialog.Schet, dialog.DATE_M, dialog.cxIN,
                                                            dialog.cxOUT, dialog.ImageType, dialog.Valuta})
        QVERIFY2(background(editor) == shared, editor->metaObject()->className());

    dialog.Valuta->setFocus();
    QTest::keyClick(dialog.Valuta, Qt::Key_Down);
    QCOMPARE(dialog.state().state(GroupField::Valuta), FieldState::Changed);
    const QColor info = dialog.palette().color(QPalette::ToolTipBase);
    QCOMPARE(background(dialog.Valuta), info);
    testsupport::typeAndLeave(dialog.cxIN, QStringLiteral("5"));
    QCOMPARE(dialog.state().state(GroupField::IN), FieldState::Changed);
    QCOMPARE(background(dialog.cxIN), info);
    const QImage legend = dialog.findChild<QLabel *>(QStringLiteral("lbChanged"))->grab().toImage();
    QCOMPARE(QColor(legend.pixel(2, 2)), info);
    dialog.reject();
}

void TestEditGroupWindow::changedIncomeIsConfirmedAndApplied()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Подарки"));
    const int card = f.addAccount(QStringLiteral("Карта"));
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 30;
    const qint64 a = f.addOperation(o);
    o.account = card;
    const qint64 b = f.addOperation(o);
    const editgroup::GroupSelection selection = editgroup::collectRows(f.dm(), {a, b}, a);
    TfmEditGroup dialog(f.dm());
    dialog.setSelection(selection, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.Schet->text(), QStringLiteral("<останется без изменений>"));
    QCOMPARE(dialog.state().state(GroupField::Schet), FieldState::Differs);
    dialog.cxIN->setValue(100);
    QCOMPARE(dialog.state().state(GroupField::IN), FieldState::Changed);
    QVERIFY(dialog.cxIN->styleSheet().contains(QStringLiteral("red")));

    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::Cancel).answer(ui::PromptButton::Yes);
    dialog.btOkClick();
    QVERIFY(dialog.isVisible()); // Cancel: back to editing
    dialog.btOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(prompt.last().icon, ui::PromptIcon::Warning);
    const editgroup::ApplyResult result = editgroup::applyGroupEdit(f.dm(), selection.ids, dialog.state());
    QCOMPARE(result.written, 2);
    QCOMPARE(f.scalar(QStringLiteral("SELECT TOTAL(\"IN\") FROM \"NOpM\"")).toDouble(), 140.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"Schet\" = ?"), {card}).toInt(),
             1);
}

void TestEditGroupWindow::typedIncomeTakesNoMinus_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    for (const char *locale : {"C", "ru_RU"}) {
        QTest::addRow("%s, comma", locale) << locale << "1234,56";
        QTest::addRow("%s, point", locale) << locale << "1234.56";
    }
}

// An income typed with a minus: the minus is refused as it is typed and
// says why (a negative amount was written as 0 to every row); the amount
// typed again without it is netted with each row's expense of 30.
void TestEditGroupWindow::typedIncomeTakesNoMinus()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QLocale::setDefault(QLocale(locale));
    OperationEntryFixture f;
    const QList<qint64> rows = twoGiftExpenses(f);
    const editgroup::GroupSelection selection = editgroup::collectRows(f.dm(), rows, rows.first());
    TfmEditGroup dialog(f.dm());
    dialog.setSelection(selection, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *income = qobject_cast<ui::DecimalSpinBox *>(dialog.cxIN);
    QVERIFY(income);
    // The digits after the refused minus are refused too: the box stays
    // empty and, left so, changes nothing.
    testsupport::typeOver(income, QStringLiteral("-") + typed);
    QVERIFY(income->isRefused());
    QCOMPARE(income->toolTip(), QStringLiteral("Отрицательное число здесь не принимается."));
    QCOMPARE(income->text(), QString());
    QTest::keyClick(income, Qt::Key_Tab);
    QCOMPARE(dialog.state().state(GroupField::IN), FieldState::Shared);
    testsupport::typeAndLeave(income, typed);
    QCOMPARE(dialog.state().state(GroupField::IN), FieldState::Changed);
    QCOMPARE(saveConfirmed(f, dialog, selection), 2);
    QCOMPARE(f.scalar(QStringLiteral("SELECT TOTAL(\"IN\") FROM \"NOpM\"")).toDouble(), 2 * 1204.56);
    QLocale::setDefault(QLocale::c());
}

void TestEditGroupWindow::differingValuesShowEmptyAndStay_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *locale : {"C", "ru_RU"})
        QTest::addRow("%s", locale) << locale;
}

// Rows that differ in date, income and expense: the three boxes show
// nothing (not 01.01.2000 00:00 or 0,000); walked through with Tab, typed
// into and emptied again, they change nothing; a 0 typed into the expense
// is written, the dates stay the rows' own.
void TestEditGroupWindow::differingValuesShowEmptyAndStay()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    OperationEntryFixture f;
    OperationEntryFixture::Operation o;
    o.article = f.addArticle(QStringLiteral("Подарки"));
    o.in = 10;
    o.out = 0;
    const qint64 a = f.addOperation(o);
    o.in = 0;
    o.out = 20.5;
    o.date = QDateTime(QDate(2024, 4, 9), QTime(18, 30));
    const qint64 b = f.addOperation(o);
    const editgroup::GroupSelection selection = editgroup::collectRows(f.dm(), {a, b}, a);
    TfmEditGroup dialog(f.dm());
    dialog.setSelection(selection, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    for (QAbstractSpinBox *box :
         {static_cast<QAbstractSpinBox *>(dialog.DATE_M), static_cast<QAbstractSpinBox *>(dialog.cxIN),
          static_cast<QAbstractSpinBox *>(dialog.cxOUT)})
        QCOMPARE(box->text().trimmed(), QString());
    // The empty date's calendar opens on this month, not on the lowest date
    // that stands for no date.
    QTest::mouseClick(dialog.DATE_M, Qt::LeftButton, {},
                      QPoint(dialog.DATE_M->width() - 5, dialog.DATE_M->height() / 2));
    QCalendarWidget *calendar = dialog.DATE_M->calendarWidget();
    QVERIFY(calendar->isVisible());
    QCOMPARE(calendar->yearShown(), QDate::currentDate().year());
    QCOMPARE(calendar->monthShown(), QDate::currentDate().month());
    calendar->window()->close();

    // Through every box with Tab; the income typed and erased again.
    dialog.DATE_M->setFocus();
    QTest::keyClick(dialog.DATE_M, Qt::Key_Tab);
    testsupport::typeOver(dialog.cxIN, QStringLiteral("5"));
    QTest::keyClick(dialog.cxIN, Qt::Key_Backspace);
    QTest::keyClick(dialog.cxIN, Qt::Key_Tab);
    QCOMPARE(dialog.cxIN->text(), QString());
    testsupport::typeAndLeave(dialog.cxOUT, QStringLiteral("0"));
    QCOMPARE(dialog.state().state(GroupField::DATE_M), FieldState::Differs);
    QCOMPARE(dialog.state().state(GroupField::IN), FieldState::Differs);
    QCOMPARE(dialog.state().state(GroupField::OUT), FieldState::Changed);

    QCOMPARE(saveConfirmed(f, dialog, selection), 2);
    const auto row = [&](qint64 id, const char *field) {
        return f.scalar(
            QStringLiteral("SELECT \"%1\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?").arg(QLatin1String(field)),
            {id});
    };
    QCOMPARE(row(a, "IN").toDouble(), 10.0);
    QCOMPARE(row(b, "IN").toDouble(), 0.0);
    QCOMPARE(row(b, "OUT").toDouble(), 0.0);
    QCOMPARE(row(a, "DATE_M").toString(), QStringLiteral("2024-03-05 10:00:00"));
    QCOMPARE(row(b, "DATE_M").toString(), QStringLiteral("2024-04-09 18:30:00"));
    QLocale::setDefault(QLocale::c());
}

void TestEditGroupWindow::commandShowsReadingAndSaving()
{
    OperationEntryFixture f;
    const QList<qint64> rows = twoGiftExpenses(f);
    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::Yes);
    bool typed = false;
    // The user types an income into the dialog, once it shows, and saves.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TfmEditGroup *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        user.stop();
        testsupport::typeAndLeave(dialog->cxIN, QStringLiteral("100"));
        QTest::mouseClick(dialog->btOk, Qt::LeftButton);
        typed = true;
        if (dialog->isVisible())
            dialog->reject(); // never left waiting on the dialog
    });
    user.start();
    ShownWindows shown;
    QCOMPARE(TfmEditGroup::RunGroupEdit(f.dm(), nullptr, rows, rows.first()), 2);
    QVERIFY(typed);
    // 100 against the expense of 30 nets to 70 on each row.
    QCOMPARE(f.scalar(QStringLiteral("SELECT TOTAL(\"IN\") FROM \"NOpM\"")).toDouble(), 140.0);
    const int reading = int(shown.titles.indexOf(QStringLiteral("Загрузка данных")));
    const int dialog = int(shown.titles.indexOf(editgroup::groupCaption(2)));
    const int saving = int(shown.titles.indexOf(QStringLiteral("Сохранение данных...")));
    QVERIFY2(reading >= 0 && reading < dialog && dialog < saving,
             qPrintable(shown.titles.join(QLatin1Char('|'))));
}

LEDGORA_TEST(TestEditGroupWindow)
#include "tst_editgroupwindow.moc"
