/*
 * Holds the interface texts in one table that is created with the built-in defaults at first use.
 * LoadLanguageStrings fills a second table from a language file and moves it over the first, and
 * readers reach the current values through get, by Id or by a key looked up in a hash. The file
 * also writes the text of the shipped Russian language file from the same rows, and keeps the
 * application title, which a non-Russian load replaces.
 */
#include "Languageconst.h"
#include "AppTitle.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>
#include <QtDebug>
#include <array>
#include <iterator>

namespace tx {

namespace {

// The enum Id expands the same LanguageconstTable.h, so a row's position here equals its Id and
// int(id) indexes both the rows and the values. A non-null englishText is what marks a row as a
// caption.
constexpr Entry kEntries[] = {
#define LG_TEXT(key, padding, text) {#key, text, nullptr, Padding::padding},
#define LG_CAPTION(key, russian, english) {#key, russian, english, Padding::None},
#include "LanguageconstTable.h"
#undef LG_TEXT
#undef LG_CAPTION
};
constexpr int kCount = int(Id::Count);
static_assert(std::size(kEntries) == std::size_t(kCount), "one row per key");

const QString kSection = QStringLiteral("LANGUAGE");
const QString kClipPrvKey = QStringLiteral("ClipPrv");
constexpr int kClipPrvDefault = 4;
// More digits than this make 10^digits overflow the rounding of posting
// amounts, so such a setting reads as the default.
constexpr int kClipPrvMax = 10;
const QString kRussian = QStringLiteral("Russian");

struct Table {
    std::array<QString, kCount> values;
    int clipPrv = kClipPrvDefault;
};

// Applied to values from a file and to defaults alike; an empty value with Padding::Both becomes
// two blanks. The rows keep the unpadded text, so a file written from them gets its blanks once,
// on loading.
QString padded(QString text, Padding padding)
{
    switch (padding) {
    case Padding::None:
        break;
    case Padding::Trailing:
        text += QLatin1Char(' ');
        break;
    case Padding::Both:
        text = QLatin1Char(' ') + text + QLatin1Char(' ');
        break;
    }
    return text;
}

void fill(Table &table, const ini::IniFile &storage)
{
    for (int i = 0; i < kCount; ++i) {
        const Entry &entry = kEntries[i];
        if (entry.englishText)
            continue; // the captions come last, by the language just read
        const QString value =
            storage.readString(kSection, QLatin1String(entry.key), QString::fromUtf8(entry.defaultText));
        table.values[i] = padded(value, entry.padding);
    }

    const int clip = storage.readInteger(kSection, kClipPrvKey, kClipPrvDefault);
    // For example 0 and 10 are kept, while -1 and 11 both read as 4.
    table.clipPrv = (clip < 0 || clip > kClipPrvMax) ? kClipPrvDefault : clip;

    // Compared exactly, with case: "russian" is not the Russian language.
    const bool russian = table.values[int(Id::lg_Language)] == kRussian;
    // A second pass, because the fallback of a caption depends on lg_Language, which the first
    // pass has to store beforehand. It follows that lg_Language itself cannot be a caption row.
    for (int i = 0; i < kCount; ++i) {
        const Entry &entry = kEntries[i];
        if (!entry.englishText)
            continue;
        const char *fallback = russian ? entry.defaultText : entry.englishText;
        table.values[i] = storage.readString(kSection, QLatin1String(entry.key), QString::fromUtf8(fallback));
    }
}

// Built on the first call, so a text can be read before any language file is loaded.
Table &table()
{
    static Table instance = [] {
        Table defaults;
        fill(defaults, ini::IniFile());
        return defaults;
    }();
    return instance;
}

// Keys are folded here and again in find, and both sides must fold the same way. Two keys
// differing in case alone would collapse into the later row.
const QHash<QString, Id> &index()
{
    static const QHash<QString, Id> keys = [] {
        QHash<QString, Id> hash;
        for (int i = 0; i < kCount; ++i)
            hash.insert(QString::fromLatin1(kEntries[i].key).toCaseFolded(), Id(i));
        return hash;
    }();
    return keys;
}

bool fitsOnOneLine(const QString &text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && text == text.trimmed();
}

} // namespace

std::span<const Entry> entries()
{
    return kEntries;
}

// The reference points into the live table: after a reload or a set it shows the new text, so a
// caller that needs the old one must copy it.
const QString &get(Id id)
{
    return table().values[int(id)];
}

std::optional<Id> find(const QString &key)
{
    const auto it = index().constFind(key.toCaseFolded());
    if (it == index().constEnd())
        return std::nullopt;
    return *it;
}

QString text(const QString &key)
{
    if (const auto id = find(key))
        return get(*id);
    qWarning("tx::text: no interface text under the key \"%s\"", qPrintable(key));
    return {};
}

void set(Id id, const QString &value)
{
    table().values[int(id)] = value;
}

int ClipPrv()
{
    return table().clipPrv;
}

namespace {

// Said the way it is done on this system: reports open in the desktop's
// spreadsheet program, and the tables are repaired by starting the program
// with "reindex".
constexpr struct {
    const char *key;
    const char *text;
} kShippedTexts[] = {
    {"lg_aToExcelRepExecute",
     "ВНИМАНИЕ! Будет подготовлен отчет! Он откроется в программе электронных таблиц "
     "(например, LibreOffice Calc). Продолжить?"},
    {"lg_aToExcelExecute", "ВНИМАНИЕ! Будет подготовлен сводный отчет по расчетному периоду в соответствии с "
                           "активными данными! Он откроется в программе электронных таблиц (например, "
                           "LibreOffice Calc). Продолжить?"},
    {"lg_WarnRepExcel",
     "Отчет откроется в программе электронных таблиц (например, LibreOffice Calc). Продолжить?"},
    {"lg_Warn02",
     "Если при восстановлении архива возникают ошибки, восстановите таблицы: запустите программу "
     "командой \"ledgora reindex\". Продолжить?"},
};

} // namespace

std::optional<QString> shippedText(const char *key)
{
    for (const auto &shipped : kShippedTexts) {
        if (qstrcmp(shipped.key, key) == 0)
            return QString::fromUtf8(shipped.text);
    }
    return std::nullopt;
}

QString joinLines(const QString &first, const QString &second)
{
    // No break is added where one is already at the seam, nor when a side is empty, which would
    // leave a blank line: "a" and "b" give "a\nb", but "a\n" and "b" are simply joined.
    if (first.isEmpty() || second.isEmpty() || first.endsWith(QLatin1Char('\n')) ||
        second.startsWith(QLatin1Char('\n')))
        return first + second;
    return first + QLatin1Char('\n') + second;
}

QString russianLanguageFileText()
{
    QStringList lines;
    lines << QStringLiteral("; Ledgora interface texts: Russian, the built-in defaults.")
          << QStringLiteral("; Texts with line breaks or with blanks at their ends are not listed,")
          << QStringLiteral("; a one-line value cannot carry them: they keep their built-in defaults.")
          << QStringLiteral("[LANGUAGE]");
    for (const Entry &entry : kEntries) {
        // The test for one line is made on the text that would be written, so a shipped wording
        // can be listed even if the default it replaces could not.
        const QString value = shippedText(entry.key).value_or(QString::fromUtf8(entry.defaultText));
        if (fitsOnOneLine(value))
            lines << QLatin1String(entry.key) + QLatin1Char('=') + value;
        // ClipPrv is a number outside the rows, so it is written by hand after xml_Date, whether
        // or not that row's own text was listed. Renaming that key in the table would silently
        // drop this line.
        if (qstrcmp(entry.key, "xml_Date") == 0)
            lines << kClipPrvKey + QLatin1Char('=') + QString::number(kClipPrvDefault);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace tx

namespace {

QString &applicationTitle()
{
    static QString title;
    return title;
}

} // namespace

void SetApplicationTitle(const QString &title)
{
    applicationTitle() = title;
}

QString ApplicationTitle()
{
    return applicationTitle();
}

void LoadLanguageStrings(const ini::IniFile &storage)
{
    tx::Table loaded;
    tx::fill(loaded, storage);
    // The table is replaced whole, so values put in by set are lost on a reload and must be set
    // again.
    tx::table() = std::move(loaded);

    // Until the main window applies its own title, a non-Russian interface
    // shows the product's international name.
    if (tx::get(tx::Id::lg_Language) != tx::kRussian)
        SetApplicationTitle(QStringLiteral("Ledgora (professional)"));
}

void LoadLanguageStrings(const QString &languageFile)
{
    LoadLanguageStrings(ini::IniFile(languageFile));
}
