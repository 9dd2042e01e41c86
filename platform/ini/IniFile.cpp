/*
 * Keeps a profile as an ordered list of lines and answers look-ups through hash tables of
 * positions in that list. Bytes are split at line breaks, decoded and classified as header, key or
 * other, and a line read from disk keeps its original bytes beside the decoded text. Writers edit
 * the list and either drop the index or leave it valid; the next look-up rebuilds it when needed.
 * save() then joins the kept bytes of untouched lines with the UTF-8 of new ones. The free
 * decoding functions work without a profile and choose between UTF-8 and Windows-1251.
 */
#include "IniFile.h"
#include "SafeFile.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <cstring>
#include <optional>

namespace ini {

namespace {

// Windows-1251, bytes 0x80..0xFF. 0x98 is unassigned and maps to U+FFFD.
const char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0..0xFF: А..я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Folds key names as well as section names, so " Main " and "MAIN" both become "main". Index
// entries and look-ups must both pass through here, or they would stop matching.
QString sectionKey(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

} // namespace

// Cannot fail: bytes below 0x80 are ASCII and the rest index the table, so 0xC0 takes entry 0xC0 -
// 0x80 = 64, which is U+0410.
QString fromWindows1251(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // A plain char may be signed; without the cast a byte such as 0xC0 would be negative and
        // pass for ASCII.
        const auto byte = static_cast<unsigned char>(c);
        text.append(byte < 0x80 ? QChar(byte) : QChar(kCp1251High[byte - 0x80]));
    }
    return text;
}

QByteArray toWindows1251(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            bytes.append(char(u));
            continue;
        }
        char out = '?';
        for (int i = 0; i < 128; ++i) {
            // U+FFFD stands in the table only as a filler for 0x98. Skipping it makes a
            // replacement character come out as '?' and not as that unassigned byte.
            if (kCp1251High[i] == u && u != 0xFFFD) {
                out = char(0x80 + i);
                break;
            }
        }
        bytes.append(out);
    }
    return bytes;
}

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

// One line as raw bytes plus the break that ended it. The two are kept apart so that the line can
// be decoded alone and still be saved with its own break.
struct RawLine {
    QByteArray bytes;
    QByteArray ending;
};

// Lines end at "\r\n", "\n" or a lone "\r"; the final line break ends the
// last line rather than starting an empty one.
QList<RawLine> splitLines(const QByteArray &data)
{
    QList<RawLine> lines;
    qsizetype start = 0;
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data.at(i);
        if (c != '\n' && c != '\r')
            continue;
        // "\r\n" has to count as one break, or a Windows file would gain an empty line after each
        // real one. For "a\r\nb" the break at 1 has size 2, i moves to 2 and the next line starts
        // at 3.
        const qsizetype endingSize = (c == '\r' && i + 1 < size && data.at(i + 1) == '\n') ? 2 : 1;
        lines.append({data.mid(start, i - start), data.mid(i, endingSize)});
        i += endingSize - 1;
        start = i + 1;
    }
    // Bytes left after the last break form a line with an empty ending. Empty data gives no lines
    // at all.
    if (start < size)
        lines.append({data.mid(start), QByteArray()});
    return lines;
}

// Tries strict UTF-8 first because Windows-1251 accepts any bytes and would never report a
// mismatch. Pure ASCII reads the same either way and skips the decoder.
QString decodeLine(const QByteArray &bytes)
{
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromWindows1251(bytes);
}

// A text that is valid UTF-8 as a whole decodes as it would line by line
// (a line break never falls inside a character), unless a line of it starts
// with a BOM, which the line's own decoding drops: then in one pass, with
// its line breaks made "\n" and a last one added.
// Whether a line after the first starts with a BOM. The BOM's first byte
// is rare in text (no Cyrillic letter has it), so it is what is looked for.
bool laterLineStartsWithBom(const QByteArray &data)
{
    const char *const begin = data.constData();
    const char *const end = begin + data.size();
    for (const char *at = begin; at != end; ++at) {
        at = static_cast<const char *>(std::memchr(at, 0xEF, size_t(end - at)));
        if (!at)
            return false;
        // The BOM counts only right after a line break, and the length test keeps at[1] and at[2]
        // inside the data. A BOM at the very start is not a later line and is passed over.
        if (at != begin && (at[-1] == '\n' || at[-1] == '\r') && end - at >= 3 && at[1] == '\xBB' &&
            at[2] == '\xBF')
            return true;
    }
    return false;
}

