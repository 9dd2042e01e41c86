#include "Collation.h"
#include "Database.h"
#include "SideRead.h"
#include "SmallDisk.h"
#include "TestRegistry.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace db;

namespace {

Catalogue testCatalogue()
{
    Catalogue catalogue;
    TableDef clients;
    clients.name = QStringLiteral("NOpClient");
    clients.fields = {{QStringLiteral("ID_CLIENT_NOP"), FieldType::AutoInc, 0},
                      {QStringLiteral("Name"), FieldType::String, 8},
                      {QStringLiteral("DATE_M"), FieldType::DateTime, 0}};
    clients.primaryKey = {QStringLiteral("ID_CLIENT_NOP")};
    clients.indexes = {{QStringLiteral("NameIndex"), {QStringLiteral("Name")}, false, true, false}};
    catalogue.add(clients);
    TableDef planner;
    planner.name = QStringLiteral("shedulerres");
    planner.fields = {{QStringLiteral("ResourceID"), FieldType::Integer, 0},
                      {QStringLiteral("ResourceName"), FieldType::String, 255}};
    planner.primaryKey = {QStringLiteral("ResourceID")};
    catalogue.add(planner);
    TableDef missing;
    missing.name = QStringLiteral("NOpM");
    missing.fields = {{QStringLiteral("ID_NOP_M"), FieldType::AutoInc, 0}};
    catalogue.add(missing);
    return catalogue;
}

QStringList names(Database &db, const QString &sql)
{
    Statement statement(db, sql);
    QStringList result;
    while (statement.step())
        result.append(statement.text(0));
    return result;
}

// The rows of `table` as a side read counts them; -1 when none ran.
qint64 countBeside(Database &db, const QString &table)
{
    qint64 rows = -1;
    SideRead side(db, [&](sqlite3 *connection) {
        SideStatement count(connection, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table));
        if (count.step())
            rows = sqlite3_column_int64(count.handle(), 0);
        return !count.step() && count.done();
    });
    return side.finish() ? rows : -1;
}

