/*
 * Reads a database file from outside the program after a fault. Every function goes through
 * withConnection, which opens a fresh, uniquely named SQLite connection, runs the given work on
 * it, then closes and removes it. databaseDump turns the rows of four tables into one text.
 * databaseIntact runs SQLite's integrity check and then FTS5's check on both full-text indexes.
 * scalar returns one value of a query.
 */
#include "IoFaultProbe.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

#include <functional>

namespace quillarium::tests::iofault {

namespace {

// Runs `work` on a connection of its own to `path` and removes it again.
template <typename Result>
Result withConnection(const QString& path, const std::function<Result(QSqlDatabase&)>& work,
                      Result failure, QString* error) {
    // A new UUID in each name keeps a call from reusing or replacing another connection, including
    // one the caller still has open on the same file.
    const QString name = QStringLiteral("io_fault_probe_") + QUuid::createUuid().toString();
    Result result = failure;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        // Another connection's lock is waited on for up to 2 s instead of failing at once.
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        // If opening fails, `work` is not run and the result stays `failure`.
        if (database.open()) {
            result = work(database);
        } else if (error != nullptr) {
            *error = database.lastError().text();
        }
        database.close();
    }
    // The handle was closed and destroyed inside the block above, so the connection is no longer
    // in use when it is removed.
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

QString databaseDump(const QString& path, QString* error) {
    return withConnection<QString>(
        path,
        [error](QSqlDatabase& database) {
            QString dump;
            // Tables in a fixed order and rows ordered by their first column, so the same contents
            // always give the same text.
            for (const char* table : {"notes", "folders", "clipboard_history", "settings"}) {
                QSqlQuery query(database);
                if (!query.exec(
                        QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table)))) {
                    if (error != nullptr) {
                        *error = query.lastError().text();
                    }
                    // One failing table makes the whole dump empty, and the caller reads an empty
                    // dump as unreadable.
                    return QString();
                }
                dump += QLatin1String(table) + QLatin1Char('\n');
                while (query.next()) {
                    const QSqlRecord record = query.record();
                    for (int column = 0; column < record.count(); ++column) {
                        const QVariant value = record.value(column);
                        // A NULL is written bare and every other value in quotes, so NULL and the
                        // text "NULL" differ; each field ends with '|'. A row (1, NULL) gives "1"
                        // in quotes, then |NULL| and a newline.
                        dump += value.isNull()
                                    ? QStringLiteral("NULL")
                                    : QLatin1Char('"') + value.toString() + QLatin1Char('"');
                        dump += QLatin1Char('|');
                    }
                    dump += QLatin1Char('\n');
                }
            }
            return dump;
        },
        QString(), error);
}

bool databaseIntact(const QString& path, QString* error) {
    return withConnection<bool>(
        path,
        [error](QSqlDatabase& database) {
            QSqlQuery integrity(database);
            if (!integrity.exec(QStringLiteral("PRAGMA integrity_check")) || !integrity.next()) {
                if (error != nullptr) {
                    *error = QStringLiteral("integrity_check: ") + integrity.lastError().text();
                }
                return false;
            }
            // Only the first row is read: a sound file gives the single row "ok", and a damaged
            // one gives a first row describing a problem.
            if (integrity.value(0).toString() != QLatin1String("ok")) {
                if (error != nullptr) {
                    *error = QStringLiteral("integrity_check: ") + integrity.value(0).toString();
                }
                return false;
            }
            integrity.finish();
            for (const char* table : {"notes_fts", "clipboard_fts"}) {
                QSqlQuery check(database);
                // rank 1 also compares the index with the rows of its table.
                if (!check.exec(QStringLiteral("INSERT INTO %1(%1, rank) VALUES "
                                               "('integrity-check', 1)")
                                    .arg(QLatin1String(table)))) {
                    if (error != nullptr) {
                        *error = QLatin1String(table) + QStringLiteral(" integrity-check: ") +
                                 check.lastError().text();
                    }
                    return false;
                }
            }
            return true;
        },
        false, error);
}

QVariant scalar(const QString& path, const QString& sql) {
    return withConnection<QVariant>(
        path,
        [&sql](QSqlDatabase& database) {
            QSqlQuery query(database);
            // A failing statement and one that returns no rows both give an invalid QVariant.
            if (!query.exec(sql) || !query.next()) {
                return QVariant();
            }
            return query.value(0);
        },
        QVariant(), nullptr);
}

} // namespace quillarium::tests::iofault
