#pragma once

// Helpers shared by the storage code only; nothing outside src/database uses them.

#include "core/models/ClipboardEntry.h"
#include "core/models/Note.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace quillarium::database {

// The schema version this program creates and migrates older files to.
inline constexpr int kSchemaVersion = 8;

// The column list of every note query, in the order noteFromQuery reads it.
inline constexpr char kNoteColumns[] = "id, title, content_html, plain_text, created_at, "
                                       "updated_at, deleted_at, is_pinned, is_archived, "
                                       "folder_id, note_type";
// The column list of every clipboard query, in the order clipboardEntryFromQuery reads it.
inline constexpr char kClipboardColumns[] =
    "id, content, created_at, last_used_at, source_app, expires_at";

// The table that keeps the number of ordinary notes in each folder and state,
// and the triggers that keep it in step with the notes, as created (schema
// version 8): counting a view of 100,000 notes is a look-up instead of a walk.
// A trigger in a file is Quillarium's only when its text is one of these.
const QStringList& noteCountSchema();

// Counts the notes of note_counts anew when they do not match the notes (a
// file another program wrote into): the list reads as many rows as they say.
// False with the message when the check or the rebuild failed.
bool repairNoteCounts(const QSqlDatabase& database, QString* error);

// "context: SQLite's text" for a statement that failed through SQLite's C API
// with result code `code`; an aborted one words it as databaseError does.
QString sqliteError(int code, const char* message, const QString& context);

// "context: driver text" for a failed statement; a statement aborted for running
// too long says "context: The database took too long to answer."
QString databaseError(const QSqlQuery& query, const QString& context);

// Writes `message` to `error` when the caller asked for messages.
void setError(QString* error, const QString& message);

// The current UTC time as storage writes it: ISO 8601 with milliseconds and "Z".
QString currentTimeText();
// A stored time back as a QDateTime; NULL or empty gives an invalid time.
QDateTime timeFromStorage(const QVariant& value);
// The same for a stored time read as text; an empty text gives an invalid time.
QDateTime timeFromText(const QString& text);
// A reference id as bound: NULL for 0 (or less), the id otherwise.
QVariant nullableId(qint64 id);

// Reads the note columns starting at `firstColumn` of the current row.
core::models::Note noteFromQuery(const QSqlQuery& query, int firstColumn = 0);

// The current row of an executed QSqlQuery, read the way a RowReader is.
class QueryRow {
public:
    explicit QueryRow(const QSqlQuery& query)
        : m_query(query) {}
    bool isNull(int column) const { return m_query.isNull(column); }
    qint64 integer(int column) const { return m_query.value(column).toLongLong(); }
    QString text(int column) const { return m_query.value(column).toString(); }
    QDateTime time(int column) const { return timeFromStorage(m_query.value(column)); }

private:
    const QSqlQuery& m_query;
};

// The note columns starting at `firstColumn` of the current row of a
// QueryRow or a RowReader.
template <typename Row>
core::models::Note noteFromRow(const Row& row, int firstColumn = 0) {
    core::models::Note note;
    note.id = row.integer(firstColumn);
    note.title = row.text(firstColumn + 1);
    note.contentHtml = row.text(firstColumn + 2);
    note.plainText = row.text(firstColumn + 3);
    note.createdAt = row.time(firstColumn + 4);
    note.updatedAt = row.time(firstColumn + 5);
    note.deletedAt = row.time(firstColumn + 6);
    note.isPinned = row.integer(firstColumn + 7) != 0;
    note.isArchived = row.integer(firstColumn + 8) != 0;
    note.folderId = row.isNull(firstColumn + 9) ? 0 : row.integer(firstColumn + 9);
    note.noteType = row.text(firstColumn + 10);
    return note;
}
// Reads the clipboard columns starting at `firstColumn` of the current row.
core::models::ClipboardEntry clipboardEntryFromQuery(const QSqlQuery& query, int firstColumn = 0);

// Prepares `sql` on the query, binds `values` in order and executes it. A failed
// prepare or execute writes databaseError with its context and returns false.
bool prepareAndExec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                    const QString& prepareContext, const QString& executeContext, QString* error);

// Runs a statement without parameters; failure writes databaseError with `context`.
bool execDirect(QSqlQuery& query, const QString& sql, const QString& context, QString* error);

// One write transaction. Rolls back when it goes out of scope uncommitted, so an
// early return on any failed step leaves the database as it was.
class Transaction {
public:
    explicit Transaction(QSqlDatabase& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Failure writes the connection's own error text.
    bool begin(QString* error);
    // Failure writes the connection's own error text and rolls back, so the
    // connection is never left inside a half-finished transaction.
    bool commit(QString* error);
    void rollback();

private:
    QSqlDatabase& m_database;
    bool m_active = false;
};

// One UPDATE in a transaction of its own that must change a row: when it
// changes none, it rolls back and reports `missingMessage`.
bool updateOneRow(QSqlDatabase& database, const QString& sql, const QVariantList& values,
                  const QString& prepareContext, const QString& executeContext,
                  const QString& missingMessage, QString* error);

// Inserts or replaces one row of the settings table inside the caller's
// transaction, so that several keys can be written all or nothing.
bool upsertSettingRow(QSqlDatabase& database, const QString& key, const QString& value,
                      const QString& failureContext, QString* error);

// Inserts or replaces one row of the settings table in a transaction of its own.
bool upsertSetting(QSqlDatabase& database, const QString& key, const QString& value, QString* error,
                   const QString& failureContext);

// Settings every connection runs with before it reads anything: a database
// file's own schema (CHECK constraints, defaults, generated columns) may call
// only functions that cannot reach outside the statement.
bool configureConnection(QSqlDatabase& database, QString* error);

// A QSQLITE connection of its own named `connectionName` to `path`, with the
// driver's `options`; on failure nothing is left registered and `error` says
// "Database open failed for '<path>': <reason>".
bool openNamedConnection(QSqlDatabase& database, const QString& connectionName, const QString& path,
                         const QString& options, QString* error);
// Closes a connection opened by openNamedConnection and forgets its name.
void closeNamedConnection(QSqlDatabase& database, const QString& connectionName);

// The first schema object of the database that Quillarium does not create
// itself, as "trigger 'name'", or an empty text when there is none. FTS5's
// shadow tables and SQLite's own tables and automatic indexes are Quillarium's.
// A failed read leaves its message in `error` and returns nullopt.
std::optional<QString> foreignSchemaObject(const QSqlDatabase& database, QString* error);
// Makes the connection overwrite deleted content with zeros, whatever default
// the SQLite library was built with: removed text must not stay in the file.
bool enableSecureDelete(QSqlDatabase& database, QString* error);

// Merges a full-text index into one segment. Deleting an indexed row only adds
// a deletion marker; the row's words stay in older segments until a merge
// drops them, and only a full merge reaches every segment.
bool mergeSearchIndex(QSqlDatabase& database, const QString& table, QString* error);

// Merges a full-text index at opening when it is split into several segments,
// which is what editing or deleting leaves behind: the words a previous run
// removed do not stay in the file longer than until the next start. Nothing
// to merge costs one small query. Best effort and without waiting: another
// program writing to the file just postpones it.
void mergeSplitSearchIndex(QSqlDatabase& database, const QString& table);

// Creates an empty file readable and writable by the user alone (on systems
// with such permissions); fails when anything already exists at `path`.
bool createPrivateFile(const QString& path, QString* error);

// Creates `folder` (and any missing parents) when it does not exist; the
// folder itself is created for the user alone, its parents as usual. An
// existing folder is left as it is.
bool makeFolder(const QString& folder);

} // namespace quillarium::database
