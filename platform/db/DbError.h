#pragma once
// Errors of the storage layer. Every failure of the store throws one of these;
// windows catch at the command boundary and show the message.
#include <QString>
#include <stdexcept>

namespace db {

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    {
    }
    QString message() const { return m_message; }
    // The engine's extended result code, 0 when the error is our own.
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};

// Another program (or another instance) holds the data folder.
class FolderInUseError : public DbError {
public:
    using DbError::DbError;
};

// A table name that no spelling of the catalogue matches.
class UnknownTableError : public DbError {
public:
    using DbError::DbError;
};

// A unique key or primary key clash on a write.
class ConstraintError : public DbError {
public:
    using DbError::DbError;
};

} // namespace db
