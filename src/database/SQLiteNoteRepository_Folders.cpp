/*
 * Maintains the folder tree in the folders table, where each row's parent_id is NULL for a
 * top-level folder. On the model side that is parentId 0: writes map it with nullableId and reads
 * turn NULL back into 0. Creating a folder or changing its parent first checks, outside the
 * transaction, that the named parent exists. Deleting a folder first detaches its notes and child
 * folders, then removes the row, in one transaction. Renames and parent changes go through
 * updateOneRow, which receives the missing-folder message for an id that matches no row.
 */
#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace quillarium::database {

namespace {

// Checks, outside any transaction, that `parentId` names a stored folder. A lookup
// that cannot run counts as a missing parent; only a failed prepare is a database error.
bool requireParentFolder(const QSqlDatabase& database, qint64 parentId, QString* error) {
    // A failed exec or an empty result both read as a missing parent; only a failed prepare
    // reports the database's own error.
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT id FROM folders WHERE id = ?"))) {
        setError(error,
                 databaseError(query, QStringLiteral("Cannot prepare parent folder lookup")));
        return false;
    }
    query.addBindValue(static_cast<qlonglong>(parentId));
    if (!query.exec() || !query.next()) {
        setError(error, QStringLiteral("Parent folder %1 does not exist.").arg(parentId));
        return false;
    }
    return true;
}

QString folderMissing(qint64 folderId) {
    return QStringLiteral("Folder %1 does not exist.").arg(folderId);
}

} // namespace

bool SQLiteNoteRepository::createFolder(core::models::Folder& folder, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    // The trimmed name is written back into the caller's folder even if a later step fails.
    folder.name = folder.name.trimmed();
    if (folder.name.isEmpty()) {
        setError(error, QStringLiteral("Folder name cannot be blank."));
        return false;
    }
    // A parentId of 0 creates a top-level folder; a negative id is rejected before any query runs.
    if (folder.parentId < 0) {
        setError(error, QStringLiteral("Invalid parent folder id."));
        return false;
    }
    if (folder.parentId > 0 && !requireParentFolder(m_database, folder.parentId, error)) {
        return false;
    }

    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    const QString now = currentTimeText();
    QSqlQuery insert(m_database);
    if (!prepareAndExec(
            insert,
            QStringLiteral("INSERT INTO folders (name, parent_id, created_at) VALUES (?, ?, ?)"),
            {folder.name, nullableId(folder.parentId), now},
            QStringLiteral("Cannot prepare folder creation"),
            QStringLiteral("Folder creation failed"), error)) {
        return false;
    }
    // Read before commit, while the insert statement still holds the new id.
    const qint64 newId = insert.lastInsertId().toLongLong();
    insert.finish();
    if (!transaction.commit(error)) {
        return false;
    }
    // Filled only once the row is really stored.
    folder.id = newId;
    // Parsed from the same text that was stored, so createdAt matches the stored time to the
    // millisecond.
    folder.createdAt = QDateTime::fromString(now, Qt::ISODateWithMs);
    return true;
}

std::vector<core::models::Folder> SQLiteNoteRepository::listFolders(QString* error) const {
    if (!requireOpen(error)) {
        return {};
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    // The list is flat and sorted case-insensitively by name, with id breaking ties; it is not in
    // tree order, so a child may come before its parent.
    if (!execDirect(query,
                    QStringLiteral("SELECT id, name, parent_id, created_at FROM folders ORDER BY "
                                   "name COLLATE NOCASE, id"),
                    QStringLiteral("Folder listing failed"), error)) {
        return {};
    }
    std::vector<core::models::Folder> folders;
    while (query.next()) {
        core::models::Folder folder;
        folder.id = query.value(0).toLongLong();
        folder.name = query.value(1).toString();
        const QVariant parent = query.value(2);
        folder.parentId = parent.isNull() ? 0 : parent.toLongLong();
        folder.createdAt = timeFromStorage(query.value(3));
        folders.push_back(folder);
    }
    // A step that fails half-way must not pass for the end of the list.
    if (query.lastError().isValid()) {
        setError(error, databaseError(query, QStringLiteral("Folder listing failed")));
        return {};
    }
    return folders;
}

bool SQLiteNoteRepository::renameFolder(qint64 folderId, const QString& name, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    // Only the name is checked; the folder's existence is decided by updateOneRow.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        setError(error, QStringLiteral("Folder name cannot be blank."));
        return false;
    }

    return updateOneRow(m_database, QStringLiteral("UPDATE folders SET name = ? WHERE id = ?"),
                        {trimmed, static_cast<qlonglong>(folderId)},
                        QStringLiteral("Cannot prepare folder rename"),
                        QStringLiteral("Folder rename failed"), folderMissing(folderId), error);
}

bool SQLiteNoteRepository::setFolderParent(qint64 folderId, qint64 parentId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    // A parentId of 0 moves the folder to the top level; ids below 1, or a negative parent, are
    // rejected.
    if (folderId < 1 || parentId < 0) {
        setError(error, QStringLiteral("Invalid folder id."));
        return false;
    }
    if (folderId == parentId) {
        setError(error, QStringLiteral("A folder cannot be its own parent."));
        return false;
    }
    if (parentId != 0 && !requireParentFolder(m_database, parentId, error)) {
        return false;
    }

    return updateOneRow(m_database, QStringLiteral("UPDATE folders SET parent_id = ? WHERE id = ?"),
                        {nullableId(parentId), static_cast<qlonglong>(folderId)},
                        QStringLiteral("Cannot prepare folder parent update"),
                        QStringLiteral("Folder parent update failed"), folderMissing(folderId),
                        error);
}

bool SQLiteNoteRepository::deleteFolder(qint64 folderId, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    if (folderId <= 0) {
        setError(error, QStringLiteral("Invalid folder id."));
        return false;
    }

    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    const QVariantList id = {static_cast<qlonglong>(folderId)};
    // Notes and children are released first; the delete decides whether the
    // folder existed, and a miss rolls the releases back with it.
    QSqlQuery notes(m_database);
    // Notes in the folder become unfiled rather than being deleted.
    if (!prepareAndExec(notes,
                        QStringLiteral("UPDATE notes SET folder_id = NULL WHERE folder_id = ?"), id,
                        QStringLiteral("Cannot prepare folder note cleanup"),
                        QStringLiteral("Folder note cleanup failed"), error)) {
        return false;
    }
    QSqlQuery children(m_database);
    // Children move to the top level, not to the deleted folder's parent. For example, if folder 5
    // sits under 2 and holds child 9, deleting 5 leaves 9 at the top level.
    if (!prepareAndExec(children,
                        QStringLiteral("UPDATE folders SET parent_id = NULL WHERE parent_id = ?"),
                        id, QStringLiteral("Cannot prepare child folder cleanup"),
                        QStringLiteral("Child folder cleanup failed"), error)) {
        return false;
    }
    QSqlQuery remove(m_database);
    if (!prepareAndExec(remove, QStringLiteral("DELETE FROM folders WHERE id = ?"), id,
                        QStringLiteral("Cannot prepare folder deletion"),
                        QStringLiteral("Folder deletion failed"), error)) {
        return false;
    }
    // Returning here skips the commit, so the two releases above are not committed when the folder
    // does not exist.
    if (remove.numRowsAffected() == 0) {
        setError(error, folderMissing(folderId));
        return false;
    }
    notes.finish();
    children.finish();
    remove.finish();
    return transaction.commit(error);
}

} // namespace quillarium::database
