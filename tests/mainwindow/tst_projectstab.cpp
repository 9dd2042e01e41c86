/*
 * Drives the projects tab in a shown window over a real data folder and checks both what its
 * widgets display and what ends up in the database; a few table-driven tests call the tab's rule
 * functions directly. Every test gets a fresh fixture, period, tab and deals object, which the
 * helpers then work with real mouse clicks on tree rows and buttons. The steps that would wait for
 * a user are replaced by the run... hooks of the deals object and by scripted prompts. A test that
 * changes project rows with plain SQL must refresh or reload the tables before the tab can be
 * expected to see it.
 */
#include "Commands.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "FormatFloat.h"
#include "GroupingProxyModel.h"
#include "IconRegistry.h"
#include "Languageconst.h"
#include "ProjectDeals.h"
#include "ProjectsTab.h"
#include "ProjectsTabRules.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "TreeDragView.h"
#include "TreeMoveRules.h"
#include "ViewContext.h"
#include "helper_mainfixture.h"
#include "helper_treeinsert.h"
#include "uRaspisks.h"
#include "uSelectOperation.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

using projectstab::Tone;

// The projects tab over a real data folder: folder 50 ("Семья", a debt
// folder) holds project 51 ("Брат", USD at 2) and folder 52 with project 53;
// project 54 is closed.
class TestProjectsTab : public QObject {
    Q_OBJECT
private:
    // Declared before the widgets' owner, so even without cleanup the members would be destroyed
    // in the right order: widgets first, data last.
    std::unique_ptr<MainFixture> f;
    // The tab and the deals object are built on this one; dealsEndTheDayAfterThePeriod changes it
    // after they exist, and init resets it by assignment.
    ViewContext view;
    std::unique_ptr<QWidget> owner;
    // Both are plain pointers into what init creates under the owner widget. They are valid only
    // between init and cleanup, and no test deletes them.
    ProjectsTab *tab = nullptr;
    ProjectDeals *deals = nullptr;

    // Writes the row straight into the table, past the tab's own rules. The values bound follow
    // the column order up to the currency; type 0, sum 0 and rate 1 are fixed, so even the dollar
    // project starts with 1 in its own rate column. The old fixed LastModif makes any later stamp
    // recognisable.
    void addProject(int id, const QString &name, bool folder, int parent, int currency = 1,
                    const QString &state = QStringLiteral("0"))
    {
        f->exec(QStringLiteral(
                    "INSERT INTO \"Dolg\" (\"Id_Dolg\", \"Dolg_Text_Thema\", \"ISFOLDER\", \"ID_PARENT\", "
                    "\"Dolg_State\", \"Dolg_id_Currency\", \"Dolg_Type\", \"SUM_Value\", "
                    "\"Dolg_Cur_Rate\", \"LastModif\") VALUES (?, ?, ?, ?, ?, ?, 0, 0, 1, ?)"),
                {id, name, folder ? QStringLiteral("F") : QStringLiteral("T"), parent, state, currency,
                 QDateTime(QDate(2020, 1, 1), QTime(0, 0))});
    }
    // Reads the stored row from the database, not the tab's loaded table, so a test sees what was
    // really saved. The field name is pasted into the SQL because a column name cannot be bound. A
    // project that is gone gives an invalid value, which deletingAProject relies on.
    QVariant project(int id, const char *field)
    {
        return f->scalar(
            QStringLiteral("SELECT \"%1\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?").arg(QLatin1String(field)),
            {id});
    }
    // Articles are known to the program by a code in SysTag1, while operations store the article's
    // ID_NOP; this turns the one into the other. No such article ends as 0.
    int serviceArticle(int code)
    {
        return f->scalar(QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"SysTag1\" = ?"), {code})
            .toInt();
    }
    // The project's row in the tree, clicked as the user clicks it.
    void click(int id)
    {
        // focusProject makes the row current, which the next line needs to find its rectangle. A
        // failed QVERIFY here leaves only this helper: the failure is recorded, but the calling
        // test runs on.
        QVERIFY(tab->focusProject(id));
        const QRect row = tab->DBTree->visualRect(tab->DBTree->currentIndex());
        QVERIFY(row.isValid());
        // The rectangle is in viewport coordinates, and an item view takes its mouse events there,
        // so the click goes to the viewport and not to the tree itself.
        QTest::mouseClick(tab->DBTree->viewport(), Qt::LeftButton, {}, row.center());
    }
    // A shown button of the tab, clicked; false when not shown or greyed.
    // The bars first lay out the buttons that the last click showed.
    bool press(const char *caption)
    {
        QCoreApplication::processEvents();
        return testsupport::click(owner.get(), QString::fromUtf8(caption));
    }
    // The interest that project 51 asks for (12 % of 1000) paid through the
    // tab's "Новая сделка", chooser and editor; `asked` is what the editor
    // was asked. False when the button is not shown or greyed.
    bool payInterest(ProjectDeals::EditorRequest &asked)
    {
        f->exec(QStringLiteral("UPDATE \"Dolg\" SET \"fSys1\" = 1000, \"Tag1\" = 12 WHERE \"Id_Dolg\" = 51"));
        // The figures were written behind the loaded table, so it is refreshed before the click
        // fills the card from it.
        f->dm().tblDolg->refresh();
        click(51);
        // Plays the user in the chooser without a modal loop: the form is shown, item 6 of the
        // debt page is picked, and OK sets the result that is handed back.
        deals->runChooser = [](TfmSelectOperation &chooser) {
            chooser.show();
            chooser.selectItem(selectop::Page::Debt, 6);
            chooser.btOkClick();
            return chooser.result();
        };
        // The hook stays set after this helper returns and writes into the caller's `asked`, so it
        // may be triggered only while that variable lives.
        deals->runEditor = [&](QWidget *, const ProjectDeals::EditorRequest &request) {
            asked = request;
            // The real editor would leave an article in the record; here it is looked up from the
            // code the request carries, before Accepted lets the deal be kept.
            f->dm().Table1->setValue(QStringLiteral("ID_NOP"), serviceArticle(request.articleCode));
            return int(QDialog::Accepted);
        };
        return press("Новая сделка");
    }

