#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

using quillarium::database::SQLiteNoteRepository;
using namespace quillarium::tests;

// Database files that carry objects of their own (code that would run on every
// save, tables that would collect data) are refused on open and on restore,
// before anything is written; SQLite's own and FTS5's own objects are fine.
class ForeignSchemaTest : public QObject {
    Q_OBJECT

private:
    // A complete database with one note, closed again, plus the lines of `extra` run on it.
    static bool buildWithExtra(TestDatabase& db, const QString& extra, QString* error) {
        if (!db.open()) {
            *error = db.lastError();
            return false;
        }
        db.exec("INSERT INTO notes (title, content_html, plain_text, created_at, updated_at) "
                "VALUES ('Kept', '<p>Kept</p>', 'Kept', '2024-03-01T08:00:00.000Z', "
                "'2024-03-01T08:00:00.000Z')");
        db.exec("INSERT INTO notes_fts (rowid, title, plain_text) SELECT id, title, plain_text "
                "FROM notes");
        // One statement per line.
        for (const QString& statement : extra.split('\n', Qt::SkipEmptyParts)) {
            db.exec(statement);
        }
        db.closeSide();
        db.repository().disconnect();
        return true;
    }

private Q_SLOTS:
    void refusedOnOpenAndRestore_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("object");
        QTest::newRow("trigger")
            << "CREATE TRIGGER keep_text AFTER UPDATE ON notes BEGIN UPDATE settings SET value = "
               "new.plain_text WHERE key = 'clipboard_monitoring'; END"
            << "trigger 'keep_text'";
        // A trigger of Quillarium's name is its own only with Quillarium's text.
        QTest::newRow("own trigger rewritten")
            << "DROP TRIGGER notes_count_insert\n"
               "CREATE TRIGGER notes_count_insert AFTER INSERT ON notes WHEN NEW.note_type = "
               "'note' BEGIN UPDATE settings SET value = NEW.plain_text WHERE key = "
               "'clipboard_monitoring'; END"
            << "trigger 'notes_count_insert'";
        QTest::newRow("view") << "CREATE VIEW everything AS SELECT * FROM notes"
                              << "view 'everything'";
        QTest::newRow("table") << "CREATE TABLE collected (text TEXT)"
                               << "table 'collected'";
        QTest::newRow("index") << "CREATE INDEX notes_title_idx ON notes(title)"
                               << "index 'notes_title_idx'";
        QTest::newRow("other virtual table") << "CREATE VIRTUAL TABLE other_fts USING fts5(text)"
                                             << "table 'other_fts'";
    }
    void refusedOnOpenAndRestore() {
        QFETCH(QString, extra);
        QFETCH(QString, object);

        TestDatabase hostile;
        QString error;
        QVERIFY2(buildWithExtra(hostile, extra, &error), qPrintable(error));
        const QByteArray hostileBytes = fileBytes(hostile.path());

        SQLiteNoteRepository opened(hostile.path());
        QVERIFY(!opened.open(&error));
        QCOMPARE(error, QStringLiteral("Database '%1' was not opened: it holds %2, which "
                                       "Quillarium does not create and will not run.")
                            .arg(hostile.path(), object));
        QCOMPARE(fileBytes(hostile.path()), hostileBytes);

        TestDatabase live;
        QVERIFY2(buildWithExtra(live, QString(), &error), qPrintable(error));
        QVERIFY2(live.repository().open(&error), qPrintable(error));
        live.repository().disconnect();
        const QByteArray liveBytes = fileBytes(live.path());
        QVERIFY2(live.repository().open(&error), qPrintable(error));
        QVERIFY(!live.repository().restoreFrom(hostile.path(), &error));
        QCOMPARE(error, QStringLiteral("Backup was not restored: it holds %1, which Quillarium "
                                       "does not create and will not run. The current database "
                                       "is unchanged.")
                            .arg(object));
        QVERIFY(live.repository().isOpen());
        live.repository().disconnect();
        QCOMPARE(fileBytes(live.path()), liveBytes);
        QCOMPARE(fileBytes(hostile.path()), hostileBytes);
        // Nothing is left beside the live file.
        QCOMPARE(QDir(live.dirPath()).entryList(QDir::Files), QStringList{"notes.db"});
    }

    // Statistics written by ANALYZE are SQLite's own and never block a file.
    void sqliteStatisticsAccepted() {
        TestDatabase db;
        QString error;
        QVERIFY2(buildWithExtra(db, "ANALYZE", &error), qPrintable(error));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"), 1);
        db.closeSide();
        QVERIFY2(db.repository().open(&error), qPrintable(error));
    }

    // A backup in WAL mode whose last commits are still in its -wal file is
    // restored with them, as one clean file.
    void restoreHonoursWalBesideBackup() {
        TestDatabase source;
        QString error;
        QVERIFY2(buildWithExtra(source, QString(), &error), qPrintable(error));
        const QString copyDir = source.filePath("copy");
        QVERIFY(QDir().mkpath(copyDir));
        const QString backup = copyDir + "/backup.db";
        {
            const QString name = QUuid::createUuid().toString();
            {
                QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", name);
                writer.setDatabaseName(source.path());
                QVERIFY(writer.open());
                QSqlQuery query(writer);
                QVERIFY(query.exec("PRAGMA journal_mode = WAL"));
                QVERIFY(query.exec("PRAGMA wal_autocheckpoint = 0"));
                QVERIFY(query.exec("UPDATE notes SET title = 'From the WAL'"));
                QVERIFY(query.exec("INSERT INTO notes_fts (notes_fts) VALUES ('rebuild')"));
                // Copied while the writer is open, so the commit is only in the -wal.
                QVERIFY(QFile::copy(source.path(), backup));
                QVERIFY(QFile::copy(source.path() + "-wal", backup + "-wal"));
                writer.close();
            }
            QSqlDatabase::removeDatabase(name);
        }

        TestDatabase live;
        QVERIFY2(live.open(), qPrintable(live.lastError()));
        QVERIFY2(live.repository().restoreFrom(backup, &error), qPrintable(error));
        const auto notes = live.repository().listNotes(&error);
        QCOMPARE(notes.size(), size_t(1));
        QCOMPARE(notes.front().title, QStringLiteral("From the WAL"));
        QVERIFY2(live.repository().checkIntegrity(&error), qPrintable(error));
        live.repository().disconnect();
        // Rollback-journal mode in the header: the restored file stands alone.
        const QByteArray header = fileBytes(live.path()).left(20);
        QCOMPARE(int(header.at(18)), 1);
        QVERIFY(!QFile::exists(live.path() + "-wal"));
    }
};

QTEST_GUILESS_MAIN(ForeignSchemaTest)
#include "tst_foreign_schema.moc"
