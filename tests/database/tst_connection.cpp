/*
 * Exercises the connection lifecycle of `SQLiteNoteRepository`: construction, `open` and its
 * failure paths, a second `open` on the same object, two repositories sharing one file, and
 * `disconnect`. The tests watch the names the repositories register with `QSqlDatabase` to prove
 * that failed opens and disconnects leave no connection behind. Most tests go through
 * `TestDatabase`, whose `repository()` reference stays valid across `disconnect` and a later
 * `open`.
 */
#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using quillarium::database::SQLiteNoteRepository;
using namespace quillarium::tests;

namespace {

// Names under which repositories have registered their connections.
QStringList repositoryConnections() {
    // `filter` keeps every name containing the prefix, case-sensitively. Sorting lets two calls be
    // compared with `QCOMPARE` whatever order Qt lists the connections in.
    QStringList names = QSqlDatabase::connectionNames().filter(QStringLiteral("quillarium_"));
    names.sort();
    return names;
}

} // namespace

class ConnectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file name whose bytes are not valid in the file system's encoding
    // arrives with replacement characters: opening it would create another file.
    void pathNotRepresentableIsRefused() {
        QTemporaryDir dir;
        // The path carries U+FFFD, the character that stands in for undecodable bytes.
        const QString path = dir.filePath(QStringLiteral("notes-") + QChar::ReplacementCharacter +
                                          QStringLiteral(".db"));
        quillarium::database::SQLiteNoteRepository repository(path);
        QString error;
        QVERIFY(!repository.open(&error));
        QCOMPARE(error, QStringLiteral("The database path '%1' cannot be represented in the file "
                                       "system's encoding, so it was not opened. Rename the file "
                                       "or its folder and try again.")
                            .arg(path));
        // The directory is still empty, so the refusal happens before anything on disk is touched.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void relativePathIsMadeAbsoluteAndFolderCreated() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString previous = QDir::currentPath();
        // The working directory is changed only around construction and restored before `open`. So
        // the expected path can only match if the constructor itself made the path absolute.
        QDir::setCurrent(dir.path());
        SQLiteNoteRepository repository(QStringLiteral("nested/deeper/notes.db"));
        QDir::setCurrent(previous);

        const QString expected =
            QDir(dir.path()).filePath(QStringLiteral("nested/deeper/notes.db"));
        QCOMPARE(repository.databasePath(), expected);
        QCOMPARE(repository.databaseFilePath(), expected);
        // Construction touches nothing.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nested"))));
        QVERIFY(!repository.isOpen());

        // The sentinel shows that a successful `open` writes nothing to the error text.
        QString error = QStringLiteral("untouched");
        QVERIFY(repository.open(&error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QVERIFY(repository.isOpen());
        QVERIFY(QFileInfo(expected).isFile());
        // After the first `open` on a new file, user version 8 is reported, so opening brings a
        // fresh file to that schema version.
        QCOMPARE(repository.databaseUserVersion(&error), 8);
    }

    void folderThatCannotBeCreated() {
        QTemporaryDir dir;
        // A regular file named `blocker` makes `blocker/sub` impossible to create, because a path
        // component is a file.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = dir.filePath(QStringLiteral("blocker/sub"));
        SQLiteNoteRepository repository(folder + QStringLiteral("/notes.db"));

        QString error;
        QVERIFY(!repository.open(&error));
        QCOMPARE(error, QStringLiteral("Cannot create database directory '%1'.").arg(folder));
        QVERIFY(!repository.isOpen());
        // A failed `open` must not leave a registered `QSqlDatabase` connection.
        QVERIFY(repositoryConnections().isEmpty());
    }

    void fileThatCannotBeOpenedLeavesNoConnection() {
        QTemporaryDir dir;
        // A directory where the database file should be.
        const QString path = dir.filePath(QStringLiteral("notes.db"));
        // Making `notes.db` a directory lets folder creation succeed, so the failure comes from
        // SQLite itself.
        QVERIFY(QDir().mkpath(path));
        SQLiteNoteRepository repository(path);

        QString error;
        QVERIFY(!repository.open(&error));
        const QString prefix = QStringLiteral("Database open failed for '%1': ").arg(path);
        // The length check requires the driver's message to follow the fixed prefix, not just the
        // prefix alone.
        QVERIFY2(error.startsWith(prefix) && error.size() > prefix.size(), qPrintable(error));
        QVERIFY(!repository.isOpen());
        QVERIFY(repositoryConnections().isEmpty());
        QCOMPARE(repository.databaseUserVersion(&error), -1);
        QCOMPARE(error, QStringLiteral("Database is not open."));
    }

    void secondOpenMigratesAndValidatesAgain() {
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        const QStringList names = repositoryConnections();
        // This marker row proves that the second `open` keeps existing data rather than recreating
        // the file.
        db.exec("INSERT INTO settings (key, value) VALUES ('marker', 'kept')");

        QVERIFY2(db.open(), qPrintable(db.lastError()));
        // Reopening reuses the same connection name instead of registering another one.
        QCOMPARE(repositoryConnections(), names);
        QCOMPARE(db.scalar("SELECT value FROM settings WHERE key = 'marker'").toString(),
                 QStringLiteral("kept"));

        // The open connection is checked again, not reused blindly.
        db.exec("DROP TABLE settings");
        // With `settings` dropped on the live connection, `open` fails schema validation.
        QVERIFY(!db.open());
        QCOMPARE(db.lastError(),
                 QStringLiteral("Schema validation failed: required tables or indexes are "
                                "missing."));
    }

    void twoRepositoriesOnOneFile() {
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        const QStringList first = repositoryConnections();
        // Each open repository registers exactly one connection.
        QCOMPARE(first.size(), 1);

        QString error;
        {
            // The inner scope destroys `second` before the checks below run.
            SQLiteNoteRepository second(db.path());
            QVERIFY2(second.open(&error), qPrintable(error));
            const QStringList both = repositoryConnections();
            QCOMPARE(both.size(), 2);
            // The second repository registers its own name, distinct from the first.
            QVERIFY(both.contains(first.first()));
        }
        // Destroying one leaves the other registered and working.
        QCOMPARE(repositoryConnections(), first);
        QVERIFY(db.repository().isOpen());
        QCOMPARE(db.repository().databaseUserVersion(&error), 8);
        QVERIFY2(db.repository().checkIntegrity(&error), qPrintable(error));
    }

    void operationsFailAfterDisconnect() {
        TestDatabase db;
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        SQLiteNoteRepository& repository = db.repository();
        // `disconnect` removes the registered connection as well as closing it.
        repository.disconnect();
        QVERIFY(!repository.isOpen());
        QVERIFY(repositoryConnections().isEmpty());
        repository.disconnect(); // a second call is harmless

        const QString closed = QStringLiteral("Database is not open.");
        QString error;
        QCOMPARE(repository.databaseUserVersion(&error), -1);
        QCOMPARE(error, closed);
        error.clear();
        QVERIFY(!repository.checkIntegrity(&error));
        QCOMPARE(error, closed);
        error.clear();
        // A backup on a closed repository fails before any file is created; the check below
        // confirms the copy does not exist.
        QVERIFY(!repository.backupTo(db.filePath(QStringLiteral("copy.db")), &error));
        QCOMPARE(error, closed);
        QVERIFY(!QFileInfo::exists(db.filePath(QStringLiteral("copy.db"))));
        error.clear();
        QVERIFY(!repository.setAutoLockMinutes(5, &error));
        QCOMPARE(error, closed);

        // The same object can be opened again.
        QVERIFY2(db.open(), qPrintable(db.lastError()));
        // The same repository reference works again after `TestDatabase` reopens it.
        QCOMPARE(repository.databaseUserVersion(&error), 8);
    }
};

QTEST_GUILESS_MAIN(ConnectionTest)
#include "tst_connection.moc"
