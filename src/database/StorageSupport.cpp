/*
 * Shared helpers for the program's SQLite connections: opening and closing named QSQLITE
 * connections, running statements with errors worded by databaseError, write transactions that
 * take the lock at once, and reading stored times and rows into models. They also keep up the
 * note_counts table, merge the full-text indexes, check the schema and create private files and
 * folders. Errors travel as text through an optional QString* that setError fills only when given.
 * A statement aborted for running too long reads as the same fixed sentence whether it comes from
 * a query, a raw SQLite code or a commit.
 */
#include "database/StorageSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>

#include <optional>

namespace quillarium::database {

namespace {

// Whether SQLite aborted the statement (SQLITE_INTERRUPT): on the window's
// connection that happens only when it runs past its time limit
// (StatementTimeLimit), and SQLite's own text then says just "interrupted".
// The driver's errors for a transaction carry SQLite's text but not its code.
bool tookTooLong(const QSqlError& error) {
    // SQLite's extended result codes carry the primary code in their low byte, so the mask also
    // catches extended forms of the interrupt code.
    constexpr int interrupted = 9;
    return (error.nativeErrorCode().toInt() & 0xff) == interrupted ||
           error.databaseText() == QLatin1String("interrupted");
}

const QString kTooLong = QStringLiteral("The database took too long to answer.");

} // namespace

// Prefixes the query's last error with context, e.g. "FTS5 search failed: ...". An aborted
// statement gets kTooLong instead of SQLite's bare "interrupted".
QString databaseError(const QSqlQuery& query, const QString& context) {
    if (tookTooLong(query.lastError())) {
        return QStringLiteral("%1: %2").arg(context, kTooLong);
    }
    return QStringLiteral("%1: %2").arg(context, query.lastError().text());
}

// The same wording for errors read straight from the SQLite C API, where the caller passes the
// result code and message.
QString sqliteError(int code, const char* message, const QString& context) {
    constexpr int interrupted = 9;
    if ((code & 0xff) == interrupted) {
        return QStringLiteral("%1: %2").arg(context, kTooLong);
    }
    return QStringLiteral("%1: %2").arg(context, QString::fromUtf8(message));
}

// Lets every helper take a null error pointer from callers that don't want the message.
void setError(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
}

// UTC with milliseconds and a trailing Z, the form storedTimeFastPath reads back.
QString currentTimeText() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

namespace {

// Digits [from, from + count) of `text` as a number, or -1 when one is not a digit.
int digitsAt(const QString& text, int from, int count) {
    // The caller keeps from + count within text; storedTimeFastPath checks the length first. E.g.
    // "07" gives 7, and "0x" gives -1.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The one form storage writes, "yyyy-MM-ddTHH:mm:ss.zzzZ", read directly: lists
// read two or three times per row, and QDateTime::fromString is several times
// slower. Anything else (or an impossible date) is left to fromString.
std::optional<QDateTime> storedTimeFastPath(const QString& text) {
    // Every separator is checked before any digit, so text of another shape costs one length test
    // and a few compares. QDate and QTime reject impossible values such as month 13, which then
    // fall through to fromString.
    if (text.size() != 24 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' ||
        text[13] != u':' || text[16] != u':' || text[19] != u'.' || text[23] != u'Z') {
        return std::nullopt;
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    const int millisecond = digitsAt(text, 20, 3);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 ||
        millisecond < 0) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

// A NULL column gives an invalid QDateTime, the same as empty text.
QDateTime timeFromStorage(const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    return timeFromText(value.toString());
}

QDateTime timeFromText(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    if (const std::optional<QDateTime> fast = storedTimeFastPath(text)) {
        return *fast;
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// Ids are positive, so 0 or a negative id means no reference and binds as SQL NULL.
QVariant nullableId(qint64 id) {
    return id > 0 ? QVariant(static_cast<qlonglong>(id)) : QVariant();
}

core::models::Note noteFromQuery(const QSqlQuery& query, int firstColumn) {
    return noteFromRow(QueryRow(query), firstColumn);
}

// Reads six columns from firstColumn on, in this order: id, content, created, last used, source
// app, expiry.
core::models::ClipboardEntry clipboardEntryFromQuery(const QSqlQuery& query, int firstColumn) {
    core::models::ClipboardEntry entry;
    entry.id = query.value(firstColumn).toLongLong();
    entry.content = query.value(firstColumn + 1).toString();
    entry.createdAt = timeFromStorage(query.value(firstColumn + 2));
    entry.lastUsedAt = timeFromStorage(query.value(firstColumn + 3));
    entry.sourceApp = query.value(firstColumn + 4).toString();
    entry.expiresAt = timeFromStorage(query.value(firstColumn + 5));
    return entry;
}

// Values are bound by position in list order, so they must follow the placeholders of sql. Prepare
// errors and execute errors get their own contexts.
bool prepareAndExec(QSqlQuery& query, const QString& sql, const QVariantList& values,
                    const QString& prepareContext, const QString& executeContext, QString* error) {
    if (!query.prepare(sql)) {
        setError(error, databaseError(query, prepareContext));
        return false;
    }
    for (const QVariant& value : values) {
        // Qt binds a null QString as SQL NULL; text is never meant as NULL here
        // (a missing value is an invalid QVariant), so bind it as empty text.
        if (value.typeId() == QMetaType::QString && value.toString().isNull()) {
            query.addBindValue(QString(QLatin1String("")));
        } else {
            query.addBindValue(value);
        }
    }
    if (!query.exec()) {
        setError(error, databaseError(query, executeContext));
        return false;
    }
    return true;
}

bool execDirect(QSqlQuery& query, const QString& sql, const QString& context, QString* error) {
    if (!query.exec(sql)) {
        setError(error, databaseError(query, context));
        return false;
    }
    return true;
}

// Holds at most one open transaction on database. The destructor rolls back one that was begun but
// not committed, so every early return in a caller undoes its writes.
Transaction::Transaction(QSqlDatabase& database)
    : m_database(database) {}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::begin(QString* error) {
    // IMMEDIATE takes the write lock at once, waiting out the busy time-out for
    // it. QSqlDatabase::transaction() issues a deferred BEGIN, which locks only
    // at the first write: an operation that reads first then fails at once,
    // without waiting, whenever another program is writing to the file.
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // The text the driver gives for a failed begin of its own.
        setError(error, QSqlError(QStringLiteral("Unable to begin transaction"),
                                  query.lastError().databaseText(), QSqlError::TransactionError)
                            .text());
        return false;
    }
    m_active = true;
    return true;
}

// On a failed commit the transaction is rolled back here, leaving the destructor nothing to undo.
// An abort for running too long keeps the driver's text and adds kTooLong.
bool Transaction::commit(QString* error) {
    if (!m_database.commit()) {
        const QSqlError failure = m_database.lastError();
        setError(error, tookTooLong(failure)
                            ? QStringLiteral("%1: %2").arg(failure.driverText(), kTooLong)
                            : failure.text());
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void Transaction::rollback() {
    if (m_active) {
        m_database.rollback();
        m_active = false;
    }
}

// Runs one statement in its own immediate transaction and commits only when it changed a row. Zero
// rows affected means the target row is missing; returning false then lets the Transaction
// destructor roll back. finish() releases the statement before the commit.
bool updateOneRow(QSqlDatabase& database, const QString& sql, const QVariantList& values,
                  const QString& prepareContext, const QString& executeContext,
                  const QString& missingMessage, QString* error) {
    Transaction transaction(database);
    if (!transaction.begin(error)) {
        return false;
    }
    QSqlQuery query(database);
    if (!prepareAndExec(query, sql, values, prepareContext, executeContext, error)) {
        return false;
    }
    if (query.numRowsAffected() == 0) {
        setError(error, missingMessage);
        return false;
    }
    query.finish();
    return transaction.commit(error);
}

// Inserts or replaces one setting without opening a transaction, so it can join one the caller has
// begun.
bool upsertSettingRow(QSqlDatabase& database, const QString& key, const QString& value,
                      const QString& failureContext, QString* error) {
    QSqlQuery query(database);
    if (!prepareAndExec(query,
                        QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON "
                                       "CONFLICT(key) DO UPDATE SET value = excluded.value"),
                        {key, value}, failureContext, failureContext, error)) {
        return false;
    }
    query.finish();
    return true;
}

// The && chain stops at the first failure, and an uncommitted transaction is rolled back when it
// goes out of scope.
bool upsertSetting(QSqlDatabase& database, const QString& key, const QString& value, QString* error,
                   const QString& failureContext) {
    Transaction transaction(database);
    return transaction.begin(error) &&
           upsertSettingRow(database, key, value, failureContext, error) &&
           transaction.commit(error);
}

// With trusted_schema off, SQL stored in the file's own schema cannot reach SQL functions or
// virtual tables that SQLite marks unsafe for that use.
bool configureConnection(QSqlDatabase& database, QString* error) {
    QSqlQuery query(database);
    return execDirect(query, QStringLiteral("PRAGMA trusted_schema = OFF"),
                      QStringLiteral("Cannot restrict the database schema"), error);
}

// Each row counts ordinary notes for one combination of folder, archived, pinned and trashed. E.g.
// moving a live pinned note from folder 3 to no folder subtracts 1 from (3, 0, 1, 0) and adds 1 to
// (0, 0, 1, 0), creating that row if needed. Rows can fall to 0 but are never deleted by the
// triggers.
const QStringList& noteCountSchema() {
    // Ordinary notes only (the scratchpad is no view's); a note without a
    // folder is counted under folder 0, which no folder has.
    static const QStringList statements = {
        QStringLiteral(
            "CREATE TABLE note_counts (folder INTEGER NOT NULL, is_archived INTEGER NOT NULL, "
            "is_pinned INTEGER NOT NULL, trashed INTEGER NOT NULL, n INTEGER NOT NULL, PRIMARY KEY "
            "(folder, is_archived, is_pinned, trashed)) WITHOUT ROWID"),
        QStringLiteral(
            "CREATE TRIGGER notes_count_insert AFTER INSERT ON notes WHEN NEW.note_type = 'note' "
            "BEGIN INSERT INTO note_counts VALUES (ifnull(NEW.folder_id, 0), NEW.is_archived, "
            "NEW.is_pinned, NEW.deleted_at IS NOT NULL, 1) ON CONFLICT (folder, is_archived, "
            "is_pinned, trashed) DO UPDATE SET n = n + 1; END"),
        QStringLiteral(
            "CREATE TRIGGER notes_count_delete AFTER DELETE ON notes WHEN OLD.note_type = 'note' "
            "BEGIN UPDATE note_counts SET n = n - 1 WHERE folder = ifnull(OLD.folder_id, 0) AND "
            "is_archived = OLD.is_archived AND is_pinned = OLD.is_pinned AND trashed = "
            "(OLD.deleted_at IS NOT NULL); END"),
        // Also run by the folder key's ON DELETE SET NULL.
        QStringLiteral(
            "CREATE TRIGGER notes_count_update AFTER UPDATE OF folder_id, is_archived, is_pinned, "
            "deleted_at, note_type ON notes BEGIN UPDATE note_counts SET n = n - 1 WHERE "
            "OLD.note_type = 'note' AND folder = ifnull(OLD.folder_id, 0) AND is_archived = "
            "OLD.is_archived AND is_pinned = OLD.is_pinned AND trashed = (OLD.deleted_at IS NOT "
            "NULL); INSERT INTO note_counts SELECT ifnull(NEW.folder_id, 0), NEW.is_archived, "
            "NEW.is_pinned, NEW.deleted_at IS NOT NULL, 1 WHERE NEW.note_type = 'note' ON "
            "CONFLICT (folder, is_archived, is_pinned, trashed) DO UPDATE SET n = n + 1; END"),
    };
    return statements;
}

// Compares the stored counts with a fresh count of the notes and rebuilds note_counts only when
// the two differ. Rows whose n is 0 are left out of the comparison, since decrements leave them
// behind. Returns false with error set when the check or the rebuild fails.
bool repairNoteCounts(const QSqlDatabase& database, QString* error) {
    static const QString counted =
        QStringLiteral("SELECT ifnull(folder_id, 0), is_archived, is_pinned, deleted_at IS NOT "
                       "NULL, count(*) FROM notes WHERE note_type = 'note' GROUP BY 1, 2, 3, 4");
    static const QString kept =
        QStringLiteral("SELECT folder, is_archived, is_pinned, trashed, n FROM note_counts WHERE "
                       "n != 0");
    QSqlQuery differences(database);
    // Each EXCEPT finds rows of one set missing from the other, so either one being non-empty
    // means the table is stale.
    if (!execDirect(differences,
                    QStringLiteral("SELECT EXISTS (%1 EXCEPT %2) OR EXISTS (%2 EXCEPT %1)")
                        .arg(counted, kept),
                    QStringLiteral("Cannot check the note counts"), error) ||
        !differences.next()) {
        return false;
    }
    const bool stale = differences.value(0).toBool();
    // The check's statement is finished before the write transaction begins.
    differences.finish();
    if (!stale) {
        return true;
    }
    // A copy of a QSqlDatabase refers to the same connection, giving Transaction the non-const
    // reference it needs.
    QSqlDatabase writable = database;
    Transaction transaction(writable);
    QSqlQuery clear(database);
    QSqlQuery count(database);
    const QString context = QStringLiteral("Cannot count the notes anew");
    return transaction.begin(error) &&
           execDirect(clear, QStringLiteral("DELETE FROM note_counts"), context, error) &&
           execDirect(count, QStringLiteral("INSERT INTO note_counts %1").arg(counted), context,
                      error) &&
           transaction.commit(error);
}

// Returns "type 'name'" for the first schema object that isn't the program's own, an empty string
// when all are, and nullopt with error set when the schema can't be read. Any type other than
// table, trigger or index, such as a view, is never counted as its own.
std::optional<QString> foreignSchemaObject(const QSqlDatabase& database, QString* error) {
    static const QSet<QString> ownTables = [] {
        QSet<QString> names = {QStringLiteral("notes"),
                               QStringLiteral("folders"),
                               QStringLiteral("clipboard_history"),
                               QStringLiteral("settings"),
                               QStringLiteral("note_counts"),
                               QStringLiteral("sqlite_sequence"),
                               QStringLiteral("sqlite_stat1"),
                               QStringLiteral("sqlite_stat4")};
        // FTS5 keeps each index in shadow tables named after it, e.g. notes_fts_data and
        // notes_fts_config; the empty suffix is the virtual table itself.
        for (const QString& index :
             {QStringLiteral("notes_fts"), QStringLiteral("clipboard_fts")}) {
            for (const char* shadow : {"", "_data", "_idx", "_docsize", "_config", "_content"}) {
                names.insert(index + QLatin1String(shadow));
            }
        }
        return names;
    }();
    static const QSet<QString> ownIndexes = {QStringLiteral("notes_active_updated_idx"),
                                             QStringLiteral("notes_active_view_updated_idx"),
                                             QStringLiteral("notes_folder_updated_idx"),
                                             QStringLiteral("notes_scratchpad_idx"),
                                             QStringLiteral("notes_view_order_idx"),
                                             QStringLiteral("notes_hit_order_idx"),
                                             QStringLiteral("notes_view_count_idx"),
                                             QStringLiteral("notes_folder_order_idx"),
                                             QStringLiteral("notes_trash_order_idx"),
                                             QStringLiteral("clipboard_history_last_used_idx")};

    // A trigger runs whatever it says: only the exact text Quillarium writes is its own.
    static const QSet<QString> ownTriggers = [] {
        // Compared after simplified(), the same whitespace folding applied to each stored sql, so
        // only spacing and line breaks may differ.
        QSet<QString> texts;
        for (const QString& statement : noteCountSchema()) {
            if (statement.startsWith(QLatin1String("CREATE TRIGGER ")))
                texts.insert(statement.simplified());
        }
        return texts;
    }();

    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!execDirect(query, QStringLiteral("SELECT type, name, sql FROM sqlite_master"),
                    QStringLiteral("Cannot read the database schema"), error)) {
        return std::nullopt;
    }
    while (query.next()) {
        const QString type = query.value(0).toString();
        const QString name = query.value(1).toString();
        const QString sql = query.value(2).toString().simplified();
        bool own = false;
        if (type == QLatin1String("table") && ownTables.contains(name)) {
            // A virtual table runs its module's code: only FTS5 is ours.
            const bool virtualTable =
                sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive);
            const bool fts =
                name == QLatin1String("notes_fts") || name == QLatin1String("clipboard_fts");
            // Of the own table names, only the two index names may be virtual tables, and those
            // must use fts5. A shadow name such as notes_fts_data must be an ordinary table.
            own = fts ? sql.contains(QLatin1String(" USING fts5("), Qt::CaseInsensitive) &&
                            virtualTable
                      : !virtualTable;
        } else if (type == QLatin1String("trigger")) {
            own = ownTriggers.contains(sql) &&
                  sql.startsWith(QStringLiteral("CREATE TRIGGER %1 ").arg(name));
        } else if (type == QLatin1String("index")) {
            // SQLite names the indexes it makes for UNIQUE and PRIMARY KEY constraints
            // sqlite_autoindex_..., and stores no SQL for them.
            own = ownIndexes.contains(name) ||
                  (name.startsWith(QLatin1String("sqlite_autoindex_")) && query.value(2).isNull());
        }
        if (!own) {
            return QStringLiteral("%1 '%2'").arg(type, name);
        }
    }
    return QString();
}

// Any earlier connection under the same name is closed first. The driver's error text is read
// before closing, because closeNamedConnection replaces database with an invalid handle.
bool openNamedConnection(QSqlDatabase& database, const QString& connectionName, const QString& path,
                         const QString& options, QString* error) {
    closeNamedConnection(database, connectionName);
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    database.setDatabaseName(path);
    database.setConnectOptions(options);
    if (database.open()) {
        return true;
    }
    const QString driverText = database.lastError().text();
    closeNamedConnection(database, connectionName);
    setError(error, QStringLiteral("Database open failed for '%1': %2").arg(path, driverText));
    return false;
}

// The member handle is reset before removeDatabase, so the named connection is no longer
// referenced from here when it is removed. An invalid handle means nothing is open, and nothing is
// done.
void closeNamedConnection(QSqlDatabase& database, const QString& connectionName) {
    if (database.isValid()) {
        database.close();
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

bool enableSecureDelete(QSqlDatabase& database, QString* error) {
    QSqlQuery query(database);
    return execDirect(query, QStringLiteral("PRAGMA secure_delete = ON"),
                      QStringLiteral("Cannot enable secure delete"), error);
}

// 'optimize' is FTS5's command to merge all of an index's segments into one.
bool mergeSearchIndex(QSqlDatabase& database, const QString& table, QString* error) {
    // `table` is always one of the program's own index names, never user text.
    QSqlQuery query(database);
    return execDirect(query, QStringLiteral("INSERT INTO %1(%1) VALUES('optimize')").arg(table),
                      QStringLiteral("Search index merge failed"), error);
}

// Merges the index only when it has more than one segment. The merge runs with no busy wait and
// its errors are ignored, so it is skipped rather than waited on while another connection holds
// the lock. The 5000 ms wait is set back afterwards.
void mergeSplitSearchIndex(QSqlDatabase& database, const QString& table) {
    {
        // The index's segment directory: one row per leaf page range of a segment.
        QSqlQuery segments(database);
        segments.setForwardOnly(true);
        if (!execDirect(segments,
                        QStringLiteral("SELECT COUNT(DISTINCT segid) > 1 FROM %1_idx").arg(table),
                        QString(), nullptr) ||
            !segments.next() || !segments.value(0).toBool()) {
            return;
        }
    }
    QSqlQuery timeout(database);
    execDirect(timeout, QStringLiteral("PRAGMA busy_timeout = 0"), QString(), nullptr);
    mergeSearchIndex(database, table, nullptr);
    execDirect(timeout, QStringLiteral("PRAGMA busy_timeout = 5000"), QString(), nullptr);
}

namespace {

// Owner read and write only; a folder also needs the owner's execute bit to be entered.
constexpr QFileDevice::Permissions OwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

// NewOnly makes the open fail when the file already exists, so an existing file is never taken
// over with its own permissions.
bool createPrivateFile(const QString& path, QString* error) {
    QFile file(path);
    // The mode is given at creation, so the file is never readable by others,
    // not even between its creation and a later change of its permissions.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnlyFile)) {
        setError(error, file.errorString());
        return false;
    }
    file.close();
    return true;
}

// Parent folders are made with default permissions, and only the last folder gets owner-only
// permissions. A folder that already exists is accepted as it is.
bool makeFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir()) {
        return true;
    }
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent)) {
        return false;
    }
    // Another process may have created it meanwhile: that is fine too.
    return QDir().mkdir(info.absoluteFilePath(), OwnerOnlyFolder) || QFileInfo(folder).isDir();
}

} // namespace quillarium::database
