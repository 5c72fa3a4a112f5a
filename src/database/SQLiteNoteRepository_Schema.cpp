#include "database/SQLiteNoteRepository.h"

#include "database/StatementTimeLimit.h"
#include "database/StorageSupport.h"

#include <QSet>
#include <QSqlQuery>

#include <utility>

namespace quillarium::database {

namespace {

// The columns every table of the current schema must have, table by table in checking order.
const std::vector<std::pair<QString, QStringList>>& requiredColumns() {
    static const std::vector<std::pair<QString, QStringList>> columns = {
        {QStringLiteral("notes"),
         {"id", "title", "content_html", "plain_text", "created_at", "updated_at", "deleted_at",
          "is_pinned", "is_archived", "folder_id", "note_type"}},
        {QStringLiteral("folders"), {"id", "name", "parent_id", "created_at"}},
        {QStringLiteral("notes_fts"), {"title", "plain_text"}},
        {QStringLiteral("clipboard_history"),
         {"id", "content", "created_at", "last_used_at", "source_app", "expires_at"}},
        {QStringLiteral("clipboard_fts"), {"content"}},
        {QStringLiteral("settings"), {"key", "value"}},
    };
    return columns;
}

// Whether a foreign_key_list row of the table links `from` to folders with ON DELETE SET NULL.
// A failed pragma leaves its message in `error` and `found` untouched.
bool readForeignKey(const QSqlDatabase& database, const QString& table, const QString& from,
                    const QString& context, bool* found, QString* error) {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!execDirect(query, QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table), context,
                    error)) {
        return false;
    }
    *found = false;
    while (query.next()) {
        if (query.value(QStringLiteral("table")).toString() == QLatin1String("folders") &&
            query.value(QStringLiteral("from")).toString() == from &&
            query.value(QStringLiteral("on_delete"))
                    .toString()
                    .compare(QLatin1String("SET NULL"), Qt::CaseInsensitive) == 0) {
            *found = true;
        }
    }
    return true;
}

} // namespace

bool SQLiteNoteRepository::migrate(QString* error) {
    if (!configureConnection(m_database, error)) {
        return false;
    }
    QSqlQuery foreignKeys(m_database);
    if (!execDirect(foreignKeys, QStringLiteral("PRAGMA foreign_keys = ON"),
                    QStringLiteral("Cannot enable foreign keys"), error)) {
        return false;
    }
    QString readError;
    const int version = databaseUserVersion(&readError);
    if (version < 0) {
        // A failed read has a message of its own; a negative stored version has none.
        setError(error,
                 readError.isEmpty()
                     ? QStringLiteral("Database schema version %1 is not valid.").arg(version)
                     : readError);
        return false;
    }
    if (version > kSchemaVersion) {
        setError(error, QStringLiteral("Database schema version %1 is newer than this application "
                                       "supports.")
                            .arg(version));
        return false;
    }
    // Checked before any migration writes: a file carrying code of its own
    // (triggers, views, other tables) is left exactly as it was.
    const std::optional<QString> foreign = foreignSchemaObject(m_database, error);
    if (!foreign) {
        return false;
    }
    if (!foreign->isEmpty()) {
        setError(error, QStringLiteral("Database '%1' was not opened: it holds %2, which "
                                       "Quillarium does not create and will not run.")
                            .arg(m_databasePath, *foreign));
        return false;
    }
    {
        // Building an index over the notes of an older file takes time with
        // their number, and an aborted migration would leave the file
        // unopenable: it runs to its end.
        const StatementTimeLimit::Lift unbounded(*m_timeLimit);
        for (int next = version + 1; next <= kSchemaVersion; ++next) {
            if (!runMigrationTo(next, error)) {
                return false;
            }
        }
    }
    return validateSchema(error);
}

bool SQLiteNoteRepository::runMigrationTo(int version, QString* error) {
    switch (version) {
    case 1:
        return migrateToV1(error);
    case 2:
        return migrateToV2(error);
    case 3:
        return migrateToV3(error);
    case 4:
        return migrateToV4(error);
    case 5:
        return migrateToV5(error);
    case 6:
        return migrateToV6(error);
    case 7:
        return migrateToV7(error);
    case 8:
        return migrateToV8(error);
    default:
        return false;
    }
}

bool SQLiteNoteRepository::runMigration(int version, const QStringList& statements,
                                        QString* error) {
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    // Another program opening the same file may have run this migration since
    // the version was read; the write lock now held makes the answer final.
    const int current = databaseUserVersion(error);
    if (current < 0) {
        return false;
    }
    if (current >= version) {
        return transaction.commit(error);
    }
    const QString context = QStringLiteral("Schema migration to version %1 failed").arg(version);
    for (const QString& statement : statements) {
        QSqlQuery query(m_database);
        if (!execDirect(query, statement, context, error)) {
            return false;
        }
    }
    return transaction.commit(error);
}

