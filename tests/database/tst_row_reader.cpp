// Rows read through SQLite's C API and through QSqlQuery give the same values,
// and both report a failed statement with its context.
#include "database/RowReader.h"
#include "database/StatementTimeLimit.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using quillarium::database::RowReader;
using quillarium::database::StatementTimeLimit;

namespace {

// The connection's own SQLite handle, as the repository uses it.
sqlite3* handleOf(const QSqlDatabase& database) {
    const QVariant handle = database.driver()->handle();
    return handle.isValid() ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
}

} // namespace

// Every test runs on a fresh file that init builds and cleanup deletes. Each has a `direct` data
// row: true passes the connection's own SQLite handle, so RowReader reads through the C API, and
// false passes nullptr, so it reads through QSqlQuery.
class RowReaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and before each of its data rows. It opens the connection
    // named "rows" on rows.db in the shared temporary folder and fills table t.
    void init() {
        QVERIFY(m_dir.isValid());
        m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        m_database.setDatabaseName(m_dir.filePath(QStringLiteral("rows.db")));
        QVERIFY(m_database.open());
        QSqlQuery query(m_database);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE t (n INTEGER, s TEXT, at TEXT)")));
        // The four rows cover several edge cases: text with non-ASCII and an emoji outside the
        // Basic Multilingual Plane; empty strings beside a real NULL; an all-NULL row; and 2^53 +
        // 1, which a double cannot hold exactly, so it reads back unchanged only if integers stay
        // 64-bit.
        QVERIFY(query.exec(QStringLiteral(
            "INSERT INTO t VALUES (42, 'Grüße, 東京 😀', '2024-03-01T08:00:00.123Z'), "
            "(-7, '', ''), (NULL, NULL, NULL), (9007199254740993, 'x', 'not a time')")));
    }
    // The order of steps matters. Closing comes first, then the member is reset so that no
    // QSqlDatabase copy still names the connection when removeDatabase runs. Last, the file is
    // deleted, because the next init's CREATE TABLE t fails if the table is still there.
    void cleanup() {
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("rows"));
        QVERIFY(QFile::remove(m_dir.filePath(QStringLiteral("rows.db"))));
    }

    void bothWaysReadTheSameValues_data() {
        QTest::addColumn<bool>("direct");
        QTest::newRow("C API") << true;
        QTest::newRow("QSqlQuery") << false;
    }
    // Each row becomes "integer|text|text is null|time|time is null". An empty string reads as
    // empty and not null, while NULL also reads as empty text but with isNull true. time() is
    // valid only for the ISO string with milliseconds; "" and "not a time" both give an invalid
    // time.
    void bothWaysReadTheSameValues() {
        QFETCH(bool, direct);
        sqlite3* handle = direct ? handleOf(m_database) : nullptr;
        // In the C API row, a missing handle would quietly test the QSqlQuery path, so it fails
        // the test instead.
        QVERIFY(!direct || handle != nullptr);
        RowReader rows(m_database, handle);
        QString error;
        QVERIFY2(rows.exec(QStringLiteral("SELECT n, s, at FROM t ORDER BY rowid"),
                           QStringLiteral("Reading failed"), &error),
                 qPrintable(error));
        QStringList seen;
        while (rows.next()) {
            seen << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(rows.isNull(0) ? QStringLiteral("NULL")
                                            : QString::number(rows.integer(0)))
                        .arg(rows.text(1))
                        .arg(rows.isNull(1) ? "true" : "false")
                        .arg(rows.time(2).isValid() ? rows.time(2).toString(Qt::ISODateWithMs)
                                                    : QStringLiteral("invalid"))
                        .arg(rows.isNull(2) ? "true" : "false");
        }
        // finish is checked after the loop, so an error that shows up only while stepping still
        // fails the test.
        QVERIFY2(rows.finish(&error), qPrintable(error));
        QCOMPARE(seen, QStringList({"42|Grüße, 東京 😀|false|2024-03-01T08:00:00.123Z|false",
                                    "-7||false|invalid|false", "NULL||true|invalid|true",
                                    "9007199254740993|x|false|invalid|false"}));
    }

    void failuresCarryTheirContext_data() { bothWaysReadTheSameValues_data(); }
    // The message must start with the caller's context, then a colon, then SQLite's own text. A
    // reader whose exec failed must also yield no rows.
    void failuresCarryTheirContext() {
        QFETCH(bool, direct);
        RowReader rows(m_database, direct ? handleOf(m_database) : nullptr);
        QString error;
        QVERIFY(!rows.exec(QStringLiteral("SELECT missing FROM t"),
                           QStringLiteral("Reading failed"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Reading failed: no such column: missing")),
                 qPrintable(error));
        QVERIFY(!rows.next());
    }

    // A statement stopped for running too long says so, whichever way it is read.
    void abortedStatementSaysWhy_data() { bothWaysReadTheSameValues_data(); }
    void abortedStatementSaysWhy() {
        QFETCH(bool, direct);
        // The limit is 5 ms, and the recursive query below has no stopping condition, so only the
        // time limit can end it.
        StatementTimeLimit limit(std::chrono::milliseconds(5));
        QVERIFY(limit.attach(m_database));
        // In the C API row, the handle comes from the limit, which is attached to the same
        // connection.
        RowReader rows(m_database, direct ? limit.handle() : nullptr);
        QString error;
        const bool started = rows.exec(
            QStringLiteral("WITH RECURSIVE counter(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM "
                           "counter) SELECT count(*) FROM counter"),
            QStringLiteral("Counting failed"), &error);
        // The statement may be stopped inside exec or only later while stepping. Either way the
        // final error text must be the same fixed sentence.
        if (started) {
            QVERIFY(!rows.next());
            QVERIFY(!rows.finish(&error));
        }
        QCOMPARE(error, QStringLiteral("Counting failed: The database took too long to answer."));
        // Removes the limit before cleanup closes the connection.
        limit.detach();
    }

private:
    // One folder per test object, shared by every test; only rows.db inside it is recreated each
    // time.
    QTemporaryDir m_dir;
    QSqlDatabase m_database;
};

QTEST_GUILESS_MAIN(RowReaderTest)
#include "tst_row_reader.moc"
