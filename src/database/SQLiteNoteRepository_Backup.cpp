#include "database/SQLiteNoteRepository.h"

#include "database/StatementTimeLimit.h"
#include "database/StorageSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace quillarium::database {

namespace {

// Streams `source` into `target` (opened here). The data only replaces the
// target's file when the caller commits it, flushed to disk and renamed in one
// step, so a crash at any moment leaves either the old file or the whole copy.
bool writeCopy(QSaveFile& target, const QString& source) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 read = input.read(buffer.data(), buffer.size());
        if (read < 0) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        if (target.write(buffer.constData(), read) != read) {
            return false;
        }
    }
}

// Replaces `target` by a copy of `source` without ever leaving a partial file.
bool replaceFile(const QString& source, const QString& target) {
    QSaveFile file(target);
    return writeCopy(file, source) && file.commit();
}

// Integrity and schema version of an opened backup; an empty text means it may be restored.
QString inspectBackup(const QSqlDatabase& backup, const QString& backupPath) {
    QSqlQuery integrity(backup);
    integrity.setForwardOnly(true);
    QString failure;
    if (!execDirect(integrity, QStringLiteral("PRAGMA integrity_check"),
                    QStringLiteral("Backup integrity check failed"), &failure)) {
        return failure;
    }
    if (!integrity.next()) {
        return QStringLiteral("Backup integrity check returned no result.");
    }
    const QString result = integrity.value(0).toString();
    if (result.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) {
        return QStringLiteral("Backup file failed integrity check: %1").arg(result);
    }
    integrity.finish();

    // An empty file or any other healthy SQLite file also passes the integrity
    // check; only a file that has been through our migrations is a backup.
    QSqlQuery version(backup);
    if (!execDirect(version, QStringLiteral("PRAGMA user_version"),
                    QStringLiteral("Cannot read backup schema version"), &failure)) {
        return failure;
    }
    if (!version.next()) {
        return QStringLiteral("Cannot read backup schema version.");
    }
    const int schemaVersion = version.value(0).toInt();
    if (schemaVersion <= 0) {
        return QStringLiteral("Backup file is not a Quillarium database: %1").arg(backupPath);
    }
    if (schemaVersion > kSchemaVersion) {
        return QStringLiteral("Backup file schema version %1 is newer than this application "
                              "supports.")
            .arg(schemaVersion);
    }
    version.finish();
    const std::optional<QString> foreign = foreignSchemaObject(backup, &failure);
    if (!foreign) {
        return failure;
    }
    if (!foreign->isEmpty()) {
        return QStringLiteral("Backup was not restored: it holds %1, which Quillarium does not "
                              "create and will not run. The current database is unchanged.")
            .arg(*foreign);
    }
    return {};
}

// Checks the backup on a read-only connection of its own, so verifying never
// writes to it, and copies what that connection sees (the main file with any
// -wal beside it) into `copyPath`, a new single file. The connection is gone
// again before any result is reported. It runs no time limit: all it does is
// read and copy the whole file, which takes time with its size (a restore the
// user chose).
bool verifyAndCopyBackup(const QString& backupFile, const QString& backupPath,
                         const QString& copyPath, QString* error) {
    const QString name = QStringLiteral("quillarium_restore_verify_") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase backup = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        backup.setDatabaseName(backupFile);
        backup.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (backup.open()) {
            if (configureConnection(backup, &failure)) {
                failure = inspectBackup(backup, backupPath);
            }
            if (failure.isEmpty()) {
                QSqlQuery copy(backup);
                prepareAndExec(copy, QStringLiteral("VACUUM INTO ?"), {copyPath},
                               QStringLiteral("Cannot read the backup"),
                               QStringLiteral("Cannot read the backup"), &failure);
            }
        } else {
            failure =
                QStringLiteral("Backup file cannot be opened: %1").arg(backup.lastError().text());
        }
        backup.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) {
        setError(error, failure);
        return false;
    }
    return true;
}

} // namespace

bool SQLiteNoteRepository::backupTo(const QString& path, QString* error) const {
    if (!requireOpen(error)) {
        return false;
    }
    if (path.trimmed().isEmpty()) {
        setError(error, QStringLiteral("Backup path is required."));
        return false;
    }
    const QFileInfo target(path);
    if (target.exists()) {
        setError(error,
                 QStringLiteral("Backup path already exists: %1").arg(target.absoluteFilePath()));
        return false;
    }
    const QString directory = target.absolutePath();
    if (!makeFolder(directory)) {
        setError(error, QStringLiteral("Cannot create backup directory '%1'.").arg(directory));
        return false;
    }
    const QString context = QStringLiteral("Database backup failed");
    // Created here, and only if nothing is there, for VACUUM INTO to fill
    // (SQLite writes into an empty file): so the file is ours, and a failed
    // backup can be removed without touching anything else.
    // It is created for the user alone, like the database itself.
    QString createError;
    if (!createPrivateFile(target.absoluteFilePath(), &createError)) {
        setError(error, QStringLiteral("%1: %2").arg(context, createError));
        return false;
    }
    QFile copy(target.absoluteFilePath());
    // Copying the whole file takes time with its size, and an abort would
    // make backups of a large database impossible: no time limit.
    const StatementTimeLimit::Lift unbounded(*m_timeLimit);
    // Merged first, so that no word deleted from a note or the clipboard
    // history is copied into the backup with the index's old segments.
    QSqlDatabase database = m_database;
    if (!mergeSearchIndex(database, QStringLiteral("notes_fts"), error) ||
        !mergeSearchIndex(database, QStringLiteral("clipboard_fts"), error)) {
        copy.remove();
        return false;
    }
    // Bound, not spliced into the statement: any character is fine in the path.
    QSqlQuery query(m_database);
    if (prepareAndExec(query, QStringLiteral("VACUUM INTO ?"), {target.absoluteFilePath()}, context,
                       context, error)) {
        return true;
    }
    // VACUUM INTO leaves behind what it wrote before the failure (a full disk,
    // a failed sync): a partial copy must not pass for a backup, nor block the
    // next try at this path.
    query.finish();
    copy.remove();
    return false;
}

