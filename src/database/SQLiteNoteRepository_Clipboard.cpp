/*
 * Keeps clipboard history in clipboard_history and its text in the full-text index clipboard_fts,
 * which shares each history row's id as its rowid. recordClipboardEntry either refreshes the
 * newest row with the same content or inserts a new row and its index row, all in one transaction.
 * Every removal deletes the index row before the history row. The delete, clear and purge paths
 * then merge clipboard_fts without the time limit, still inside their transaction. The monitoring
 * and retention settings are upserted into the settings table. Each public method starts by
 * checking requireOpen.
 */
#include "database/SQLiteNoteRepository.h"

#include "database/StatementTimeLimit.h"
#include "database/StorageSupport.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace quillarium::database {

namespace {

// The shared select list used by lookup, listing and find; recordClipboardEntry reads its first
// column as the entry id, so the list must keep id first.
QString columns() {
    return QString::fromLatin1(kClipboardColumns);
}

// The text reported by touch, delete and find when no history row has this id.
QString entryMissing(qint64 entryId) {
    return QStringLiteral("Clipboard entry %1 does not exist.").arg(entryId);
}

// Stores an empty source application as NULL rather than as empty text.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The expiry time text, or NULL for entries kept forever. A retention so long
// that the expiry would fall past the year 9999 has no stored form (and would
// read back as already expired), so it counts as forever too.
QVariant expiryText(const QDateTime& now, int retentionDays) {
    // Zero or a negative retention means the entry never expires, so it stores NULL; for example,
    // a retention of 30 stores now plus 30 days.
    if (retentionDays <= 0) {
        return {};
    }
    const QDateTime expiresAt = now.addDays(retentionDays);
    if (!expiresAt.isValid() || expiresAt.date().year() > 9999) {
        return {};
    }
    // Written as UTC ISO text with milliseconds; the purge selects expired rows by comparing this
    // text with the current time text.
    return expiresAt.toString(Qt::ISODateWithMs);
}

// Index rows read their text from the history row, so the index row always
// goes first, while the history row still holds the text.
bool deleteIndexedEntry(QSqlDatabase& database, qint64 entryId, const QString& ftsPrepareContext,
                        const QString& ftsExecuteContext, const QString& prepareContext,
                        const QString& executeContext, bool* existed, QString* error) {
    const QVariantList id = {static_cast<qlonglong>(entryId)};
    QSqlQuery index(database);
    if (!prepareAndExec(index, QStringLiteral("DELETE FROM clipboard_fts WHERE rowid = ?"), id,
                        ftsPrepareContext, ftsExecuteContext, error)) {
        return false;
    }
    QSqlQuery history(database);
    if (!prepareAndExec(history, QStringLiteral("DELETE FROM clipboard_history WHERE id = ?"), id,
                        prepareContext, executeContext, error)) {
        return false;
    }
    *existed = history.numRowsAffected() > 0;
    index.finish();
    history.finish();
    return true;
}

// The clipboard pair writes its keys with statements of their own, which tell a
// failed prepare from a failed write. `key` is always one of the two literals.
bool writeClipboardSetting(QSqlDatabase& database, const QString& key, const QString& value,
                           const QString& prepareContext, const QString& executeContext,
                           QString* error) {
    Transaction transaction(database);
    if (!transaction.begin(error)) {
        return false;
    }
    QSqlQuery query(database);
    // The key is spliced into the statement, but the value is bound. An existing key has its value
    // overwritten, so repeated writes leave one row per key.
    if (!prepareAndExec(query,
                        QStringLiteral("INSERT INTO settings (key, value) VALUES ('%1', ?) ON "
                                       "CONFLICT(key) DO UPDATE SET value = excluded.value")
                            .arg(key),
                        {value}, prepareContext, executeContext, error)) {
        return false;
    }
    query.finish();
    return transaction.commit(error);
}

} // namespace

