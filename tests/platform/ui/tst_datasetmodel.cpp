// The table model and the field binder over a real table: what the view
// shows, edits through the dataset, the current row kept in step, and
// editors that follow and write their fields.
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "DatasetModel.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"
#include "Table.h"
#include "TestRegistry.h"
#include "Typing.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace db;
using fixtures::insertRow;

namespace {

// A model over a table of the operations that reads ten rows at a time.
struct LazyView {
    explicit LazyView(Database &database) : table(database, "NOpM"), source(&table), model(&source)
    {
        table.setFetchOnDemand(10);
    }
    Table table;
    DataSource source;
    ui::DatasetModel model;
};

} // namespace

class TestDatasetModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;

    void addRows(int count)
    {
        for (int i = 0; i < count; ++i)
            insertRow(*m_db, "NOpM", {"OUT", "MEMO", "DATE_M"},
                      {i, QString("строка %1").arg(i), "2008-03-01 00:00:00"});
    }

private Q_SLOTS:
    void init()
    {
        fixtures::remakeDatasetDatabase(m_db, m_dir.path());
        insertRow(*m_db, "NOpM", {"IN", "MEMO", "DATE_M", "Complete"},
                  {1234.5, "хлеб", "2008-01-31 00:00:00", 1});
        insertRow(*m_db, "NOpM", {"OUT", "MEMO", "DATE_M"}, {20, "молоко", "2008-02-01 10:30:00"});
    }
    void cleanup() { m_db.reset(); }

