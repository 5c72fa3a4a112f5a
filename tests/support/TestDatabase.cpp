/*
 * Sets up a fresh database file in a temporary folder, reached through a shared repository, and a
 * second connection under a unique name that reads and writes the same file the way another
 * program would. The side connection is made on first use by exec, scalar or ftsIntegrityOk and
 * dropped by closeSide, which the destructor also runs so the named connection does not outlive
 * the object. fileBytes and buildDatabaseFile work on any path and use no fixture state.
 */
#include "support/TestDatabase.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

namespace quillarium::tests {

// m_path is built from m_dir, which works because m_dir is declared before m_path in the class.
// The UUID suffix keeps side connections of fixtures alive at the same time apart, since Qt
// connection names are shared across the whole process.
TestDatabase::TestDatabase()
    : m_path(m_dir.filePath(QStringLiteral("notes.db")))
    , m_sideName(QStringLiteral("test_side_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_repository(std::make_shared<database::SQLiteNoteRepository>(m_path)) {}

TestDatabase::~TestDatabase() {
    closeSide();
}

bool TestDatabase::open() {
    // Cleared first so lastError() reports only this attempt.
    m_lastError.clear();
    return m_repository->open(&m_lastError);
}

QSqlDatabase TestDatabase::side() {
    // The connection is registered and opened only on first use. The busy timeout makes it wait up
    // to five seconds for locks held by other connections, such as the repository's, instead of
    // failing at once.
    if (!QSqlDatabase::contains(m_sideName)) {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_sideName);
        database.setDatabaseName(m_path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        database.open();
    }
    // Passing false returns the registered connection without opening it again.
    return QSqlDatabase::database(m_sideName, false);
}

void TestDatabase::closeSide() {
    if (QSqlDatabase::contains(m_sideName)) {
        {
            QSqlDatabase database = QSqlDatabase::database(m_sideName, false);
            database.close();
        }
        QSqlDatabase::removeDatabase(m_sideName);
    }
}

void TestDatabase::exec(const QString& sql, const QVariantList& values) {
    QSqlQuery query(side());
    // On a failed prepare, QVERIFY2 returns from this function, so no values are bound and nothing
    // runs.
    QVERIFY2(query.prepare(sql), qPrintable(query.lastError().text()));
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantList& values) {
    QSqlQuery query(side());
    // Unlike exec, failures here only warn and return an invalid QVariant; the caller finds out by
    // comparing the result.
    if (!query.prepare(sql)) {
        qWarning("prepare failed: %s", qPrintable(query.lastError().text()));
        return {};
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    // A query that returns no rows also gives an invalid value.
    if (!query.exec() || !query.next()) {
        qWarning("query failed: %s", qPrintable(query.lastError().text()));
        return {};
    }
    return query.value(0);
}

bool TestDatabase::ftsIntegrityOk(const QString& table) {
    QSqlQuery query(side());
    const bool ok = query.exec(
        QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('integrity-check', 1)").arg(table));
    if (!ok) {
        qWarning("%s integrity-check: %s", qPrintable(table), qPrintable(query.lastError().text()));
    }
    return ok;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool buildDatabaseFile(const QString& path, const QStringList& statements, QString* error) {
    const QString name =
        QStringLiteral("test_build_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = true;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        ok = database.open();
        // error may be null; the failure still shows in the return value.
        if (!ok && error != nullptr) {
            *error = database.lastError().text();
        }
        for (const QString& statement : statements) {
            // Statements stop at the first failure, so error holds that statement and its message.
            if (!ok) {
                break;
            }
            QSqlQuery query(database);
            ok = query.exec(statement);
            if (!ok && error != nullptr) {
                *error = statement + QStringLiteral(": ") + query.lastError().text();
            }
        }
        database.close();
    }
    // Removed only after the block has closed and destroyed its handle.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace quillarium::tests
