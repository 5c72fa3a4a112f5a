/*
 * Checks that opening a file through the repository brings its schema to version 8. A new file
 * gets exactly the expected tables, indexes, triggers and default settings, with foreign keys on.
 * Files built from the released migration SQL of versions 1 to 7 are upgraded and keep their two
 * notes. A file that claims a newer version, or whose schema lacks a required table, column or
 * safe foreign key, is refused with a specific message and left byte for byte unchanged. Test
 * files are written by buildDatabaseFile from migrationStatements and noteRows, not by the
 * repository. A migration that fails is rolled back and runs again on the next open.
 */
#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using quillarium::core::models::NoteView;
using quillarium::database::SQLiteNoteRepository;
using namespace quillarium::tests;

namespace {

// The statements of each migration as released, so that older files can be
// built independently of the code under test.
QStringList migrationStatements(int version) {
    // Returns the SQL for exactly one version, so statementsUpTo can stack them. Any version
    // outside 1 to 8 gives an empty list.
    switch (version) {
    case 1:
        // notes_fts is an external-content FTS5 table over notes, and these statements create no
        // triggers that fill it. That is why noteRows has to insert the index rows itself.
        return {"CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
                "content_html TEXT NOT NULL, plain_text TEXT NOT NULL, created_at TEXT NOT NULL, "
                "updated_at TEXT NOT NULL, deleted_at TEXT)",
                "CREATE INDEX notes_active_updated_idx ON notes(updated_at DESC) WHERE deleted_at "
                "IS NULL",
                "CREATE VIRTUAL TABLE notes_fts USING fts5(title, plain_text, content='notes', "
                "content_rowid='id')",
                "PRAGMA user_version = 1"};
    case 2:
        // Older rows take the NOT NULL DEFAULT 0 values, so every note that existed before this
        // migration is unpinned and not archived.
        return {"ALTER TABLE notes ADD COLUMN is_pinned INTEGER NOT NULL DEFAULT 0",
                "ALTER TABLE notes ADD COLUMN is_archived INTEGER NOT NULL DEFAULT 0",
                "CREATE INDEX notes_active_view_updated_idx ON notes(is_pinned DESC, is_archived, "
                "updated_at DESC) WHERE deleted_at IS NULL",
                "PRAGMA user_version = 2"};
    case 3:
        return {"CREATE TABLE folders (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                "parent_id INTEGER REFERENCES folders(id) ON DELETE SET NULL, created_at TEXT NOT "
                "NULL)",
                "ALTER TABLE notes ADD COLUMN folder_id INTEGER REFERENCES folders(id) ON DELETE "
                "SET NULL",
                "CREATE INDEX notes_folder_updated_idx ON notes(folder_id, updated_at DESC) WHERE "
                "deleted_at IS NULL",
                "PRAGMA user_version = 3"};
    case 4:
        return {"ALTER TABLE notes ADD COLUMN note_type TEXT NOT NULL DEFAULT 'note'",
                "CREATE INDEX notes_scratchpad_idx ON notes(note_type) WHERE note_type = "
                "'scratchpad'",
                "PRAGMA user_version = 4"};
    case 5:
        return {"CREATE TABLE clipboard_history (id INTEGER PRIMARY KEY AUTOINCREMENT, content "
                "TEXT NOT NULL, created_at TEXT NOT NULL, last_used_at TEXT NOT NULL, source_app "
                "TEXT, expires_at TEXT)",
                "CREATE INDEX clipboard_history_last_used_idx ON clipboard_history(last_used_at "
                "DESC)",
                "CREATE VIRTUAL TABLE clipboard_fts USING fts5(content, "
                "content='clipboard_history', content_rowid='id')",
                "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                "INSERT INTO settings (key, value) VALUES ('clipboard_monitoring', '0')",
                "INSERT INTO settings (key, value) VALUES ('clipboard_retention_days', '30')",
                "PRAGMA user_version = 5"};
    case 6:
        // Versions 6 and 7 add only indexes, so they change no rows.
        return {"CREATE INDEX notes_view_order_idx ON notes(is_archived, is_pinned DESC, "
                "updated_at DESC, id DESC) WHERE deleted_at IS NULL AND note_type = 'note'",
                "CREATE INDEX notes_hit_order_idx ON notes(id, deleted_at, updated_at)",
                "PRAGMA user_version = 6"};
    case 7:
        return {"CREATE INDEX notes_view_count_idx ON notes(is_archived, is_pinned) WHERE "
                "deleted_at IS NULL AND note_type = 'note'",
                "CREATE INDEX notes_folder_order_idx ON notes(folder_id, is_archived, is_pinned "
                "DESC, updated_at DESC, id DESC) WHERE deleted_at IS NULL AND note_type = 'note'",
                "CREATE INDEX notes_trash_order_idx ON notes(updated_at DESC, id DESC) WHERE "
                "deleted_at IS NOT NULL AND note_type = 'note'",
                "PRAGMA user_version = 7"};
    case 8:
        // note_counts keeps one count per (folder, with 0 for none; archived; pinned; trashed)
        // bucket, and only rows of type 'note' are counted. It is seeded from existing rows and
        // then kept up to date by triggers. The update trigger takes one from the old bucket and
        // adds one to the new bucket. For example, pinning an active note with no folder moves one
        // count from (0,0,0,0) to (0,0,1,0). A row changing from 'scratchpad' to 'note' only adds
        // a count, because the decrement requires the old type to be 'note'.
        return {"CREATE TABLE note_counts (folder INTEGER NOT NULL, is_archived INTEGER NOT NULL, "
                "is_pinned INTEGER NOT NULL, trashed INTEGER NOT NULL, n INTEGER NOT NULL, "
                "PRIMARY KEY (folder, is_archived, is_pinned, trashed)) WITHOUT ROWID",
                "INSERT INTO note_counts SELECT ifnull(folder_id, 0), is_archived, is_pinned, "
                "deleted_at IS NOT NULL, count(*) FROM notes WHERE note_type = 'note' GROUP BY 1, "
                "2, 3, 4",
                "CREATE TRIGGER notes_count_insert AFTER INSERT ON notes WHEN NEW.note_type = "
                "'note' BEGIN INSERT INTO note_counts VALUES (ifnull(NEW.folder_id, 0), "
                "NEW.is_archived, NEW.is_pinned, NEW.deleted_at IS NOT NULL, 1) ON CONFLICT "
                "(folder, is_archived, is_pinned, trashed) DO UPDATE SET n = n + 1; END",
                "CREATE TRIGGER notes_count_delete AFTER DELETE ON notes WHEN OLD.note_type = "
                "'note' BEGIN UPDATE note_counts SET n = n - 1 WHERE folder = "
                "ifnull(OLD.folder_id, 0) AND is_archived = OLD.is_archived AND is_pinned = "
                "OLD.is_pinned AND trashed = (OLD.deleted_at IS NOT NULL); END",
                "CREATE TRIGGER notes_count_update AFTER UPDATE OF folder_id, is_archived, "
                "is_pinned, deleted_at, note_type ON notes BEGIN UPDATE note_counts SET n = n - 1 "
                "WHERE OLD.note_type = 'note' AND folder = ifnull(OLD.folder_id, 0) AND "
                "is_archived = OLD.is_archived AND is_pinned = OLD.is_pinned AND trashed = "
                "(OLD.deleted_at IS NOT NULL); INSERT INTO note_counts SELECT "
                "ifnull(NEW.folder_id, 0), NEW.is_archived, NEW.is_pinned, NEW.deleted_at IS NOT "
                "NULL, 1 WHERE NEW.note_type = 'note' ON CONFLICT (folder, is_archived, "
                "is_pinned, trashed) DO UPDATE SET n = n + 1; END",
                "PRAGMA user_version = 8"};
    default:
        return {};
    }
}

// Concatenates migrations 1 through `version` in order. For example, 3 yields the statements of 1,
// 2 and 3, and 0 or less yields nothing.
QStringList statementsUpTo(int version) {
    QStringList statements;
    for (int v = 1; v <= version; ++v) {
        statements += migrationStatements(v);
    }
    return statements;
}

// Two notes (and their index rows) in a file of the given version; the second is pinned
// from version 2 on.
QStringList noteRows(int version) {
    // Version 1 has no is_pinned column, so the column and its value are added only from version 2
    // on. With version 1, "Second" stays unpinned, which is why the test expects 0 pinned notes
    // there. The index rows use rowids 1 and 2, the ids the two inserts receive in an empty table.
    const QString columns = version >= 2 ? QStringLiteral(", is_pinned") : QString();
    const QString pinned = version >= 2 ? QStringLiteral(", 1") : QString();
    return {QStringLiteral("INSERT INTO notes (title, content_html, plain_text, created_at, "
                           "updated_at) VALUES ('First', '<p>one</p>', 'one', "
                           "'2024-01-01T10:00:00.000Z', '2024-01-01T10:00:00.000Z')"),
            QStringLiteral("INSERT INTO notes (title, content_html, plain_text, created_at, "
                           "updated_at%1) VALUES ('Second', '<p>two</p>', 'two', "
                           "'2024-01-02T10:00:00.000Z', '2024-01-02T10:00:00.000Z'%2)")
                .arg(columns, pinned),
            QStringLiteral("INSERT INTO notes_fts (rowid, title, plain_text) VALUES (1, 'First', "
                           "'one'), (2, 'Second', 'two')")};
}

// The repository's own connection, to look at per-connection state such as foreign keys.
QSqlDatabase repositoryConnection() {
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QLatin1String("quillarium_")) &&
            !name.startsWith(QLatin1String("quillarium_restore_verify_"))) {
            return QSqlDatabase::database(name, false);
        }
    }
    return {};
}

} // namespace

class SchemaTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newFileGetsCurrentSchema() {
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        QCOMPARE(db.repository().databaseUserVersion(nullptr), 8);
        QCOMPARE(db.scalar("PRAGMA user_version").toInt(), 8);

        // Exactly the named objects; FTS5 shadow tables and SQLite's own are not ours.
        QCOMPARE(db.scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                           "WHERE name NOT GLOB 'sqlite_*' AND name NOT GLOB 'notes_fts_*' AND "
                           "name NOT GLOB 'clipboard_fts_*' ORDER BY name)")
                     .toString()
                     .split(','),
                 QStringList({"clipboard_fts",
                              "clipboard_history",
                              "clipboard_history_last_used_idx",
                              "folders",
                              "note_counts",
                              "notes",
                              "notes_active_updated_idx",
                              "notes_active_view_updated_idx",
                              "notes_count_delete",
                              "notes_count_insert",
                              "notes_count_update",
                              "notes_folder_order_idx",
                              "notes_folder_updated_idx",
                              "notes_fts",
                              "notes_hit_order_idx",
                              "notes_scratchpad_idx",
                              "notes_trash_order_idx",
                              "notes_view_count_idx",
                              "notes_view_order_idx",
                              "settings"}));
        // A new file is seeded with exactly these two defaults, sorted by key.
        QCOMPARE(db.scalar("SELECT group_concat(key || '=' || value, ',') FROM (SELECT key, "
                           "value FROM settings ORDER BY key)")
                     .toString(),
                 QStringLiteral("clipboard_monitoring=0,clipboard_retention_days=30"));

        // foreign_keys is a per-connection setting, so it is read on the repository's own
        // connection; any other connection would report its own value.
        QSqlQuery foreignKeys(repositoryConnection());
        QVERIFY(foreignKeys.exec("PRAGMA foreign_keys"));
        QVERIFY(foreignKeys.next());
        QCOMPARE(foreignKeys.value(0).toInt(), 1);
    }

    // Every released version below the current one. The file for version N holds the migrations up
    // to N plus two notes.
    void olderVersionsMigrateAndKeepRows_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
        QTest::newRow("version 3") << 3;
        QTest::newRow("version 4") << 4;
        QTest::newRow("version 5") << 5;
        QTest::newRow("version 6") << 6;
        QTest::newRow("version 7") << 7;
    }
    void olderVersionsMigrateAndKeepRows() {
        QFETCH(int, version);
        TestDatabase db;
        QString error;
        // The file is built before the repository opens it, so the migration runs over existing
        // rows.
        QVERIFY2(buildDatabaseFile(db.path(), statementsUpTo(version) + noteRows(version), &error),
                 qPrintable(error));

        QVERIFY2(db.open(), qPrintable(db.lastError()));
        QCOMPARE(db.scalar("PRAGMA user_version").toInt(), 8);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM notes").toInt(), 2);
        // The notes already there are counted.
        QCOMPARE(db.repository().countNotes(NoteView::Active, std::nullopt, &error), 2);
        // Only the "Second" note is pinned, and only when the file had the is_pinned column.
        QCOMPARE(db.repository().countNotes(NoteView::Pinned, std::nullopt, &error),
                 version >= 2 ? 1 : 0);
        // Notes that existed before the migration take the later defaults: no folder, type 'note',
        // not archived, not trashed.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM notes WHERE folder_id IS NULL AND note_type = "
                           "'note' AND deleted_at IS NULL AND is_archived = 0")
                     .toInt(),
                 2);
        QCOMPARE(db.scalar("SELECT title || '|' || content_html || '|' || plain_text || '|' || "
                           "created_at FROM notes WHERE id = 2")
                     .toString(),
                 QStringLiteral("Second|<p>two</p>|two|2024-01-02T10:00:00.000Z"));
        // The pin flag survives every later migration.
        QCOMPARE(db.scalar("SELECT is_pinned FROM notes WHERE id = 2").toInt(),
                 version >= 2 ? 1 : 0);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM settings").toInt(), 2);
        // The index rows noteRows wrote must still agree with the notes after the upgrade.
        QVERIFY(db.ftsIntegrityOk("notes_fts"));
        QVERIFY(db.repository().checkIntegrity(&error));
    }

    void newerVersionIsRefusedUntouched() {
        TestDatabase db;
        QString error;
        QVERIFY2(buildDatabaseFile(
                     db.path(), statementsUpTo(8) + QStringList{"PRAGMA user_version = 9"}, &error),
                 qPrintable(error));
        // The file's bytes are captured before opening, so the test can show the refused open
        // wrote nothing at all.
        const QByteArray before = fileBytes(db.path());

        QVERIFY(!db.open());
        QCOMPARE(db.lastError(),
                 QStringLiteral("Database schema version 9 is newer than this application "
                                "supports."));
        // The repository is disconnected before the file is read again.
        db.repository().disconnect();
        QCOMPARE(fileBytes(db.path()), before);
    }

    // Each data row is a text substitution applied to the full version 8 SQL, together with the
    // exact message the repository must give.
    void damagedSchemaIsRefusedUntouched_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        // An empty `to` drops every statement that mentions `from`.
        QTest::newRow("settings table missing")
            << "settings"
            << ""
            << "Schema validation failed: required tables or indexes are missing.";
        QTest::newRow("a count trigger missing")
            << "CREATE TRIGGER notes_count_update"
            << ""
            << "Schema validation failed: required tables or indexes are missing.";
        QTest::newRow("notes column missing")
            << "content_html TEXT NOT NULL, "
            << " "
            << "Schema validation failed: required notes column 'content_html' is missing.";
        QTest::newRow("clipboard column missing")
            << "source_app TEXT, "
            << " "
            << "Schema validation failed: required clipboard_history column 'source_app' is "
               "missing.";
        // The foreign key still exists but deletes notes along with their folder, which validation
        // must reject just like a missing key.
        QTest::newRow("notes.folder_id cascades")
            << "folder_id INTEGER REFERENCES folders(id) ON DELETE SET NULL"
            << "folder_id INTEGER REFERENCES folders(id) ON DELETE CASCADE"
            << "Schema validation failed: notes.folder_id foreign key is missing or unsafe.";
        QTest::newRow("folders.parent_id without foreign key")
            << "parent_id INTEGER REFERENCES folders(id) ON DELETE SET NULL"
            << "parent_id INTEGER"
            << "Schema validation failed: folders.parent_id foreign key is missing or unsafe.";
    }
    void damagedSchemaIsRefusedUntouched() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);

        QStringList statements;
        // The loop takes each statement by value, so replace edits the copy and not the list that
        // statementsUpTo returns.
        for (QString statement : statementsUpTo(8)) {
            if (!statement.contains(from)) {
                statements << statement;
            } else if (!to.isEmpty()) {
                statements << statement.replace(from, to);
            }
        }
        // This guards against a `from` that matches nothing, which would test an intact schema and
        // yield no refusal.
        QVERIFY(statements != statementsUpTo(8));
        TestDatabase db;
        QString error;
        QVERIFY2(buildDatabaseFile(db.path(), statements, &error), qPrintable(error));
        const QByteArray before = fileBytes(db.path());

        QVERIFY(!db.open());
        QCOMPARE(db.lastError(), message);
        db.repository().disconnect();
        QCOMPARE(fileBytes(db.path()), before);
    }

    // The file sits at version 3 with two notes, plus an index already named notes_scratchpad_idx,
    // so migration 4's CREATE INDEX of that name fails.
    void failedMigrationIsRetriedOnNextOpen() {
        TestDatabase db;
        QString error;
        // An object already holding migration 4's index name makes that migration fail.
        QVERIFY2(buildDatabaseFile(db.path(),
                                   statementsUpTo(3) + noteRows(3) +
                                       QStringList{"CREATE INDEX notes_scratchpad_idx ON "
                                                   "notes(title)"},
                                   &error),
                 qPrintable(error));

        QVERIFY(!db.open());
        QVERIFY2(
            db.lastError().startsWith(QStringLiteral("Schema migration to version 4 failed: ")),
            qPrintable(db.lastError()));
        QVERIFY2(db.lastError().contains(QStringLiteral("notes_scratchpad_idx")),
                 qPrintable(db.lastError()));
        // The whole migration rolled back: still version 3, without the new column.
        QCOMPARE(db.scalar("PRAGMA user_version").toInt(), 3);
        // The rollback also removed migration 4's ALTER TABLE, so note_type is absent.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM pragma_table_info('notes') WHERE name = "
                           "'note_type'")
                     .toInt(),
                 0);

        // Removes the conflicting index through the side connection, then closes that connection
        // before the repository opens the file again.
        db.exec("DROP INDEX notes_scratchpad_idx");
        db.closeSide();
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        // The retry runs migrations 4 to 8, and both existing notes take the note_type default
        // 'note'.
        QCOMPARE(db.scalar("PRAGMA user_version").toInt(), 8);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM notes WHERE note_type = 'note'").toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(SchemaTest)
#include "tst_schema.moc"