private Q_SLOTS:
    // The desktop's icons (the shared test start looks for them as a
    // desktop does): without them the bars' buttons show their captions and
    // most go past the bar's end, out of the user's reach.
    void initTestCase()
    {
        ui::icons();
        // Stops early when the icon theme is not found: a failure in initTestCase keeps QtTest
        // from running the other tests, which would fail for a less obvious reason.
        QVERIFY(!QIcon::fromTheme(QStringLiteral("list-add")).isNull());
    }

    // The order matters: rows first, then reloadAll so the tables hold them, then the widgets,
    // which are filled and refreshed before the window is shown.
    void init()
    {
        f = std::make_unique<MainFixture>();
        f->setRate(2, 2);
        addProject(50, QStringLiteral("Семья"), true, 0);
        addProject(51, QStringLiteral("Брат"), false, 50, 2);
        addProject(52, QStringLiteral("Дети"), true, 50);
        addProject(53, QStringLiteral("Сын"), false, 52);
        // State 8 is what makes a project closed; the other rows keep the default "0".
        addProject(54, QStringLiteral("Старый долг"), false, 50, 1, QStringLiteral("8"));
        view = ViewContext();
        // The period is January 2026. Deals that should appear in the journal are dated inside it,
        // and dealsEndTheDayAfterThePeriod tests its last day.
        view.DateEdit1 = QDate(2026, 1, 1);
        view.DateEdit2 = QDate(2026, 1, 31);
        f->reloadAll();
        f->dm().tblDolg->setFiltered(true);
        owner = std::make_unique<QWidget>();
        tab = new ProjectsTab(f->dm(), view, owner.get());
        deals = new ProjectDeals(f->dm(), view, *tab, nullptr, owner.get());
        (new QVBoxLayout(owner.get()))->addWidget(tab);
        tab->fillCurrencies();
        tab->refreshStep(true);
        owner->resize(1280, 800);
        owner->show();
        // Mouse clicks need real geometry, so no test starts before the window is exposed and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
    }

    void cleanup()
    {
        // The widgets go first because they were built on the fixture's data module; dropping the
        // fixture first would leave them holding a module that no longer exists.
        owner.reset();
        f.reset();
    }

    // For debts a balance above zero means that we owe; zero falls on the same side as a negative
    // one. Only a folder of debts gets the "Итого" prefix, and a type other than 0 or 1 gets the
    // neutral caption whatever the sign.
    void balanceCaptions_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("text");
        QTest::newRow("debt, we owe") << false << 0 << 5.0 << "Мы должны";
        QTest::newRow("debt, zero") << false << 0 << 0.0 << "Нам должны";
        QTest::newRow("debt, owed") << false << 0 << -5.0 << "Нам должны";
        QTest::newRow("business, profit") << false << 1 << 5.0 << "Прибыль";
        QTest::newRow("business, zero") << false << 1 << 0.0 << "Убытки";
        QTest::newRow("other type") << false << 2 << 5.0 << "Остаток по сделкам";
        QTest::newRow("folder, we owe") << true << 0 << 5.0 << "Итого: Мы должны";
        QTest::newRow("folder, zero") << true << 0 << 0.0 << "Итого: Нам должны";
        QTest::newRow("folder, profit") << true << 1 << 5.0 << "Прибыль";
        QTest::newRow("folder, loss") << true << 1 << -5.0 << "Убытки";
        QTest::newRow("folder, other") << true << 7 << -5.0 << "Остаток по сделкам";
    }

    void balanceCaptions()
    {
        QFETCH(bool, folder);
        QFETCH(int, type);
        QFETCH(double, balance);
        QFETCH(QString, text);
        QCOMPARE(projectstab::BalanceTypeText(folder, type, balance), text);
    }

    // The date tone follows the expiration date alone. The balance warns only while a sum is left,
    // and the interest only while more is planned than paid: with 10 planned and 10 paid,
    // yesterday's date still turns the dates red but leaves the interest at Highlight. The tones
    // are kept as int, a type QtTest can store and print by itself.
    void cardTones_data()
    {
        const QDate today(2026, 3, 10);
        QTest::addColumn<QDate>("expiration");
        QTest::addColumn<double>("sum");
        QTest::addColumn<double>("planned");
        QTest::addColumn<double>("paid");
        QTest::addColumn<int>("dates");
        QTest::addColumn<int>("balance");
        QTest::addColumn<int>("interest");
        QTest::newRow("no date") << QDate() << 5.0 << 10.0 << 0.0 << int(Tone::Window) << int(Tone::Caption)
                                 << int(Tone::Highlight);
        QTest::newRow("tomorrow") << today.addDays(1) << 5.0 << 10.0 << 0.0 << int(Tone::Window)
                                  << int(Tone::Caption) << int(Tone::Highlight);
        QTest::newRow("today") << today << 5.0 << 10.0 << 0.0 << int(Tone::LightYellow) << int(Tone::Warning)
                               << int(Tone::Warning);
        QTest::newRow("yesterday") << today.addDays(-1) << 5.0 << 10.0 << 0.0 << int(Tone::LightRed)
                                   << int(Tone::Alarm) << int(Tone::Alarm);
        QTest::newRow("yesterday, settled") << today.addDays(-1) << 0.0 << 10.0 << 10.0 << int(Tone::LightRed)
                                            << int(Tone::Caption) << int(Tone::Highlight);
        QTest::newRow("today, no interest planned") << today << 5.0 << 0.0 << 0.0 << int(Tone::LightYellow)
                                                    << int(Tone::Warning) << int(Tone::Highlight);
    }

    void cardTones()
    {
        QFETCH(QDate, expiration);
        QFETCH(double, sum);
        QFETCH(double, planned);
        QFETCH(double, paid);
        QFETCH(int, dates);
        QFETCH(int, balance);
        QFETCH(int, interest);
        // The date must be the same as `today` in cardTones_data, since the rows are built
        // relative to it.
        const projectstab::CardTones tones =
            projectstab::ProjectCardTones(expiration, QDate(2026, 3, 10), sum, planned, paid);
        QCOMPARE(int(tones.dates), dates);
        QCOMPARE(int(tones.balance), balance);
        QCOMPARE(int(tones.interest), interest);
    }

    void interestDue()
    {
        // Nothing planned means nothing due, although 30 was paid: the result is 0 with empty
        // texts, not -30.
        const projectstab::InterestDue none = projectstab::InterestDueFor(0, 2, 1, 30, QStringLiteral("RUR"));
        QCOMPARE(none.due, 0.0);
        QVERIFY(none.text.isEmpty() && none.hint.isEmpty());
        // 100 USD planned at 2, shown in roubles, 30 paid: 170 left.
        const projectstab::InterestDue due =
            projectstab::InterestDueFor(100, 2, 1, 30, QStringLiteral("RUR"));
        QCOMPARE(due.due, 170.0);
        QCOMPARE(due.text, QStringLiteral("170(RUR)"));
        QCOMPARE(due.hint, QStringLiteral("170(RUR) осталось выплатить"));
    }

    // Each row gives the command and the focused node (present or not, id, parent, folder or not),
    // then the expected outcome: allowed or not, the new row's parent, and whether it is a folder.
    // A folder goes beside the focused row, a subfolder into a focused folder or beside a focused
    // project. A project does the same as a subfolder but is refused where its parent would be 0.
    void insertTargets_data()
    {
        treeinsert::addInsertTargetColumns();
        const int folder = int(projectstab::InsertCommand::Folder);
        const int sub = int(projectstab::InsertCommand::SubFolder);
        const int project = int(projectstab::InsertCommand::Project);
        QTest::newRow("folder beside a top folder") << folder << true << 50 << 0 << true << true << 0 << true;
        QTest::newRow("folder beside a project") << folder << true << 51 << 50 << false << true << 50 << true;
        QTest::newRow("folder, nothing focused") << folder << false << 0 << 0 << false << true << 0 << true;
        QTest::newRow("subfolder in a folder") << sub << true << 50 << 0 << true << true << 50 << true;
        QTest::newRow("subfolder on a project: sibling")
            << sub << true << 51 << 50 << false << true << 50 << true;
        QTest::newRow("project in a folder") << project << true << 50 << 0 << true << true << 50 << false;
        QTest::newRow("project beside a project")
            << project << true << 53 << 52 << false << true << 52 << false;
        QTest::newRow("project at the top refused")
            << project << true << 60 << 0 << false << false << 0 << false;
        QTest::newRow("project, nothing focused")
            << project << false << 0 << 0 << false << false << 0 << false;
    }

    void insertTargets()
    {
        treeinsert::checkInsertTarget([](int command, const projectstab::ProjectNode &node) {
            return projectstab::ResolveInsert(projectstab::InsertCommand(command), node);
        });
    }

    void newProjectTakesItsFoldersKind()
    {
        // Only folder 52 changes its type; project 53, which is the row clicked, stays at 0. The 1
        // found in the new project can therefore come only from the folder, not from the sibling.
        f->exec(QStringLiteral("UPDATE \"Dolg\" SET \"Dolg_Type\" = 1 WHERE \"Id_Dolg\" = 52"));
        f->dm().tblDolg->refresh();
        click(53);
        QVERIFY(press("Добавить проект"));
        const int id = tab->focusedProject();
        // 54 is the highest number init writes, so a greater one shows that the focus has moved to
        // the row just added.
        QVERIFY(id > 54);
        QCOMPARE(project(id, "ID_PARENT").toInt(), 52);
        QCOMPARE(project(id, "Dolg_Type").toInt(), 1);
        QCOMPARE(project(id, "Dolg_Text_Thema").toString(), tx::lg_NewProject());
        QVERIFY(tab->editingAllowed());
    }

    void clickingAFolderShowsItsSubtree()
    {
        f->addOperation(1, 0, 100, 2, QDateTime(QDate(2026, 1, 10), QTime(9, 0)), 0, 2, 1, 51);
        f->addOperation(1, 30, 0, 1, QDateTime(QDate(2026, 1, 11), QTime(9, 0)), 0, 2, 1, 53);
        // The operations were added through the fixture, so the stored balances and the journal's
        // texts are brought up to date before the click shows them.
        f->dm().WriteAllProjectBalances();
        f->dm().SetJournalTexts();
        click(50);
        QVERIFY(tab->cxPageControl2->tabText(0).contains(QStringLiteral("Папка [Семья]")));
        QVERIFY(!tab->PanelEditPr->isVisibleTo(tab));
        QVERIFY(!deals->aCloseDolgEvent->isVisible());
        // 30 - 200 roubles: the household is owed 170.
        QCOMPARE(tab->cxTextEdit1->text(), formatFloat(170, tx::lg_mask_currency()));
        // The box shows 170 without a sign although the sum is -170; this caption is what tells
        // which way the debt runs.
        QCOMPARE(tab->LabelTypeOst->text(), QStringLiteral("Итого: Нам должны"));
        // One deal belongs to project 51 directly in the folder, the other to project 53 a level
        // deeper in folder 52, so two rows prove that the whole branch is taken.
        QCOMPARE(f->dm().Query1->recordCount(), 2);
        click(51);
        QVERIFY(tab->cxPageControl2->tabText(0).contains(QStringLiteral("Информация по проекту [Брат]")));
        QVERIFY(deals->aCloseDolgEvent->isVisible());
        QCOMPARE(tab->LabelTypeOst->text(), QStringLiteral("Нам должны"));
        QCOMPARE(f->dm().Query1->recordCount(), 1);
        // The deal's amount as money (",0.00"), not a bare "100".
        QAbstractItemModel *grid = tab->cxGrid2->model();
        QStringList cells;
        // Searches all columns of the first row, so the check does not depend on where the amount
        // stands.
        for (int column = 0; column < grid->columnCount(); ++column)
            cells << grid->index(0, column).data().toString();
        QVERIFY2(cells.contains(formatFloat(100, QStringLiteral(",0.00"))), qPrintable(cells.join(u'|')));
    }

    // The card's figures, worked by hand. Project 51 counts its actual deals
    // (an empty mark is actual) at each currency's current rate, dollars at
    // 2, and leaves out the planned one, another project's and the interest,
    // which the second box shows; in dollars both are halved; an interest
    // deal just written through the tab shows at once.
    void cardFigures()
    {
        // A dollar rate of 2 dated before all the deals below.
        f->exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 2, ?)"),
                {QDate(2020, 1, 1)});
        const QDateTime day(QDate(2026, 1, 10), QTime(9, 0));
        f->addOperation(1, 100, 0, 2, day, 0, 2, 1, 51);                  // +200 roubles
        f->addOperation(1, 0, 30.456, 1, day, 0, 2, 1, 51);               // -30.456
        f->addOperation(1, 5, 0, 1, day, QVariant(), 2, 1, 51);           // +5
        f->addOperation(1, 0, 1000, 1, day, 1, 2, 1, 51);                 // planned
        f->addOperation(1, 0, 70, 1, day, 0, 2, 1, 53);                   // project 53's
        f->addOperation(1, 0, 12.5, 2, day, 0, serviceArticle(9), 1, 51); // interest: -25
        f->addOperation(1, 3, 0, 1, day, 0, serviceArticle(10), 1, 51);   // interest: +3
        f->dm().WriteAllProjectBalances();
        const QString mask = tx::lg_mask_currency();
        click(51);
        // 200 - 30.456 + 5 = 174.544, which is stored rounded to two decimals.
        QCOMPARE(project(51, "SUM_Value").toDouble(), 174.54);
        QCOMPARE(tab->cxTextEdit1->text(), formatFloat(174.54, mask));
        // The interest deals come to -25 + 3 = -22, and the box shows the amount without its sign.
        QCOMPARE(tab->cxTextEdit2->text(), formatFloat(22, mask));

        // The box's entries run parallel to CurrencyIds, so the position of id 2 in that list
        // selects dollars. The figures below are then 174.54 / 2 = 87.27 and 22 / 2 = 11.
        tab->ComboBoxValuta3->setCurrentIndex(int(tab->CurrencyIds.indexOf(2)));
        click(51);
        QCOMPARE(tab->cxTextEdit1->text(), formatFloat(87.27, mask));
        QCOMPARE(tab->cxTextEdit2->text(), formatFloat(11, mask));

        // 12 % of 1000 dollars paid: 240 roubles more of interest.
        ProjectDeals::EditorRequest asked;
        QVERIFY(payInterest(asked));
        // The balance must not move, since the new deal carries an interest article. The interest
        // grows from 22 to 262 roubles, shown as 262 / 2 = 131 dollars.
        QCOMPARE(tab->cxTextEdit1->text(), formatFloat(87.27, mask));
        QCOMPARE(tab->cxTextEdit2->text(), formatFloat(131, mask));
    }

    // The interest-payments and interest-rates pages carry the project's
    // currency and their own save, cancel and receipt buttons like the info
    // page; payments show the state, rates the repayment date; the receipts
    // page names the counterparty above its grid.
    void cardPagesCarryTheirBoxes()
    {
        f->exec(QStringLiteral("UPDATE \"Dolg\" SET \"Dolg_State\" = 3, \"Dolg_Contragent\" = 'Петров', "
                               "\"ExpirationDate\" = '2026-05-20' WHERE \"Id_Dolg\" = 51"));
        f->reloadAll();
        click(51);
        QTabWidget *pages = tab->cxPageControl2;
        const QString dollar =
            f->scalar(QStringLiteral("SELECT \"CODE\" FROM \"Money\" WHERE \"ID\" = 2")).toString();
        // Gathers whatever the page's combo boxes and line edits show, at any depth, so the test
        // asks what the user can read and not which widget holds it.
        auto texts = [](QWidget *page) {
            QStringList found;
            for (auto *box : page->findChildren<QComboBox *>())
                found << box->currentText();
            for (auto *edit : page->findChildren<QLineEdit *>())
                found << edit->text();
            return found;
        };
        for (int index : {1, 2}) {
            QWidget *page = pages->widget(index);
            QVERIFY2(texts(page).contains(dollar), qPrintable(pages->tabText(index)));
            QList<QAction *> buttons;
            // The pages repeat the same shared actions on buttons of their own, so a button is
            // recognised by its default action.
            for (auto *button : page->findChildren<QToolButton *>())
                buttons << button->defaultAction();
            QVERIFY(buttons.contains(tab->DataSetPost1));
            QVERIFY(buttons.contains(tab->DataSetCancel1));
            QVERIFY(buttons.contains(deals->aPrintRaspiska));
        }
        QVERIFY(texts(pages->widget(1)).contains(QStringLiteral("Ждем ответа")));
        bool dated = false;
        for (auto *date : pages->widget(2)->findChildren<QDateTimeEdit *>())
            dated = dated || date->date() == QDate(2026, 5, 20);
        QVERIFY(dated);
        QVERIFY(texts(pages->widget(4)).contains(QStringLiteral("Петров")));
    }

    // Back from another tab, the journal still holds what that tab chose
    // (here every operation): the deals must first see it as the project's
    // deals, never as that whole selection, which they would read and sort.
    void comingToTheFrontShowsTheDealsOnly()
    {
        f->addOperation(1, 0, 10, 1, QDateTime(QDate(2026, 1, 5), QTime(9, 0)), 0, 2, 1, 51);
        // Four operations with project number 0. With the one of project 51 they make the five
        // rows that the wide filter lets through below.
        for (int day = 6; day <= 9; ++day)
            f->addOperation(1, 0, 20, 1, QDateTime(QDate(2026, 1, day), QTime(9, 0)), 0, 2, 1, 0);
        click(51);
        bool inFront = false;
        // Stands in for the question whether this tab is in front, so the test can put it behind
        // and bring it back without a main window.
        tab->isActiveTab = [&inFront] { return inFront; };
        tab->refreshStep(false);
        db::Table &journal = *f->dm().Query1;
        // Plays the other tab: the shared journal is left with a filter that accepts every row.
        journal.setFilter(QStringLiteral("1=1"));
        QCOMPARE(journal.recordCount(), 5);
        QList<int> seen; // the journal's rows each time the deals were shown it
        const auto look = [&] { seen << journal.recordCount(); };
        // Both signals are watched because views and proxies read the journal on either one.
        // Counting at that very moment catches a wide selection that is shown briefly and then
        // corrected, which a check at the end would miss.
        connect(tab->dealsModel(), &QAbstractItemModel::modelReset, tab, look);
        connect(tab->dealsModel(), &QAbstractItemModel::dataChanged, tab, look);
        inFront = true;
        tab->refreshStep(true);
        // Without this the loop would pass with nothing recorded.
        QVERIFY(!seen.isEmpty());
        for (int rows : std::as_const(seen))
            QCOMPARE(rows, 1);
        QCOMPARE(tab->dealsProxy()->rowCount(), 1);
    }

    void dealsEndTheDayAfterThePeriod()
    {
        // With the start bound off, only the end of the period decides. The deal in the last
        // second of 31 January is kept and the one at midnight of 1 February is not; the amounts
        // 10 and 20 tell which one remained.
        view.startBoundOn = false;
        f->addOperation(1, 0, 10, 1, QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59)), 0, 2, 1, 51);
        f->addOperation(1, 0, 20, 1, QDateTime(QDate(2026, 2, 1), QTime(0, 0)), 0, 2, 1, 51);
        click(51);
        QCOMPARE(f->dm().Query1->recordCount(), 1);
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("OUT")).asDouble(), 10.0);
    }

    void clickWritesOnlyAChangedBalance()
    {
        click(51);
        // Taken after a first click, so it already includes whatever that click may have written.
        // Going to another project and back with no new deals must leave it alone.
        const QString stamp = project(51, "LastModif").toString();
        click(53);
        click(51);
        QCOMPARE(project(51, "LastModif").toString(), stamp);
        // An operation written behind the rules' back: the click mends the balance.
        f->addOperation(1, 0, 40, 1, QDateTime(QDate(2026, 1, 5), QTime(9, 0)), 0, 2, 1, 51);
        click(51);
        QCOMPARE(project(51, "SUM_Value").toDouble(), -40.0);
        QVERIFY(project(51, "LastModif").toString() != stamp);
    }

    void closedProjectsHideAndShow()
    {
        // focusProject returns false for a project the filter keeps out of the tree, which is how
        // this test and stateComparesAsANumber detect a hidden row.
        QVERIFY(!tab->focusProject(54));
        QVERIFY(press("Показывать закрытые?"));
        QVERIFY(tab->focusProject(54));
        // Other tabs see every project.
        tab->btnCloseView->setChecked(false);
        // Closed projects are hidden on this tab again, yet stepping away from it must lift the
        // filter from tblDolg, because the data module shares that table.
        tab->refreshStep(false);
        QVERIFY(!f->dm().tblDolg->isFiltered());
    }

    void stateComparesAsANumber()
    {
        // The state column holds text: '8.0' must count as 8 and hide the project, and NULL must
        // count as not closed and leave it visible.
        f->exec(QStringLiteral("UPDATE \"Dolg\" SET \"Dolg_State\" = '8.0' WHERE \"Id_Dolg\" = 53"));
        f->exec(QStringLiteral("UPDATE \"Dolg\" SET \"Dolg_State\" = NULL WHERE \"Id_Dolg\" = 51"));
        f->dm().tblDolg->refresh();
        QVERIFY(!tab->focusProject(53));
        QVERIFY(tab->focusProject(51));
    }

    void deletingAProject()
    {
        const qint64 operation =
            f->addOperation(1, 0, 10, 1, QDateTime(QDate(2026, 1, 5), QTime(9, 0)), 0, 2, 1, 53);
        click(52);
        {
            // A folder with rows under it: refused after the question.
            ui::ScriptedPrompt prompt;
            prompt.answer(ui::PromptButton::Ok);
            QVERIFY(press("Удалить"));
            // Two prompts: the question whether to delete, answered by the script, and then the
            // message that refuses. The braces end this script before the next one starts.
            QCOMPARE(prompt.count(), 2);
            QCOMPARE(prompt.last().text, tx::lg_DelFolderStop());
        }
        click(53);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        QVERIFY(press("Удалить"));
        QVERIFY(prompt.requests().first().text.startsWith(tx::lg_DelProject()));
        // No row is left, so the lookup gives an invalid value.
        QVERIFY(!project(53, "Id_Dolg").isValid());
        // Its operations stay and keep its number.
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"SysTag1\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {operation})
                .toInt(),
            53);
    }

    void dragsIntoTheOwnBranchAreRefused()
    {
        ui::ScriptedPrompt prompt;
        // Folder 52 lies inside 50, so the move would cut the branch off from the root. It is
        // refused with one message, and the parent stays as stored.
        QVERIFY(!tab->moveProject(50, 52));
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(project(50, "ID_PARENT").toInt(), 0);
        QVERIFY(!tab->moveProject(52, 51)); // onto a project
        // Parent 0 is the top level. A project may be dragged there, although inserting a new one
        // there is refused by the rule in insertTargets_data.
        QVERIFY(tab->moveProject(53, 0));
        QCOMPARE(project(53, "ID_PARENT").toInt(), 0);
    }

    // A dollar project at rate 2 whose balance is +500 or -500 roubles.
    void closing_data()
    {
        // `in` and `out` are the expected write-off in the project's dollars, on the side opposite
        // to the balance: +500 roubles at rate 2 need 250 out. An answer of 0 means that no
        // question may come up at all.
        QTest::addColumn<double>("income");
        QTest::addColumn<int>("editor");
        QTest::addColumn<int>("answer");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<QString>("state");
        const int ok = QDialog::Accepted;
        const int yes = int(ui::PromptButton::Yes);
        const int no = int(ui::PromptButton::No);
        QTest::newRow("we owe, closed") << 500.0 << ok << yes << 0.0 << 250.0 << "8";
        QTest::newRow("owed to us, closed") << -500.0 << ok << yes << 250.0 << 0.0 << "8";
        QTest::newRow("No: written off, state 6") << 500.0 << ok << no << 0.0 << 250.0 << "6";
        QTest::newRow("cancelled") << 500.0 << int(QDialog::Rejected) << 0 << 0.0 << 0.0 << "0";
    }

    void closing()
    {
        QFETCH(double, income);
        QFETCH(int, editor);
        QFETCH(int, answer);
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(QString, state);
        // Splits the signed figure into the two columns of an operation: -500 becomes 0 in and 500
        // out.
        f->addOperation(1, income > 0 ? income : 0, income < 0 ? -income : 0, 1,
                        QDateTime(QDate(2026, 1, 5), QTime(9, 0)), 0, 2, 1, 51);
        f->dm().WriteAllProjectBalances();
        click(51);
        ProjectDeals::EditorRequest asked;
        deals->runEditor = [&](QWidget *, const ProjectDeals::EditorRequest &request) {
            asked = request;
            // The editor would put the article of the code; the test does.
            f->dm().Table1->setValue(QStringLiteral("ID_NOP"), serviceArticle(request.articleCode));
            return editor;
        };
        ui::ScriptedPrompt prompt;
        if (answer != 0)
            prompt.answer(ui::PromptButton(answer));
        QVERIFY(press("Списать проект"));
        QCOMPARE(asked.articleCode, 7);
        QVERIFY(!asked.presetByCode);
        // No question was asked beyond the one the script had an answer for.
        QCOMPARE(prompt.unscripted(), 0);
        // The last column is computed in SQL, where NULL on either side would make the whole
        // difference NULL.
        db::Statement writeOff(
            f->database(), QStringLiteral("SELECT \"IN\", \"OUT\", \"Valuta\", \"Curs\", \"IN\" - \"OUT\" "
                                          "FROM \"NOpM\" WHERE \"SysTag1\" = 51 AND \"ID_NOP\" = ?"));
        writeOff.bind(1, serviceArticle(7));
        if (editor == QDialog::Accepted) {
            QVERIFY(writeOff.step());
            QCOMPARE(writeOff.real(0), in);
            QCOMPARE(writeOff.real(1), out);
            QCOMPARE(writeOff.int64(2), 2);
            QCOMPARE(writeOff.real(3), 2.0);
            // The side not used is 0, not empty: a sum in SQL reads a number.
            QCOMPARE(writeOff.value(4), QVariant(in - out));
            // The write-off brings the balance to zero after Yes and after No alike; the answer
            // decides only the state, and with it the finish date checked at the end.
            QCOMPARE(project(51, "SUM_Value").toDouble(), 0.0);
            QVERIFY(prompt.last().text.contains(QStringLiteral("Закрыть проект [Брат]?")));
        } else {
            // A cancelled editor must leave no trace: no operation, no question about closing, and
            // the balance as it was.
            QVERIFY(!writeOff.step());
            QCOMPARE(prompt.count(), 0);
            QCOMPARE(project(51, "SUM_Value").toDouble(), income);
        }
        QCOMPARE(project(51, "Dolg_State").toString(), state);
        QCOMPARE(project(51, "Dolg_Date_Finish").toDate().isValid(), state == QLatin1String("8"));
    }

    void newInterestDealInProjectCurrency()
    {
        f->exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 2, ?)"),
                {QDate(2020, 1, 1)});
        ProjectDeals::EditorRequest asked;
        QVERIFY(payInterest(asked));
        QCOMPARE(asked.articleCode, 9);
        QCOMPARE(asked.caption, tx::lg_RecAdd());
        db::Statement deal(
            f->database(),
            QStringLiteral("SELECT \"OUT\", \"Valuta\", \"Curs\", \"IN\" - \"OUT\" FROM \"NOpM\" "
                           "WHERE \"SysTag1\" = 51"));
        QVERIFY(deal.step());
        // 12 % of 1000 is 120. The amount stays in dollars, with the currency and the rate 2
        // stored beside it, and is not converted to roubles.
        QCOMPARE(deal.real(0), 120.0);
        QCOMPARE(deal.value(3), QVariant(-120.0));
        QCOMPARE(deal.int64(1), 2);
        QCOMPARE(deal.real(2), 2.0);
        // Interest stays out of the balance.
        QCOMPARE(project(51, "SUM_Value").toDouble(), 0.0);
    }

    // The balance panel goes with the info, interest-payment and
    // interest-rate pages; the note and receipts pages leave it where it was.
    void balancePanelTravelsWithThePages()
    {
        QTabWidget *pages = tab->cxPageControl2;
        QVERIFY(pages->widget(0)->isAncestorOf(tab->PanelX1));
        // Each pair is the page opened and the page that must then hold the panel. The order
        // carries the test: after page 1 the panel stays there through pages 4 and 3, and only
        // page 0 takes it back.
        for (const auto &[page, holder] :
             {std::pair{2, 2}, std::pair{1, 1}, std::pair{4, 1}, std::pair{3, 1}, std::pair{0, 0}}) {
            pages->setCurrentIndex(page);
            QVERIFY2(pages->widget(holder)->isAncestorOf(tab->PanelX1), qPrintable(QString::number(page)));
        }
    }

    // The mark is chosen on the balance panel and saved with the card.
    void markIsChosenOnTheCard()
    {
        click(51);
        QComboBox *mark = tab->cxImageMark;
        QVERIFY(tab->PanelX1->isAncestorOf(mark));
        QTest::mouseClick(mark, Qt::LeftButton);
        // The popup may open with a delay, so the test waits for it before sending keys to its
        // list.
        QTRY_VERIFY(mark->view()->isVisible());
        // Four steps down reach index 4 because project 51 starts with the first mark.
        for (int step = 0; step < 4; ++step)
            QTest::keyClick(mark->view(), Qt::Key_Down);
        QTest::keyClick(mark->view(), Qt::Key_Return);
        QToolButton *post = nullptr;
        for (auto *button : tab->cxPageControl2->widget(0)->findChildren<QToolButton *>())
            if (button->defaultAction() == tab->DataSetPost1)
                post = button;
        QVERIFY(post);
        QTest::mouseClick(post, Qt::LeftButton);
        QCOMPARE(project(51, "ImageIndex").toInt(), 4);
        // Going to another project and back makes the box show what was saved, not what was left
        // from the choice.
        click(53);
        QVERIFY(mark->currentIndex() != 4);
        click(51);
        QCOMPARE(mark->currentIndex(), 4);
    }

    // The interest helper's debt and rate typed as a user does: a click in
    // front of the "0,00" they show, then the figure with its decimals.
    void interestHelperTakesTypedDecimals()
    {
        click(51);
        QTabWidget *pages = tab->cxPageControl2;
        pages->setCurrentIndex(2);
        const QList<QDoubleSpinBox *> boxes = pages->widget(2)->findChildren<QDoubleSpinBox *>();
        // The boxes are told apart only by their order: the first is saved to fSys1, the second to
        // Tag1. Another spin box on this page would upset that, so the count is checked first.
        QCOMPARE(boxes.size(), 2);
        for (const auto &[box, typed] : {std::pair{boxes.at(0), QStringLiteral("250,75")},
                                         std::pair{boxes.at(1), QStringLiteral("12,5")}}) {
            QLineEdit *edit = box->findChild<QLineEdit *>();
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(2, edit->height() / 2));
            // A click near the left edge may still land behind a character, so the cursor is put
            // at the start explicitly.
            edit->setCursorPosition(0);
            // The keys go to whichever widget has the focus, as from a keyboard. The text must
            // then equal the typed figure, so the shown "0,00" has to give way and not be pushed
            // to the right.
            QTest::keyClicks(QApplication::focusWidget(), typed);
            QCOMPARE(edit->text(), typed);
        }
        QToolButton *post = nullptr;
        for (auto *button : pages->widget(2)->findChildren<QToolButton *>())
            if (button->defaultAction() == tab->DataSetPost1)
                post = button;
        QVERIFY(post);
        QTest::mouseClick(post, Qt::LeftButton);
        QCOMPARE(project(51, "fSys1").toDouble(), 250.75);
        QCOMPARE(project(51, "Tag1").toDouble(), 12.5);
    }

    void receiptIsMadeThenEdited()
    {
        CurrentFamilyName = QStringLiteral("Ивановы");
        click(51);
        int shown = 0;
        // Rejected on purpose: the receipt row is expected even though its form is cancelled, so
        // it must be written apart from the form's result.
        deals->runReceipt = [&](TfmRaspisks &) {
            ++shown;
            return int(QDialog::Rejected);
        };
        QVERIFY(press("Печать расписки"));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Receipt\" WHERE \"Id_Dolg\" = 51")).toInt(),
                 1);
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"Text1\" FROM \"Receipt\"")).toString(),
                 QStringLiteral("Я, Ивановы"));
        // Nothing is known for this part of the text, so it holds a ruled blank of 37 underscores.
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"Text4\" FROM \"Receipt\"")).toString(),
                 QString(37, QLatin1Char('_')));
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"Date_back\" FROM \"Receipt\"")).toDate(),
                 QDate::currentDate().addDays(7));
        // The receipts grid under its captions, the debt as money.
        QAbstractItemModel *receipts = tab->receiptsGrid->model();
        QStringList captions;
        for (int column = 0; column < receipts->columnCount(); ++column)
            captions << receipts->headerData(column, Qt::Horizontal).toString();
        // Comparing whole lists checks the order and the number of the columns as well as their
        // names.
        QCOMPARE(captions, (QStringList{QStringLiteral("Дата подписи"), QStringLiteral("Наименование"),
                                        QStringLiteral("Сумма долга"), QStringLiteral("Валюта"),
                                        QStringLiteral("Дата расчета")}));
        // The second press must open the form again, so it has been shown twice, but on the
        // receipt that already exists: the table still holds one row.
        QVERIFY(press("Печать расписки"));
        QCOMPARE(shown, 2);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Receipt\"")).toInt(), 1);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included at the
// end of this same file, after the class.
LEDGORA_TEST(TestProjectsTab)
#include "tst_projectstab.moc"