public:
    // Opens the cell's editor (F2), types over what it shows (nothing for a
    // null text) and leaves with Enter; answers the editor.
    static QWidget *typeIntoCell(QTableView &view, const QModelIndex &cell, const QString &typed)
    {
        view.setCurrentIndex(cell);
        QTest::keyClick(&view, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        if (!editor || editor == &view)
            return nullptr;
        if (!typed.isNull())
            testsupport::typeOver(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the view commits after the editor took the key
        return editor;
    }

private Q_SLOTS:

    void showsFieldsWithTheirFormats()
    {
        Table table(*m_db, "NOpM");
        table.fieldByName("IN").setDisplayFormat("0.00");
        table.fieldByName("MEMO").setDisplayLabel("Примечание");
        table.fieldByName("ID_NOP").setVisible(false);
        DataSource source(&table);
        ui::DatasetModel model(&source);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        table.open();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), table.fieldCount() - 1);
        const int in = model.columnOf("IN");
        const int memo = model.columnOf("memo");
        QCOMPARE(model.columnOf("ID_NOP"), -1);
        QCOMPARE(model.headerData(memo, Qt::Horizontal).toString(), QString("Примечание"));
        // The program's Russian form, whatever the machine's locale.
        QCOMPARE(model.index(0, in).data().toString(), QString("1234,50"));
        QCOMPARE(model.index(0, in).data(Qt::EditRole), QVariant(1234.5));
        QVERIFY(!model.index(1, in).data().isValid() || model.index(1, in).data().toString().isEmpty());
        QCOMPARE(model.index(0, model.columnOf("DATE_M")).data().toString(), QString("31.01.2008"));
        QCOMPARE(model.index(1, model.columnOf("DATE_M")).data().toString(), QString("01.02.2008 10:30:00"));

        model.setColumns({"MEMO", "OUT"});
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.index(1, 0).data().toString(), QString("молоко"));
        table.close();
        QCOMPARE(model.rowCount(), 0);
    }

    // Labels given to the fields once the view has painted them (the
    // journal's captions after a reconnect) reach the header with the
    // dataset's next change; a change that leaves them alone tells nothing.
    void labelsGivenLaterReachTheHeader()
    {
        Table table(*m_db, "NOpM");
        DataSource source(&table);
        ui::DatasetModel model(&source);
        table.open();
        const int memo = model.columnOf("MEMO");
        QCOMPARE(model.headerData(memo, Qt::Horizontal).toString(), QString("MEMO"));
        QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
        table.recalculate();
        QCOMPARE(headers.size(), 0);
        table.fieldByName("MEMO").setDisplayLabel("Комментарий");
        table.recalculate();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first().at(0).value<Qt::Orientation>(), Qt::Horizontal);
        QVERIFY(headers.first().at(1).toInt() <= memo && memo <= headers.first().at(2).toInt());
        QCOMPARE(model.headerData(memo, Qt::Horizontal).toString(), QString("Комментарий"));
    }

    // A plain view over a table reading on demand: every row is counted,
    // the rows shown are read as they come into view, and reaching the last
    // row does not read the whole table.
    void aViewReadsOnlyTheRowsItShows()
    {
        addRows(200);
        LazyView lazy(*m_db);
        Table &table = lazy.table;
        ui::DatasetModel &model = lazy.model;
        QTableView view;
        view.setModel(&model);
        view.resize(400, 200);
        table.open();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(model.rowCount(), 202);
        QVERIFY(model.hasUnreadRows());
        QVERIFY(!model.canFetchMore(QModelIndex()));
        view.scrollToBottom();
        QCoreApplication::processEvents();
        QCOMPARE(model.index(201, model.columnOf("MEMO")).data().toString(), QString("строка 199"));
        QVERIFY2(table.heldRowCount() <= 30, qPrintable(QString::number(table.heldRowCount())));
        model.readAllRows();
        QCOMPARE(table.heldRowCount(), 202);
        QVERIFY(!model.hasUnreadRows());
    }

    // After a write the view goes on showing the rows the table held, an
    // unread row shows empty, and nothing a view asks resets it while it
    // reads: the table is counted and read again once the event loop runs.
    void aWriteNeverResetsTheViewWhileItReads()
    {
        addRows(200);
        LazyView lazy(*m_db);
        Table &table = lazy.table;
        ui::DatasetModel &model = lazy.model;
        table.open();
        const int memo = model.columnOf("MEMO");
        insertRow(*m_db, "NOpM", {"MEMO"}, {"последняя"});
        QVERIFY(table.isStale());

        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.index(0, memo).data().toString(), QString("хлеб"));
        QVERIFY(model.index(150, memo).data().toString().isEmpty());
        model.readAllRows();
        QCOMPARE(resets.size() + changes.size(), 0);
        QCOMPARE(model.rowCount(), 202);

        QCoreApplication::processEvents();
        QVERIFY(!table.isStale());
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.rowCount(), 203);
        QCOMPARE(model.index(150, memo).data().toString(), QString("строка 148"));
        QCOMPARE(model.index(202, memo).data().toString(), QString("последняя"));
    }

    void followsRowsAndWritesThroughTheDataset()
    {
        Table table(*m_db, "NOpM");
        DataSource source(&table);
        ui::DatasetModel model(&source);
        // No model tester here: the dataset says a row was inserted or
        // removed once it is, which views take but the tester's before/after
        // comparison of neighbouring rows does not.
        table.open();
        model.setColumns({"MEMO", "IN", "Complete"});

        QVERIFY(model.setData(model.index(1, 0), "кефир"));
        QCOMPARE(m_db->scalar("SELECT MEMO FROM NOpM WHERE ID_NOP_M=2").toString(), QString("кефир"));
        QCOMPARE(table.state(), DatasetState::Browse);
        QVERIFY(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
        QCOMPARE(model.index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(model.setData(model.index(0, 2), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(m_db->scalar("SELECT Complete FROM NOpM WHERE ID_NOP_M=1").toInt(), 0);

        table.append();
        table.setValue("MEMO", "сыр");
        table.post();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(2, 0).data().toString(), QString("сыр"));
        table.setCurrentRow(0);
        table.deleteRecord();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 0).data().toString(), QString("кефир"));

        source.setAutoEdit(false); // "no automatic edit": the grid only shows
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(0, 0), "x"));
    }

    // A number cell is typed into the program's number box under any locale
    // (Qt's own read "1234,56" as 123456 under a point locale), an empty one
    // too, and a cell left unchanged keeps every decimal it had.
    void numberCellsTakeWhatIsTyped()
    {
        m_db->exec("UPDATE NOpM SET \"IN\" = 0.0123456789 WHERE ID_NOP_M = 2");
        Table table(*m_db, "NOpM");
        DataSource source(&table);
        ui::DatasetModel model(&source);
        table.open();
        model.setColumns({"IN", "OUT"});
        QTableView view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const auto typeInto = [&](int row, int column, const QString &typed) {
            return qobject_cast<ui::DecimalSpinBox *>(typeIntoCell(view, model.index(row, column), typed));
        };
        QLocale::setDefault(QLocale::c());
        QVERIFY(typeInto(0, 0, QStringLiteral("1234,56")));
        QCOMPARE(m_db->scalar("SELECT \"IN\" FROM NOpM WHERE ID_NOP_M = 1").toDouble(), 1234.56);
        QVERIFY(typeInto(0, 1, QStringLiteral("9 999 999,99"))); // an empty cell
        QCOMPARE(m_db->scalar("SELECT \"OUT\" FROM NOpM WHERE ID_NOP_M = 1").toDouble(), 9999999.99);
        QVERIFY(typeInto(1, 0, QString()));
        QCOMPARE(m_db->scalar("SELECT \"IN\" FROM NOpM WHERE ID_NOP_M = 2").toDouble(), 0.0123456789);
    }

    // A date cell takes a date as a date box of a window does; a date that
    // is no date is refused as it is typed, and the cell keeps its date,
    // where Qt's own editor stored 31.02 as 28.02 without a word.
    void dateCellsTakeWhatIsTyped()
    {
        Table table(*m_db, "NOpM");
        DataSource source(&table);
        ui::DatasetModel model(&source);
        table.open();
        model.setColumns({"DATE_M"});
        QTableView view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const QString stored = QStringLiteral("SELECT DATE_M FROM NOpM WHERE ID_NOP_M = 1");
        auto *date = qobject_cast<ui::DateBox *>(typeIntoCell(view, model.index(0, 0), "15.11.2026 09:45"));
        QVERIFY(date);
        QCOMPARE(m_db->scalar(stored).toDateTime(), QDateTime(QDate(2026, 11, 15), QTime(9, 45)));
        QTest::keyClick(&view, Qt::Key_F2);
        date = qobject_cast<ui::DateBox *>(QApplication::focusWidget());
        QVERIFY(date);
        testsupport::typeOver(date, QStringLiteral("310220261200"));
        QVERIFY(date->isRefused());
        QCOMPARE(date->toolTip(), QStringLiteral("Введите дату и время: ДД.ММ.ГГГГ ЧЧ:ММ."));
        QTest::keyClick(date, Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(m_db->scalar(stored).toDateTime(), QDateTime(QDate(2026, 11, 15), QTime(9, 45)));
    }

    void viewAndDatasetShareTheCurrentRow()
    {
        Table table(*m_db, "NOpM");
        DataSource source(&table);
        ui::DatasetModel model(&source);
        QTableView view;
        view.setModel(&model);
        table.open();
        model.followCurrentRow(&view);
        QCOMPARE(view.currentIndex().row(), 0);
        table.next();
        QCOMPARE(view.currentIndex().row(), 1);
        view.setCurrentIndex(model.index(0, 1));
        QCOMPARE(table.currentRow(), 0);

        // While controls are disabled the view does not follow.
        table.disableControls();
        table.last();
        QCOMPARE(view.currentIndex().row(), 0);
        table.enableControls();
        QCOMPARE(view.currentIndex().row(), 1);
    }

    void theRowBeingInsertedIsShownTypedIntoAndSavedAsItIsLeft()
    {
        Table table(*m_db, "NOpM");
        DataSource source(&table);
        ui::DatasetModel model(&source);
        QTableView view;
        view.setModel(&model);
        table.open();
        model.setColumns({"MEMO"});
        model.followCurrentRow(&view);
        model.showNewRow(true);
        auto memoAt = [&](int row) { return model.index(row, 0).data().toString(); };
        auto stored = [&] { return m_db->scalar("SELECT group_concat(MEMO, ',') FROM NOpM").toString(); };

        // Typed into the grid: the new row takes it, the others keep theirs.
        table.insert(); // before the current row, the first
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.newRow(), 0);
        QCOMPARE(view.currentIndex().row(), 0);
        QCOMPARE(memoAt(0), QString());
        QCOMPARE(memoAt(1), QString("хлеб"));
        // An editor opened on it and closed with nothing typed leaves it
        // untouched, so leaving it drops it.
        QVERIFY(!model.setData(model.index(0, 0), QString()));
        QCOMPARE(table.state(), DatasetState::Insert);
        QVERIFY(!table.isModified());
        QVERIFY(model.setData(model.index(0, 0), "сыр"));
        QCOMPARE(model.newRow(), -1);
        QCOMPARE(model.rowCount(), 3);
        // Saved, it takes its place in the table's order, the view with it.
        QCOMPARE(memoAt(0), QString("хлеб"));
        QCOMPARE(memoAt(2), QString("сыр"));
        QCOMPARE(view.currentIndex().row(), 2);
        QCOMPARE(stored(), QString("хлеб,молоко,сыр"));

        // Left with nothing typed: dropped, the dataset where the view went.
        table.append();
        QCOMPARE(model.newRow(), 3);
        QCOMPARE(view.currentIndex().row(), 3);
        view.setCurrentIndex(model.index(1, 0));
        QCOMPARE(table.state(), DatasetState::Browse);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(table.fieldByName("MEMO").asString(), QString("молоко"));
        QCOMPARE(view.currentIndex().row(), 1);

        // Typed through the fields, then left: saved, and the row the user
        // went to is current, though the rows moved under it.
        table.insert();
        QCOMPARE(model.newRow(), 1);
        table.setValue("MEMO", "чай");
        QCOMPARE(memoAt(1), QString("чай"));
        view.setCurrentIndex(model.index(2, 0)); // "молоко", under the new row
        QCOMPARE(table.state(), DatasetState::Browse);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(table.fieldByName("MEMO").asString(), QString("молоко"));
        QCOMPARE(memoAt(view.currentIndex().row()), QString("молоко"));
        QCOMPARE(stored(), QString("хлеб,молоко,сыр,чай"));

        // Cancelled: the view goes back to the dataset's row.
        table.append();
        table.cancel();
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(memoAt(view.currentIndex().row()), QString("молоко"));
    }

    void binderShowsAndWritesFields()
    {
        insertRow(*m_db, "Money", {"Valuta"}, {"RUR"});
        insertRow(*m_db, "Money", {"Valuta"}, {"USD"});
        Table table(*m_db, "NOpM");
        DataSource source(&table);
        table.open();
        QLineEdit memo;
        QDoubleSpinBox in;
        in.setRange(-1e9, 1e9);
        QCheckBox plan;
        QDateEdit date;
        date.setMinimumDate(QDate(1900, 1, 1));
        date.setSpecialValueText(" ");
        QDateEdit bare; // no empty form of its own: the binder gives it one
        QComboBox currency;
        currency.addItem("RUR", 1);
        currency.addItem("USD", 2);
        ui::FieldBinder binder(&source);
        binder.bind(&memo, "MEMO");
        binder.bind(&in, "IN");
        binder.bind(&plan, "Complete");
        binder.bind(&date, "DATE_M");
        binder.bind(&bare, "DATE_M");
        binder.bind(&currency, "Valuta");

        QCOMPARE(memo.text(), QString("хлеб"));
        QCOMPARE(in.value(), 1234.5);
        QVERIFY(plan.isChecked());
        QCOMPARE(date.date(), QDate(2008, 1, 31));
        QCOMPARE(currency.currentIndex(), -1);
        table.next();
        QCOMPARE(memo.text(), QString("молоко"));
        QVERIFY(!plan.isChecked());

        QTest::keyClicks(&memo, " 2l");
        QCOMPARE(table.state(), DatasetState::Edit);
        QCOMPARE(table.value("MEMO").toString(), QString("молоко 2l"));
        currency.activated(1);
        QCOMPARE(table.fieldByName("Valuta").asInt(), 2);
        date.setDate(date.minimumDate()); // the empty date
        QVERIFY(table.fieldByName("DATE_M").isNull());
        QCOMPARE(bare.text().trimmed(), QString()); // not 14.09.1752
        table.setValue("IN", 7.5);                  // code writes: editors follow
        QCOMPARE(in.value(), 7.5);
        table.post();
        QCOMPARE(m_db->scalar("SELECT MEMO FROM NOpM WHERE ID_NOP_M=2").toString(), QString("молоко 2l"));
        QCOMPARE(m_db->scalar("SELECT Valuta FROM NOpM WHERE ID_NOP_M=2").toInt(), 2);

        table.prior();
        QCOMPARE(memo.text(), QString("хлеб"));
        table.append();
        QCOMPARE(memo.text(), QString());
        table.cancel();
        QCOMPARE(memo.text(), QString("хлеб"));

        source.setAutoEdit(false);
        QTest::keyClicks(&memo, "!");
        QCOMPARE(table.state(), DatasetState::Browse);
        QCOMPARE(memo.text(), QString("хлеб"));

        Table clients(*m_db, "NOpClient");
        DataSource clientSource(&clients);
        clients.open();
        QLineEdit name;
        ui::FieldBinder clientBinder(&clientSource);
        clientBinder.bind(&name, "Name");
        QCOMPARE(name.maxLength(), 64);
    }
};

LEDGORA_TEST(TestDatasetModel)
#include "tst_datasetmodel.moc"