// The fast path of decodeText(). It returns nothing when one pass could differ from decoding by
// lines: a later line starts with a BOM, or some byte is not valid UTF-8.
std::optional<QString> decodeWholeUtf8(const QByteArray &data)
{
    if (laterLineStartsWithBom(data))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        return std::nullopt;
    // "\r\n" is replaced first; the other way round it would turn into two line breaks.
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    // Matches the line-by-line path, which puts "\n" after each line. Empty text stays empty
    // because it has no lines.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}

} // namespace

// Both paths give "\n" breaks and a closing one, so a caller cannot tell which ran. "a\r\nb"
// becomes "a\nb\n".
QString decodeText(const QByteArray &bytes)
{
    const QByteArray data = bytes.startsWith(Bom) ? bytes.mid(Bom.size()) : bytes;
    if (std::optional<QString> whole = decodeWholeUtf8(data))
        return *whole;
    QString text;
    text.reserve(data.size());
    for (const RawLine &line : splitLines(data)) {
        text += decodeLine(line.bytes);
        text += QLatin1Char('\n');
    }
    return text;
}

IniFile::IniFile(const QString &path) : m_path(path)
{
    reload();
}

// Must follow any insertion, removal or replacement of lines, since the index stores positions
// that these shift. An edit that keeps the key and its position only needs m_modified.
void IniFile::changed()
{
    m_indexed = false;
    m_modified = true;
}

// Classifies one line and appends it without touching the index or the modified flag; reload() and
// parse() take care of those.
void IniFile::addLine(const QString &text, const QByteArray &bytes, const QByteArray &ending, bool fromFile)
{
    Line line;
    line.raw = text;
    line.bytes = bytes;
    line.ending = ending;
    line.fromFile = fromFile;
    const QString trimmed = text.trimmed();
    // The header test comes before the "=" test, so "[a=b]" is a section named "a=b", while
    // "[a]=b" does not end in "]" and is a key line.
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
        line.kind = Line::Section;
        line.section = trimmed.mid(1, trimmed.size() - 2).trimmed();
    } else if (!trimmed.startsWith(QLatin1Char(';')) && trimmed.contains(QLatin1Char('='))) {
        // Cutting at the first "=" leaves later ones in the value: "a = b=c" gives key "a" and
        // value "b=c".
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        line.kind = Line::Key;
        line.key = text.left(eq).trimmed();
        line.value = text.mid(eq + 1).trimmed();
        // A line such as "=x" has no key to find it by, so it is kept only as text.
        if (line.key.isEmpty())
            line.kind = Line::Other;
    }
    m_lines.append(line);
}

