/*
 * Stores, changes, finds, lists and counts notes for SQLiteNoteRepository through Qt's SQL
 * classes, and every public method first checks that the database is open. Writes that touch one
 * notes row share one path: a RowChange is filled in and changeNoteRow runs it through
 * updateOneRow with a single time text. Creating a note and rewriting its body also write
 * notes_fts, the full-text index, in the same transaction as the notes row. Lists are built from
 * viewQuery and listCondition. Counts of ordinary note views read the note_counts table instead of
 * walking notes.
 */
#include "database/SQLiteNoteRepository.h"

#include "database/NoteBodyUpdate.h"
#include "database/RowReader.h"
#include "database/SQLiteNoteWriter.h"
#include "database/StatementTimeLimit.h"
#include "database/StorageSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <functional>
#include <memory>

namespace quillarium::database {

namespace {

using core::models::Note;
using core::models::NoteView;

// One UPDATE of a single notes row that must hit exactly that row: pin, archive,
// folder, trash and restore all take this shape. `values` gets the time text of
// the change so every column it sets carries the same time.
struct RowChange {
    QString sql;
    // Returns the bound values in the order of the placeholders in `sql`; the callers below put
    // the note id last to match `WHERE id = ?`.
    std::function<QVariantList(const QString& now)> values;
    QString prepareContext;
    QString executeContext;
    QString missingMessage; // %1: the note id
};

// The time is read once here, so every column one change sets gets the same text. The missing
// message is formatted with the id before updateOneRow uses it.
bool changeNoteRow(QSqlDatabase& database, qint64 noteId, const RowChange& change, QString* error) {
    return updateOneRow(database, change.sql, change.values(currentTimeText()),
                        change.prepareContext, change.executeContext,
                        change.missingMessage.arg(noteId), error);
}

// This %1 template is shared by the update, trash, pin, archive and folder paths, since each of
// them matches only notes whose deleted_at is NULL.
QString activeNoteMissing() {
    return QStringLiteral("Active note %1 does not exist.");
}

// `condition` is a WHERE fragment over notes and `ordering` an ORDER BY list. `folderFilter` tells
// listCondition whether a folder id may narrow the view. Both pointers are string literals, so the
// struct can be copied freely.
struct ViewQuery {
    const char* condition;
    const char* ordering;
    bool folderFilter;
};

// Active and Archived sort pinned notes first and then the newest. Pinned holds only pinned notes,
// so it drops that key. id DESC breaks ties between equal update times so that paging stays
// stable.
ViewQuery viewQuery(NoteView view) {
    switch (view) {
    case NoteView::Active:
        return {"deleted_at IS NULL AND is_archived = 0 AND note_type = 'note'",
                "is_pinned DESC, updated_at DESC, id DESC", true};
    case NoteView::Pinned:
        return {"deleted_at IS NULL AND is_archived = 0 AND is_pinned = 1 AND note_type = 'note'",
                "updated_at DESC, id DESC", true};
    case NoteView::Archived:
        return {"deleted_at IS NULL AND is_archived = 1 AND note_type = 'note'",
                "is_pinned DESC, updated_at DESC, id DESC", true};
    case NoteView::Trash:
        return {"deleted_at IS NOT NULL AND note_type = 'note'", "updated_at DESC, id DESC", true};
    case NoteView::Scratchpad:
        return {"deleted_at IS NULL AND note_type = 'scratchpad'", "updated_at DESC, id DESC",
                false};
    case NoteView::Clipboard:
        break;
    }
    // The clipboard view (and any value outside the enumeration) lists no notes.
    return {"0", "id", false};
}

// The WHERE condition of a view's list with its folder filter.
QString listCondition(NoteView view, std::optional<qint64> folderId) {
    const ViewQuery chosen = viewQuery(view);
    QString condition = QLatin1String(chosen.condition);
    // With folderId 7 this appends " AND folder_id = 7", with 0 it appends " AND folder_id IS
    // NULL", and with no value nothing is added. Scratchpad and clipboard ignore the folder.
    if (chosen.folderFilter && folderId.has_value()) {
        // The id is written as a number, never as text from outside.
        condition += *folderId != 0 ? QStringLiteral(" AND folder_id = %1").arg(*folderId)
                                    : QStringLiteral(" AND folder_id IS NULL");
    }
    return condition;
}

// The statement that counts the notes of a view: the views of ordinary notes
// add up their rows of note_counts, the scratchpad is counted itself.
QString countSql(NoteView view, std::optional<qint64> folderId) {
    // These conditions use note_counts' own columns (trashed, is_archived, is_pinned), not the
    // notes columns that listCondition uses.
    const char* condition = nullptr;
    switch (view) {
    case NoteView::Active:
        condition = "trashed = 0 AND is_archived = 0";
        break;
    case NoteView::Pinned:
        condition = "trashed = 0 AND is_archived = 0 AND is_pinned = 1";
        break;
    case NoteView::Archived:
        condition = "trashed = 0 AND is_archived = 1";
        break;
    case NoteView::Trash:
        condition = "trashed = 1";
        break;
    case NoteView::Scratchpad:
    case NoteView::Clipboard:
        // Scratchpad and clipboard count notes directly with their list condition. For clipboard
        // this is "SELECT count(*) FROM notes WHERE 0", which gives 0.
        return QStringLiteral("SELECT count(*) FROM notes WHERE %1")
            .arg(listCondition(view, folderId));
    }
    // sum over no matching rows is NULL, so ifnull turns an empty folder or state into 0.
    QString sql =
        QStringLiteral("SELECT ifnull(sum(n), 0) FROM note_counts WHERE %1").arg(condition);
    // Here folder 0 is a real key, so notes without a folder are counted. A missing value adds no
    // test, so every folder's rows are summed.
    if (folderId.has_value()) {
        // The id is written as a number, never as text from outside; notes
        // without a folder are counted under 0.
        sql += QStringLiteral(" AND folder = %1").arg(*folderId);
    }
    return sql;
}

// The columns summaryFromRow reads.
QString summaryColumns() {
    // substr limits the preview to PreviewLength characters, so a long note's text is cut in SQL
    // before it reaches Qt. The order of the columns must match the indexes summaryFromRow reads.
    return QStringLiteral("id, title, substr(plain_text, 1, %1), created_at, updated_at, "
                          "deleted_at, is_pinned, is_archived, folder_id, note_type")
        .arg(core::models::NoteSummary::PreviewLength);
}

// Row is any reader that offers integer, text, time and isNull by column index: RowReader when
// listing, QueryRow when finding one note.
template <typename Row>
core::models::NoteSummary summaryFromRow(const Row& row) {
    core::models::NoteSummary summary;
    summary.id = row.integer(0);
    summary.title = row.text(1);
    summary.preview = row.text(2);
    summary.createdAt = row.time(3);
    summary.updatedAt = row.time(4);
    summary.deletedAt = row.time(5);
    summary.isPinned = row.integer(6) != 0;
    summary.isArchived = row.integer(7) != 0;
    // A NULL folder_id becomes 0, the same "no folder" value that listCondition turns back into IS
    // NULL.
    summary.folderId = row.isNull(8) ? 0 : row.integer(8);
    summary.noteType = row.text(9);
    return summary;
}

} // namespace

// An empty noteType is stored as "note". The notes row and its notes_fts row are inserted inside
// one transaction, and any failure returns before commit.
bool SQLiteNoteRepository::createNote(Note& note, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    const QString now = currentTimeText();
    const QString noteType = note.noteType.isEmpty() ? QStringLiteral("note") : note.noteType;

    QSqlQuery insert(m_database);
    if (!prepareAndExec(insert,
                        QStringLiteral("INSERT INTO notes (title, content_html, plain_text, "
                                       "created_at, updated_at, is_pinned, is_archived, "
                                       "folder_id, note_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {note.title, note.contentHtml, note.plainText, now, now, note.isPinned,
                         note.isArchived, nullableId(note.folderId), noteType},
                        QStringLiteral("Cannot prepare note creation"),
                        QStringLiteral("Note creation failed"), error)) {
        return false;
    }
    // The new AUTOINCREMENT id becomes the notes_fts rowid, which keeps the external-content index
    // keyed to the notes row.
    const qint64 id = insert.lastInsertId().toLongLong();

    QSqlQuery index(m_database);
    if (!prepareAndExec(
            index,
            QStringLiteral("INSERT INTO notes_fts (rowid, title, plain_text) VALUES (?, ?, ?)"),
            {static_cast<qlonglong>(id), note.title, note.plainText},
            QStringLiteral("Cannot prepare FTS5 indexing"), QStringLiteral("FTS5 indexing failed"),
            error)) {
        return false;
    }
    // Both statements are finished before commit so that neither still holds the connection when
    // the transaction ends.
    insert.finish();
    index.finish();
    if (!transaction.commit(error)) {
        return false;
    }
    // The record only takes the stored values once they are committed.
    note.id = id;
    // The stored time text is parsed back with milliseconds, so the caller's record carries the
    // same created and updated time as the row.
    note.createdAt = QDateTime::fromString(now, Qt::ISODateWithMs);
    note.updatedAt = note.createdAt;
    note.deletedAt = QDateTime();
    return true;
}

// Only the open check happens here. The transaction and the writes are done by updateNoteBody.
bool SQLiteNoteRepository::updateNote(const Note& note, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    return updateNoteBody(m_database, note, error);
}

// The lambda copies the database path and holds nothing of this repository. Each call builds a new
// SQLiteNoteWriter from that path.
std::function<std::unique_ptr<core::repositories::NoteWriter>()>
SQLiteNoteRepository::writerFactory() const {
    return [path = m_databasePath] {
        return std::make_unique<SQLiteNoteWriter>(path);
    };
}

// An id of zero or below is refused before any transaction starts.
bool updateNoteBody(QSqlDatabase& database, const Note& note, QString* error) {
    if (note.id <= 0) {
        setError(error, QStringLiteral("Cannot update a note without an id."));
        return false;
    }
    Transaction transaction(database);
    if (!transaction.begin(error)) {
        return false;
    }
    // The index goes first: the external-content table removes a row's old
    // tokens by reading them from notes, which must still hold the old text.
    QSqlQuery index(database);
    if (!prepareAndExec(
            index, QStringLiteral("UPDATE notes_fts SET title = ?, plain_text = ? WHERE rowid = ?"),
            {note.title, note.plainText, static_cast<qlonglong>(note.id)},
            QStringLiteral("Cannot prepare FTS5 index update"),
            QStringLiteral("FTS5 index update failed"), error)) {
        return false;
    }
    const QString now = currentTimeText();
    QSqlQuery update(database);
    if (!prepareAndExec(
            update,
            QStringLiteral("UPDATE notes SET title = ?, content_html = ?, "
                           "plain_text = ?, updated_at = ? WHERE id = ? AND "
                           "deleted_at IS NULL"),
            {note.title, note.contentHtml, note.plainText, now, static_cast<qlonglong>(note.id)},
            QStringLiteral("Cannot prepare note update"), QStringLiteral("Note update failed"),
            error)) {
        return false;
    }
    // No row changed means that no live note has this id, either because it does not exist or
    // because it is trashed. Returning here skips the commit, so the index change made above is
    // not committed either.
    if (update.numRowsAffected() == 0) {
        setError(error, activeNoteMissing().arg(note.id));
        return false;
    }
    index.finish();
    update.finish();
    return transaction.commit(error);
}

// deleted_at and updated_at get the same time. A note that is already trashed does not match, so
// trashing it twice reports it as missing.
bool SQLiteNoteRepository::softDeleteNote(qint64 noteId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    return changeNoteRow(
        m_database, noteId,
        {QStringLiteral("UPDATE notes SET deleted_at = ?, updated_at = ? WHERE id = ? AND "
                        "deleted_at IS NULL"),
         [noteId](const QString& now) {
             return QVariantList{now, now, static_cast<qlonglong>(noteId)};
         },
         QStringLiteral("Cannot prepare note deletion"), QStringLiteral("Note deletion failed"),
         activeNoteMissing()},
        error);
}

// Only a trashed note matches, so restoring a live note fails with the "Trashed note" message
// instead.
bool SQLiteNoteRepository::restoreNote(qint64 noteId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    return changeNoteRow(
        m_database, noteId,
        {QStringLiteral("UPDATE notes SET deleted_at = NULL, updated_at = ? WHERE id = ? AND "
                        "deleted_at IS NOT NULL"),
         [noteId](const QString& now) {
             return QVariantList{now, static_cast<qlonglong>(noteId)};
         },
         QStringLiteral("Cannot prepare note restore"), QStringLiteral("Note restore failed"),
         QStringLiteral("Trashed note %1 does not exist.")},
        error);
}

// The CASE maps 1 to 0 and any other value to 1, so a stored 2 becomes 1. Trashed notes cannot be
// toggled.
bool SQLiteNoteRepository::togglePinned(qint64 noteId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    return changeNoteRow(
        m_database, noteId,
        {QStringLiteral("UPDATE notes SET is_pinned = CASE is_pinned WHEN 1 THEN 0 ELSE 1 END, "
                        "updated_at = ? WHERE id = ? AND deleted_at IS NULL"),
         [noteId](const QString& now) {
             return QVariantList{now, static_cast<qlonglong>(noteId)};
         },
         QStringLiteral("Cannot prepare pin toggle"), QStringLiteral("Pin toggle failed"),
         activeNoteMissing()},
        error);
}

// This flips the archive flag the same way as the pin toggle. Trashed notes do not match.
bool SQLiteNoteRepository::toggleArchived(qint64 noteId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    return changeNoteRow(
        m_database, noteId,
        {QStringLiteral("UPDATE notes SET is_archived = CASE is_archived WHEN 1 THEN 0 ELSE 1 "
                        "END, updated_at = ? WHERE id = ? AND deleted_at IS NULL"),
         [noteId](const QString& now) {
             return QVariantList{now, static_cast<qlonglong>(noteId)};
         },
         QStringLiteral("Cannot prepare archive toggle"), QStringLiteral("Archive toggle failed"),
         activeNoteMissing()},
        error);
}

// A negative id is refused. 0 skips the folder lookup and is handed to nullableId for the stored
// value.
bool SQLiteNoteRepository::assignFolder(qint64 noteId, qint64 folderId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    if (folderId < 0) {
        setError(error, QStringLiteral("Invalid folder id."));
        return false;
    }
    // A positive id must name an existing folder, so a wrong id gets its own message before the
    // note row is touched.
    if (folderId > 0) {
        QSqlQuery lookup(m_database);
        lookup.setForwardOnly(true);
        if (!prepareAndExec(lookup, QStringLiteral("SELECT id FROM folders WHERE id = ?"),
                            {static_cast<qlonglong>(folderId)},
                            QStringLiteral("Cannot prepare folder lookup"),
                            QStringLiteral("Folder lookup failed"), error)) {
            return false;
        }
        if (!lookup.next()) {
            setError(error, QStringLiteral("Folder %1 does not exist.").arg(folderId));
            return false;
        }
    }
    return changeNoteRow(
        m_database, noteId,
        {QStringLiteral(
             "UPDATE notes SET folder_id = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL"),
         [noteId, folderId](const QString& now) {
             return QVariantList{nullableId(folderId), now, static_cast<qlonglong>(noteId)};
         },
         QStringLiteral("Cannot prepare folder assignment"),
         QStringLiteral("Folder assignment failed"), activeNoteMissing()},
        error);
}

// There is no deleted_at test, so trashed notes are found too.
std::optional<Note> SQLiteNoteRepository::findNote(qint64 noteId, QString* error) const {
    if (!requireOpen(error)) {
        return std::nullopt;
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!prepareAndExec(
            query,
            QStringLiteral("SELECT %1 FROM notes WHERE id = ?").arg(QLatin1String(kNoteColumns)),
            {static_cast<qlonglong>(noteId)}, QStringLiteral("Cannot prepare note lookup"),
            QStringLiteral("Note lookup failed"), error)) {
        return std::nullopt;
    }
    // When there is no row, lastError tells a failed step apart from an id that matches nothing,
    // and each case gets its own message.
    if (!query.next()) {
        setError(error, query.lastError().isValid()
                            ? databaseError(query, QStringLiteral("Note lookup failed"))
                            : QStringLiteral("Note %1 does not exist.").arg(noteId));
        return std::nullopt;
    }
    return noteFromQuery(query);
}

// Returns the whole view without paging. RowReader runs under the repository's statement time
// limit.
std::vector<Note> SQLiteNoteRepository::listNotes(NoteView view, std::optional<qint64> folderId,
                                                  QString* error) const {
    if (!requireOpen(error)) {
        return {};
    }
    const ViewQuery chosen = viewQuery(view);
    const QString condition = listCondition(view, folderId);
    RowReader rows(m_database, m_timeLimit->handle());
    if (!rows.exec(QStringLiteral("SELECT %1 FROM notes WHERE %2 ORDER BY %3")
                       .arg(QLatin1String(kNoteColumns), condition, QLatin1String(chosen.ordering)),
                   QStringLiteral("Note listing failed"), error)) {
        return {};
    }
    std::vector<Note> notes;
    while (rows.next()) {
        notes.push_back(noteFromRow(rows));
    }
    // A step that fails half-way must not pass for the end of the list.
    if (!rows.finish(error)) {
        return {};
    }
    return notes;
}

// Negative limit and offset are clamped to 0, so limit 0 returns no rows. Any failure returns an
// empty vector with the message left in `error`.
std::vector<core::models::NoteSummary>
SQLiteNoteRepository::listNoteSummaries(NoteView view, std::optional<qint64> folderId, int offset,
                                        int limit, QString* error) const {
    if (!requireOpen(error)) {
        return {};
    }
    const ViewQuery chosen = viewQuery(view);
    const QString failure = QStringLiteral("Note listing failed");
    QString sql =
        QStringLiteral("SELECT %1 FROM notes WHERE %2 ORDER BY %3 LIMIT %4 OFFSET %5")
            .arg(summaryColumns(), listCondition(view, folderId), QLatin1String(chosen.ordering))
            .arg(qMax(limit, 0))
            .arg(qMax(offset, 0));
    std::vector<qint64> order;
    // Example: Active view, offset 200, limit 50, no folder. The first query takes 50 ids after
    // skipping 200 in the view's order. The second reads the summaries for just those ids.
    if (offset > 0 && !folderId.has_value() &&
        (view == NoteView::Active || view == NoteView::Pinned || view == NoteView::Archived)) {
        // Further down, the rows skipped would each be read and sorted with
        // their preview: the ids come from the index of the views first (a
        // walk along it), the summaries for them after.
        QSqlQuery ids(m_database);
        ids.setForwardOnly(true);
        if (!execDirect(ids,
                        QStringLiteral("SELECT id FROM notes WHERE %1 ORDER BY %2 LIMIT %3 "
                                       "OFFSET %4")
                            .arg(QLatin1String(chosen.condition), QLatin1String(chosen.ordering))
                            .arg(qMax(limit, 0))
                            .arg(offset),
                        failure, error)) {
            return {};
        }
        QStringList list;
        while (ids.next()) {
            order.push_back(ids.value(0).toLongLong());
            list.append(QString::number(order.back()));
        }
        if (ids.lastError().isValid()) {
            setError(error, databaseError(ids, failure));
            return {};
        }
        // A page past the end yields no ids, and the second query is skipped.
        if (order.empty()) {
            return {};
        }
        // The list holds only numbers the database returned, formatted with QString::number.
        sql = QStringLiteral("SELECT %1 FROM notes WHERE id IN (%2)")
                  .arg(summaryColumns(), list.join(QLatin1Char(',')));
    }
    RowReader rows(m_database, m_timeLimit->handle());
    if (!rows.exec(sql, failure, error)) {
        return {};
    }
    std::vector<core::models::NoteSummary> summaries;
    // limit is only a size hint for the vector here. A view with fewer rows than limit just leaves
    // capacity unused.
    summaries.reserve(static_cast<std::size_t>(qMax(limit, 0)));
    while (rows.next()) {
        summaries.push_back(summaryFromRow(rows));
    }
    if (!rows.finish(error)) {
        return {};
    }
    // IN (...) gives no order, so the summaries are put back into the id order of the first query.
    // Each lookup scans at most `limit` summaries, and an id missing from the second read is
    // dropped.
    if (!order.empty()) {
        std::vector<core::models::NoteSummary> ordered;
        ordered.reserve(summaries.size());
        for (const qint64 id : order) {
            const auto found = std::find_if(summaries.begin(), summaries.end(),
                                            [id](const auto& summary) { return summary.id == id; });
            if (found != summaries.end()) {
                ordered.push_back(std::move(*found));
            }
        }
        return ordered;
    }
    return summaries;
}

std::optional<qint64> SQLiteNoteRepository::countNotes(NoteView view,
                                                       std::optional<qint64> folderId,
                                                       QString* error) const {
    if (!requireOpen(error)) {
        return std::nullopt;
    }
    // Run at every listing, where Qt's driver adds a quarter to SQLite's own time.
    RowReader row(m_database, m_timeLimit->handle());
    if (!row.exec(countSql(view, folderId), QStringLiteral("Note listing failed"), error)) {
        return std::nullopt;
    }
    // If finish fails, it has already set the error. Otherwise the query ended cleanly without a
    // row, and that gets its own message.
    if (!row.next()) {
        if (row.finish(error)) {
            setError(error, QStringLiteral("Note listing failed: no count."));
        }
        return std::nullopt;
    }
    // The count comes back as the first column of the only row, 0 when nothing matched.
    return row.integer(0);
}

// Unlike findNote, an id that matches nothing returns nullopt and leaves `error` untouched. Only a
// database failure sets it.
std::optional<core::models::NoteSummary>
SQLiteNoteRepository::findNoteSummary(qint64 noteId, QString* error) const {
    if (!requireOpen(error)) {
        return std::nullopt;
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!prepareAndExec(query,
                        QStringLiteral("SELECT %1 FROM notes WHERE id = ?").arg(summaryColumns()),
                        {noteId}, QStringLiteral("Cannot prepare note lookup"),
                        QStringLiteral("Note lookup failed"), error)) {
        return std::nullopt;
    }
    if (!query.next()) {
        if (query.lastError().isValid()) {
            setError(error, databaseError(query, QStringLiteral("Note lookup failed")));
        }
        return std::nullopt;
    }
    // QueryRow gives the query the same column accessors RowReader has, so summaryFromRow serves
    // both lookups.
    return summaryFromRow(QueryRow(query));
}

} // namespace quillarium::database
