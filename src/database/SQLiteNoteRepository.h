/*
 * Implements six repository interfaces over one SQLite file through a QSQLITE connection
 * registered under a name unique to each instance. open() must succeed before any operation. It
 * creates the folder and, for a new file, a file private to the user, then opens with a
 * five-second busy timeout. It then attaches the statement time limit, enables secure delete, runs
 * the migrations and probes whether writes are allowed. disconnect() and the destructor stop index
 * compaction, detach the time limit, close and unregister the connection; while open, the
 * destructor first merges both search indexes with the limit lifted. The compaction keeps a
 * reference to m_database, so it follows every reassignment of that member.
 */
#pragma once

#include "core/repositories/BackupRepository.h"
#include "core/repositories/ClipboardRepository.h"
#include "core/repositories/DesktopRepository.h"
#include "core/repositories/FolderRepository.h"
#include "core/repositories/NoteRepository.h"
#include "core/repositories/SecurityRepository.h"

#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <memory>

namespace quillarium::database {

// Both are held only through unique_ptr, so the destructor is defined out of line, where their
// definitions are complete.
class IndexCompaction;
class StatementTimeLimit;

// The one store of the program: all six repository interfaces over one
// SQLite file, reached through Qt's QSQLITE driver on a connection of its own.
// Implementation is split by feature area into SQLiteNoteRepository_*.cpp.
class SQLiteNoteRepository : public core::repositories::NoteRepository,
                             public core::repositories::FolderRepository,
                             public core::repositories::ClipboardRepository,
                             public core::repositories::SecurityRepository,
                             public core::repositories::DesktopRepository,
                             public core::repositories::BackupRepository {
public:
    // Uses kStatementTimeLimit and opens nothing; the path is made absolute here, so a later
    // change of working directory does not move the file.
    explicit SQLiteNoteRepository(const QString& databasePath);
    // `statementTimeLimit`: how long one ordinary statement may run before it
    // is aborted and fails (kStatementTimeLimit in StatementTimeLimit.h).
    SQLiteNoteRepository(const QString& databasePath, std::chrono::milliseconds statementTimeLimit);
    // Stops the compaction before closing, since its slices run on the same connection.
    ~SQLiteNoteRepository() override;

    // Not copyable: the compaction refers to this object's m_database, and each instance owns one
    // named connection.
    SQLiteNoteRepository(const SQLiteNoteRepository&) = delete;
    SQLiteNoteRepository& operator=(const SQLiteNoteRepository&) = delete;

    // Connection and lifecycle.
    bool open(QString* error);
    // Needs both a valid handle and an open connection; after disconnect() or a failed open() the
    // handle is invalid.
    bool isOpen() const;
    // Beyond stopping the compaction, does nothing without a handle; afterwards open() registers
    // the connection anew under the same name.
    void disconnect();
    // The absolute path from the constructor, the same value databaseFilePath() returns.
    QString databasePath() const;
    int databaseUserVersion(QString* error) const;
    // Whether the words of deleted notes are still being merged out of the
    // search index (a slice at a time from the event loop).
    bool isCompactingSearchIndex() const;

    // NoteRepository: notes.
    bool createNote(core::models::Note& note, QString* error) override;
    bool updateNote(const core::models::Note& note, QString* error) override;
    bool softDeleteNote(qint64 noteId, QString* error) override;
    bool restoreNote(qint64 noteId, QString* error) override;
    bool togglePinned(qint64 noteId, QString* error) override;
    bool toggleArchived(qint64 noteId, QString* error) override;
    bool assignFolder(qint64 noteId, qint64 folderId, QString* error) override;
    std::optional<core::models::Note> findNote(qint64 noteId, QString* error) const override;
    // The two shorter overloads forward here with no folder filter; the one without a view lists
    // NoteView::Active.
    std::vector<core::models::Note> listNotes(core::models::NoteView view,
                                              std::optional<qint64> folderId,
                                              QString* error) const override;
    std::vector<core::models::Note> listNotes(core::models::NoteView view,
                                              QString* error) const override;
    std::vector<core::models::Note> listNotes(QString* error) const override;
    std::vector<core::models::NoteSummary> listNoteSummaries(core::models::NoteView view,
                                                             std::optional<qint64> folderId,
                                                             int offset, int limit,
                                                             QString* error) const override;
    std::optional<qint64> countNotes(core::models::NoteView view, std::optional<qint64> folderId,
                                     QString* error) const override;
    std::optional<core::models::NoteSummary> findNoteSummary(qint64 noteId,
                                                             QString* error) const override;
    std::function<std::unique_ptr<core::repositories::NoteSearcher>()>
    searcherFactory() const override;
    std::function<std::unique_ptr<core::repositories::NoteWriter>()> writerFactory() const override;

    // NoteRepository: search and scratchpad.
    std::vector<core::models::SearchResult> searchNotes(const QString& query,
                                                        QString* error) const override;
    std::optional<core::models::Note> ensureScratchpad(QString* error) override;
    bool clearScratchpad(qint64 noteId, QString* error) override;
    bool convertScratchpadToNote(qint64 noteId, QString* error) override;
    // Trash (SQLiteNoteRepository_Trash.cpp).
    bool deleteNotePermanently(qint64 noteId, QString* error) override;
    std::optional<int> deleteTrashedNotes(const QDateTime& trashedBefore, QString* error) override;

    // FolderRepository.
    bool createFolder(core::models::Folder& folder, QString* error) override;
    std::vector<core::models::Folder> listFolders(QString* error) const override;
    bool renameFolder(qint64 folderId, const QString& name, QString* error) override;
    bool setFolderParent(qint64 folderId, qint64 parentId, QString* error) override;
    bool deleteFolder(qint64 folderId, QString* error) override;

    // ClipboardRepository.
    std::optional<core::models::ClipboardEntry> recordClipboardEntry(const QString& content,
                                                                     const QString& sourceApp,
                                                                     int retentionDays,
                                                                     QString* error) override;
    std::vector<core::models::ClipboardEntry> listClipboardEntries(QString* error) const override;
    std::vector<core::models::ClipboardSearchResult>
    searchClipboardEntries(const QString& query, QString* error) const override;
    bool touchClipboardEntry(qint64 entryId, QString* error) override;
    bool deleteClipboardEntry(qint64 entryId, QString* error) override;
    bool clearClipboardHistory(QString* error) override;
    bool purgeExpiredClipboardEntries(QString* error) override;
    std::optional<core::models::ClipboardEntry> findClipboardEntry(qint64 entryId,
                                                                   QString* error) const override;
    bool isClipboardMonitoringEnabled() const override;
    bool setClipboardMonitoringEnabled(bool enabled, QString* error) override;
    int clipboardRetentionDays() const override;
    bool setClipboardRetentionDays(int days, QString* error) override;

    // SecurityRepository.
    std::optional<QByteArray> appLockSalt() const override;
    // SecurityService treats the lock as set only when this and appLockSalt() both return a value.
    std::optional<QByteArray> appLockHash() const override;
    // SecurityService::setLockPassword passes a fresh salt and its hash here, and writes the
    // secure-store copy only after this succeeds.
    bool setAppLockCredential(const QByteArray& salt, const QByteArray& hash,
                              QString* error) override;
    // A failure here stops SecurityService::removeLock before it touches the secure store or the
    // locked flag.
    bool clearAppLockCredential(QString* error) override;
    int autoLockMinutes() const override;
    bool setAutoLockMinutes(int minutes, QString* error) override;
    bool clearClipboardOnLockEnabled() const override;
    bool setClearClipboardOnLockEnabled(bool enabled, QString* error) override;
    bool lockOnScreenLockEnabled() const override;
    bool setLockOnScreenLockEnabled(bool enabled, QString* error) override;
    bool lockBeforeSleepEnabled() const override;
    bool setLockBeforeSleepEnabled(bool enabled, QString* error) override;

    // DesktopRepository.
    bool closeToTrayEnabled() const override;
    bool setCloseToTrayEnabled(bool enabled, QString* error) override;
    bool notificationsEnabled() const override;
    bool setNotificationsEnabled(bool enabled, QString* error) override;
    QString editorFontFamily() const override;
    int editorFontSize() const override;
    bool setEditorFont(const QString& family, int pointSize, QString* error) override;
    int trashRetentionDays() const override;
    bool setTrashRetentionDays(int days, QString* error) override;
    QString windowStateValue(const QString& key) const override;
    bool setWindowStateValue(const QString& key, const QString& value, QString* error) override;

    // BackupRepository.
    bool backupTo(const QString& path, QString* error) const override;
    bool restoreFrom(const QString& backupPath, QString* error) override;
    bool checkIntegrity(QString* error) const override;
    QString databaseFilePath() const override;
    // False while closed. Otherwise it is the flag set on the last open, which is true only when a
    // test write inside BEGIN IMMEDIATE failed with primary result code 8 (the low byte of the
    // native code); the test is rolled back.
    bool isReadOnly() const override;
    bool autoBackupEnabled() const override;
    bool setAutoBackupEnabled(bool enabled, QString* error) override;
    int autoBackupIntervalDays() const override;
    bool setAutoBackupIntervalDays(int days, QString* error) override;
    QDateTime lastAutoBackupAt() const override;
    bool setLastAutoBackupAt(const QDateTime& when, QString* error) override;

private:
    // The guard every operation starts with: "Database is not open." otherwise.
    bool requireOpen(QString* error) const;
    // Sets m_readOnly from what SQLite allows on the opened file.
    void detectReadOnly();

    // Schema (SQLiteNoteRepository_Schema.cpp).
    bool migrate(QString* error);
    // migrate() runs after every successful open, and again when open() is called on a connection
    // already open, so it also runs against a schema that is already current.
    bool runMigrationTo(int version, QString* error);
    bool runMigration(int version, const QStringList& statements, QString* error);
    bool migrateToV1(QString* error);
    bool migrateToV2(QString* error);
    bool migrateToV3(QString* error);
    bool migrateToV4(QString* error);
    bool migrateToV5(QString* error);
    bool migrateToV6(QString* error);
    bool migrateToV7(QString* error);
    bool migrateToV8(QString* error);
    bool validateSchema(QString* error) const;

    // Settings (SQLiteNoteRepository_Settings.cpp).
    QString settingValue(const QString& key, const QString& fallback) const;

    // Absolute; open() refuses it when it holds U+FFFD, which stands in for bytes the file
    // system's encoding could not represent.
    QString m_databasePath;
    // "quillarium_" plus a UUID without braces, so instances in one process get separate entries
    // in Qt's connection registry. The entry is removed by disconnect(), by a failed open() and by
    // the destructor.
    QString m_connectionName;
    // Reset to a default handle before each removeDatabase(), because no handle may refer to a
    // connection while it is removed.
    QSqlDatabase m_database;
    // Whether SQLite opened the file read-only (set on each open).
    bool m_readOnly = false;
    // Bounds every statement of m_database while it is open; maintenance lifts it.
    std::unique_ptr<StatementTimeLimit> m_timeLimit;
    // Merges the note index after deletions, without freezing the window.
    std::unique_ptr<IndexCompaction> m_noteIndexCompaction;
};

} // namespace quillarium::database