// State returns to that of an empty profile first, so a missing file or empty path ends with no
// lines, no BOM and "\n" breaks. Throws IniError when an existing file cannot be opened.
void IniFile::reload()
{
    m_lines.clear();
    m_bom = false;
    m_newline = "\n";
    m_indexed = false;
    m_modified = false;
    QFile file(m_path);
    if (m_path.isEmpty() || !file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw IniError(QStringLiteral("Не удалось прочитать файл %1").arg(m_path));
    QByteArray data = file.readAll();
    if (data.startsWith(Bom)) {
        m_bom = true;
        data.remove(0, Bom.size());
    }
    const QList<RawLine> lines = splitLines(data);
    m_lines.reserve(lines.size());
    for (const RawLine &line : lines)
        addLine(decodeLine(line.bytes), line.bytes, line.ending, true);
    // New and changed lines take the break of the first line. A file of a single unterminated line
    // has none to copy and keeps "\n".
    if (!lines.isEmpty() && !lines.first().ending.isEmpty())
        m_newline = lines.first().ending;
}

// Marks the profile modified and its lines as not from a file, so save() writes them as UTF-8. The
// path, BOM flag and line break of an earlier reload() stay in force.
void IniFile::parse(const QString &text)
{
    m_lines.clear();
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList raw = normalized.split(QLatin1Char('\n'));
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast(); // the final line break ends the last line
    for (const QString &rawLine : raw)
        addLine(rawLine, QByteArray(), QByteArray(), false);
    changed();
}

// Const because look-ups call it; the tables are mutable caches that can be rebuilt from m_lines.
// One pass records only first occurrences, which is what makes the first duplicate win.
void IniFile::buildIndex() const
{
    if (m_indexed)
        return;
    m_sectionIndex.clear();
    m_keyIndex.clear();
    QString section;
    // An empty name cannot mark the time before the first header, since "[]" is a section with an
    // empty name. Keys above the first header are not indexed.
    bool inSection = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        if (line.kind == Line::Section) {
            section = sectionKey(line.section);
            inSection = true;
            if (!m_sectionIndex.contains(section))
                m_sectionIndex.insert(section, i);
        } else if (inSection && line.kind == Line::Key) {
            // A line read from a file or by parse() contains no "\n", so the separator keeps
            // section "ab" with key "c" apart from section "a" with key "bc".
            const QString key = section + QLatin1Char('\n') + sectionKey(line.key);
            if (!m_keyIndex.contains(key))
                m_keyIndex.insert(key, i);
        }
    }
    m_indexed = true;
}

int IniFile::findSection(const QString &section) const
{
    buildIndex();
    return m_sectionIndex.value(sectionKey(section), -1);
}

// Returns an exclusive end: the position of the next header, or the line count for the last block.
// Comments and blank lines before that header belong to the block.
int IniFile::sectionEnd(int headerIndex) const
{
    int i = headerIndex + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

int IniFile::findKey(const QString &section, const QString &key) const
{
    // Every block with this section name counts, in file order, so a section
    // written twice in a hand-edited file still finds its keys.
    buildIndex();
    return m_keyIndex.value(sectionKey(section) + QLatin1Char('\n') + sectionKey(key), -1);
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

// Walks the lines because the hash tables have no order.
QStringList IniFile::sections() const
{
    QStringList result;
    QSet<QString> seen;
    for (const Line &line : m_lines) {
        if (line.kind == Line::Section && !seen.contains(sectionKey(line.section))) {
            seen.insert(sectionKey(line.section));
            result.append(line.section);
        }
    }
    return result;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    QSet<QString> seen;
    // Blocks that repeat the section name are merged: the flag goes on again at each matching
    // header, and `seen` spans them all.
    const QString wantedSection = sectionKey(section);
    bool inSection = false;
    for (const Line &line : m_lines) {
        if (line.kind == Line::Section)
            inSection = sectionKey(line.section) == wantedSection;
        else if (inSection && line.kind == Line::Key && !seen.contains(sectionKey(line.key))) {
            seen.insert(sectionKey(line.key));
            result.append(line.key);
        }
    }
    return result;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int index = findKey(section, key);
    // The default stands in only for an absent key. A line "name=" exists, so it reads as an empty
    // string.
    return index < 0 ? defaultValue : m_lines[index].value;
}

// "$1F" and "0x1F" both give 31. Text that does not parse or does not fit an int, such as
// "$FFFFFFFF", gives the default.
int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const int index = findKey(section, key);
    if (index < 0)
        return defaultValue;
    QString text = m_lines[index].value;
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toInt(&ok, 16); // "$" marks hex, as the profile files write it
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok);
    return ok ? value : defaultValue;
}

double IniFile::readFloat(const QString &section, const QString &key, double defaultValue) const
{
    const int index = findKey(section, key);
    if (index < 0)
        return defaultValue;
    QString text = m_lines[index].value;
    // Accepts a decimal comma, so "3,14" reads as 3.14. With a thousands comma "1,234.5" becomes
    // "1.234.5", which does not parse and gives the default.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    const int index = findKey(section, key);
    if (index < 0)
        return defaultValue;
    const QString text = m_lines[index].value.toLower();
    if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes") ||
        text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no") ||
        text == QLatin1String("off"))
        return false;
    // Other whole numbers count by being non-zero, so "-1" and "2" are true. Anything else, an
    // empty value included, gives the default.
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number != 0 : defaultValue;
}