std::optional<core::models::ClipboardEntry>
SQLiteNoteRepository::recordClipboardEntry(const QString& content, const QString& sourceApp,
                                           int retentionDays, QString* error) {
    if (!requireOpen(error)) {
        return std::nullopt;
    }
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return std::nullopt;
    }
    // One timestamp serves as both created_at and last_used_at, and is also the base of the
    // expiry, so a new row's two times are identical.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString nowText = now.toString(Qt::ISODateWithMs);
    const QVariant expiry = expiryText(now, retentionDays);

    QSqlQuery lookup(m_database);
    lookup.setForwardOnly(true);
    // Matching is on exact content; ORDER BY id DESC picks the newest row if several hold the same
    // text.
    if (!prepareAndExec(
            lookup,
            QStringLiteral("SELECT %1 FROM clipboard_history WHERE content = ? ORDER BY id DESC "
                           "LIMIT 1")
                .arg(columns()),
            {content}, QStringLiteral("Cannot prepare clipboard lookup"),
            QStringLiteral("Clipboard lookup failed"), error)) {
        return std::nullopt;
    }
    qint64 entryId = 0;
    if (lookup.next()) {
        // The same text again: refresh the old row; its text, and so its index row, stay.
        entryId = lookup.value(0).toLongLong();
        // The lookup is finished before the update runs on the same connection.
        lookup.finish();
        QSqlQuery touch(m_database);
        if (!prepareAndExec(
                touch,
                QStringLiteral(
                    "UPDATE clipboard_history SET last_used_at = ?, expires_at = ? WHERE id = ?"),
                {nowText, expiry, static_cast<qlonglong>(entryId)},
                QStringLiteral("Cannot prepare clipboard touch"),
                QStringLiteral("Clipboard touch failed"), error)) {
            return std::nullopt;
        }
        touch.finish();
    } else {
        lookup.finish();
        QSqlQuery insert(m_database);
        if (!prepareAndExec(insert,
                            QStringLiteral("INSERT INTO clipboard_history (content, created_at, "
                                           "last_used_at, source_app, expires_at) VALUES (?, ?, "
                                           "?, ?, ?)"),
                            {content, nowText, nowText, textOrNull(sourceApp), expiry},
                            QStringLiteral("Cannot prepare clipboard insert"),
                            QStringLiteral("Clipboard insert failed"), error)) {
            return std::nullopt;
        }
        // The new history id becomes the index rowid, which is how deleteIndexedEntry later finds
        // the index row.
        entryId = insert.lastInsertId().toLongLong();
        QSqlQuery index(m_database);
        if (!prepareAndExec(
                index, QStringLiteral("INSERT INTO clipboard_fts (rowid, content) VALUES (?, ?)"),
                {static_cast<qlonglong>(entryId), content},
                QStringLiteral("Cannot prepare clipboard FTS indexing"),
                QStringLiteral("Clipboard FTS indexing failed"), error)) {
            return std::nullopt;
        }
        insert.finish();
        index.finish();
    }
    if (!transaction.commit(error)) {
        return std::nullopt;
    }
    // The entry is read back only after commit. If that read fails, the call returns nullopt and
    // reports an error even though the entry is already stored.
    return findClipboardEntry(entryId, error);
}

