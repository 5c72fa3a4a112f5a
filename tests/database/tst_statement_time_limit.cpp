/*
 * Checks that a repository opened with a time limit per statement aborts any single statement that
 * runs past it, using one fixed error message, while long listings, failed saves and maintenance
 * behave as each test expects. Each test opens a fresh SQLiteNoteRepository in its own temporary
 * folder through openRepository. It then reaches the repository's own connection through
 * repositoryConnection and runs raw SQL there with run, which times the statement together with
 * the reading of its rows. runBeside prepares data over a second connection to the same file that
 * has no limit. cleanup destroys the repository before its folder, so the database is closed
 * before its files are removed.
 */
#include "database/SQLiteNoteRepository.h"
#include "database/StorageSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using quillarium::database::databaseError;
using quillarium::database::SQLiteNoteRepository;
using namespace std::chrono_literals;

namespace {

// Counts without end: only the time limit stops it.
const QString kEndlessCount =
    QStringLiteral("WITH RECURSIVE counter(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM counter) "
                   "SELECT count(*) FROM counter");

// A scheduler hiccup on a loaded machine, not a statement left running.
constexpr qint64 kMarginMs = 3000;

// The connection the repository opened (the only one of the test named like it).
QSqlDatabase repositoryConnection() {
    // QStringList::filter matches a substring, so any connection whose name contains "quillarium_"
    // counts; with none or several, an invalid default handle is returned and the caller's later
    // checks fail. The false argument looks up the connection without opening it.
    const QStringList names = QSqlDatabase::connectionNames().filter(QStringLiteral("quillarium_"));
    return names.size() == 1 ? QSqlDatabase::database(names.first(), false) : QSqlDatabase();
}

// Outcome of one timed statement: ok is false after any exec or fetch error, elapsedMs covers the
// exec and every row read, and error is set only when ok is false.
struct Timed {
    bool ok = false;
    qint64 elapsedMs = 0;
    QString error;
};

// Runs `sql` on `database` and reads all its rows.
Timed run(const QSqlDatabase& database, const QString& sql, const QString& context) {
    QSqlQuery query(database);
    // Forward-only lets the driver step through rows without keeping those already read.
    query.setForwardOnly(true);
    QElapsedTimer timer;
    timer.start();
    Timed result;
    result.ok = query.exec(sql);
    // The rows are drained because SQLite does much of its work while stepping, so the limit can
    // also strike inside next(). next() then just returns false, which is why the error is checked
    // after the loop and not only after exec.
    while (result.ok && query.next()) {
    }
    result.ok = result.ok && !query.lastError().isValid();
    result.elapsedMs = timer.elapsed();
    if (!result.ok) {
        // The tests expect this message as the context followed by ": The database took too long
        // to answer." when the limit ends the statement.
        result.error = databaseError(query, context);
    }
    return result;
}

Timed runOnRepositoryConnection(const QString& sql, const QString& context) {
    return run(repositoryConnection(), sql, context);
}

// Runs `sql` on a connection of its own to the file, without a time limit.
Timed runBeside(const QString& path, const QString& sql) {
    // A fixed name is enough because each call removes the connection before it returns.
    const QString name = QStringLiteral("test_beside");
    Timed result;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        if (database.open()) {
            result = run(database, sql, QStringLiteral("Failed"));
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

class StatementTimeLimitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void endlessStatementIsAbortedWithAClearError();
    void longListingIsTimedRowByRow();
    void abortedSaveLeavesTheNoteAsItWas();
    void maintenanceRunsToItsEnd();

private:
    // Recreated in init for each test, so every test starts from a new notes.db.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SQLiteNoteRepository> m_repository;

    // Fails the test unless open succeeds and exactly one connection with the repository's name
    // prefix is open.
    void openRepository(std::chrono::milliseconds limit);
};

void StatementTimeLimitTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void StatementTimeLimitTest::cleanup() {
    m_repository.reset();
    m_dir.reset();
}

void StatementTimeLimitTest::openRepository(std::chrono::milliseconds limit) {
    m_repository =
        std::make_unique<SQLiteNoteRepository>(m_dir->filePath(QStringLiteral("notes.db")), limit);
    QString error;
    QVERIFY2(m_repository->open(&error), qPrintable(error));
    QVERIFY(repositoryConnection().isOpen());
}

void StatementTimeLimitTest::endlessStatementIsAbortedWithAClearError() {
    // With a 100 ms limit the endless count must fail after at least 100 ms and before 100 +
    // kMarginMs = 3100 ms, so the limit has to be what stopped it.
    openRepository(100ms);

    const Timed count = runOnRepositoryConnection(kEndlessCount, QStringLiteral("Counting failed"));
    QVERIFY(!count.ok);
    QCOMPARE(count.error, QStringLiteral("Counting failed: The database took too long to answer."));
    QVERIFY2(count.elapsedMs >= 100 && count.elapsedMs < 100 + kMarginMs,
             qPrintable(QString::number(count.elapsedMs)));

    // The connection goes on working, and the next statement has its own time.
    quillarium::core::models::Note note;
    note.title = QStringLiteral("After");
    note.contentHtml = QStringLiteral("<p>After</p>");
    note.plainText = QStringLiteral("After");
    QString error;
    // createNote fills note.id, which findNote then uses to read the note back.
    QVERIFY2(m_repository->createNote(note, &error), qPrintable(error));
    QVERIFY(m_repository->findNote(note.id, &error).has_value());
}

void StatementTimeLimitTest::longListingIsTimedRowByRow() {
    // The 2000 rows are read with a 1 ms wait after every 50th row, 40 waits in all, so the
    // listing as a whole takes more than the 20 ms limit. It must still deliver every row without
    // an error.
    openRepository(20ms);

    // Many rows, each quick: a long listing is not a stuck statement.
    QSqlQuery query(repositoryConnection());
    query.setForwardOnly(true);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(query.exec(QStringLiteral("WITH RECURSIVE counter(n) AS (SELECT 1 UNION ALL SELECT "
                                      "n + 1 FROM counter WHERE n < 2000) SELECT n FROM counter")));
    qint64 rows = 0;
    while (query.next()) {
        ++rows;
        if (rows % 50 == 0) {
            QTest::qWait(1); // the caller's own work between rows
        }
    }
    QVERIFY2(!query.lastError().isValid(), qPrintable(query.lastError().text()));
    QCOMPARE(rows, 2000);
    QVERIFY(timer.elapsed() > 20);
}

void StatementTimeLimitTest::abortedSaveLeavesTheNoteAsItWas() {
    // A 5 ms limit still lets the small first note be created; only the large edit below has to
    // exceed it.
    openRepository(5ms);
    quillarium::core::models::Note note;
    note.title = QStringLiteral("Kept");
    note.contentHtml = QStringLiteral("<p>kept</p>");
    note.plainText = QStringLiteral("kept");
    QString error;
    QVERIFY2(m_repository->createNote(note, &error), qPrintable(error));

    // Indexing this many distinct words takes far longer than 5 ms: the
    // statement that writes the index (or the commit that flushes it) is aborted.
    QStringList lines;
    // 10000 lines of 8 words each, such as "w0x0 w0x1 … w0x7", give 80000 distinct words to index.
    for (int line = 0; line < 10000; ++line) {
        QStringList words;
        for (int word = 0; word < 8; ++word) {
            words.append(QStringLiteral("w%1x%2").arg(line).arg(word));
        }
        lines.append(words.join(QLatin1Char(' ')));
    }
    quillarium::core::models::Note edited = note;
    edited.plainText = lines.join(QLatin1Char('\n'));
    edited.contentHtml = QStringLiteral("<p>%1</p>").arg(lines.join(QStringLiteral("</p><p>")));
    QVERIFY(!m_repository->updateNote(edited, &error));
    QVERIFY2(error.endsWith(QStringLiteral(": The database took too long to answer.")),
             qPrintable(error));

    // Nothing of it was written, the index included, and the next save works.
    const std::optional<quillarium::core::models::Note> stored =
        m_repository->findNote(note.id, &error);
    QVERIFY(stored.has_value());
    QCOMPARE(stored->plainText, QStringLiteral("kept"));
    // An unchanged updatedAt shows the row itself was not rewritten, not only its text.
    QCOMPARE(stored->updatedAt, note.updatedAt);
    // The FTS5 'integrity-check' command fails if the index disagrees with the notes table, so a
    // partly written index would show up here.
    const Timed check = runOnRepositoryConnection(
        QStringLiteral("INSERT INTO notes_fts(notes_fts) VALUES('integrity-check')"),
        QStringLiteral("Index check failed"));
    QVERIFY2(check.ok, qPrintable(check.error));
    edited.plainText = QStringLiteral("kept and edited");
    edited.contentHtml = QStringLiteral("<p>kept and edited</p>");
    // A small save afterwards shows that the aborted one left the connection usable.
    QVERIFY2(m_repository->updateNote(edited, &error), qPrintable(error));
}

void StatementTimeLimitTest::maintenanceRunsToItsEnd() {
    openRepository(20ms);
    // Enough notes that copying or checking the file takes longer than the limit.
    const QString path = m_dir->filePath(QStringLiteral("notes.db"));
    // Filling over the unlimited side connection puts in 10000 rows, each with 2000 hex characters
    // from randomblob(1000); the FTS5 'rebuild' command then recomputes the index from the table.
    const Timed fill = runBeside(
        path, QStringLiteral("INSERT INTO notes (title, content_html, plain_text, created_at, "
                             "updated_at) WITH RECURSIVE counter(n) AS (SELECT 1 UNION ALL SELECT "
                             "n + 1 FROM counter WHERE n < 10000) SELECT 'Note ' || n, "
                             "hex(randomblob(1000)), '', '2024-03-01T08:00:00.000Z', "
                             "'2024-03-01T08:00:00.000Z' FROM counter"));
    QVERIFY2(fill.ok, qPrintable(fill.error));
    const Timed index =
        runBeside(path, QStringLiteral("INSERT INTO notes_fts(notes_fts) VALUES('rebuild')"));
    QVERIFY2(index.ok, qPrintable(index.error));

    // The same copy, run as an ordinary statement, is too long for the limit.
    const QString probe = m_dir->filePath(QStringLiteral("probe.db"));
    // VACUUM INTO on the limited connection is the yardstick: it must time out, so the backup,
    // check and restore below succeed only if they do not run under the same limit.
    const Timed copy = runOnRepositoryConnection(QStringLiteral("VACUUM INTO '%1'").arg(probe),
                                                 QStringLiteral("Copy failed"));
    QVERIFY2(!copy.ok, "the file is copied within the limit: the test needs more notes");
    QCOMPARE(copy.error, QStringLiteral("Copy failed: The database took too long to answer."));

    QString error;
    const QString backup = m_dir->filePath(QStringLiteral("backup.db"));
    QVERIFY2(m_repository->backupTo(backup, &error), qPrintable(error));
    QVERIFY2(m_repository->checkIntegrity(&error), qPrintable(error));
    QVERIFY2(m_repository->restoreFrom(backup, &error), qPrintable(error));
    // All 10000 rows must be back after restoring the backup.
    QCOMPARE(
        m_repository->countNotes(quillarium::core::models::NoteView::Active, std::nullopt, &error),
        std::optional<qint64>(10000));

    // The reopened connection has its limit again.
    const Timed count = runOnRepositoryConnection(kEndlessCount, QStringLiteral("Counting failed"));
    QVERIFY(!count.ok);
    QCOMPARE(count.error, QStringLiteral("Counting failed: The database took too long to answer."));
}

QTEST_GUILESS_MAIN(StatementTimeLimitTest)
#include "tst_statement_time_limit.moc"