bool SQLiteNoteRepository::migrateToV1(QString* error) {
    return runMigration(
        1,
        {QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT "
                        "NOT NULL, content_html TEXT NOT NULL, plain_text TEXT NOT NULL, "
                        "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, deleted_at TEXT)"),
         QStringLiteral("CREATE INDEX notes_active_updated_idx ON notes(updated_at DESC) WHERE "
                        "deleted_at IS NULL"),
         QStringLiteral("CREATE VIRTUAL TABLE notes_fts USING fts5(title, plain_text, "
                        "content='notes', content_rowid='id')"),
         QStringLiteral("PRAGMA user_version = 1")},
        error);
}

bool SQLiteNoteRepository::migrateToV2(QString* error) {
    return runMigration(
        2,
        {QStringLiteral("ALTER TABLE notes ADD COLUMN is_pinned INTEGER NOT NULL DEFAULT 0"),
         QStringLiteral("ALTER TABLE notes ADD COLUMN is_archived INTEGER NOT NULL DEFAULT 0"),
         QStringLiteral("CREATE INDEX notes_active_view_updated_idx ON notes(is_pinned DESC, "
                        "is_archived, updated_at DESC) WHERE deleted_at IS NULL"),
         QStringLiteral("PRAGMA user_version = 2")},
        error);
}

bool SQLiteNoteRepository::migrateToV3(QString* error) {
    return runMigration(
        3,
        {QStringLiteral("CREATE TABLE folders (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT "
                        "NOT NULL, parent_id INTEGER REFERENCES folders(id) ON DELETE SET NULL, "
                        "created_at TEXT NOT NULL)"),
         QStringLiteral("ALTER TABLE notes ADD COLUMN folder_id INTEGER REFERENCES folders(id) "
                        "ON DELETE SET NULL"),
         QStringLiteral("CREATE INDEX notes_folder_updated_idx ON notes(folder_id, updated_at "
                        "DESC) WHERE deleted_at IS NULL"),
         QStringLiteral("PRAGMA user_version = 3")},
        error);
}

bool SQLiteNoteRepository::migrateToV4(QString* error) {
    return runMigration(
        4,
        {QStringLiteral("ALTER TABLE notes ADD COLUMN note_type TEXT NOT NULL DEFAULT 'note'"),
         QStringLiteral("CREATE INDEX notes_scratchpad_idx ON notes(note_type) WHERE note_type = "
                        "'scratchpad'"),
         QStringLiteral("PRAGMA user_version = 4")},
        error);
}

bool SQLiteNoteRepository::migrateToV5(QString* error) {
    return runMigration(
        5,
        {QStringLiteral("CREATE TABLE clipboard_history (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "content TEXT NOT NULL, created_at TEXT NOT NULL, last_used_at TEXT NOT "
                        "NULL, source_app TEXT, expires_at TEXT)"),
         QStringLiteral("CREATE INDEX clipboard_history_last_used_idx ON "
                        "clipboard_history(last_used_at DESC)"),
         QStringLiteral("CREATE VIRTUAL TABLE clipboard_fts USING fts5(content, "
                        "content='clipboard_history', content_rowid='id')"),
         QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
         QStringLiteral("INSERT INTO settings (key, value) VALUES ('clipboard_monitoring', '0')"),
         QStringLiteral(
             "INSERT INTO settings (key, value) VALUES ('clipboard_retention_days', '30')"),
         QStringLiteral("PRAGMA user_version = 5")},
        error);
}

bool SQLiteNoteRepository::migrateToV6(QString* error) {
    // The note views (Active, Pinned, Archived) in their order, so that a
    // window of rows anywhere in a large view is a walk along one index; and
    // what ranking search hits reads of each note, so that it need not walk
    // each note's text to the columns stored after it.
    return runMigration(
        6,
        {QStringLiteral("CREATE INDEX notes_view_order_idx ON notes(is_archived, is_pinned DESC, "
                        "updated_at DESC, id DESC) WHERE deleted_at IS NULL AND note_type = "
                        "'note'"),
         QStringLiteral("CREATE INDEX notes_hit_order_idx ON notes(id, deleted_at, updated_at)"),
         QStringLiteral("PRAGMA user_version = 6")},
        error);
}