// Changes the first matching key in place, or adds the key to the first block of that section, or
// adds a new section at the end.
void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    QString clean = value;
    // A break inside the value would split the line in two at the next read.
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int index = findKey(section, key);
    if (index >= 0) {
        Line &line = m_lines[index];
        // Writing the value already held leaves the line's bytes and the modified flag alone, so
        // the file's own spacing and encoding survive.
        if (line.value == clean)
            return;
        line.value = clean.trimmed();
        line.raw = line.key + QLatin1Char('=') + line.value;
        line.fromFile = false; // written anew, as UTF-8
        // Position and key are unchanged, so the index is still valid and changed() is not needed.
        m_modified = true;
        return;
    }
    Line line;
    line.kind = Line::Key;
    line.key = key.trimmed();
    line.value = clean.trimmed();
    line.raw = line.key + QLatin1Char('=') + line.value;
    int header = findSection(section);
    if (header < 0) {
        // Sets a new section off with one blank line, unless the profile is empty or already ends
        // in a blank one.
        if (!m_lines.isEmpty() && !m_lines.last().raw.trimmed().isEmpty())
            m_lines.append(Line{});
        Line head;
        head.kind = Line::Section;
        head.section = section.trimmed();
        head.raw = QLatin1Char('[') + head.section + QLatin1Char(']');
        m_lines.append(head);
        m_lines.append(line);
    } else {
        // Insert after the last key of the section, before trailing blank lines.
        int end = sectionEnd(header);
        // With the header at 4, keys at 5 and 6, a blank at 7 and the next header at 8, end goes
        // from 8 to 7 and the key lands before the blank. A comment line stops the walk.
        while (end > header + 1 && m_lines[end - 1].kind == Line::Other &&
               m_lines[end - 1].raw.trimmed().isEmpty())
            --end;
        m_lines.insert(end, line);
    }
    changed();
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

// Fifteen significant digits write 0.1 as "0.1", without the tail of its binary form. The decimal
// sign is a dot whatever the locale.
void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    writeString(section, key, QString::number(value, 'g', 15));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    int index;
    // Repeats because removing the first occurrence would bring a later duplicate into effect.
    // changed() belongs inside the loop: the next findKey() needs fresh positions.
    while ((index = findKey(section, key)) >= 0) {
        m_lines.removeAt(index);
        changed();
    }
}

void IniFile::eraseSection(const QString &section)
{
    int header;
    // Blocks repeating the name go too, along with their comments and blank lines. When none is
    // found the profile is not marked modified.
    while ((header = findSection(section)) >= 0) {
        const int end = sectionEnd(header);
        m_lines.erase(m_lines.begin() + header, m_lines.begin() + end);
        changed();
    }
}

QString IniFile::toText() const
{
    QString text;
    for (const Line &line : m_lines) {
        text += line.raw;
        text += QLatin1Char('\n');
    }
    return text;
}

// A failed write is rethrown as IniError and leaves the modified flag set, so the changes still
// count as unsaved.
void IniFile::save()
{
    if (m_path.isEmpty())
        throw IniError(QStringLiteral("Не задано имя файла настроек"));
    QByteArray bytes;
    if (m_bom)
        bytes += Bom;
    for (const Line &line : m_lines) {
        // Re-encoding untouched lines from their text would turn Windows-1251 lines into UTF-8,
        // hence the stored bytes.
        bytes += line.fromFile ? line.bytes : line.raw.toUtf8();
        // A last line read without a break gets one here, which also keeps lines added after it
        // from running into it.
        bytes += line.fromFile && !line.ending.isEmpty() ? line.ending : m_newline;
    }
    try {
        safefile::writeFile(m_path, bytes);
    } catch (const safefile::FileWriteError &error) {
        throw IniError(error.message());
    }
    m_modified = false;
}

} // namespace ini
