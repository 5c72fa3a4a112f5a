/*
 * Finds or creates the single live scratchpad note, resets its content, or turns it into an
 * ordinary note. ensureScratchpad returns the most recently updated scratchpad that is not in the
 * trash. It creates a new one only when the lookup ran cleanly and found nothing. clearScratchpad
 * rewrites the full-text index row and the notes row in one transaction. convertScratchpadToNote
 * changes only the type. Every method first checks that the connection is open and reports
 * failures through the error out-parameter.
 */
#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quillarium::database {

namespace {

// The title a scratchpad gets when it is created or cleared, written to both the notes row and its
// index row.
QString scratchpadTitle() {
    return QStringLiteral("Scratchpad");
}

// One empty paragraph, used as the content of a blank scratchpad.
QString emptyScratchpadHtml() {
    return QStringLiteral("<p></p>");
}

QString scratchpadMissing(qint64 noteId) {
    return QStringLiteral("Scratchpad %1 does not exist.").arg(noteId);
}

} // namespace

std::optional<core::models::Note> SQLiteNoteRepository::ensureScratchpad(QString* error) {
    if (!requireOpen(error)) {
        return std::nullopt;
    }
    {
        QSqlQuery query(m_database);
        query.setForwardOnly(true);
        const QString context = QStringLiteral("Cannot find scratchpad");
        // When several live scratchpads exist, the newest wins: rows with updated_at values 10:00
        // and 11:00 return the 11:00 one, and a tie goes to the higher id.
        if (!execDirect(query,
                        QStringLiteral("SELECT %1 FROM notes WHERE note_type = 'scratchpad' AND "
                                       "deleted_at IS NULL ORDER BY updated_at DESC, id DESC "
                                       "LIMIT 1")
                            .arg(QLatin1String(kNoteColumns)),
                        context, error)) {
            return std::nullopt;
        }
        if (query.next()) {
            return noteFromQuery(query);
        }
        // A false next() can mean no rows or a step that failed. Without this check, a read error
        // would be treated as "no scratchpad" and a duplicate would be created.
        if (query.lastError().isValid()) {
            setError(error, databaseError(query, context));
            return std::nullopt;
        }
    }

    core::models::Note scratchpad;
    scratchpad.title = scratchpadTitle();
    scratchpad.contentHtml = emptyScratchpadHtml();
    scratchpad.plainText = QStringLiteral("");
    scratchpad.noteType = QStringLiteral("scratchpad");
    // The new row's id is read back from scratchpad after creation, and the stored row is then
    // fetched through findNote.
    if (!createNote(scratchpad, error)) {
        return std::nullopt;
    }
    return findNote(scratchpad.id, error);
}

bool SQLiteNoteRepository::clearScratchpad(qint64 noteId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    // One timestamp is taken before any write, so the whole clear uses a single value.
    const QString now = currentTimeText();
    // The index goes first, while the row still holds the text whose tokens it removes.
    QSqlQuery index(m_database);
    if (!prepareAndExec(
            index, QStringLiteral("UPDATE notes_fts SET title = ?, plain_text = ? WHERE rowid = ?"),
            {scratchpadTitle(), QStringLiteral(""), static_cast<qlonglong>(noteId)},
            QStringLiteral("Cannot prepare FTS5 index clear"),
            QStringLiteral("FTS5 index clear failed"), error)) {
        return false;
    }
    QSqlQuery update(m_database);
    if (!prepareAndExec(update,
                        QStringLiteral("UPDATE notes SET title = ?, content_html = ?, "
                                       "plain_text = ?, updated_at = ? WHERE id = ? AND "
                                       "note_type = 'scratchpad' AND deleted_at IS NULL"),
                        {scratchpadTitle(), emptyScratchpadHtml(), QStringLiteral(""), now,
                         static_cast<qlonglong>(noteId)},
                        QStringLiteral("Cannot prepare scratchpad clear"),
                        QStringLiteral("Scratchpad clear failed"), error)) {
        return false;
    }
    // Zero rows means the id is missing, trashed or not a scratchpad. The index row has already
    // been rewritten at this point, so the transaction must not be committed.
    if (update.numRowsAffected() == 0) {
        // Rolling back also undoes the index change above.
        setError(error, scratchpadMissing(noteId));
        return false;
    }
    // Both statements are finished so that neither still holds its result when the transaction
    // commits.
    index.finish();
    update.finish();
    return transaction.commit(error);
}

// Only a live scratchpad matches the WHERE clause. updateOneRow receives the missing-scratchpad
// text to report when no row is changed.
bool SQLiteNoteRepository::convertScratchpadToNote(qint64 noteId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    // Title and text stay as they are, so the index row needs no change.
    return updateOneRow(m_database,
                        QStringLiteral("UPDATE notes SET note_type = 'note', updated_at = ? WHERE "
                                       "id = ? AND note_type = 'scratchpad' AND deleted_at IS "
                                       "NULL"),
                        {currentTimeText(), static_cast<qlonglong>(noteId)},
                        QStringLiteral("Cannot prepare scratchpad conversion"),
                        QStringLiteral("Scratchpad conversion failed"), scratchpadMissing(noteId),
                        error);
}

} // namespace quillarium::database
