/*
 * Checks a database file against what writer children reported. take reads lines of the forms
 * "intent id digest", "note id digest", "clip id digest" and "fail kind digest" into acknowledged
 * digests per id, updates still in flight, and refused note digests. verify opens the file and
 * runs SQLite's and FTS5's own checks. It then counts rows that lack an index row and index rows
 * that lack a row, and compares the stored digests with the ledger. Problems gathers the findings,
 * and verify settles and clears the in-flight updates, so it belongs after the take calls it
 * judges.
 */
#include "reliability/WriteLedger.h"

#include "reliability/ContentDigest.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace quillarium::tests {

namespace {

// Problems past this many are only counted.
constexpr int kReportedProblems = 8;

// The count keeps growing past kReportedProblems, so the summary still says how many there were:
// 11 problems give 8 lines and "... 11 problems in all".
class Problems {
public:
    void add(const QString& problem) {
        // Post-increment compares the count before this problem, so problems 1 to 8 keep their
        // text.
        if (m_count++ < kReportedProblems) {
            m_text << problem;
        }
    }
    QString text() const {
        if (m_count == 0) {
            return {};
        }
        QString all = m_text.join(QLatin1Char('\n'));
        if (m_count > kReportedProblems) {
            all += QStringLiteral("\n... %1 problems in all").arg(m_count);
        }
        return all;
    }

private:
    QStringList m_text;
    int m_count = 0;
};

// Runs `sql` and gives every row's first column as text; a failed statement is a problem.
QStringList column(QSqlDatabase& database, const QString& sql, Problems& problems) {
    QSqlQuery query(database);
    // Rows are read once in order, so a forward-only query is enough.
    query.setForwardOnly(true);
    QStringList values;
    if (!query.exec(sql)) {
        problems.add(QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
        return values;
    }
    while (query.next()) {
        values << query.value(0).toString();
    }
    return values;
}

void expectZero(QSqlDatabase& database, const QString& what, const QString& sql,
                Problems& problems) {
    const QStringList values = column(database, sql, problems);
    // A failed statement gives no values and is already reported by column, so only a first value
    // other than "0" adds a problem.
    if (!values.isEmpty() && values.first() != QLatin1String("0")) {
        problems.add(QStringLiteral("%1: %2").arg(what, values.first()));
    }
}

// Maps each row's id to the digest of its text columns, computed as for the digests the writer
// child prints. For notes, columns 1 to 3 are title, HTML and plain text; otherwise column 1 is
// the clipboard text.
QHash<qint64, QByteArray> storedDigests(QSqlDatabase& database, const QString& sql, bool notes,
                                        Problems& problems) {
    QHash<qint64, QByteArray> digests;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        problems.add(QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
        return digests;
    }
    while (query.next()) {
        digests.insert(query.value(0).toLongLong(),
                       notes ? noteDigest(query.value(1).toString(), query.value(2).toString(),
                                          query.value(3).toString())
                             : clipDigest(query.value(1).toString()));
    }
    return digests;
}

} // namespace

void WriteLedger::take(const QStringList& lines) {
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // Lines with fewer than three space-separated words are skipped, so other output of the
        // child is ignored.
        if (parts.size() < 3) {
            continue;
        }
        const QString& kind = parts.at(0);
        if (kind == QLatin1String("intent")) {
            // An announced update stays in flight until a "note" line for its id acknowledges it
            // or a "fail" line with its digest refuses it.
            m_inFlightUpdates.insert(parts.at(1).toLongLong(), parts.at(2).toLatin1());
        } else if (kind == QLatin1String("note")) {
            const qint64 id = parts.at(1).toLongLong();
            m_notes.insert(id, parts.at(2).toLatin1());
            m_inFlightUpdates.remove(id);
            // Each acknowledgement counts, even a repeated id, while m_notes keeps only the latest
            // digest per id.
            ++m_acknowledged;
        } else if (kind == QLatin1String("clip")) {
            m_clips.insert(parts.at(1).toLongLong(), parts.at(2).toLatin1());
            ++m_acknowledged;
        } else if (kind == QLatin1String("fail")) {
            m_failures << line;
            if (parts.at(1) != QLatin1String("clip")) {
                // A refused note write must have left nothing behind. (A refused
                // clipboard recording may be stored: it fails when reading the
                // entry back after its commit.)
                m_refusedNotes.insert(parts.at(2).toLatin1());
            }
            // A refused update is matched by digest, not id, and only the first in-flight entry
            // with that digest is dropped.
            for (auto it = m_inFlightUpdates.begin(); it != m_inFlightUpdates.end(); ++it) {
                if (it.value() == parts.at(2).toLatin1()) {
                    m_inFlightUpdates.erase(it);
                    break;
                }
            }
        }
    }
}

