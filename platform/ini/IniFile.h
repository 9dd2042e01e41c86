#pragma once
// Profile files ("Ledgora.ini", language files, layout files): sections and
// keys matched without regard to case, the first occurrence wins, each line
// split at its first "=", key and value trimmed, no escapes, commas kept in
// values. Each line is read as UTF-8 (a BOM is dropped) when its bytes are
// valid UTF-8 and as Windows-1251 otherwise, so one stray byte garbles one
// line, not the file. save() writes the lines it changed as UTF-8 and every
// other line byte for byte as it was read, through a temporary file and a
// rename: a file's encoding is never rewritten on a guess. Look-ups cost the
// same however long the file is.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace ini {

class IniError : public std::runtime_error {
public:
    explicit IniError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Decodes the bytes of a text file line by line: each line as UTF-8 when it
// is valid UTF-8, as Windows-1251 otherwise (a leading BOM is dropped).
QString decodeText(const QByteArray &bytes);
QString fromWindows1251(const QByteArray &bytes);
QByteArray toWindows1251(const QString &text); // unmappable characters become '?'

class IniFile {
public:
    IniFile() = default;
    // Reads the file when it exists; a missing file is an empty profile.
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    void reload();                   // reads the file again (missing = empty)
    void parse(const QString &text); // replaces the contents with this text

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;                   // in file order, first spelling
    QStringList keys(const QString &section) const; // first occurrence of each key

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // A value that is not a whole number reads as the default.
    int readInteger(const QString &section, const QString &key, int defaultValue = 0) const;
    double readFloat(const QString &section, const QString &key, double defaultValue = 0.0) const;
    // "1", "true", "yes", "on" (any case) read as true; "0", "false", "no", "off" as false.
    bool readBool(const QString &section, const QString &key, bool defaultValue = false) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeFloat(const QString &section, const QString &key, double value);
    void writeBool(const QString &section, const QString &key, bool value); // "1"/"0"
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

    bool isModified() const { return m_modified; }
    QString toText() const;
    // Writes the profile to path() as UTF-8 through a temporary file and a
    // rename. Throws IniError when the file cannot be written.
    void save();

private:
    struct Line {
        QString raw;           // the line as read, kept for untouched lines
        QByteArray bytes;      // its bytes as read, without the line break
        QByteArray ending;     // the line break it had ("\r\n", "\n", "\r"), empty when none
        bool fromFile = false; // false once the line is changed, or for a line we made
        QString section;       // for a section header: its name
        QString key;           // for a key line: its key (trimmed)
        QString value;         // for a key line: its value (trimmed)
        enum Kind { Other, Section, Key } kind = Other;
    };
    int findSection(const QString &section) const;                 // index of the header line, -1 when absent
    int findKey(const QString &section, const QString &key) const; // index of the key line, -1
    int sectionEnd(int headerIndex) const;
    void addLine(const QString &text, const QByteArray &bytes, const QByteArray &ending, bool fromFile);
    void buildIndex() const;
    void changed(); // lines were inserted or removed: the index is rebuilt on the next look-up

    QString m_path;
    QList<Line> m_lines;
    bool m_modified = false;
    bool m_bom = false;
    QByteArray m_newline = "\n"; // the file's own line break, for the lines we add
    // First header line of each folded section name, and first key line of
    // each folded "section\nkey" pair, in file order.
    mutable QHash<QString, int> m_sectionIndex;
    mutable QHash<QString, int> m_keyIndex;
    mutable bool m_indexed = false;
};

} // namespace ini
