// The interface text table and its loader: defaults, blanks added after
// reading, the message-box caption rule, ClipPrv, encodings of language files
// and the shipped language files.
#include "AppTitle.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The language files as the source tree ships them.
QString shippedLanguageFile(const QString &name)
{
    // The variable is read at each call. If it is not set, the QDir is the current folder, and the
    // tests of shipped files then depend on where they are started.
    return QDir(qEnvironmentVariable("LEDGORA_SOURCE_DIR"))
        .filePath(QStringLiteral("resources/Language/") + name);
}

// Loads a language file made of these lines (UTF-8).
void loadText(const QString &text)
{
    // The storage dies when this helper returns, while the tests read their texts afterwards, so
    // the text table has to keep copies and not refer into it.
    ini::IniFile storage;
    storage.parse(text);
    LoadLanguageStrings(storage);
}

} // namespace

// The slots share one process-wide text table and one application title, so a slot loads the texts
// it needs before it reads any, and cleanup() puts the defaults back. They go from the built-in
// defaults through small files made in memory to the language files of the source tree.
class TestLanguageconst : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, failed ones included, so a
    // language loaded by one row cannot change the result of the next. An empty path means the
    // built-in defaults.
    void cleanup()
    {
        LoadLanguageStrings(QString());
        SetApplicationTitle(QString());
    }

    void missingFileGivesEveryDefault()
    {
        // A path that does not exist is no error for the loader: the table falls back to its
        // defaults, so the program has texts even without its Language folder.
        LoadLanguageStrings(QStringLiteral("/nonexistent/Language/Nothing.lng"));
        // The number is written out, so adding or removing an entry fails here until it is changed
        // as well.
        QCOMPARE(int(tx::entries().size()), 329);
        QSet<QString> keys;
        for (int i = 0; i < int(tx::Id::Count); ++i) {
            // Id i and entries()[i] are taken as the same text, so the table has to stand in the
            // order of the enum.
            const tx::Entry &entry = tx::entries()[i];
            QVERIFY2(!tx::get(tx::Id(i)).isEmpty(), entry.key);
            // Keys are compared in folded case because lookup ignores case: two keys that differ
            // in case alone would be ambiguous.
            QVERIFY2(!keys.contains(QString::fromLatin1(entry.key).toCaseFolded()), entry.key);
            keys.insert(QString::fromLatin1(entry.key).toCaseFolded());
        }
        QCOMPARE(tx::ClipPrv(), 4);
        QCOMPARE(tx::lg_ErrorPost(), QStringLiteral("Ошибка сохранения! Изменения отменены..."));
        QCOMPARE(tx::lg_Language(), QStringLiteral("Russian"));
        QCOMPARE(tx::MOVE(), QStringLiteral("Перемещение"));
        QCOMPARE(tx::lg_Period24(), QStringLiteral(", Выборка за III квартал "));
    }

    void textsAreFoundByKeyWithoutCase()
    {
        QCOMPARE(tx::text(QStringLiteral("LG_ERRORPOST")), tx::lg_ErrorPost());
        // A key may be put together at run time, here "lg_Week" and "6", so renaming such keys in
        // the table breaks callers that the compiler does not check.
        QCOMPARE(tx::text(u"lg_Week" + QString::number(6)), QStringLiteral("суббота"));
        // An unknown key gives an empty text and a warning. ignoreMessage must stand before the
        // call that warns, and it fails the test if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lg_NoSuchKey")));
        QCOMPARE(tx::text(QStringLiteral("lg_NoSuchKey")), QString());
        QVERIFY(!tx::find(QStringLiteral("lg_NoSuchKey")));
    }

    void blanksAddedAfterReading_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Reading trims the value to "от" and the loader then adds one blank on each side. The key
        // is in capitals here and the section is in lower case in the next row; neither matters.
        QTest::newRow("file value, blanks around") << "[LANGUAGE]\r\nLG_DEL = от \r\n"
                                                   << "lg_Del"
                                                   << " от ";
        QTest::newRow("file value, no blanks") << "[language]\nlg_Del=от\n"
                                               << "lg_Del"
                                               << " от ";
        QTest::newRow("default lg_Del") << ""
                                        << "lg_Del"
                                        << " от ";
        // The default holds blanks of its own and padding adds to them, which gives two on each
        // side. A value from a file loses its outer blanks when read, so the next row ends with
        // one.
        QTest::newRow("default lg_MovePo keeps its own") << ""
                                                         << "lg_MovePo"
                                                         << "  по  ";
        QTest::newRow("file lg_MovePo") << "[LANGUAGE]\nlg_MovePo=по\n"
                                        << "lg_MovePo"
                                        << " по ";
        // Padding is set for each key: this text gets a blank at its end only, as its front
        // already starts with a comma.
        QTest::newRow("January, one trailing blank") << ""
                                                     << "lg_Period9"
                                                     << ", Выборка за январь ";
        QTest::newRow("II quarter") << ""
                                    << "lg_Period23"
                                    << ", Выборка за II квартал ";
        QTest::newRow("III quarter") << ""
                                     << "lg_Period24"
                                     << ", Выборка за III квартал ";
        QTest::newRow("lg_Move1 trailing") << ""
                                           << "lg_Move1"
                                           << "Движение средств за период с ";
        QTest::newRow("lg_with both") << ""
                                      << "lg_with"
                                      << " с ";
        // Similar key names do not mean similar padding: lg_Period4 and lg_Period10 stay as they
        // are, while lg_Period9 and lg_Period23 get a blank at the end.
        QTest::newRow("this-year quarter untouched") << ""
                                                     << "lg_Period4"
                                                     << ", Выборка за I квартал этого года";
        QTest::newRow("year mark untouched") << ""
                                             << "lg_Period10"
                                             << "г.";
        // A key that is present without a value still replaces the default. In the next row the
        // key stands in another section, so it counts as missing and the default stays.
        QTest::newRow("empty value stays empty") << "[LANGUAGE]\nlg_ErrorPost=\n"
                                                 << "lg_ErrorPost"
                                                 << "";
        QTest::newRow("other section ignored") << "[OTHER]\nlg_ErrorPost=x\n"
                                               << "lg_ErrorPost"
                                               << "Ошибка сохранения! Изменения отменены...";
        QTest::newRow("line break in default kept") << ""
                                                    << "lg_EditGr3"
                                                    << ")\n[Отмена] - отказаться от редактирования\n";
    }

    void blanksAddedAfterReading()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        loadText(file);
        QCOMPARE(tx::text(key), expected);
    }

    void captionRule_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("captions"); // err, inf, wrn, wrn_stop
        QTest::addColumn<QString>("title");
        const QStringList russian{"Ошибка!", "Информация!", "Предупреждение!", "Запрещенное действие"};
        const QStringList english{"Error!", "Information!", "Warning!", "Forbidden action!"};
        // A file that does not name its language counts as Russian, since lg_Language keeps its
        // default.
        QTest::newRow("no lg_Language") << "[LANGUAGE]\nlg_Del=от\n" << russian << "";
        QTest::newRow("Russian") << "[LANGUAGE]\nlg_Language=Russian\n" << russian << "";
        // The name is compared with "Russian" exactly, case included. A different name, even an
        // empty one, switches the default captions to English and sets the application title.
        QTest::newRow("russian in lower case") << "[LANGUAGE]\nlg_Language=russian\n"
                                               << english << "Ledgora (professional)";
        QTest::newRow("empty lg_Language") << "[LANGUAGE]\nlg_Language=\n"
                                           << english << "Ledgora (professional)";
        QTest::newRow("English") << "[LANGUAGE]\nlg_Language=English\n"
                                 << english << "Ledgora (professional)";
        // The switch to English works caption by caption: err_txt comes from the file, and the
        // three others take the English defaults.
        QTest::newRow("own err_txt wins")
            << "[LANGUAGE]\nlg_Language=English\nerr_txt=Ошибочка\n"
            << QStringList{"Ошибочка", "Information!", "Warning!", "Forbidden action!"}
            << "Ledgora (professional)";
        // An empty caption in the file counts as given, so it is shown empty and not replaced by a
        // default.
        QTest::newRow("own empty caption")
            << "[LANGUAGE]\nwrn_txt=\n"
            << QStringList{"Ошибка!", "Информация!", "", "Запрещенное действие"} << "";
    }

    void captionRule()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, captions);
        QFETCH(QString, title);
        loadText(file);
        QCOMPARE((QStringList{tx::err_txt(), tx::inf_txt(), tx::wrn_txt(), tx::wrn_stop_txt()}), captions);
        // Checked both ways: the title must be this text when the row names one, and must differ
        // from it when the row's title is empty. What the title is in that second case is not
        // checked here.
        QCOMPARE(ApplicationTitle() == QLatin1String("Ledgora (professional)"), !title.isEmpty());
        // Never Qt's display name: Qt would append it to every window title.
        QVERIFY(QGuiApplication::applicationDisplayName() != QLatin1String("Ledgora (professional)"));
    }

    void clipPrv_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("2") << "2" << 2;
        QTest::newRow("blanks around") << " 3 " << 3;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("10") << "10" << 10;
        // Values that cannot be used fall back to the default 4 and are not moved to the nearest
        // limit: "400" and "-1" both give 4, while "0" and "10" are taken as they stand.
        QTest::newRow("not a number") << "x" << 4;
        QTest::newRow("empty") << "" << 4;
        QTest::newRow("too many digits") << "400" << 4;
        QTest::newRow("negative") << "-1" << 4;
    }

    void clipPrv()
    {
        QFETCH(QString, value);
        QFETCH(int, expected);
        loadText(QStringLiteral("[LANGUAGE]\nClipPrv=") + value + QLatin1Char('\n'));
        QCOMPARE(tx::ClipPrv(), expected);
    }

    void windows1251AndUtf8FilesGiveTheSameTexts()
    {
        // ё, Ё and № lie outside the run of Russian letters from C0 to FF in code page 1251 (B8,
        // A8 and B9), so a conversion that handles just that run would fail here.
        const QString text = QStringLiteral("[LANGUAGE]\r\nlg_Language=Русский\r\nlg_Del=из\r\n"
                                            "err_txt=Беда!\r\nlg_ErrorPost=Не сохранено: ё, Ё, №\r\n");
        QTemporaryDir dir;
        const QString cp1251 = dir.filePath(QStringLiteral("cp1251.lng"));
        const QString utf8 = dir.filePath(QStringLiteral("utf8.lng"));
        {
            // The inner block closes the file, which writes out its buffer, before
            // LoadLanguageStrings opens the same path.
            QFile file(cp1251);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini::toWindows1251(text));
        }
        {
            QFile file(utf8);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // These three bytes are the UTF-8 byte order mark. The loader has to skip it: left in
            // the text it would stand before "[LANGUAGE]" and spoil the section header.
            file.write("\xEF\xBB\xBF" + text.toUtf8());
        }
        QStringList seen[2];
        int i = 0;
        for (const QString &path : {cp1251, utf8}) {
            LoadLanguageStrings(path);
            seen[i++] = {tx::lg_Language(), tx::lg_Del(), tx::err_txt(), tx::lg_ErrorPost(), tx::wrn_txt()};
        }
        QCOMPARE(seen[0], seen[1]);
        // Equal lists alone would also pass if both encodings were read wrongly in the same way,
        // so the texts are written out. wrn_txt is not in the files, and the language name is
        // "Русский" and not "Russian", so it takes the English default.
        QCOMPARE(seen[0], (QStringList{"Русский", " из ", "Беда!", "Не сохранено: ё, Ё, №", "Warning!"}));
    }

    void reloadIsSeenByLaterReaders()
    {
        loadText(QStringLiteral("[LANGUAGE]\nlg_ErrorPost=Changes are lost\n"));
        QCOMPARE(tx::lg_ErrorPost(), QStringLiteral("Changes are lost"));
        // Loading with an empty path replaces the texts of the earlier file; nothing from it may
        // stay behind.
        LoadLanguageStrings(QString());
        QCOMPARE(tx::lg_ErrorPost(), QStringLiteral("Ошибка сохранения! Изменения отменены..."));
    }

    // The shipped Russian file is the table's defaults written out; set
    // LEDGORA_WRITE_LANGUAGE_FILE=1 to rewrite it after changing a default.
    void shippedRussianFileMatchesTheTable()
    {
        const QString path = shippedLanguageFile(QStringLiteral("Russian.lng"));
        const QByteArray expected = tx::russianLanguageFileText().toUtf8();
        // Being set is what counts, so even the value 0 turns writing on. This branch returns
        // before the checks below, so after a rewrite the test has to run again without the
        // variable to compare anything.
        if (qEnvironmentVariableIsSet("LEDGORA_WRITE_LANGUAGE_FILE")) {
            QSaveFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(expected);
            // QSaveFile writes to a temporary file and replaces the target at commit(), so a
            // failed write leaves the old language file whole.
            QVERIFY(file.commit());
            return;
        }
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // The comparison is byte for byte: a changed line end, blank or order of keys fails as
        // much as a changed word.
        QVERIFY2(file.readAll() == expected, "resources/Language/Russian.lng differs from the text table; "
                                             "rerun this test with LEDGORA_WRITE_LANGUAGE_FILE=1");

        // Loading it changes nothing but the texts it says the way they hold
        // here: every other text keeps its default, no blank is added twice.
        LoadLanguageStrings(QString());
        // The defaults must be copied before the file is loaded, because both loads fill the same
        // table.
        QStringList defaults;
        for (int i = 0; i < int(tx::Id::Count); ++i)
            defaults << tx::get(tx::Id(i));
        LoadLanguageStrings(path);
        for (int i = 0; i < int(tx::Id::Count); ++i) {
            const char *key = tx::entries()[i].key;
            // shippedText gives a text for the keys that the file words differently, and value_or
            // falls back to the default for the others. The key is the failure message, so a
            // failure names the entry.
            QVERIFY2(tx::get(tx::Id(i)) == tx::shippedText(key).value_or(defaults.at(i)), key);
        }
        QCOMPARE(tx::ClipPrv(), 4);

        // Nothing in it sends a user to the old desktop.
        const QString shipped = QString::fromUtf8(expected);
        for (const char *old : {"Visual Basic", "recovering.bat", "free-версии", "Сервис->Макрос"})
            QVERIFY2(!shipped.contains(QString::fromUtf8(old)), old);
        QVERIFY(tx::lg_Warn02().contains(QStringLiteral("ledgora reindex")));
        // The suffix that the language file cannot start with a line break
        // still comes on its own line.
        QCOMPARE(tx::joinLines(QStringLiteral("Отчет!"), tx::lg_WarnRepExcel()),
                 QStringLiteral("Отчет!\n") + tx::lg_WarnRepExcel());
        // Back on the defaults the same suffix brings its own line break, so joinLines must not
        // add a second one. With the file's text, checked just above, it has to add it.
        LoadLanguageStrings(QString());
        QCOMPARE(tx::joinLines(QStringLiteral("Отчет!"), tx::lg_WarnRepExcel()),
                 QStringLiteral("Отчет!") + tx::lg_WarnRepExcel());
    }

    // Texts as a Russian user reads them, written out here rather than taken
    // from the table: a wrong default, or a wrong line in the shipped file,
    // fails. Texts with line breaks cannot stand in the file; they are
    // checked as defaults only.
    void shippedRussianTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");  // as the file holds it
        QTest::addColumn<QString>("shown"); // as the program uses it
        QTest::addColumn<bool>("inFile");
        const struct {
            const char *key;
            const char *text;
            bool inFile;
        } rows[] = {
            {"err_txt", "Ошибка!", true},
            {"inf_txt", "Информация!", true},
            {"wrn_txt", "Предупреждение!", true},
            {"wrn_stop_txt", "Запрещенное действие", true},
            {"lg_LedgoraName", "Ледгора", true},
            {"lg_ErrorPost", "Ошибка сохранения! Изменения отменены...", true},
            {"lg_CancelTollsGrid", "Все изменения настроек таблицы отменены!", true},
            {"lg_NotExistFile", "Не найден файл", true},
            {"lg_Comm1", "Показать комментарии", true},
            {"lg_Comm2", "Убрать комментарии", true},
            {"lg_Close", "Выход", true},
            {"lg_DelGr1", "ВНИМАНИЕ! Удаление выделенных записей, выделено [", true},
            {"lg_DelGr2", "] УДАЛИТЬ?", true},
            {"lg_Edit", "Запись будет изменена", true},
            {"lg_NewRec", "Запись будет добавлена", true},
            {"lg_IN", "Приход", true},
            {"lg_SaveTools", "Настройки сохранены!", true},
            {"lg_ClearBase", "Нет записей для удаления! База пуста...", true},
            {"lg_DelWarnRoot", "Корневой каталог удалить нельзя...", true},
            {"lg_DelFolderStop", "Папка не пустая! Удаление невозможно!", true},
            {"lg_WarnDelStopBusy", "Данная запись участвует в документообороте и не может быть удалена!",
             true},
            {"lg_ReloadWarn", "Перегрузите программу для изменения языка интерфейса!", true},
            {"lg_PrintTitle", "Просмотр Печати", true},
            {"lg_Profit", "'ост.= '", true},
            {"lg_SplitReport", "Чек", true},
            {"lg_TitleSelectNop", "Выберите статью или группу статей", true},
            {"lg_AccReport", "Остатки на счетах", true},
            {"lg_HelpNotExist", "Не найден файл справки!\nСкачайте архив документации с сайта", false},
            {"lg_EditGr2",
             "].\nРедактировать выделенное?\n\n[Да] - групповое редактирование сделок\n[Нет] - "
             "редактирование текущей сделки (",
             false},
        };
        // In these rows the text in the file and the text shown are the same, so one string fills
        // both columns. The key is also the row name and so appears in a failure.
        for (const auto &row : rows)
            QTest::newRow(row.key) << QString::fromLatin1(row.key) << QString::fromUtf8(row.text)
                                   << QString::fromUtf8(row.text) << row.inFile;
        // The loader pads these with blanks: they are glued to other words.
        QTest::newRow("lg_CloseQuery, padded") << "lg_CloseQuery"
                                               << "Вы настаиваете на окончании работы ?"
                                               << " Вы настаиваете на окончании работы ? " << true;
        // This key gets a blank at its end only, while lg_CloseQuery gets one on both sides.
        QTest::newRow("lg_WarnDelNop, padded") << "lg_WarnDelNop"
                                               << "ВНИМАНИЕ! Удалить статью:"
                                               << "ВНИМАНИЕ! Удалить статью: " << true;
    }

    void shippedRussianTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, inFile);
        // The row is checked three times: as a default, as the raw value in the shipped file, and
        // as a text loaded from that file. Loading the defaults first keeps the first check free
        // of the file.
        LoadLanguageStrings(QString());
        QCOMPARE(tx::text(key), shown);
        // IniFile reads the value without the loader's padding, so it is compared with text and
        // not with shown.
        const ini::IniFile file(shippedLanguageFile(QStringLiteral("Russian.lng")));
        QCOMPARE(file.readString(QStringLiteral("LANGUAGE"), key, QStringLiteral("<none>")),
                 inFile ? text : QStringLiteral("<none>"));
        LoadLanguageStrings(shippedLanguageFile(QStringLiteral("Russian.lng")));
        // For a key that is not in the file this checks that the default, line breaks included,
        // survives loading.
        QCOMPARE(tx::text(key), shown);
    }

    void shippedEnglishFileGivesEnglishCaptions()
    {
        LoadLanguageStrings(shippedLanguageFile(QStringLiteral("English.lng")));
        QCOMPARE(tx::lg_Language(), QStringLiteral("English"));
        // Tests the outcome alone: the captions may stand in the file or come from the rule for
        // languages other than "Russian".
        QCOMPARE((QStringList{tx::err_txt(), tx::inf_txt(), tx::wrn_txt(), tx::wrn_stop_txt()}),
                 (QStringList{"Error!", "Information!", "Warning!", "Forbidden action!"}));
    }
};

LEDGORA_TEST(TestLanguageconst)
#include "tst_languageconst.moc"
