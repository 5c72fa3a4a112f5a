/*
 * Reads one parameterless statement, either through QSqlQuery or, when a handle is given, through
 * a prepared sqlite3 statement that this object owns and finalizes. Call exec, then next until it
 * returns false, reading columns while on a row. Then call finish to tell a completed statement
 * from a failed step. m_step keeps the last step's result code for finish.
 */
#include "database/RowReader.h"

#include "database/StorageSupport.h"

#include <QSqlError>

#include <sqlite3.h>

namespace quillarium::database {

RowReader::RowReader(const QSqlDatabase& database, sqlite3* handle)
    : m_query(database)
    , m_handle(handle) {
    m_query.setForwardOnly(true);
}

RowReader::~RowReader() {
    sqlite3_finalize(m_statement);
}

bool RowReader::exec(const QString& sql, const QString& context, QString* error) {
    m_context = context;
    if (m_handle == nullptr) {
        return execDirect(m_query, sql, context, error);
    }
    const QByteArray text = sql.toUtf8();
    // Only prepares; execution starts with the first next(), so run-time errors surface there and
    // through finish().
    const int prepared = sqlite3_prepare_v2(m_handle, text.constData(),
                                            static_cast<int>(text.size()), &m_statement, nullptr);
    if (prepared != SQLITE_OK) {
        setError(error, sqliteError(prepared, sqlite3_errmsg(m_handle), context));
        return false;
    }
    return true;
}

bool RowReader::next() {
    if (m_handle == nullptr) {
        return m_query.next();
    }
    // After a step returns anything but a row, no further step is taken, which keeps that code in
    // m_step for finish.
    if (m_statement == nullptr || (m_step != 0 && m_step != SQLITE_ROW)) {
        return false;
    }
    m_step = sqlite3_step(m_statement);
    return m_step == SQLITE_ROW;
}

bool RowReader::finish(QString* error) {
    if (m_handle == nullptr) {
        if (m_query.lastError().isValid()) {
            setError(error, databaseError(m_query, m_context));
            return false;
        }
        return true;
    }
    // Leaving the loop early on a row, or never stepping, also counts as a failure here.
    if (m_step != SQLITE_DONE) {
        setError(error, sqliteError(m_step, sqlite3_errmsg(m_handle), m_context));
        return false;
    }
    return true;
}

bool RowReader::isNull(int column) const {
    if (m_handle == nullptr) {
        return m_query.isNull(column);
    }
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 RowReader::integer(int column) const {
    if (m_handle == nullptr) {
        return m_query.value(column).toLongLong();
    }
    return sqlite3_column_int64(m_statement, column);
}

QString RowReader::text(int column) const {
    if (m_handle == nullptr) {
        return m_query.value(column).toString();
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The length comes from sqlite3_column_bytes, called after the text so it counts UTF-8 bytes;
    // embedded NULs are kept.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

QDateTime RowReader::time(int column) const {
    if (m_handle == nullptr) {
        return timeFromStorage(m_query.value(column));
    }
    // NULL is checked before reading text, so a NULL column gives an invalid time without parsing.
    return isNull(column) ? QDateTime() : timeFromText(text(column));
}

} // namespace quillarium::database
