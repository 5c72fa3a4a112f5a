#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace quillarium::database {

// Reads the rows of one statement. Where the connection's driver runs this
// program's SQLite (`handle` given), the rows are read through SQLite's C API
// as UTF-8; otherwise through QSqlQuery. Qt's driver reads every text as
// UTF-16, which SQLite converts character by character: for a listing of
// 20,000 notes with their bodies that conversion alone nearly doubles the
// time SQLite itself needs. Either way the values are the same, and a failure
// reads "context: reason" (a statement stopped by the time limit says so).
class RowReader {
public:
    RowReader(const QSqlDatabase& database, sqlite3* handle);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Prepares and starts `sql` (no parameters); a failure writes
    // "context: reason" to `error`.
    bool exec(const QString& sql, const QString& context, QString* error);
    // Moves to the next row; false at the end and on a failed step, which
    // finish() then reports.
    bool next();
    // True when every row was read; a step that failed half-way writes
    // "context: reason" to `error`, so that it never passes for the end.
    bool finish(QString* error);

    bool isNull(int column) const;
    qint64 integer(int column) const;
    QString text(int column) const;
    // A stored time; NULL or empty gives an invalid time.
    QDateTime time(int column) const;

private:
    QSqlQuery m_query;
    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    int m_step = 0;
    QString m_context;
};

} // namespace quillarium::database
