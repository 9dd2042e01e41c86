#pragma once
// A memo that recognises text written in the DOS (OEM, code page 866)
// encoding and shows it with the right letters.
#include <QByteArray>
#include <QPlainTextEdit>

class TGOemMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TGOemMemo(QWidget *parent = nullptr);

    // When any character of the text is, in the Windows code page, a byte
    // from 0x80 to 0xAF (where DOS keeps most Cyrillic letters and Windows
    // almost none), the whole text is taken as DOS text and converted;
    // otherwise it stays as it is. Returns whether it converted.
    virtual bool OemToCharConvert();

    // Loads a file: UTF-8 text as it is, anything else as Windows text that
    // is then converted when it is DOS text. Throws std::runtime_error when the
    // file cannot be read.
    void loadFromFile(const QString &path);

    static bool looksLikeOem(const QByteArray &bytes);
    static QString fromOem(const QByteArray &bytes); // code page 866
};