// Every check runs even after earlier ones fail, so one report lists all that was found; the
// connection has its own name and waits up to 5 s on locks.
QString WriteLedger::verify(const QString& path) {
    Problems problems;
    const QString name =
        QStringLiteral("ledger_verify_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!database.open()) {
            problems.add(QStringLiteral("cannot open: %1").arg(database.lastError().text()));
        } else {
            const QStringList integrity =
                column(database, QStringLiteral("PRAGMA integrity_check"), problems);
            if (integrity != QStringList{QStringLiteral("ok")}) {
                problems.add(QStringLiteral("integrity_check: %1").arg(integrity.join(" | ")));
            }
            for (const char* table : {"notes_fts", "clipboard_fts"}) {
                QSqlQuery check(database);
                if (!check.exec(
                        QStringLiteral("INSERT INTO %1(%1, rank) VALUES('integrity-check', 1)")
                            .arg(QLatin1String(table)))) {
                    problems.add(QStringLiteral("%1 integrity-check: %2")
                                     .arg(QLatin1String(table), check.lastError().text()));
                }
            }
            // FTS5 keeps one notes_fts_docsize row per indexed document, keyed by id, so these
            // counts catch rows and index entries that do not pair up.
            expectZero(database, QStringLiteral("notes without an index row"),
                       QStringLiteral("SELECT COUNT(*) FROM notes WHERE id NOT IN (SELECT id "
                                      "FROM notes_fts_docsize)"),
                       problems);
            expectZero(database, QStringLiteral("index rows without a note"),
                       QStringLiteral("SELECT COUNT(*) FROM notes_fts_docsize WHERE id NOT IN "
                                      "(SELECT id FROM notes)"),
                       problems);
            expectZero(database, QStringLiteral("clipboard entries without an index row"),
                       QStringLiteral("SELECT COUNT(*) FROM clipboard_history WHERE id NOT IN "
                                      "(SELECT id FROM clipboard_fts_docsize)"),
                       problems);
            expectZero(database, QStringLiteral("clipboard index rows without an entry"),
                       QStringLiteral("SELECT COUNT(*) FROM clipboard_fts_docsize WHERE id NOT IN "
                                      "(SELECT id FROM clipboard_history)"),
                       problems);
            // Counts the texts that appear more than once, each such text once, whatever its
            // number of copies.
            expectZero(database, QStringLiteral("clipboard texts stored twice"),
                       QStringLiteral("SELECT COUNT(*) FROM (SELECT content FROM "
                                      "clipboard_history GROUP BY content HAVING COUNT(*) > 1)"),
                       problems);

            const QHash<qint64, QByteArray> notes = storedDigests(
                database, QStringLiteral("SELECT id, title, content_html, plain_text FROM notes"),
                true, problems);
            // An update cut off by the kill either landed whole or not at all.
            for (auto it = m_inFlightUpdates.cbegin(); it != m_inFlightUpdates.cend(); ++it) {
                // An in-flight update whose digest matches the stored note landed whole and is
                // held to it like an acknowledged write. One that does not match leaves any
                // earlier acknowledged digest for that id in place.
                if (notes.value(it.key()) == it.value()) {
                    m_notes.insert(it.key(), it.value());
                }
            }
            // Cleared so a later verify does not settle the same update again against another
            // file.
            m_inFlightUpdates.clear();
            for (auto it = m_notes.cbegin(); it != m_notes.cend(); ++it) {
                if (!notes.contains(it.key())) {
                    problems.add(QStringLiteral("acknowledged note %1 is missing").arg(it.key()));
                } else if (notes.value(it.key()) != it.value()) {
                    problems.add(QStringLiteral("note %1 does not hold its acknowledged text")
                                     .arg(it.key()));
                }
            }
            // Any stored note equal to a refused note digest is a problem, whatever its id.
            for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
                if (m_refusedNotes.contains(it.value())) {
                    problems.add(
                        QStringLiteral("note %1 holds a write reported as failed").arg(it.key()));
                }
            }

            const QHash<qint64, QByteArray> clips =
                storedDigests(database, QStringLiteral("SELECT id, content FROM clipboard_history"),
                              false, problems);
            // Clipboard rows are checked only for acknowledged ids, since a refused recording may
            // still be stored.
            for (auto it = m_clips.cbegin(); it != m_clips.cend(); ++it) {
                if (!clips.contains(it.key())) {
                    problems.add(
                        QStringLiteral("acknowledged clipboard entry %1 is missing").arg(it.key()));
                } else if (clips.value(it.key()) != it.value()) {
                    problems.add(
                        QStringLiteral("clipboard entry %1 does not hold its text").arg(it.key()));
                }
            }
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Empty text when no problem was added.
    return problems.text();
}

} // namespace quillarium::tests
