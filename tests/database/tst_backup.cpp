/*
 * Exercises the repository's backup, integrity check and restore against real database files in a
 * temporary folder. Each test opens a TestDatabase, seeds notes with addNote, which writes both
 * the notes row and its notes_fts row so the two stay consistent, then drives backupTo,
 * checkIntegrity or restoreFrom. Results are read back through scalarIn, which opens its own
 * read-only connection, so a backup or safety copy is inspected apart from the repository's
 * connection. After each restore attempt the tests also check that no verification connection is
 * left behind, that the repository is open, and how many pre-restore safety copies sit beside the
 * live file.
 */
#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

using quillarium::database::SQLiteNoteRepository;
using namespace quillarium::tests;

namespace {

// Titles in id order joined by commas, so two addNote calls read back as "Alpha,Beta"; used alike
// on the live database, on backups and on safety copies.
const QString kTitles =
    QStringLiteral("SELECT group_concat(title, ',') FROM (SELECT title FROM notes ORDER BY id)");

// A note and its search-index row, written the way the program stores them.
void addNote(TestDatabase& db, const QString& title) {
    // Fixed timestamps keep rows comparable across files; content_html wraps the title in a
    // paragraph and plain_text repeats it.
    db.exec("INSERT INTO notes (title, content_html, plain_text, created_at, updated_at) VALUES "
            "(?, ?, ?, '2024-03-01T08:00:00.000Z', '2024-03-01T08:00:00.000Z')",
            {title, "<p>" + title + "</p>", title});
    // last_insert_rowid() still names the notes row inserted just before, so the index row gets
    // the same id; without this second insert checkIntegrity would report a mismatch.
    db.exec("INSERT INTO notes_fts (rowid, title, plain_text) SELECT id, title, plain_text FROM "
            "notes WHERE id = last_insert_rowid()");
}

// First value of a query on any file, through a read-only connection of its own.
QVariant scalarIn(const QString& path, const QString& sql) {
    // A fresh UUID in the name keeps each call's connection apart from every other registered
    // connection, the repository's included.
    const QString name = QStringLiteral("test_read_") + QUuid::createUuid().toString();
    QVariant value;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        // Read-only, so inspecting a backup or safety copy cannot alter the bytes the tests later
        // compare.
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (database.open()) {
            QSqlQuery query(database);
            // A failed open or query leaves value invalid, so the caller's comparison fails rather
            // than the helper crashing.
            if (query.exec(sql) && query.next()) {
                value = query.value(0);
            }
        }
        database.close();
    }
    // The QSqlDatabase handle went out of scope at the closing brace, as Qt needs before a
    // connection can be removed without it still being in use.
    QSqlDatabase::removeDatabase(name);
    return value;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // True only when every byte was written; an empty array writes nothing and still succeeds,
    // which is how the "empty" case gets a zero-length file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList verifyConnections() {
    // Connections restoreFrom registers while checking a candidate; an empty list after a restore
    // shows each of them was removed.
    return QSqlDatabase::connectionNames().filter(QStringLiteral("quillarium_restore_verify_"));
}

QStringList safetyCopies(const TestDatabase& db) {
    // Files beside the live database that match the safety-copy pattern; a restore that never
    // replaced the database must leave none.
    return QDir(db.dirPath()).entryList({QStringLiteral("notes.db.pre-restore-*")}, QDir::Files);
}

} // namespace

