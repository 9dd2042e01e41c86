/*
 * Loads text into the memo and repairs DOS-encoded Cyrillic. loadFromFile tries strict UTF-8
 * first; when that fails it shows the bytes as Windows-1251 and calls OemToCharConvert. That
 * method turns the shown text back into bytes, tests them with looksLikeOem and, on a hit, decodes
 * them again with fromOem. It works on the document, not on a file, so it also serves text that
 * came in another way.
 */
#include "g_OemMemo.h"

#include "IniFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextDocument>
#include <stdexcept>

namespace {

// Code page 866, bytes 0x80..0xFF.
const char16_t kCp866High[128] = {
    // 0x80..0x9F: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0..0xAF: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C,
    0x043D, 0x043E, 0x043F,
    // 0xB0..0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D,
    0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554,
    0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553,
    0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C,
    0x044D, 0x044E, 0x044F,
    // 0xF0..0xFF
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116,
    0x00A4, 0x25A0, 0x00A0};

} // namespace

TGOemMemo::TGOemMemo(QWidget *parent) : QPlainTextEdit(parent) {}

bool TGOemMemo::looksLikeOem(const QByteArray &bytes)
{
    for (char c : bytes) {
        // Plain char may be signed; without the cast byte 0x8F would compare as a negative number
        // and miss the range.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte <= 0xAF)
            return true;
    }
    return false;
}

QString TGOemMemo::fromOem(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x80 are ASCII. The others index the table from zero: 0x8F gives entry 15,
        // U+041F, "П".
        text.append(byte < 0x80 ? QChar(byte) : QChar(kCp866High[byte - 0x80]));
    }
    return text;
}

bool TGOemMemo::OemToCharConvert()
{
    // The raw text: toPlainText() would turn byte 0xA0 (a no-break space in
    // the Windows code page, the letter "а" in DOS) into a plain blank.
    QString text = document()->toRawText();
    // Raw text parts its lines with U+2029, which has no byte in the Windows code page, so it
    // becomes a line feed before encoding.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QByteArray bytes = ini::toWindows1251(text);
    if (!looksLikeOem(bytes))
        return false;
    setPlainText(fromOem(bytes));
    return true;
}

void TGOemMemo::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Ошибка чтения файла: %1").arg(path).toStdString());
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only converts when its result is stored in the QString, so hasError() has to be
    // asked after this line.
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError()) {
        setPlainText(asUtf8); // a UTF-8 file is never DOS text
        return;
    }
    setPlainText(ini::fromWindows1251(bytes));
    OemToCharConvert();
}
