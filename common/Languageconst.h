#pragma once
// The interface text table. Every caption, hint and message that a language
// file may replace is one entry, named by its language-file key; callers read
// the current value at the moment of use, so a reload is seen everywhere:
//
//     msg::error(tx::lg_ErrorPost());            // by name, checked by the compiler
//     tx::text(u"lg_Week" + QString::number(d))  // by a computed key
//
// The table starts out holding the built-in defaults (as if an empty language
// file had been loaded); LoadLanguageStrings replaces them from a file.
#include <QString>
#include <optional>
#include <span>

namespace ini {
class IniFile;
}

namespace tx {

enum class Id : int {
#define LG_TEXT(key, padding, text) key,
#define LG_CAPTION(key, russian, english) key,
#include "LanguageconstTable.h"
#undef LG_TEXT
#undef LG_CAPTION
    Count
};

// Blanks the loader adds to a text after reading it.
enum class Padding { None, Trailing, Both };

struct Entry {
    const char *key;
    const char *defaultText; // UTF-8; the Russian default
    const char *englishText; // UTF-8; for the captions only: the default when the language is not Russian
    Padding padding;
};

// The rows of the table, in loading order (the captions last).
std::span<const Entry> entries();

const QString &get(Id id);
// The entry of a key, matched without regard to case; nothing for an unknown key.
std::optional<Id> find(const QString &key);
// The text of a key; an unknown key is a programming error: it is reported
// through qWarning and reads as empty.
QString text(const QString &key);

// The rate functions overwrite the xml_* entries with the chosen rate source.
void set(Id id, const QString &value);

// Decimal digits to which the posting generator rounds computed amounts.
int ClipPrv();

// One accessor per key: tx::lg_ErrorPost(), tx::err_txt(), tx::MOVE() ...
#define LG_TEXT(key, padding, text)                                                                          \
    inline const QString &key()                                                                              \
    {                                                                                                        \
        return get(Id::key);                                                                                 \
    }
#define LG_CAPTION(key, russian, english) LG_TEXT(key, None, russian)
#include "LanguageconstTable.h"
#undef LG_TEXT
#undef LG_CAPTION

// The text of a language file that gives every default: the shipped
// "Russian.lng" is exactly this text. Texts that a one-line ini value cannot
// carry (line breaks, blanks at the ends) are left out, so they keep their
// defaults. The few defaults that send the user to the old desktop (Excel's
// macro security, a .bat file) are written as what holds here instead.
QString russianLanguageFileText();
// The shipped file's own text of a key, where it differs from the default.
std::optional<QString> shippedText(const char *key);

// A message made of two texts, the second on a line of its own (a language
// file's one-line value cannot start with the line break itself).
QString joinLines(const QString &first, const QString &second);

} // namespace tx

// Fills every entry of the table and ClipPrv from the section "LANGUAGE" of
// the storage; a key that is missing (or a missing file) gives the built-in
// default, a key with an empty value an empty text. Never fails.
void LoadLanguageStrings(const ini::IniFile &storage);
// The same from a language file; a missing file gives the defaults.
void LoadLanguageStrings(const QString &languageFile);
