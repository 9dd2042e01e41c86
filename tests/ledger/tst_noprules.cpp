// The article directory's rules and the tree rules the three directories
// share, on a real data folder: which articles can go, where new rows go,
// which drops are refused, the manual order and the alphabetical numbering.
#include "DirectoryRules.h"
#include "NOpRules.h"
#include "TestRegistry.h"
#include "helper_directories.h"

#include <QtTest>

// Checks the rule functions without a window on top of them. The nop cases and the last three dir
// cases work on a DirectoryFixture database that the test fills itself; the insert, drop and swap
// cases pass plain values or small maps instead. Table-driven cases come in pairs, where the _data
// slot lists the rows and the slot of the same name turns one row into a fixture state or argument
// set and compares the outcome. A fixture lives for one run of a slot, so rows do not see each
// other's changes.
class TestNOpRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The setup word picks a branch in articleDeletion(), so a new word needs a branch there too;
    // otherwise it silently tests the plain free article.
    void articleDeletion_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("refusal");
        // Holds the raw ArticleInUse result: 1 when something refers to the article, 0 when
        // nothing does, and -1 for the root and for folders that still have content.
        QTest::addColumn<int>("inUse");
        QTest::newRow("root folder") << "root" << int(nop::DeleteRefusal::Root) << -1;
        // The 0 in this row is a filler, because articleDeletion() skips the ArticleInUse
        // comparison for the transfers record.
        QTest::newRow("transfers record") << "transfers" << int(nop::DeleteRefusal::Transfers) << 0;
        QTest::newRow("folder with a visible article") << "folder" << int(nop::DeleteRefusal::NotEmpty) << -1;
        QTest::newRow("folder with only a hidden article")
            << "hidden" << int(nop::DeleteRefusal::NotEmpty) << -1;
        QTest::newRow("actual operation") << "actual" << int(nop::DeleteRefusal::InUse) << 1;
        QTest::newRow("planned operation") << "planned" << int(nop::DeleteRefusal::InUse) << 1;
        // These four rows put the article into a single table each, with no operation beside it,
        // so a lookup that forgets one of the tables fails exactly one row.
        QTest::newRow("receipt line") << "split" << int(nop::DeleteRefusal::InUse) << 1;
        QTest::newRow("budget position") << "budget" << int(nop::DeleteRefusal::InUse) << 1;
        QTest::newRow("planner event") << "planner" << int(nop::DeleteRefusal::InUse) << 1;
        QTest::newRow("scenario line") << "scenario" << int(nop::DeleteRefusal::InUse) << 1;
        QTest::newRow("free article") << "free" << int(nop::DeleteRefusal::None) << 0;
        QTest::newRow("empty folder") << "emptyfolder" << int(nop::DeleteRefusal::None) << 0;
    }
    void articleDeletion()
    {
        QFETCH(QString, setup);
        QFETCH(int, refusal);
        QFETCH(int, inUse);
        DirectoryFixture f;
        db::Database &db = f.database();
        // Article 3 is the parent here. The "free" setup matches none of the branches below and so
        // tests this article untouched; the reference setups point their rows at it.
        int id = f.addArticle(QStringLiteral("Еда"), 3, false);
        if (setup == QLatin1String("root"))
            id = 1;
        else if (setup == QLatin1String("transfers"))
            id = 4;
        else if (setup == QLatin1String("folder") || setup == QLatin1String("hidden")) {
            // A last argument of -1 makes the child hidden and 0 leaves it visible. Both must give
            // NotEmpty, since a folder that looks empty to the user may still hold a hidden
            // article.
            id = f.addArticle(QStringLiteral("Папка"), 3, true);
            f.addArticle(QStringLiteral("Внутри"), id, false, setup == QLatin1String("hidden") ? -1 : 0);
        } else if (setup == QLatin1String("emptyfolder"))
            id = f.addArticle(QStringLiteral("Пустая"), 3, true);
        else if (setup == QLatin1String("actual") || setup == QLatin1String("planned")) {
            // Actual and planned operations differ just in the plan flag, and either one is enough
            // to block the deletion.
            DirectoryFixture::Operation op;
            op.article = id;
            op.out = 10;
            op.plan = setup == QLatin1String("planned") ? 1 : 0;
            f.addOperation(op);
        } else if (setup == QLatin1String("split"))
            db.exec(
                QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\") VALUES (99, ?, 1)"),
                {id});
        else if (setup == QLatin1String("budget"))
            db.exec(QStringLiteral("INSERT INTO \"b_lim\" (\"Budget_id\", \"B_id_Nop\") VALUES (1, ?)"),
                    {id});
        else if (setup == QLatin1String("planner"))
            db.exec(QStringLiteral("INSERT INTO \"tblScheduler\" (\"ParentID\", \"MyNOP\") VALUES (0, ?)"),
                    {id});
        else if (setup == QLatin1String("scenario"))
            db.exec(QStringLiteral("INSERT INTO \"tPrvDetail\" (\"Prv_id\", \"Id_Nop\") VALUES (1, ?)"),
                    {id});

        // Enum values travel through the data table as int, hence the casts on both sides of the
        // comparison.
        QCOMPARE(int(nop::deleteRefusal(db, id)), refusal);
        if (setup != QLatin1String("transfers"))
            QCOMPARE(nop::ArticleInUse(db, id), inUse);
    }

    // Compares the wording in full, including the dots and the space before the question mark. The
    // flag given to deleteQuestion switches between the folder and the article noun.
    void refusalTexts()
    {
        QCOMPARE(nop::refusalText(nop::DeleteRefusal::Root),
                 QStringLiteral("Корневой каталог удалить нельзя..."));
        QCOMPARE(nop::refusalText(nop::DeleteRefusal::NotEmpty),
                 QStringLiteral("Папка не пустая! Удаление невозможно!"));
        QCOMPARE(nop::deleteQuestion(true, QStringLiteral("Еда")),
                 QStringLiteral("ВНИМАНИЕ! Удалить папку: Еда ?"));
        QCOMPARE(nop::deleteQuestion(false, QStringLiteral("Хлеб")),
                 QStringLiteral("ВНИМАНИЕ! Удалить статью: Хлеб ?"));
    }

    // A mark set on a folder must stay off the operations of the articles inside it. With one
    // operation on the folder and one on its child, the returned count is 1, not 2.
    void markGoesToTheArticlesOwnOperationsOnly()
    {
        DirectoryFixture f;
        const int folder = f.addArticle(QStringLiteral("Еда"), 3, true);
        const int bread = f.addArticle(QStringLiteral("Хлеб"), folder, false);
        DirectoryFixture::Operation op;
        op.article = folder;
        const qint64 ofFolder = f.addOperation(op);
        // The same struct is reused with another article, so the two operations are alike in their
        // other fields.
        op.article = bread;
        const qint64 ofBread = f.addOperation(op);
        QCOMPARE(nop::SetMarkToOperations(f.database(), folder, 7), 1);
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT ImageType FROM NOpM WHERE ID_NOP_M = ?"), {ofFolder}).toInt(), 7);
        QCOMPARE(f.scalar(QStringLiteral("SELECT ImageType FROM NOpM WHERE ID_NOP_M = ?"), {ofBread}).toInt(),
                 0);
    }

    // The search text comes first and the article name second. The match may start in the middle
    // of the name, and an empty search text matches, so a cleared finder does not filter anything
    // out.
    void finderIgnoresCase()
    {
        QVERIFY(nop::finderMatches(QStringLiteral("хлеб"), QStringLiteral("Белый ХЛЕБ")));
        QVERIFY(nop::finderMatches(QString(), QStringLiteral("что угодно")));
        QVERIFY(!nop::finderMatches(QStringLiteral("молоко"), QStringLiteral("Хлеб")));
    }

    // Lists the parent key a new row should get. Key 0 is a real answer, the top level, which is
    // why "nothing inserted" needs the separate value -1.
    void insertParent_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("parentOfFocus");
        QTest::addColumn<int>("expected"); // -1: nothing inserted
        const int F = int(dir::InsertKind::Folder), S = int(dir::InsertKind::SubFolder),
                  I = int(dir::InsertKind::Item);
        // The focused node has key 10.
        QTest::newRow("folder beside an item") << F << true << false << 3 << 3;
        QTest::newRow("folder beside a folder") << F << true << true << 3 << 3;
        // Folders may stand at the top level while items may not: the same parent 0 gives 0 for a
        // folder here but -1 for an item further down.
        QTest::newRow("folder, nothing focused: top level") << F << false << false << 0 << 0;
        QTest::newRow("subfolder inside a folder") << S << true << true << 3 << 10;
        QTest::newRow("subfolder on an item acts as folder") << S << true << false << 3 << 3;
        QTest::newRow("subfolder on a top item: nothing") << S << true << false << 0 << -1;
        QTest::newRow("subfolder, nothing focused: nothing") << S << false << false << 0 << -1;
        QTest::newRow("item inside a focused folder") << I << true << true << 3 << 10;
        QTest::newRow("item beside a focused item") << I << true << false << 3 << 3;
        QTest::newRow("item beside a top item: nothing") << I << true << false << 0 << -1;
        QTest::newRow("item, nothing focused: nothing") << I << false << false << 0 << -1;
    }
    void insertParent()
    {
        QFETCH(int, kind);
        QFETCH(bool, focused);
        QFETCH(bool, folder);
        QFETCH(int, parentOfFocus);
        QFETCH(int, expected);
        // Stays empty when nothing is focused; the row's folder and parentOfFocus values are then
        // not used.
        std::optional<dir::Focus> focus;
        if (focused)
            focus = dir::Focus{10, parentOfFocus, folder};
        const std::optional<int> parent = dir::insertParent(dir::InsertKind(kind), focus);
        // An absent parent becomes -1, so it cannot be mistaken for the top level's 0.
        QCOMPARE(parent.value_or(-1), expected);
    }

    void dropRefusal_data()
    {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("refusal");
        // 1 (folder) > 2 (folder) > 3 (folder) > 4 (item); 5 (folder) at the top;
        // 6 and 7 (folders) point at each other.
        QTest::newRow("onto another folder") << 2 << 5 << int(dir::DropRefusal::None);
        // Key 0 is not in the folder set used below, so the top level has to be accepted apart
        // from the folder check.
        QTest::newRow("to the top level") << 3 << 0 << int(dir::DropRefusal::None);
        QTest::newRow("onto itself") << 2 << 2 << int(dir::DropRefusal::OwnBranch);
        QTest::newRow("onto its child") << 2 << 3 << int(dir::DropRefusal::OwnBranch);
        // Walking up from target 3 gives 2 and then 1, which is the dragged key, so the drop would
        // put a branch inside itself.
        QTest::newRow("onto its grandchild folder") << 1 << 3 << int(dir::DropRefusal::OwnBranch);
        QTest::newRow("onto an item") << 5 << 4 << int(dir::DropRefusal::OntoItem);
        // The walk up from 6 goes 7, 6, 7 and so on without meeting 2 or 0. The row passes only if
        // the rule notices the loop and stops.
        QTest::newRow("onto a looping branch") << 2 << 6 << int(dir::DropRefusal::None);
        QTest::newRow("nothing dragged") << 0 << 5 << int(dir::DropRefusal::NoNode);
    }
    void dropRefusal()
    {
        QFETCH(int, dragged);
        QFETCH(int, target);
        QFETCH(int, refusal);
        // A key that is missing from the hash yields 0 from value(), which reads as the top level.
        const QHash<int, int> parents{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {6, 7}, {7, 6}};
        const QSet<int> folders{1, 2, 3, 5, 6, 7};
        // The rule gets its tree through two callbacks, parent of a key and whether a key is a
        // folder, so no database is needed here.
        const auto result = dir::dropRefusal(
            dragged, target, [&](int key) { return parents.value(key); },
            [&](int key) { return folders.contains(key); });
        QCOMPARE(int(result), refusal);
    }

    // The arguments are the focused key and its number, the neighbour's key and number, and a
    // folder flag. Keys stay and numbers cross over: 7 had 3 and gets 2, while 9 had 2 and gets 3.
    void manualOrderSwap()
    {
        const auto swap = dir::manualOrderSwap(7, 3, 9, 2, false);
        QVERIFY(swap);
        QCOMPARE(swap->first.key, 7);
        QCOMPARE(swap->first.number, 2);
        QCOMPARE(swap->second.key, 9);
        QCOMPARE(swap->second.number, 3);
        QVERIFY(!dir::manualOrderSwap(7, 3, 9, 2, true)); // past a folder: only the focus moves
        // A row cannot swap with itself, and in the next line key 0 stands for no row; both give
        // an empty result.
        QVERIFY(!dir::manualOrderSwap(7, 3, 7, 3, false));
        QVERIFY(!dir::manualOrderSwap(0, 3, 9, 2, false));
    }

    // Numbers form one run over the whole table instead of restarting under each parent: the
    // folder at the top level gets 2 and the accounts inside folder 2 go on from 3.
    void alphabeticalNumberingPutsFoldersFirst()
    {
        DirectoryFixture f;
        db::Database &db = f.database();
        // The seed holds "Основной счет" (1, account) and "Мои счета" (2, folder).
        const int yo = f.addAccount(QStringLiteral("ёлка"), 2, false);
        const int a = f.addAccount(QStringLiteral("Аванс"), 2, false);
        const int ye = f.addAccount(QStringLiteral("Ель"), 2, false);
        const int zFolder = f.addAccount(QStringLiteral("Яблоки"), 0, true);
        QList<int> positions;
        // Four added accounts plus the two seeded ones make 6, which is also the last position
        // reported to the callback.
        QCOMPARE(dir::renumberAlphabetically(db, dir::accountTable(), [&](int p) { positions.append(p); }),
                 6);
        QCOMPARE(positions, (QList<int>{1, 2, 3, 4, 5, 6}));
        auto number = [&](int id) {
            return f.scalar(QStringLiteral("SELECT SysTag1 FROM Schet WHERE ID = ?"), {id}).toInt();
        };
        QCOMPARE(number(2), 1);       // "Мои счета"
        QCOMPARE(number(zFolder), 2); // "Яблоки": folders first
        QCOMPARE(number(a), 3);       // "Аванс"
        QCOMPARE(number(yo), 4); // "ёлка" among the "е" words ("ёлк" < "ель"), not before "А"
        QCOMPARE(number(ye), 5); // "Ель"
        QCOMPARE(number(1), 6);  // "Основной счет"
    }

    // The folder itself sits under 2, yet its children end up under 0: they go to the top level,
    // not to the parent of the deleted folder.
    void deletingAFolderMovesItsChildrenToTheTop()
    {
        DirectoryFixture f;
        const int folder = f.addClient(QStringLiteral("Друзья"), 2, true);
        const int petya = f.addClient(QStringLiteral("Петя"), folder, false);
        const int vasya = f.addClient(QStringLiteral("Вася"), folder, false);
        f.reopen();
        db::Table &clients = *f.dm().Table_NOP_Client;
        // The deletion takes the table's current row, so the cursor has to stand on the folder
        // first.
        QVERIFY(f.dm().SafeLocate(&clients, QStringLiteral("ID_CLIENT_NOP"), folder));
        dir::deleteCurrentKeepingChildren(clients, dir::clientTable());
        // A query without a result row gives an invalid QVariant, which is how the missing record
        // shows.
        QVERIFY(
            !f.scalar(QStringLiteral("SELECT 1 FROM NOpClient WHERE ID_CLIENT_NOP = ?"), {folder}).isValid());
        QCOMPARE(dir::parentOf(f.database(), dir::clientTable(), petya), 0);
        QCOMPARE(dir::parentOf(f.database(), dir::clientTable(), vasya), 0);
        QCOMPARE(dir::parentOf(f.database(), dir::clientTable(), 1), 2); // elsewhere nothing moves
    }

    // Deletion and the moving of children must hold together: when the delete is refused, the
    // child has to keep its folder, or the tree would change although the user's command failed.
    void aFailedDeleteMovesNoChild()
    {
        DirectoryFixture f;
        const int folder = f.addClient(QStringLiteral("Друзья"), 2, true);
        const int petya = f.addClient(QStringLiteral("Петя"), folder, false);
        f.reopen();
        db::Table &clients = *f.dm().Table_NOP_Client;
        QVERIFY(f.dm().SafeLocate(&clients, QStringLiteral("ID_CLIENT_NOP"), folder));
        // Throwing from beforeDelete makes the dataset refuse the row, and the error must reach
        // the caller instead of being swallowed.
        clients.beforeDelete = [](db::Dataset &) { throw db::DbError(QStringLiteral("refused")); };
        QVERIFY_THROWS_EXCEPTION(db::DbError, dir::deleteCurrentKeepingChildren(clients, dir::clientTable()));
        QCOMPARE(dir::parentOf(f.database(), dir::clientTable(), petya), folder);
        QVERIFY(
            f.scalar(QStringLiteral("SELECT 1 FROM NOpClient WHERE ID_CLIENT_NOP = ?"), {folder}).isValid());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file,
// not in a header.
LEDGORA_TEST(TestNOpRules)
#include "tst_noprules.moc"
