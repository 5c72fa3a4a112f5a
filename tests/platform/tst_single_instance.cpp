/*
 * Checks that one database file is held by one running program at a time. Owner keeps a child
 * program running on a database and reads its stdout line by line, while runChild runs a child to
 * its end and keeps its exit code and output. In these tests a child that gets the database prints
 * "first" and stays running. A later child prints "handed over", and the owner then prints
 * "received:" followed by the later child's files joined with "|". The last test does the same
 * with the real application and counts the imported note through a read-only SQLite connection of
 * its own.
 */
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using quillarium::platform::SingleInstance;

namespace {

// A program that claims a database and keeps running, read line by line.
class Owner {
public:
    // The process is started without waiting for it; the first nextLine call does the waiting
    // until the child prints.
    Owner(const QString& database) {
        m_process.setProgram(QStringLiteral(SINGLE_INSTANCE_CHILD));
        m_process.setArguments({database});
        m_process.start();
    }
    // Kills and reaps the child so it does not outlive the test that made it.
    ~Owner() {
        m_process.kill();
        m_process.waitForFinished();
    }
    // The next line it prints, or an empty text after `timeoutMs`.
    QString nextLine(int timeoutMs = 5000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            // The wait is at least 1 ms, so a deadline that has just run out never passes a zero
            // or negative timeout to waitForReadyRead.
            m_process.waitForReadyRead(qMax<qint64>(1, deadline.remainingTime()));
        }
        // Only a complete line counts, so a partial line still buffered at the deadline gives an
        // empty result.
        return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed()
                                       : QString();
    }
    void kill() {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// The defaults, -1 and an empty output, are what a timed-out run returns through {}.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs the child to its end on `database` with `files`.
Run runChild(const QString& database, const QStringList& files) {
    QProcess process;
    process.start(QStringLiteral(SINGLE_INSTANCE_CHILD), QStringList{database} + files);
    // A child still running after 10 s is killed and gives the default Run, so the comparisons
    // fail instead of the test hanging.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // Output is trimmed, so a child that prints one line compares equal to that line's text
    // without its newline.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void laterStartsHandOverTheirFiles() {
        QTemporaryDir dir;
        const QString database = dir.filePath("notes.db");
        Owner owner(database);
        QCOMPARE(owner.nextLine(), QStringLiteral("first"));

        // "/tmp/b c.txt" arriving whole in the owner's line shows that a path with a space stays
        // one argument through the hand-over.
        const Run second = runChild(database, {"/tmp/a.md", "/tmp/b c.txt"});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.output, QStringLiteral("handed over"));
        QCOMPARE(owner.nextLine(), QStringLiteral("received: /tmp/a.md|/tmp/b c.txt"));

        // The same file reached through another path is the same database.
        QVERIFY(QDir().mkpath(dir.filePath("sub")));
        // "sub/../notes.db" names the same file by another path; the owner receiving it shows both
        // spellings count as one database. With no files, the owner prints "received:" and nothing
        // after it.
        const Run third = runChild(dir.filePath("sub/../notes.db"), {});
        QCOMPARE(third.output, QStringLiteral("handed over"));
        QCOMPARE(owner.nextLine(), QStringLiteral("received:"));
        // Each start arrives once.
        QCOMPARE(owner.nextLine(300), QString());
    }

    // Both owners print "first", and a hand-over for two.db reaches only its owner: the owner of
    // one.db reads nothing within 300 ms.
    void differentDatabasesRunSideBySide() {
        QTemporaryDir dir;
        Owner first(dir.filePath("one.db"));
        Owner second(dir.filePath("two.db"));
        QCOMPARE(first.nextLine(), QStringLiteral("first"));
        QCOMPARE(second.nextLine(), QStringLiteral("first"));
        QCOMPARE(runChild(dir.filePath("two.db"), {"x.md"}).output, QStringLiteral("handed over"));
        QCOMPARE(second.nextLine(), QStringLiteral("received: x.md"));
        QCOMPARE(first.nextLine(300), QString());
    }

    void lockOfAKilledProgramIsTakenOver() {
        QTemporaryDir dir;
        const QString database = dir.filePath("notes.db");
        Owner crashed(database);
        QCOMPARE(crashed.nextLine(), QStringLiteral("first"));
        crashed.kill();
        // After SIGKILL the lock file is still there, yet the next owner prints "first", so a
        // leftover lock file alone does not keep a database taken.
        QVERIFY(QFile::exists(SingleInstance::lockFilePath(database)));

        Owner next(database);
        QCOMPARE(next.nextLine(), QStringLiteral("first"));
        QCOMPARE(runChild(database, {"y.md"}).output, QStringLiteral("handed over"));
        QCOMPARE(next.nextLine(), QStringLiteral("received: y.md"));
    }

    // The application itself: a second start with a note file imports it in
    // the running program, once, and ends.
    void applicationImportsHandedOverFilesOnce() {
        QTemporaryDir dir;
        const QString database = dir.filePath("notes.db");
        const QString note = dir.filePath("handed.md");
        {
            QFile file(note);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("# Handed over\n\nmarker-4711\n");
        }
        QProcess first;
        first.start(QStringLiteral(QUILLARIUM_PROGRAM), {"--database", database});
        QVERIFY(first.waitForStarted());
        // The first program owns the database once its lock file is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstance::lockFilePath(database)), 10000);

        QProcess second;
        second.start(QStringLiteral(QUILLARIUM_PROGRAM), {"--database", database, note});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        // The first program still runs after the second exits with 0, so the second handed its
        // file over instead of taking over.
        QCOMPARE(first.state(), QProcess::Running);

        // A fresh UUID as connection name keeps addDatabase from replacing any other connection.
        const QString name = QUuid::createUuid().toString();
        int count = 0;
        {
            QSqlDatabase side = QSqlDatabase::addDatabase("QSQLITE", name);
            side.setDatabaseName(database);
            // Read-only, so the check does not write to a file the running program owns.
            side.setConnectOptions("QSQLITE_OPEN_READONLY");
            QVERIFY(side.open());
            const QDeadlineTimer deadline(10000);
            // Polls every 50 ms for up to 10 s; a query that fails, for example before the table
            // exists, just leaves the count at zero.
            while (count == 0 && !deadline.hasExpired()) {
                QSqlQuery query(side);
                if (query.exec(
                        "SELECT COUNT(*) FROM notes WHERE plain_text LIKE '%marker-4711%'") &&
                    query.next()) {
                    count = query.value(0).toInt();
                }
                QTest::qWait(50);
            }
            // Waits another 300 ms and counts again, so a second import arriving late shows up as
            // a count of 2.
            QTest::qWait(300);
            QSqlQuery again(side);
            QVERIFY(again.exec("SELECT COUNT(*) FROM notes WHERE plain_text LIKE '%marker-4711%'"));
            QVERIFY(again.next());
            count = again.value(0).toInt();
            side.close();
        }
        // The handle went out of scope in the block above, so the connection is no longer in use
        // when it is removed.
        QSqlDatabase::removeDatabase(name);
        // The program is killed before the comparison, so a failing count does not leave it
        // running.
        first.kill();
        first.waitForFinished();
        QCOMPARE(count, 1);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
