#include "database/SQLiteNoteRepository.h"

#include "database/IndexCompaction.h"
#include "database/StatementTimeLimit.h"
#include "database/StorageSupport.h"

#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace quillarium::database {

namespace {

// Removes one note and its index entry inside the caller's transaction. The
// index row goes first: the external-content table finds the tokens to drop
// by reading the note's text, which must still be there.
bool removeNoteRows(QSqlDatabase& database, qint64 noteId, bool* existed, QString* error) {
    const QVariantList id = {static_cast<qlonglong>(noteId)};
    QSqlQuery index(database);
    if (!prepareAndExec(index, QStringLiteral("DELETE FROM notes_fts WHERE rowid = ?"), id,
                        QStringLiteral("Cannot prepare FTS5 index removal"),
                        QStringLiteral("FTS5 index removal failed"), error)) {
        return false;
    }
    QSqlQuery note(database);
    if (!prepareAndExec(note,
                        QStringLiteral("DELETE FROM notes WHERE id = ? AND deleted_at IS NOT NULL"),
                        id, QStringLiteral("Cannot prepare permanent note deletion"),
                        QStringLiteral("Permanent note deletion failed"), error)) {
        return false;
    }
    *existed = note.numRowsAffected() > 0;
    index.finish();
    note.finish();
    return true;
}

} // namespace

bool SQLiteNoteRepository::deleteNotePermanently(qint64 noteId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    // Only a trashed note may go: check before the index entry is touched.
    QSqlQuery lookup(m_database);
    lookup.setForwardOnly(true);
    if (!prepareAndExec(
            lookup, QStringLiteral("SELECT id FROM notes WHERE id = ? AND deleted_at IS NOT NULL"),
            {static_cast<qlonglong>(noteId)}, QStringLiteral("Cannot prepare trashed note lookup"),
            QStringLiteral("Trashed note lookup failed"), error)) {
        return false;
    }
    const bool trashed = lookup.next();
    lookup.finish();
    if (!trashed) {
        setError(error, QStringLiteral("Trashed note %1 does not exist.").arg(noteId));
        return false;
    }
    bool existed = false;
    // Secure delete (on for every connection) zeroes the freed rows and
    // pages, so the file needs no rebuild once the index is merged, which
    // follows in slices.
    if (!removeNoteRows(m_database, noteId, &existed, error) || !transaction.commit(error)) {
        return false;
    }
    m_noteIndexCompaction->start();
    return true;
}

std::optional<int> SQLiteNoteRepository::deleteTrashedNotes(const QDateTime& trashedBefore,
                                                            QString* error) {
    if (!requireOpen(error)) {
        return std::nullopt;
    }
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return std::nullopt;
    }
    // All ids first: nothing is deleted while the lookup still reads the table.
    QSqlQuery lookup(m_database);
    lookup.setForwardOnly(true);
    const bool bounded = trashedBefore.isValid();
    const QString sql = bounded ? QStringLiteral("SELECT id FROM notes WHERE deleted_at IS NOT "
                                                 "NULL AND deleted_at < ? ORDER BY id")
                                : QStringLiteral("SELECT id FROM notes WHERE deleted_at IS NOT "
                                                 "NULL ORDER BY id");
    const QVariantList values =
        bounded ? QVariantList{trashedBefore.toUTC().toString(Qt::ISODateWithMs)} : QVariantList{};
    if (!prepareAndExec(lookup, sql, values, QStringLiteral("Cannot prepare trash listing"),
                        QStringLiteral("Trash listing failed"), error)) {
        return std::nullopt;
    }
    std::vector<qint64> ids;
    while (lookup.next()) {
        ids.push_back(lookup.value(0).toLongLong());
    }
    if (lookup.lastError().isValid()) {
        setError(error, databaseError(lookup, QStringLiteral("Trash listing failed")));
        return std::nullopt;
    }
    lookup.finish();
    if (ids.empty()) {
        return 0;
    }
    for (const qint64 id : ids) {
        bool existed = false;
        if (!removeNoteRows(m_database, id, &existed, error)) {
            return std::nullopt;
        }
    }
    if (!transaction.commit(error)) {
        return std::nullopt;
    }
    m_noteIndexCompaction->start();
    return static_cast<int>(ids.size());
}

} // namespace quillarium::database
