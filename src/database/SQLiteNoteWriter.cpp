/*
 * Writes note bodies through a read-write connection of its own, named with a fresh UUID so it
 * never clashes with another connection. ensureOpen runs before each update and opens the file
 * only if it already exists, with the same restrictions as the main connection. updateNote then
 * hands the connection to updateNoteBody.
 */
#include "database/SQLiteNoteWriter.h"

#include "database/NoteBodyUpdate.h"
#include "database/StorageSupport.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <utility>

namespace quillarium::database {

SQLiteNoteWriter::SQLiteNoteWriter(QString databasePath)
    : m_databasePath(std::move(databasePath))
    , m_connectionName(QStringLiteral("quillarium_writer_") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

SQLiteNoteWriter::~SQLiteNoteWriter() {
    close();
}

void SQLiteNoteWriter::close() {
    closeNamedConnection(m_database, m_connectionName);
}

// Any failed setting closes the connection again. No write therefore runs on a connection without
// trusted_schema off, secure delete and foreign keys on.
bool SQLiteNoteWriter::ensureOpen(QString* error) {
    if (m_database.isValid() && m_database.isOpen()) {
        return true;
    }
    close();
    // Opening a missing file would create an empty database in its place.
    if (!QFileInfo::exists(m_databasePath)) {
        setError(error, QStringLiteral("Database open failed for '%1': the file does not exist.")
                            .arg(m_databasePath));
        return false;
    }
    if (!openNamedConnection(m_database, m_connectionName, m_databasePath,
                             QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"), error)) {
        return false;
    }
    // The same rules as the window's own connection: freed pages are zeroed,
    // and nothing in the file's schema runs code of its own.
    QString failure;
    bool configured = false;
    {
        QSqlQuery foreignKeys(m_database);
        configured = configureConnection(m_database, &failure) &&
                     enableSecureDelete(m_database, &failure) &&
                     execDirect(foreignKeys, QStringLiteral("PRAGMA foreign_keys = ON"),
                                QStringLiteral("Cannot enable foreign keys"), &failure);
    }
    if (!configured) {
        close();
        setError(error, failure);
        return false;
    }
    return true;
}

bool SQLiteNoteWriter::updateNote(const core::models::Note& note, QString* error) {
    if (!ensureOpen(error)) {
        return false;
    }
    return updateNoteBody(m_database, note, error);
}

} // namespace quillarium::database