std::vector<core::models::ClipboardEntry>
SQLiteNoteRepository::listClipboardEntries(QString* error) const {
    if (!requireOpen(error)) {
        return {};
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    // Sorted by most recent use; id DESC breaks ties between entries touched in the same
    // millisecond, putting the newer row first.
    if (!execDirect(query,
                    QStringLiteral("SELECT %1 FROM clipboard_history ORDER BY last_used_at DESC, "
                                   "id DESC")
                        .arg(columns()),
                    QStringLiteral("Clipboard listing failed"), error)) {
        return {};
    }
    std::vector<core::models::ClipboardEntry> entries;
    while (query.next()) {
        entries.push_back(clipboardEntryFromQuery(query));
    }
    // A step that fails half-way must not pass for the end of the list.
    if (query.lastError().isValid()) {
        setError(error, databaseError(query, QStringLiteral("Clipboard listing failed")));
        return {};
    }
    return entries;
}

// Updates only last_used_at. Unlike a repeated record, it leaves expires_at as it was, so touching
// an entry does not extend its life.
bool SQLiteNoteRepository::touchClipboardEntry(qint64 entryId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    return updateOneRow(
        m_database, QStringLiteral("UPDATE clipboard_history SET last_used_at = ? WHERE id = ?"),
        {currentTimeText(), static_cast<qlonglong>(entryId)},
        QStringLiteral("Cannot prepare clipboard touch"), QStringLiteral("Clipboard touch failed"),
        entryMissing(entryId), error);
}

bool SQLiteNoteRepository::deleteClipboardEntry(qint64 entryId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    bool existed = false;
    // The id may name nothing. The deletes then succeed with existed left false, and the
    // missing-entry error below returns before commit.
    if (!deleteIndexedEntry(m_database, entryId,
                            QStringLiteral("Cannot prepare clipboard FTS delete"),
                            QStringLiteral("Clipboard FTS delete failed"),
                            QStringLiteral("Cannot prepare clipboard delete"),
                            QStringLiteral("Clipboard delete failed"), &existed, error)) {
        return false;
    }
    if (!existed) {
        setError(error, entryMissing(entryId));
        return false;
    }
    // The deleted text leaves the index's segments too, not only the table.
    // The merge rewrites the whole index, so it runs without the time limit.
    const StatementTimeLimit::Lift unbounded(*m_timeLimit);
    // The merge runs inside the same transaction, so a failed merge returns before commit along
    // with the row deletes.
    if (!mergeSearchIndex(m_database, QStringLiteral("clipboard_fts"), error)) {
        return false;
    }
    return transaction.commit(error);
}

bool SQLiteNoteRepository::clearClipboardHistory(QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    // Its time grows with the history, and a clear that could never finish
    // would keep what the user wants gone: no time limit.
    const StatementTimeLimit::Lift unbounded(*m_timeLimit);
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    // The index is emptied before the history, the same order deleteIndexedEntry keeps for a
    // single row.
    QSqlQuery index(m_database);
    if (!execDirect(index, QStringLiteral("DELETE FROM clipboard_fts"),
                    QStringLiteral("Clipboard FTS clear failed"), error)) {
        return false;
    }
    QSqlQuery history(m_database);
    if (!execDirect(history, QStringLiteral("DELETE FROM clipboard_history"),
                    QStringLiteral("Clipboard clear failed"), error)) {
        return false;
    }
    index.finish();
    history.finish();
    // Rewrites clipboard_fts after the wipe so no deleted text stays in the index's segments; it
    // fails the whole clear if it cannot.
    if (!mergeSearchIndex(m_database, QStringLiteral("clipboard_fts"), error)) {
        return false;
    }
    return transaction.commit(error);
}

bool SQLiteNoteRepository::purgeExpiredClipboardEntries(QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    std::vector<qint64> expired;
    {
        QSqlQuery lookup(m_database);
        lookup.setForwardOnly(true);
        // Rows with a NULL expiry are kept forever and never match here.
        if (!prepareAndExec(lookup,
                            QStringLiteral("SELECT id FROM clipboard_history WHERE expires_at IS "
                                           "NOT NULL AND expires_at <= ?"),
                            {currentTimeText()},
                            QStringLiteral("Cannot prepare clipboard expiry lookup"),
                            QStringLiteral("Clipboard expiry lookup failed"), error)) {
            return false;
        }
        // All ids first: nothing is deleted while the lookup still reads the table.
        while (lookup.next()) {
            expired.push_back(lookup.value(0).toLongLong());
        }
        lookup.finish();
    }
    // Whether each row still existed is ignored here: every id came from the lookup just made in
    // this transaction.
    for (const qint64 entryId : expired) {
        bool existed = false;
        if (!deleteIndexedEntry(
                m_database, entryId, QStringLiteral("Cannot prepare clipboard FTS expiry delete"),
                QStringLiteral("Clipboard FTS expiry delete failed"),
                QStringLiteral("Cannot prepare clipboard expiry delete"),
                QStringLiteral("Clipboard expiry delete failed"), &existed, error)) {
            return false;
        }
    }
    const StatementTimeLimit::Lift unbounded(*m_timeLimit); // the merge, as above
    // The merge is skipped when nothing expired, so a routine purge with nothing to remove stays
    // cheap.
    if (!expired.empty() && !mergeSearchIndex(m_database, QStringLiteral("clipboard_fts"), error)) {
        return false;
    }
    return transaction.commit(error);
}

std::optional<core::models::ClipboardEntry>
SQLiteNoteRepository::findClipboardEntry(qint64 entryId, QString* error) const {
    if (!requireOpen(error)) {
        return std::nullopt;
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!prepareAndExec(
            query, QStringLiteral("SELECT %1 FROM clipboard_history WHERE id = ?").arg(columns()),
            {static_cast<qlonglong>(entryId)}, QStringLiteral("Cannot prepare clipboard lookup"),
            QStringLiteral("Clipboard lookup failed"), error)) {
        return std::nullopt;
    }
    // A missing row and a step that fails to return a row are both reported as a missing entry.
    if (!query.next()) {
        setError(error, entryMissing(entryId));
        return std::nullopt;
    }
    return clipboardEntryFromQuery(query);
}

bool SQLiteNoteRepository::setClipboardMonitoringEnabled(bool enabled, QString* error) {
    // Stored as the text "1" or "0".
    return requireOpen(error) &&
           writeClipboardSetting(m_database, QStringLiteral("clipboard_monitoring"),
                                 enabled ? QStringLiteral("1") : QStringLiteral("0"),
                                 QStringLiteral("Cannot prepare clipboard monitoring setting"),
                                 QStringLiteral("Clipboard monitoring setting failed"), error);
}

bool SQLiteNoteRepository::setClipboardRetentionDays(int days, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    // Zero is accepted; expiryText treats a retention of zero as keep forever.
    if (days < 0) {
        setError(error, QStringLiteral("Retention days cannot be negative."));
        return false;
    }
    return writeClipboardSetting(m_database, QStringLiteral("clipboard_retention_days"),
                                 QString::number(days),
                                 QStringLiteral("Cannot prepare clipboard retention setting"),
                                 QStringLiteral("Clipboard retention setting failed"), error);
}

} // namespace quillarium::database
