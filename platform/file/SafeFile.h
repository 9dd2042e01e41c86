#pragma once
// The one way the program writes a file of its own (settings, grid layouts,
// calendars, statements, reports, workbooks, exchange files, archives): the
// bytes go to a temporary file beside the target, every write, the flush to
// the disk and the close are checked, and only when all of them succeeded
// does a rename put the new file in place. Otherwise the old file stays whole,
// the temporary is removed, and FileWriteError names the file and says why in
// the user's words. A full disk is an expected case, not an exception.
//
//     safefile::SafeFile file(path); // throws when the temporary cannot be made
//     file.write(bytes);             // a failed write is remembered
//     file.commit();                 // throws FileWriteError; the old file is kept
//
// A target that is a symbolic link is written where the link leads, as the
// user who made the link expects; refusing links inside the home is the
// caller's business (homelinks).
#include <QIODevice>
#include <QString>
#include <stdexcept>

namespace safefile {

class FileWriteError : public std::runtime_error {
public:
    explicit FileWriteError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Why a write failed, in the user's words, for an errno value ("на диске нет
// свободного места" for ENOSPC).
QString reasonText(int error);
// "Не удалось записать файл [<path>]: <reason>." with what became of the old file.
QString failureText(const QString &path, int error, bool oldFileKept = true);

class SafeFile : public QIODevice {
public:
    // Creates the temporary beside `target` and opens the device for writing.
    // Throws FileWriteError when the folder takes no file.
    explicit SafeFile(QString target);
    // Removes the temporary of a file never committed.
    ~SafeFile() override;
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    QString target() const { return m_target; }
    // False once a write has failed; commit() then throws.
    bool ok() const { return m_error == 0; }

    // Flushes to the disk, closes and renames over the target. Throws
    // FileWriteError (the temporary removed, the old file whole) when any
    // write before or any of these steps failed.
    void commit();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    [[noreturn]] void fail(int error);
    void discard();

    QString m_target;    // the path written, after a link is followed
    QString m_shown;     // the path the caller named, for the message
    QString m_temporary; // beside the target
    int m_fd = -1;
    int m_error = 0;
};

// The whole of `path` becomes `bytes`. Throws FileWriteError.
void writeFile(const QString &path, const QByteArray &bytes);

// For a file another library writes itself (the database engine, the zip
// library) at a temporary path the caller chose beside the target: forces it
// to the disk and renames it over the target. Throws FileWriteError, the
// temporary removed and the old file whole.
void replaceWith(const QString &temporary, const QString &target);

} // namespace safefile