bool SQLiteNoteRepository::checkIntegrity(QString* error) const {
    if (!requireOpen(error)) {
        return false;
    }
    // Reads every page of the file: its time grows with the file, like a backup's.
    const StatementTimeLimit::Lift unbounded(*m_timeLimit);
    QSqlQuery integrity(m_database);
    integrity.setForwardOnly(true);
    if (!execDirect(integrity, QStringLiteral("PRAGMA integrity_check"),
                    QStringLiteral("Integrity check failed"), error)) {
        return false;
    }
    if (!integrity.next()) {
        setError(error, QStringLiteral("Integrity check returned no result."));
        return false;
    }
    const QString result = integrity.value(0).toString();
    if (result.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) {
        setError(error, QStringLiteral("Integrity check failed: %1").arg(result));
        return false;
    }
    integrity.finish();

    QSqlQuery notes(m_database);
    const QString notesContext = QStringLiteral("Cannot count notes");
    if (!execDirect(notes, QStringLiteral("SELECT COUNT(*) FROM notes"), notesContext, error)) {
        return false;
    }
    if (!notes.next()) {
        setError(error, databaseError(notes, notesContext));
        return false;
    }
    const qint64 noteCount = notes.value(0).toLongLong();
    notes.finish();

    // notes_fts reads its rows from the notes table, so counting it would always
    // match; its docsize table holds exactly one record per indexed note.
    QSqlQuery indexed(m_database);
    const QString indexContext = QStringLiteral("Cannot count search index");
    if (!execDirect(indexed, QStringLiteral("SELECT COUNT(*) FROM notes_fts_docsize"), indexContext,
                    error)) {
        return false;
    }
    if (!indexed.next()) {
        setError(error, databaseError(indexed, indexContext));
        return false;
    }
    const qint64 indexCount = indexed.value(0).toLongLong();
    if (noteCount != indexCount) {
        setError(error, QStringLiteral("Search index mismatch: %1 notes, %2 indexed rows.")
                            .arg(noteCount)
                            .arg(indexCount));
        return false;
    }
    indexed.finish();
    // The counts are derived from the notes, like an index: wrong ones are made anew.
    return repairNoteCounts(m_database, error);
}

bool SQLiteNoteRepository::restoreFrom(const QString& backupPath, QString* error) {
    const QFileInfo backupInfo(backupPath);
    if (!backupInfo.exists() || !backupInfo.isFile()) {
        setError(error, QStringLiteral("Backup file does not exist: %1").arg(backupPath));
        return false;
    }
    // The file that replaces the live one: built by SQLite from the verified
    // backup beside the live file, and removed whatever happens.
    const QString backupFile =
        QStringLiteral("%1.restore-%2")
            .arg(m_databasePath, QUuid::createUuid().toString(QUuid::WithoutBraces));
    struct RemoveOnExit {
        QString path;
        ~RemoveOnExit() { QFile::remove(path); }
    } removeCopy{backupFile};
    if (!verifyAndCopyBackup(backupInfo.absoluteFilePath(), backupPath, backupFile, error)) {
        return false;
    }

    // Keep the current database beside the live file before anything replaces it.
    QString safetyCopy;
    if (QFileInfo::exists(m_databasePath)) {
        safetyCopy = QStringLiteral("%1.pre-restore-%2")
                         .arg(m_databasePath, QDateTime::currentDateTimeUtc().toString(
                                                  QStringLiteral("yyyyMMdd-HHmmsszzz")));
        if (QFileInfo::exists(safetyCopy)) {
            QFile::remove(safetyCopy);
        }
        if (isOpen()) {
            if (!backupTo(safetyCopy, error)) {
                return false;
            }
        } else if (!QFile::copy(m_databasePath, safetyCopy) ||
                   !QFile::setPermissions(safetyCopy,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            // Without a connection there is no consistent snapshot to take, but
            // the file itself must still survive the restore.
            setError(error, QStringLiteral("Cannot create safety copy '%1'.").arg(safetyCopy));
            return false;
        }
    }

    // Written beside the live file while it is still open and untouched.
    QSaveFile replacement(m_databasePath);
    if (!writeCopy(replacement, backupFile)) {
        replacement.cancelWriting();
        setError(error, QStringLiteral("Cannot restore database from '%1'.")
                            .arg(backupInfo.absoluteFilePath()));
        return false;
    }

    disconnect();
    if (!replacement.commit()) {
        // The rename did not happen, so the live file is still the previous database.
        setError(error, QStringLiteral("Cannot replace database file '%1'.").arg(m_databasePath));
        open(nullptr);
        return false;
    }

    QString openError;
    if (open(&openError)) {
        // A backup written into by another program may count its notes wrongly.
        const StatementTimeLimit::Lift unbounded(*m_timeLimit);
        return repairNoteCounts(m_database, error);
    }
    // The restored file cannot be used: put the previous database back and reopen it.
    setError(error, openError);
    disconnect();
    if (!safetyCopy.isEmpty() && replaceFile(safetyCopy, m_databasePath)) {
        open(nullptr);
    }
    return false;
}

} // namespace quillarium::database