// Whether this process holds a lock on `file` as the system lists them.
bool lockedByUs(const QString &file)
{
    struct stat status {};
    if (stat(QFile::encodeName(file).constData(), &status) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(qulonglong(status.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 5 && fields[4] == QByteArray::number(getpid()) && fields[5].endsWith(inode))
            return true;
    }
    return false;
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

    Catalogue m_catalogue = testCatalogue();

private Q_SLOTS:
    void resolvesTableSpellings_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("NOpM.db") << "NOpM.db"
                                 << "NOpM";
        QTest::newRow("NopM.DB") << "NopM.DB"
                                 << "NOpM";
        QTest::newRow("nopm") << "nopm"
                              << "NOpM";
        QTest::newRow("shedulerres") << "shedulerres"
                                     << "shedulerres";
        QTest::newRow("NopClient.db") << "NopClient.db"
                                      << "NOpClient";
    }
    void resolvesTableSpellings()
    {
        QFETCH(QString, spelling);
        QFETCH(QString, canonical);
        QCOMPARE(m_catalogue.resolve(spelling), canonical);
    }

    void unknownTableIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(UnknownTableError, m_catalogue.resolve(QStringLiteral("NoSuchTable.db")));
        QVERIFY_THROWS_EXCEPTION(UnknownTableError, m_catalogue.resolve(QStringLiteral("NOpM.dbx")));
    }

    void cyrillicIsCaseFree()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.createTable(QStringLiteral("NopClient.db"));
        for (const char *name : {"Яблоко", "абрикос", "ёлка", "Елка", "ЖУК", "банан", "apple", "Zebra"})
            db.exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"Name\") VALUES (?)"),
                    {QString::fromUtf8(name)});

        QCOMPARE(db.scalar(QStringLiteral(
                               "SELECT \"Name\" FROM \"NOpClient\" WHERE \"Name\" = ? COLLATE ru_nocase"),
                           {QStringLiteral("жук")})
                     .toString(),
                 QStringLiteral("ЖУК"));
        QCOMPARE(names(db, QStringLiteral("SELECT \"Name\" FROM \"NOpClient\" WHERE \"Name\" LIKE '%ЛК%' "
                                          "ORDER BY 1 COLLATE ru_nocase")),
                 (QStringList{QStringLiteral("Елка"), QStringLiteral("ёлка")}));
        QCOMPARE(db.scalar(QStringLiteral("SELECT upper(?)"), {QStringLiteral("ёлка")}).toString(),
                 QStringLiteral("ЁЛКА"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT lower(?)"), {QStringLiteral("ЖУК")}).toString(),
                 QStringLiteral("жук"));
        QCOMPARE(names(db, QStringLiteral(
                               "SELECT \"Name\" FROM \"NOpClient\" ORDER BY \"Name\" COLLATE ru_nocase")),
                 (QStringList{QStringLiteral("apple"), QStringLiteral("Zebra"), QStringLiteral("абрикос"),
                              QStringLiteral("банан"), QStringLiteral("Елка"), QStringLiteral("ёлка"),
                              QStringLiteral("ЖУК"), QStringLiteral("Яблоко")}));
        // The index sorts the same way, so an ordered scan may use it.
        QVERIFY(db.indexNames(QStringLiteral("NOpClient")).contains(QStringLiteral("NOpClient.NameIndex")));
        QVERIFY(likeNoCase(QStringLiteral("a\\%%"), QStringLiteral("A%bc"), QLatin1Char('\\')));
        QVERIFY(!likeNoCase(QStringLiteral("a\\%%"), QStringLiteral("Abc"), QLatin1Char('\\')));
    }

    // The engine's LIKE answers what the case-free matcher answers on the
    // texts themselves: case over all of Unicode, "ё" as "е", the wildcards
    // and their escape, and the texts a row may hold that are no plain
    // Cyrillic or Latin (a leading byte-order mark, which reading the text
    // drops; a character beyond the basic plane; a malformed sequence).
    void likeOfTheEngineIsCaseFree_data()
    {
        QTest::addColumn<QString>("text");      // SQL of the text
        QTest::addColumn<QString>("pattern");   // bound
        QTest::addColumn<QVariant>("expected"); // null: NULL
        const QVariant yes(1), no(0);
        auto row = [](const char *name, const char *text, const char *pattern, const QVariant &expected) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(pattern) << expected;
        };
        row("cyrillic case", "'По ЧЕКУ №5'", "%чеку%", yes);
        row("cyrillic pattern case", "'по чеку'", "%ЧеКу%", yes);
        row("yo as ye", "'Ёлка'", "%елк%", yes);
        row("ye as yo", "'елка'", "%ЁЛК%", yes);
        row("latin case", "'Shop ABC'", "%abc%", yes);
        row("not there", "'Наличными'", "%чеку%", no);
        row("escaped percent", "'скидка 5%'", "%5\\%%", yes);
        row("escaped percent is no wildcard", "'скидка 50'", "%5\\%%", no);
        row("escaped underscore", "'a_b'", "%A\\_B%", yes);
        row("escaped underscore is no wildcard", "'axb'", "%a\\_b%", no);
        row("underscore wildcard", "'axb'", "%a_b%", yes);
        row("escaped escape", "'a\\b'", "%a\\\\b%", yes);
        row("quotes", "'он сказал \"да\" и ''нет'''", "%\"ДА\" и 'НЕТ'%", yes);
        row("empty text", "''", "%а%", no);
        row("empty text, every text", "''", "%%", yes);
        row("null text", "NULL", "%а%", QVariant());
        row("whole text", "'Чек'", "чек", yes);
        row("whole text, longer", "'Чеки'", "чек", no);
        row("prefix", "'Чек на 5'", "ЧЕК%", yes);
        row("suffix", "'на чек'", "%ЧЕК", yes);
        row("suffix missing", "'на чеки'", "%ЧЕК", no);
        row("kelvin sign", "'5 \u212a'", "%k%", yes);
        row("sharp s", "'Straße'", "%STRASSE%", no);
        row("leading byte-order mark", "CAST(X'EFBBBF616263' AS TEXT)", "abc", yes);
        row("beyond the basic plane", "'торт 🎂 Торт'", "%🎂 т%", yes);
        row("malformed sequence", "CAST(X'61C0626364' AS TEXT)", "%bcd%", yes);
        row("overlong form", "CAST(X'E0819A' AS TEXT)", "%z%", no); // "Z" written long
        row("number", "12345", "%234%", yes);
    }

    void likeOfTheEngineIsCaseFree()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QVariant, expected);
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        Statement like(db, QStringLiteral("SELECT %1 LIKE ? ESCAPE '\\', CAST(%1 AS TEXT)").arg(text));
        like.bind(1, pattern);
        QVERIFY(like.step());
        QCOMPARE(like.isNull(0), expected.isNull());
        if (expected.isNull())
            return;
        QCOMPARE(like.int64(0), expected.toLongLong());
        QCOMPARE(likeNoCase(pattern, like.text(1), QLatin1Char('\\')), expected.toLongLong() == 1);
    }

    // The same over many texts and patterns of a mixed alphabet, two rows
    // a statement (the pattern kept between them).
    void likeOfTheEngineAgreesWithTheMatcher()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        const QString alphabet = QStringLiteral("aAbBёЁеЕжЖ%_\\ \u212aßk🎂");
        QRandomGenerator random(59);
        auto textOf = [&](int most) {
            QString text;
            const int length = int(random.bounded(most + 1));
            for (int i = 0; i < length; ++i) {
                int at = int(random.bounded(int(alphabet.size())));
                if (alphabet.at(at).isLowSurrogate())
                    --at; // a pair stays whole
                text += alphabet.mid(at, alphabet.at(at).isHighSurrogate() ? 2 : 1);
            }
            return text;
        };
        Statement like(
            db, QStringLiteral("SELECT ?1 LIKE ?2 ESCAPE '\\' UNION ALL SELECT ?3 LIKE ?2 ESCAPE '\\'"));
        for (int i = 0; i < 3000; ++i) {
            const QString pattern = textOf(5);
            const QStringList texts{textOf(8), textOf(8)};
            like.reset();
            like.bind(1, texts[0]);
            like.bind(2, pattern);
            like.bind(3, texts[1]);
            for (const QString &text : texts) {
                QVERIFY(like.step());
                QCOMPARE(like.int64(0) == 1, likeNoCase(pattern, text, QLatin1Char('\\')));
            }
        }
    }

    // A plain text (Cyrillic, Latin, signs) is matched without a string made
    // of it; only a text the quick keying cannot take is converted whole.
    void likeConvertsOnlyTextsItCannotKey()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.createTable(QStringLiteral("NopClient.db"));
        for (int i = 0; i < 200; ++i)
            db.exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"Name\") VALUES (?)"),
                    {i % 3 ? QStringLiteral("Магазин №%1").arg(i) : QStringLiteral("Shop \"%1\"").arg(i)});
        db.exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"Name\") VALUES ('торт 🎂')"));
        const quint64 before = likeTextsConvertedWhole();
        for (const char *pattern : {"%МАГАЗИН №1%", "%shop%", "м%"})
            db.scalar(QStringLiteral("SELECT count(*) FROM \"NOpClient\" WHERE \"Name\" LIKE ?"),
                      {QString::fromUtf8(pattern)});
        QCOMPARE(likeTextsConvertedWhole() - before, quint64(3)); // the cake, once a search
    }

    // A column an old or damaged file lacks is an error, never its own name
    // read back as text (SQLite's double-quoted-string fallback is off).
    void missingColumnIsAnError()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.createTable(QStringLiteral("NOpClient"));
        db.exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"Name\") VALUES ('a')"));
        QVERIFY_THROWS_EXCEPTION(DbError, db.scalar(QStringLiteral("SELECT \"MEMO\" FROM \"NOpClient\"")));
        QVERIFY_THROWS_EXCEPTION(
            DbError, db.exec(QStringLiteral("UPDATE \"NOpClient\" SET \"Name\" = 'b' WHERE \"MEMO\" = 'x'")));
    }

    void bindsValuesAndCountsFields()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.createTable(QStringLiteral("NOpClient"));
        const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 59));
        db.exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"Name\", \"DATE_M\") VALUES (:name, :when)"),
                NamedParams{{QStringLiteral("name"), QStringLiteral("x'); DROP TABLE \"NOpClient\"; --")},
                            {QStringLiteral("when"), when}});
        QCOMPARE(db.scalar(QStringLiteral("SELECT \"DATE_M\" FROM \"NOpClient\"")).toString(),
                 QStringLiteral("2024-02-29 23:59:59"));
        QCOMPARE(db.lastInsertId(), 1);
        QCOMPARE(db.fieldCount(QStringLiteral("nopclient.DB")), 3);
        QVERIFY(db.tableExists(QStringLiteral("NOpClient.db")));
        QVERIFY(!db.tableExists(QStringLiteral("NOpM")));
        QVERIFY_THROWS_EXCEPTION(DbError, db.fieldCount(QStringLiteral("NOpM.db")));
        QVERIFY_THROWS_EXCEPTION(UnknownTableError, db.tableExists(QStringLiteral("Nope")));
        QCOMPARE(
            fieldFromDeclared(QStringLiteral("Name"), db.columns(QStringLiteral("NOpClient"))[1].declaredType)
                .size,
            8);
    }

    // The typed binds store what bind() of the same value stores: its
    // type and its value, an empty text as '' (not NULL).
    void typedBindsStoreWhatVariantsStore()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.exec(QStringLiteral("CREATE TABLE t (k INTEGER, v)"));
        Statement insert(db, QStringLiteral("INSERT INTO t (k, v) VALUES (?1, ?2)"));
        const auto put = [&insert](qint64 k, const std::function<void()> &bindValue) {
            insert.reset();
            insert.bind(1, k);
            bindValue();
            insert.step();
        };
        put(1, [&] { insert.bind(2, qint64(-7)); });
        put(2, [&] { insert.bindInteger(2, -7); });
        put(3, [&] { insert.bind(2, 0.1); });
        put(4, [&] { insert.bindReal(2, 0.1); });
        put(5, [&] { insert.bind(2, QStringLiteral("Ёж 'x'")); });
        put(6, [&] { insert.bindText(2, QStringLiteral("Ёж 'x'")); });
        put(7, [&] { insert.bind(2, QString(QLatin1String(""))); });
        put(8, [&] { insert.bindText(2, QString(QLatin1String(""))); });
        Statement rows(db, QStringLiteral("SELECT typeof(v) || ':' || quote(v) FROM t ORDER BY k"));
        QStringList stored;
        while (rows.step())
            stored << rows.text(0);
        for (qsizetype i = 0; i < stored.size(); i += 2)
            QCOMPARE(stored.at(i + 1), stored.at(i));
        QCOMPARE(stored.mid(0, 8).join(QLatin1Char(' ')).count(QStringLiteral("null")), 0);
    }

    // A text is stored as it was when bound: the caller's string may go
    // before the step, a position bound again holds only its new text, a
    // reset leaves it NULL, and a moved statement keeps what it had bound.
    void boundTextsAreStoredAsTheyWereBound()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.exec(QStringLiteral("CREATE TABLE t (a, b)"));
        Statement insert(db, QStringLiteral("INSERT INTO t (a, b) VALUES (?1, ?2)"));
        const auto text = [](const char *utf8, int times) { return QString::fromUtf8(utf8).repeated(times); };
        // Each bind is followed by blocks of the size of the text's bytes,
        // filled, which take any such block let go too early.
        QList<QByteArray> scribbles;
        const auto bind = [&scribbles](Statement &statement, int position, const QString &value) {
            statement.bindText(position, value);
            const qsizetype size = value.toUtf8().size();
            for (int i = 0; i < 4; ++i)
                scribbles << QByteArray(size, '#');
        };
        bind(insert, 1, text("Долгий текст ", 40));
        bind(insert, 2, text("ёж", 1));
        bind(insert, 1, text("кот", 2)); // bound again before the step
        insert.step();
        insert.reset();
        bind(insert, 1, text("x", 1)); // the second stays unbound
        insert.step();
        Statement moved(std::move(insert));
        moved.reset();
        bind(moved, 2, text("Ёлка ", 30));
        bind(moved, 1, QString());
        moved.step();
        Statement rows(db, QStringLiteral("SELECT quote(a) || '|' || quote(b) FROM t ORDER BY rowid"));
        QStringList stored;
        while (rows.step())
            stored << rows.text(0);
        QCOMPARE(stored, (QStringList{QStringLiteral("'коткот'|'ёж'"), QStringLiteral("'x'|NULL"),
                                      QStringLiteral("''|'") + text("Ёлка ", 30) + QStringLiteral("'")}));
    }

    void momentsAreWrittenAsTheStoreReadsThem_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");
        QTest::newRow("an afternoon")
            << QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7)) << "2024-02-29 13:05:07";
        QTest::newRow("midnight") << QDateTime(QDate(2020, 1, 1), QTime(0, 0)) << "2020-01-01 00:00:00";
        QTest::newRow("last second, milliseconds dropped")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)) << "1999-12-31 23:59:59";
        QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), QTime(0, 0)) << "0001-01-01 00:00:00";
        QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(12, 0)) << "9999-12-31 12:00:00";
        QTest::newRow("year 10000")
            << QDateTime(QDate(10000, 1, 2), QTime(3, 4, 5))
            << QDateTime(QDate(10000, 1, 2), QTime(3, 4, 5)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QTest::newRow("none") << QDateTime() << QString();
    }
    void momentsAreWrittenAsTheStoreReadsThem()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        QCOMPARE(dateTimeToSql(moment), text);
        if (moment.isValid() && moment.date().year() <= 9999)
            QCOMPARE(dateTimeFromSql(text), moment.addMSecs(-moment.time().msec()));
    }

    // Texts other programs leave in a date field: what is not exactly the
    // stored form is read by the minutes or not at all.
    void storedTextsAreReadAsMoments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("moment");
        const QDate day(2021, 3, 4);
        QTest::newRow("seconds") << "2021-03-04 05:06:07" << QDateTime(day, QTime(5, 6, 7));
        QTest::newRow("milliseconds after") << "2021-03-04 05:06:07.890" << QDateTime(day, QTime(5, 6, 7));
        QTest::newRow("minutes only") << "2021-03-04 05:06" << QDateTime(day, QTime(5, 6));
        QTest::newRow("cut seconds") << "2021-03-04 05:06:0" << QDateTime(day, QTime(5, 6));
        QTest::newRow("second 60") << "2021-03-04 05:06:60" << QDateTime(day, QTime(5, 6));
        QTest::newRow("letter seconds") << "2021-03-04 05:06:x7" << QDateTime(day, QTime(5, 6));
        QTest::newRow("day only") << "2021-03-04" << QDateTime(day, QTime(0, 0));
        QTest::newRow("no such day") << "2021-02-30 05:06:07" << QDateTime();
        QTest::newRow("hour 24") << "2021-03-04 24:00:00" << QDateTime();
        QTest::newRow("T between") << "2021-03-04T05:06:07" << QDateTime();
        QTest::newRow("slashes") << "2021/03/04 05:06:07" << QDateTime();
        QTest::newRow("year 0") << "0000-03-04 05:06:07" << QDateTime();
    }
    void storedTextsAreReadAsMoments()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, moment);
        QCOMPARE(dateTimeFromSql(text), moment);
    }

    void transactionRollsBackOnThrow()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.createTable(QStringLiteral("shedulerres"));
        auto halfWay = [&] {
            Transaction outer(db);
            db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (1, 'a')"));
            {
                Transaction inner(db);
                db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (2, 'b')"));
                inner.commit();
            }
            db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (1, 'clash')")); // throws
            outer.commit();
        };
        QVERIFY_THROWS_EXCEPTION(ConstraintError, halfWay());
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM \"shedulerres\"")).toInt(), 0);
        QCOMPARE(db.transactionDepth(), 0);

        // An inner savepoint that fails is undone alone.
        Transaction outer(db);
        db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (1, 'kept')"));
        try {
            Transaction inner(db);
            db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (2, 'dropped')"));
            throw DbError(QStringLiteral("rule failed"));
        } catch (const DbError &) {
        }
        outer.commit();
        QCOMPARE(names(db, QStringLiteral("SELECT \"ResourceName\" FROM \"shedulerres\"")),
                 QStringList{QStringLiteral("kept")});

        // Savepoint after savepoint at one depth, as an import runs its rows:
        // one undone between kept ones, one whose own inner savepoint is
        // undone while it is kept, and a new inner one after that.
        db.exec(QStringLiteral("DELETE FROM \"shedulerres\""));
        Transaction import(db);
        for (int row = 1; row <= 5; ++row) {
            try {
                Transaction one(db);
                db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (?, ?)"),
                        {row, QStringLiteral("row %1").arg(row)});
                if (row == 2)
                    throw DbError(QStringLiteral("row refused"));
                if (row == 4) {
                    {
                        Transaction inner(db);
                        db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (40, 'inner dropped')"));
                    }
                    Transaction inner(db);
                    db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (41, 'inner kept')"));
                    inner.commit();
                }
                one.commit();
            } catch (const DbError &) {
            }
        }
        import.commit();
        QCOMPARE(db.transactionDepth(), 0);
        QCOMPARE(names(db, QStringLiteral("SELECT \"ResourceName\" FROM \"shedulerres\" ORDER BY 1")),
                 (QStringList{QStringLiteral("inner kept"), QStringLiteral("row 1"), QStringLiteral("row 3"),
                              QStringLiteral("row 4"), QStringLiteral("row 5")}));
    }

    void savepointOverManyChangedPagesWorks()
    {
        // Pages changed again inside a savepoint are kept for its undo; past
        // 128 KiB they go to a file (a widened index made again
        // after the old one was dropped did this on a large book).
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.createTable(QStringLiteral("shedulerres"));
        db.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                           "INSERT INTO \"shedulerres\" SELECT i, printf('%.1000c', 'a') FROM n"));
        Transaction outer(db);
        db.exec(QStringLiteral("UPDATE \"shedulerres\" SET \"ResourceName\" = printf('%.1000c', 'b')"));
        {
            Transaction again(db);
            db.exec(QStringLiteral("UPDATE \"shedulerres\" SET \"ResourceName\" = printf('%.1000c', 'c')"));
            QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM \"shedulerres\" "
                                              "WHERE \"ResourceName\" LIKE 'c%'"))
                         .toInt(),
                     6000);
        } // undone: the pages come back from the file
        outer.commit();
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM \"shedulerres\" WHERE \"ResourceName\" = "
                                          "printf('%.1000c', 'b')"))
                     .toInt(),
                 6000);
    }

    void snapshotCopiesTheOpenDatabase()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.createTable(QStringLiteral("shedulerres"));
        db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (7, 'seven')"));
        QTemporaryDir other;
        const QString target = other.filePath(QLatin1String(Database::FileName));
        db.snapshotTo(target);
        db.snapshotTo(target); // replaces an existing copy
        Database copy(other.path(), m_catalogue);
        QCOMPARE(copy.scalar(QStringLiteral("SELECT \"ResourceName\" FROM \"shedulerres\"")).toString(),
                 QStringLiteral("seven"));
    }

    // A copy taken a page at a time holds what the connection wrote between
    // its steps; one dropped half-way leaves no file, not even a partial one.
    void stepCopyFollowsWritesAndLeavesNothingWhenDropped()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.createTable(QStringLiteral("shedulerres"));
        {
            Transaction fill(db);
            for (int id = 1; id <= 2000; ++id)
                db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (?, ?)"),
                        {id, QStringLiteral("row %1 ").arg(id).repeated(8)});
            fill.commit();
        }
        QTemporaryDir other;
        const QString target = other.filePath(QLatin1String(Database::FileName));
        {
            StepCopy dropped(db, target);
            QVERIFY(!dropped.step(1));
            QVERIFY(dropped.fraction() > 0 && dropped.fraction() < 1);
        }
        QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        StepCopy copy(db, target);
        QVERIFY(!copy.step(1));
        db.exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (2001, 'written between steps')"));
        int steps = 1;
        while (!copy.step(1))
            ++steps;
        QVERIFY(steps > 2);
        QCOMPARE(copy.fraction(), 1.0);
        QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QLatin1String(Database::FileName)});
        Database copied(other.path(), m_catalogue);
        QCOMPARE(copied.scalar(QStringLiteral("SELECT COUNT(*) FROM \"shedulerres\"")).toInt(), 2001);
        QCOMPARE(copied
                     .scalar(QStringLiteral("SELECT \"ResourceName\" FROM \"shedulerres\" WHERE "
                                            "\"ResourceID\" = 2001"))
                     .toString(),
                 QStringLiteral("written between steps"));
    }

    // A read on the side connection sees the book as its own connection
    // left it after every write (which, holding its lock for good, does not
    // mark the file changed for other readers), and leaves that lock held
    // until the book closes. The folder's name holds what a file name given
    // to the engine as an address would take otherwise.
    void sideReadSeesEveryWriteAndKeepsTheLock()
    {
        QTemporaryDir temporary;
        const QString folder = QDir(temporary.path()).filePath(QStringLiteral("Мои данные #1?%20"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QLatin1String(Database::FileName));
        auto db = std::make_unique<Database>(folder, m_catalogue);
        db->createTable(QStringLiteral("shedulerres"));
        QCOMPARE(countBeside(*db, QStringLiteral("shedulerres")), 0);
        db->exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (1, 'one'), (2, 'two')"));
        QCOMPARE(countBeside(*db, QStringLiteral("shedulerres")), 2);
        {
            Transaction write(*db);
            db->exec(QStringLiteral("INSERT INTO \"shedulerres\" VALUES (3, 'three')"));
            // No side read while the book's connection holds what it has
            // not committed.
            QCOMPARE(countBeside(*db, QStringLiteral("shedulerres")), -1);
            write.commit();
        }
        QCOMPARE(countBeside(*db, QStringLiteral("shedulerres")), 3);
        db->createTable(QStringLiteral("NOpClient"));
        db->exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"Name\") VALUES ('new')"));
        QCOMPARE(countBeside(*db, QStringLiteral("NOpClient")), 1);
        QCOMPARE(countBeside(*db, QStringLiteral("missing")), -1);
        QCOMPARE(countBeside(*db, QStringLiteral("shedulerres")), 3);
        QVERIFY(lockedByUs(file));
        db.reset();
        QVERIFY(!lockedByUs(file));

        // A book opened without holding its file alone may be written by
        // another program at any moment: no side reads there.
        OpenOptions shared;
        shared.exclusive = false;
        Database open(folder, m_catalogue, shared);
        QCOMPARE(countBeside(open, QStringLiteral("shedulerres")), -1);
    }

    void secondProcessGetsInUse()
    {
        QTemporaryDir dir;
        {
            Database db(dir.path(), m_catalogue); // create the file first
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LEDGORA_TEST_HOLD_FOLDER"), dir.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--unit"), QStringLiteral("tst_database")});
        QVERIFY(child.waitForStarted());
        // The child's test runner prints its own header lines first.
        bool held = false;
        while (!held && child.waitForReadyRead(30000)) {
            while (child.canReadLine() && !held)
                held = child.readLine().startsWith("held");
        }
        QVERIFY(held);

        QVERIFY_THROWS_EXCEPTION(FolderInUseError, Database(dir.path(), m_catalogue));

        child.write("release\n");
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(30000));
        Database again(dir.path(), m_catalogue);
        QCOMPARE(again.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    }

    // A full disk makes the engine undo the whole transaction by itself. The
    // guard then says why instead of "cannot commit", nothing written after
    // the loss lands on its own, and the rows written before it are gone.
    void fullDiskUndoesTheWholeTransaction()
    {
        QTemporaryDir dir;
        Database db(dir.path(), m_catalogue);
        db.exec(QStringLiteral("CREATE TABLE \"t\" (\"x\" BLOB)"));
        const int pages = db.scalar(QStringLiteral("PRAGMA page_count")).toInt();
        // The file may not grow by more than a page or two: a stand-in for a
        // disk with that little room left.
        db.scalar(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
        const QString insert = QStringLiteral("INSERT INTO \"t\" VALUES (zeroblob(?))");
        {
            Transaction outer(db);
            db.exec(insert, Params{100});
            {
                Transaction row(db);
                QVERIFY_THROWS_EXCEPTION(DbError, db.exec(insert, Params{100000}));
            }
            QVERIFY_THROWS_EXCEPTION(DbError, db.exec(insert, Params{1}));
            try {
                outer.commit();
                QFAIL("an undone transaction was reported as saved");
            } catch (const DbError &error) {
                QVERIFY2(error.message().startsWith(QStringLiteral("Недостаточно места на диске")),
                         qPrintable(error.message()));
                QVERIFY(error.message().contains(QDir::toNativeSeparators(dir.path())));
            }
        }
        QCOMPARE(db.transactionDepth(), 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM \"t\"")).toInt(), 0);
        // The connection goes on: the next transaction is saved.
        Transaction again(db);
        db.exec(insert, Params{10});
        again.commit();
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM \"t\"")).toInt(), 1);
    }

    // A folder nobody may write to is no folder in use: the refusal names it
    // and says what is wrong with it, also when a killed run left its lock
    // file there.
    void readOnlyFolderIsSaidToBeReadOnly_data()
    {
        QTest::addColumn<bool>("deadRunsLock");
        QTest::newRow("clean") << false;
        QTest::newRow("a killed run's lock") << true;
    }

    void readOnlyFolderIsSaidToBeReadOnly()
    {
        QFETCH(bool, deadRunsLock);
        testsupport::SmallDisk disk(1 << 20);
        QTemporaryDir plain;
        // Permissions do not bind the superuser; a read-only mount binds everyone.
        const bool superuser = ::geteuid() == 0;
        if (superuser && !disk.isMounted())
            QSKIP("a read-only folder needs a mount here");
        const QString folder = superuser ? disk.path() : plain.path();
        {
            Database db(folder, m_catalogue);
        }
        if (deadRunsLock) {
            // The lock file of a process that has ended, as a kill leaves it.
            QProcess gone;
            gone.start(QStringLiteral("true"));
            QVERIFY(gone.waitForStarted());
            const qint64 pid = gone.processId();
            QVERIFY(gone.waitForFinished());
            QFile lock(QDir(folder).filePath(QStringLiteral("ledgora.sqlite.lock")));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(pid) + "\nledgora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        if (superuser)
            QVERIFY(disk.setReadOnly(true));
        else
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        try {
            Database db(folder, m_catalogue);
            QFAIL("a read-only folder was opened for writing");
        } catch (const FolderInUseError &error) {
            QFAIL(qPrintable(error.message()));
        } catch (const DbError &error) {
            QVERIFY(error.message().contains(QStringLiteral("нельзя записывать")));
            QVERIFY(error.message().endsWith(QDir::toNativeSeparators(folder)));
        }
        if (!superuser)
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // As the child of secondProcessGetsInUse (LEDGORA_TEST_HOLD_FOLDER
    // set): hold the folder until the parent says so, then leave without
    // running any test. Never a test of its own, so no run reports it
    // skipped.
    void initTestCase()
    {
        const QString folder = qEnvironmentVariable("LEDGORA_TEST_HOLD_FOLDER");
        if (folder.isEmpty())
            return;
        {
            Database db(folder, m_catalogue);
            QFile out;
            out.open(stdout, QIODevice::WriteOnly);
            out.write("held\n");
            out.flush();
            QFile in;
            in.open(stdin, QIODevice::ReadOnly);
            in.readLine();
        }
        std::fflush(nullptr);
        std::_Exit(0);
    }
};

LEDGORA_TEST(TestDatabase)
#include "tst_database.moc"