bool SQLiteNoteRepository::migrateToV7(QString* error) {
    // Counting a view walks an index of small entries instead of the wide
    // ones of the view's order; a folder's notes, and the trash, are counted
    // and listed in order along indexes of their own instead of along a walk
    // of every note (at 100,000 notes: 190 ms and 130 ms to open a small
    // folder or the trash before, a few ms now).
    return runMigration(
        7,
        {QStringLiteral("CREATE INDEX notes_view_count_idx ON notes(is_archived, is_pinned) "
                        "WHERE deleted_at IS NULL AND note_type = 'note'"),
         QStringLiteral("CREATE INDEX notes_folder_order_idx ON notes(folder_id, is_archived, "
                        "is_pinned DESC, updated_at DESC, id DESC) WHERE deleted_at IS NULL AND "
                        "note_type = 'note'"),
         QStringLiteral("CREATE INDEX notes_trash_order_idx ON notes(updated_at DESC, id DESC) "
                        "WHERE deleted_at IS NOT NULL AND note_type = 'note'"),
         QStringLiteral("PRAGMA user_version = 7")},
        error);
}

bool SQLiteNoteRepository::migrateToV8(QString* error) {
    // The number of notes in each folder and state, kept by triggers, so that
    // a view is counted by a look-up (at 100,000 notes: 14 ms to walk the
    // Active notes along their index, on every start and every listing).
    QStringList statements = noteCountSchema();
    statements.insert(
        1, QStringLiteral("INSERT INTO note_counts SELECT ifnull(folder_id, 0), is_archived, "
                          "is_pinned, deleted_at IS NOT NULL, count(*) FROM notes WHERE "
                          "note_type = 'note' GROUP BY 1, 2, 3, 4"));
    statements.append(QStringLiteral("PRAGMA user_version = 8"));
    return runMigration(8, statements, error);
}

bool SQLiteNoteRepository::validateSchema(QString* error) const {
    const int version = databaseUserVersion(error);
    if (version < 0) {
        return false;
    }
    if (version != kSchemaVersion) {
        setError(error, QStringLiteral("Database schema version %1 is not %2.")
                            .arg(version)
                            .arg(kSchemaVersion));
        return false;
    }

    QSqlQuery objects(m_database);
    if (!execDirect(
            objects,
            QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('notes', "
                           "'notes_fts', 'folders', 'notes_active_updated_idx', "
                           "'notes_active_view_updated_idx', 'notes_folder_updated_idx', "
                           "'notes_scratchpad_idx', 'notes_view_order_idx', 'notes_hit_order_idx', "
                           "'notes_view_count_idx', 'notes_folder_order_idx', "
                           "'notes_trash_order_idx', 'clipboard_history', "
                           "'clipboard_history_last_used_idx', 'clipboard_fts', "
                           "'settings', 'note_counts', 'notes_count_insert', "
                           "'notes_count_delete', 'notes_count_update')"),
            QStringLiteral("Schema validation failed"), error)) {
        return false;
    }
    if (!objects.next() || objects.value(0).toInt() != 20) {
        setError(error, QStringLiteral(
                            "Schema validation failed: required tables or indexes are missing."));
        return false;
    }

    for (const auto& [table, columns] : requiredColumns()) {
        QSqlQuery query(m_database);
        query.setForwardOnly(true);
        if (!execDirect(query, QStringLiteral("PRAGMA table_info(%1)").arg(table),
                        QStringLiteral("Schema validation failed while reading table columns"),
                        error)) {
            return false;
        }
        QSet<QString> present;
        while (query.next()) {
            present.insert(query.value(QStringLiteral("name")).toString());
        }
        for (const QString& column : columns) {
            if (!present.contains(column)) {
                setError(error,
                         QStringLiteral("Schema validation failed: required %1 column '%2' is "
                                        "missing.")
                             .arg(table, column));
                return false;
            }
        }
    }

    bool found = false;
    if (!readForeignKey(m_database, QStringLiteral("notes"), QStringLiteral("folder_id"),
                        QStringLiteral("Schema validation failed while reading note foreign keys"),
                        &found, error)) {
        return false;
    }
    if (!found) {
        setError(error, QStringLiteral("Schema validation failed: notes.folder_id foreign key is "
                                       "missing or unsafe."));
        return false;
    }
    if (!readForeignKey(
            m_database, QStringLiteral("folders"), QStringLiteral("parent_id"),
            QStringLiteral("Schema validation failed while reading folder foreign keys"), &found,
            error)) {
        return false;
    }
    if (!found) {
        setError(error, QStringLiteral("Schema validation failed: folders.parent_id foreign key "
                                       "is missing or unsafe."));
        return false;
    }
    return true;
}

} // namespace quillarium::database
