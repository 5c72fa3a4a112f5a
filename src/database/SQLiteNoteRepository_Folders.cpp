#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

namespace quillarium::database {

// Not built yet.
bool SQLiteNoteRepository::createFolder(core::models::Folder& folder, QString* error) {
    (void)folder;
    (void)error;
    return {};
}

// Not built yet.
std::vector<core::models::Folder> SQLiteNoteRepository::listFolders(QString* error) const {
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::renameFolder(qint64 folderId, const QString& name, QString* error) {
    (void)folderId;
    (void)name;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setFolderParent(qint64 folderId, qint64 parentId, QString* error) {
    (void)folderId;
    (void)parentId;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::deleteFolder(qint64 folderId, QString* error) {
    (void)folderId;
    (void)error;
    return {};
}

} // namespace quillarium::database