// Each slot with a _data partner runs once per row added there, with QFETCH reading that row's
// columns.
class BackupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The second row needs folders created on the way; the third puts quotes and SQL text in the
    // file name, which must be taken as a plain name.
    void backupWritesCompleteCopy_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "backup.db";
        QTest::newRow("missing directories") << "new/deeper/backup.db";
        QTest::newRow("apostrophes") << "O'Brien's notes/it''s'; DROP TABLE notes; --.db";
    }
    void backupWritesCompleteCopy() {
        QFETCH(QString, name);
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        addNote(db, "Alpha");
        addNote(db, "Beta");

        const QString target = db.filePath(name);
        // Pre-filled so the test can see that success leaves the error text unset.
        QString error = QStringLiteral("untouched");
        QVERIFY2(db.repository().backupTo(target, &error), qPrintable(error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QVERIFY(QFileInfo(target).isFile());
        QCOMPARE(scalarIn(target, kTitles).toString(), QStringLiteral("Alpha,Beta"));
        // The copy carries the schema version, 8, not just the rows.
        QCOMPARE(scalarIn(target, "PRAGMA user_version").toInt(), 8);
        // Copying leaves the live database's rows as they were.
        QCOMPARE(db.scalar(kTitles).toString(), QStringLiteral("Alpha,Beta"));
    }

    void backupRefusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message"); // %1 is the temporary folder
        // The closed-database check comes before path validation, so a blank path still reports
        // the closed database.
        QTest::newRow("closed before blank path") << "close"
                                                  << "  "
                                                  << "Database is not open.";
        QTest::newRow("empty path") << ""
                                    << ""
                                    << "Backup path is required.";
        QTest::newRow("blank path") << ""
                                    << " \t "
                                    << "Backup path is required.";
        QTest::newRow("existing file") << "file"
                                       << "%1/taken.db"
                                       << "Backup path already exists: %1/taken.db";
        QTest::newRow("existing directory") << "directory"
                                            << "%1/taken.db"
                                            << "Backup path already exists: %1/taken.db";
        // The blocker setup makes taken.db a plain file, so the folder taken.db/sub below it
        // cannot be made.
        QTest::newRow("directory cannot be created")
            << "blocker"
            << "%1/taken.db/sub/backup.db"
            << "Cannot create backup directory '%1/taken.db/sub'.";
    }
    void backupRefusals() {
        QFETCH(QString, setup);
        QFETCH(QString, path);
        QFETCH(QString, message);
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        const QString taken = db.filePath(QStringLiteral("taken.db"));
        // Written to taken.db in the file and blocker cases and compared after the refusal,
        // showing backupTo did not overwrite it.
        const QByteArray precious("precious bytes");
        if (setup == QLatin1String("close")) {
            db.repository().disconnect();
        } else if (setup == QLatin1String("file") || setup == QLatin1String("blocker")) {
            QVERIFY(writeFile(taken, precious));
        } else if (setup == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(taken));
        }
        // Paths and messages hold %1 for the temporary folder, known only once db is open.
        path.replace(QLatin1String("%1"), db.dirPath());
        message.replace(QLatin1String("%1"), db.dirPath());

        QString error;
        QVERIFY(!db.repository().backupTo(path, &error));
        QCOMPARE(error, message);
        if (setup == QLatin1String("file") || setup == QLatin1String("blocker")) {
            QCOMPARE(fileBytes(taken), precious);
        }
    }

    void checkIntegrity_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("healthy") << ""
                                 << "";
        // Two addNote rows plus this unindexed note give the counts 3 notes and 2 indexed rows.
        QTest::newRow("note without index row")
            << "INSERT INTO notes (title, content_html, plain_text, created_at, updated_at) "
               "VALUES ('Lost', '', 'Lost', '2024-01-01T00:00:00.000Z', "
               "'2024-01-01T00:00:00.000Z')"
            << "Search index mismatch: 3 notes, 2 indexed rows.";
        // Rowid 99 has no note, so the index counts one row more than notes.
        QTest::newRow("index row without note")
            << "INSERT INTO notes_fts (rowid, title, plain_text) VALUES (99, 'Ghost', 'ghost')"
            << "Search index mismatch: 2 notes, 3 indexed rows.";
    }
    void checkIntegrity() {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        addNote(db, "Alpha");
        addNote(db, "Beta");
        if (!damage.isEmpty()) {
            db.exec(damage);
        }

        QString error = QStringLiteral("untouched");
        const bool healthy = db.repository().checkIntegrity(&error);
        // checkIntegrity returns true exactly when the row expects no message, and then leaves the
        // error untouched.
        QCOMPARE(healthy, message.isEmpty());
        QCOMPARE(error, message.isEmpty() ? QStringLiteral("untouched") : message);
    }

    void restoreRefusesUnusableFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // %1 is the candidate's path
        // prefixOnly rows compare only the start of the message, since the detail after it comes
        // from SQLite.
        QTest::addColumn<bool>("prefixOnly");
        QTest::newRow("missing file") << "missing"
                                      << "Backup file does not exist: %1" << false;
        QTest::newRow("directory") << "directory"
                                   << "Backup file does not exist: %1" << false;
        QTest::newRow("empty file") << "empty"
                                    << "Backup file is not a Quillarium database: %1" << false;
        QTest::newRow("random bytes")
            << "random"
            << "Backup integrity check failed: file is not a database" << true;
        // Each length keeps only that many leading bytes of a full backup; the size check below
        // makes every cut shorter than the file.
        for (const int length : {50, 100, 4096, 10000}) {
            QTest::addRow("truncated to %d bytes", length)
                << QStringLiteral("truncate:%1").arg(length)
                << "Backup integrity check failed: database disk image is malformed" << true;
        }
        // A negative length drops that many bytes from the end instead, here the last 4096.
        QTest::newRow("truncated by one page")
            << "truncate:-4096"
            << "Backup integrity check failed: database disk image is malformed" << true;
        // A valid SQLite file whose only table is a notes table with id and title.
        QTest::newRow("other SQLite database")
            << "foreign"
            << "Backup file is not a Quillarium database: %1" << false;
        // A real backup with user_version raised to 9.
        QTest::newRow("newer schema")
            << "newer"
            << "Backup file schema version 9 is newer than this application supports." << false;
    }
    void restoreRefusesUnusableFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, prefixOnly);
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        addNote(db, "Alpha");
        addNote(db, "Beta");
        db.closeSide();

        const QString candidate = db.filePath(QStringLiteral("candidate.db"));
        QString error;
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(candidate));
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(writeFile(candidate, {}));
        } else if (kind == QLatin1String("random")) {
            // 8192 bytes filled as 2048 random 32-bit words.
            QByteArray noise(8192, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()),
                                                  noise.size() / 4);
            QVERIFY(writeFile(candidate, noise));
        } else if (kind.startsWith(QLatin1String("truncate:"))) {
            const QString full = db.filePath(QStringLiteral("full.db"));
            QVERIFY2(db.repository().backupTo(full, &error), qPrintable(error));
            const QByteArray bytes = fileBytes(full);
            const int length = kind.section(':', 1).toInt();
            // More than four 4096-byte pages, so both the 10000-byte cut and the one-page cut lose
            // data.
            QVERIFY(bytes.size() > 4096 * 4);
            QVERIFY(writeFile(candidate,
                              length > 0 ? bytes.left(length) : bytes.left(bytes.size() + length)));
        } else if (kind == QLatin1String("foreign")) {
            QVERIFY2(buildDatabaseFile(candidate,
                                       {"CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT)",
                                        "INSERT INTO notes (title) VALUES ('Intruder')"},
                                       &error),
                     qPrintable(error));
        } else if (kind == QLatin1String("newer")) {
            QVERIFY2(db.repository().backupTo(candidate, &error), qPrintable(error));
            QVERIFY2(buildDatabaseFile(candidate, {"PRAGMA user_version = 9"}, &error),
                     qPrintable(error));
        }
        // Both files are captured before the call so a refused restore can be shown to have
        // changed neither.
        const QByteArray candidateBefore = fileBytes(candidate);
        const QByteArray liveBefore = fileBytes(db.path());
        message.replace(QLatin1String("%1"), candidate);

        QVERIFY(!db.repository().restoreFrom(candidate, &error));
        if (prefixOnly) {
            QVERIFY2(error.startsWith(message), qPrintable(error));
        } else {
            QCOMPARE(error, message);
        }
        // A refusal leaves no verification connection, keeps the repository open on the untouched
        // live file, makes no safety copy, and the old rows still pass checkIntegrity.
        QVERIFY(verifyConnections().isEmpty());
        QVERIFY(db.repository().isOpen());
        QCOMPARE(fileBytes(db.path()), liveBefore);
        QCOMPARE(fileBytes(candidate), candidateBefore);
        QVERIFY(safetyCopies(db).isEmpty());
        QVERIFY2(db.repository().checkIntegrity(&error), qPrintable(error));
        QCOMPARE(db.scalar(kTitles).toString(), QStringLiteral("Alpha,Beta"));
    }

    void restoreReplacesDatabaseAndKeepsSafetyCopy() {
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        addNote(db, "Alpha");
        addNote(db, "Beta");
        const QString backup = db.filePath(QStringLiteral("backups/backup.db"));
        QString error;
        QVERIFY2(db.repository().backupTo(backup, &error), qPrintable(error));
        // Gamma exists only in the live file, so the titles read after restoring show the backup
        // replaced it.
        addNote(db, "Gamma");
        db.closeSide();
        const QByteArray backupBefore = fileBytes(backup);

        error = QStringLiteral("untouched");
        QVERIFY2(db.repository().restoreFrom(backup, &error), qPrintable(error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QVERIFY(db.repository().isOpen());
        QVERIFY(verifyConnections().isEmpty());
        QCOMPARE(db.scalar(kTitles).toString(), QStringLiteral("Alpha,Beta"));
        QVERIFY2(db.repository().checkIntegrity(&error), qPrintable(error));
        QCOMPARE(fileBytes(backup), backupBefore);

        // The previous database survives beside the live file, and nothing else is left there.
        const QStringList copies = safetyCopies(db);
        // Exactly one safety copy, named notes.db.pre-restore- followed by eight digits, a dash
        // and nine digits.
        QCOMPARE(copies.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^notes\\.db\\.pre-restore-\\d{8}-\\d{9}$"))
                     .match(copies.first())
                     .hasMatch(),
                 qPrintable(copies.first()));
        // The safety copy holds the database as it was before the restore, Gamma included.
        QCOMPARE(scalarIn(db.filePath(copies.first()), kTitles).toString(),
                 QStringLiteral("Alpha,Beta,Gamma"));
        db.closeSide();
        // Only the live file and the one safety copy remain; the backups folder is a directory, so
        // QDir::Files leaves it out.
        QCOMPARE(QDir(db.dirPath()).entryList(QDir::Files),
                 QStringList({"notes.db", copies.first()}));
    }

    void restoreMigratesOlderBackup() {
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        const QString backup = db.filePath(QStringLiteral("version1.db"));
        QString error;
        // A hand-built version 1 database: notes without note_type or folder_id, no settings
        // table, and one indexed note.
        QVERIFY2(
            buildDatabaseFile(
                backup,
                {"CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
                 "content_html TEXT NOT NULL, plain_text TEXT NOT NULL, created_at TEXT NOT NULL, "
                 "updated_at TEXT NOT NULL, deleted_at TEXT)",
                 "CREATE INDEX notes_active_updated_idx ON notes(updated_at DESC) WHERE "
                 "deleted_at IS NULL",
                 "CREATE VIRTUAL TABLE notes_fts USING fts5(title, plain_text, content='notes', "
                 "content_rowid='id')",
                 "PRAGMA user_version = 1",
                 "INSERT INTO notes (title, content_html, plain_text, created_at, updated_at) "
                 "VALUES ('Old', '<p>old</p>', 'old', '2020-01-01T00:00:00.000Z', "
                 "'2020-01-01T00:00:00.000Z')",
                 "INSERT INTO notes_fts (rowid, title, plain_text) VALUES (1, 'Old', 'old')"},
                &error),
            qPrintable(error));
        db.closeSide();

        QVERIFY2(db.repository().restoreFrom(backup, &error), qPrintable(error));
        // Restore migrated the copy to version 8, giving the old note the note_type "note" and no
        // folder.
        QCOMPARE(db.repository().databaseUserVersion(&error), 8);
        QCOMPARE(db.scalar("SELECT title || '|' || note_type || '|' || ifnull(folder_id, 'none') "
                           "FROM notes")
                     .toString(),
                 QStringLiteral("Old|note|none"));
        // The migration ran on the restored copy only; the backup file stays at version 1.
        QCOMPARE(scalarIn(backup, "PRAGMA user_version").toInt(), 1);
        QCOMPARE(safetyCopies(db).size(), 1);
    }

    void restoreOfUnusableSchemaPutsPreviousDatabaseBack() {
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        addNote(db, "Alpha");
        // Healthy as a file and at version 5, but refused by validation on reopening.
        const QString backup = db.filePath(QStringLiteral("damaged.db"));
        QString error;
        QVERIFY2(db.repository().backupTo(backup, &error), qPrintable(error));
        // Dropping settings leaves the file sound as SQLite but without a table the schema
        // requires.
        QVERIFY2(buildDatabaseFile(backup, {"DROP TABLE settings"}, &error), qPrintable(error));
        addNote(db, "Beta");
        db.closeSide();

        // The failure comes after the swap, so the previous database, Beta included, must be put
        // back.
        QVERIFY(!db.repository().restoreFrom(backup, &error));
        QCOMPARE(error, QStringLiteral("Schema validation failed: required tables or indexes are "
                                       "missing."));
        QVERIFY(db.repository().isOpen());
        QVERIFY2(db.repository().checkIntegrity(&error), qPrintable(error));
        QCOMPARE(db.scalar(kTitles).toString(), QStringLiteral("Alpha,Beta"));
        // The settings table is back with its two rows, showing the whole previous file returned.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM settings").toInt(), 2);
        // The safety copy made before the failed attempt remains.
        QCOMPARE(safetyCopies(db).size(), 1);
    }

    void restoreOnClosedRepositoryStillKeepsSafetyCopy() {
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        addNote(db, "Alpha");
        const QString backup = db.filePath(QStringLiteral("backup.db"));
        QString error;
        QVERIFY2(db.repository().backupTo(backup, &error), qPrintable(error));
        addNote(db, "Beta");
        db.closeSide();
        // With no open connection, restore must still copy the live file first and then open the
        // restored one.
        db.repository().disconnect();
        const QByteArray liveBefore = fileBytes(db.path());

        QVERIFY2(db.repository().restoreFrom(backup, &error), qPrintable(error));
        QVERIFY(db.repository().isOpen());
        QCOMPARE(db.scalar(kTitles).toString(), QStringLiteral("Alpha"));
        const QStringList copies = safetyCopies(db);
        QCOMPARE(copies.size(), 1);
        // The safety copy is byte for byte the live file as it stood before the restore.
        QCOMPARE(fileBytes(db.filePath(copies.first())), liveBefore);
    }
};

// Runs the tests under a console application object, with no GUI.
QTEST_GUILESS_MAIN(BackupTest)
#include "tst_backup.moc"
