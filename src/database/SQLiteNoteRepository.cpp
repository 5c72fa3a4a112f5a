#include "database/SQLiteNoteRepository.h"

#include "database/IndexCompaction.h"
#include "database/StatementTimeLimit.h"
#include "database/StorageSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace quillarium::database {

SQLiteNoteRepository::SQLiteNoteRepository(const QString& databasePath)
    : SQLiteNoteRepository(databasePath, kStatementTimeLimit) {}

SQLiteNoteRepository::SQLiteNoteRepository(const QString& databasePath,
                                           std::chrono::milliseconds statementTimeLimit)
    : m_databasePath(QFileInfo(databasePath).absoluteFilePath())
    , m_connectionName(QStringLiteral("quillarium_") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_timeLimit(std::make_unique<StatementTimeLimit>(statementTimeLimit))
    , m_noteIndexCompaction(
          std::make_unique<IndexCompaction>(m_database, QStringLiteral("notes_fts"))) {}

SQLiteNoteRepository::~SQLiteNoteRepository() {
    m_noteIndexCompaction->stop();
    if (m_database.isValid()) {
        // Editing and deleting leave the removed words in older segments of
        // the search indexes until a merge: merging on the way out keeps them
        // from outliving the session, without slowing the next start.
        // Its time grows with the index, and the window is gone by now.
        if (m_database.isOpen()) {
            const StatementTimeLimit::Lift unbounded(*m_timeLimit);
            mergeSplitSearchIndex(m_database, QStringLiteral("notes_fts"));
            mergeSplitSearchIndex(m_database, QStringLiteral("clipboard_fts"));
        }
        m_timeLimit->detach();
        m_database.close();
    }
    // No handle may refer to the connection while it is removed.
    m_database = QSqlDatabase();
    if (!m_connectionName.isEmpty()) {
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool SQLiteNoteRepository::open(QString* error) {
    // A name whose bytes are not valid in the file system's encoding arrives
    // with replacement characters, which would name a different, new file.
    if (m_databasePath.contains(QChar::ReplacementCharacter)) {
        setError(error, QStringLiteral("The database path '%1' cannot be represented in the file "
                                       "system's encoding, so it was not opened. Rename the file "
                                       "or its folder and try again.")
                            .arg(m_databasePath));
        return false;
    }
    const QString folder = QFileInfo(m_databasePath).absolutePath();
    if (!makeFolder(folder)) {
        setError(error, QStringLiteral("Cannot create database directory '%1'.").arg(folder));
        return false;
    }
    if (m_database.isValid() && m_database.isOpen()) {
        return migrate(error);
    }
    if (m_database.isValid()) {
        m_database = QSqlDatabase();
    }
    if (QSqlDatabase::contains(m_connectionName)) {
        m_database = QSqlDatabase::database(m_connectionName, false);
    } else {
        m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    }
    // A new database holds the clipboard history and the lock's hash: it is
    // created for the user alone, and SQLite gives its journal the same mode.
    if (!QFileInfo::exists(m_databasePath) && !createPrivateFile(m_databasePath, nullptr) &&
        !QFileInfo::exists(m_databasePath)) {
        setError(error, QStringLiteral("Cannot create database file '%1'.").arg(m_databasePath));
        return false;
    }
    m_database.setDatabaseName(m_databasePath);
    m_database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (m_database.open()) {
        m_timeLimit->attach(m_database);
        if (!enableSecureDelete(m_database, error) || !migrate(error)) {
            return false;
        }
        detectReadOnly();
        return true;
    }
    const QString driverText = m_database.lastError().text();
    m_timeLimit->detach();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    setError(error,
             QStringLiteral("Database open failed for '%1': %2").arg(m_databasePath, driverText));
    return false;
}

bool SQLiteNoteRepository::isOpen() const {
    return m_database.isValid() && m_database.isOpen();
}

bool SQLiteNoteRepository::isCompactingSearchIndex() const {
    return m_noteIndexCompaction->isRunning();
}

void SQLiteNoteRepository::disconnect() {
    m_noteIndexCompaction->stop();
    if (!m_database.isValid()) {
        return;
    }
    m_timeLimit->detach();
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString SQLiteNoteRepository::databasePath() const {
    return m_databasePath;
}

QString SQLiteNoteRepository::databaseFilePath() const {
    return m_databasePath;
}

bool SQLiteNoteRepository::isReadOnly() const {
    return isOpen() && m_readOnly;
}

void SQLiteNoteRepository::detectReadOnly() {
    // SQLite opens a file it may not write read-only without a word; the
    // first write says so (SQLITE_READONLY, 8). This one is rolled back.
    m_readOnly = false;
    const int version = databaseUserVersion(nullptr);
    QSqlQuery probe(m_database);
    if (version < 0 || !probe.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return;
    }
    if (!probe.exec(QStringLiteral("PRAGMA user_version = %1").arg(version))) {
        m_readOnly = (probe.lastError().nativeErrorCode().toInt() & 0xff) == 8;
    }
    probe.exec(QStringLiteral("ROLLBACK"));
}

bool SQLiteNoteRepository::requireOpen(QString* error) const {
    if (isOpen()) {
        return true;
    }
    setError(error, QStringLiteral("Database is not open."));
    return false;
}

int SQLiteNoteRepository::databaseUserVersion(QString* error) const {
    if (!requireOpen(error)) {
        return -1;
    }
    QSqlQuery query(m_database);
    if (!execDirect(query, QStringLiteral("PRAGMA user_version"),
                    QStringLiteral("Cannot read PRAGMA user_version"), error)) {
        return -1;
    }
    if (!query.next()) {
        setError(error, QStringLiteral("PRAGMA user_version returned no value."));
        return -1;
    }
    return query.value(0).toInt();
}

std::vector<core::models::Note> SQLiteNoteRepository::listNotes(core::models::NoteView view,
                                                                QString* error) const {
    return listNotes(view, std::nullopt, error);
}

std::vector<core::models::Note> SQLiteNoteRepository::listNotes(QString* error) const {
    return listNotes(core::models::NoteView::Active, std::nullopt, error);
}

} // namespace quillarium::database
