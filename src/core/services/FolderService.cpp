/*
 * Checks folder names and parent ids before handing each call to the shared folder repository.
 * Names are trimmed, and blank ones are turned down by rejectBlankName, which returns true on
 * rejection. createFolder writes the trimmed name into the caller's folder before checking it, so
 * the caller sees that name even when it is rejected.
 */
#include "core/services/FolderService.h"

#include <utility>

namespace quillarium::core::services {

namespace {

// Returns true when the name is rejected, so callers return false on true.
bool rejectBlankName(const QString& trimmedName, QString* error) {
    if (!trimmedName.isEmpty()) {
        return false;
    }
    if (error != nullptr) {
        *error = QStringLiteral("Folder name cannot be blank.");
    }
    return true;
}

} // namespace

FolderService::FolderService(std::shared_ptr<repositories::FolderRepository> repository)
    : m_repository(std::move(repository)) {}

bool FolderService::createFolder(const QString& name, qint64 parentId, models::Folder& folder,
                                 QString* error) {
    folder.name = name.trimmed();
    if (rejectBlankName(folder.name, error)) {
        return false;
    }
    // A negative parent id such as -1 is stored as 0.
    folder.parentId = parentId < 0 ? 0 : parentId;
    return m_repository->createFolder(folder, error);
}

std::vector<models::Folder> FolderService::folders(QString* error) const {
    return m_repository->listFolders(error);
}

bool FolderService::renameFolder(qint64 folderId, const QString& name, QString* error) {
    const QString trimmed = name.trimmed();
    if (rejectBlankName(trimmed, error)) {
        return false;
    }
    return m_repository->renameFolder(folderId, trimmed, error);
}

bool FolderService::setFolderParent(qint64 folderId, qint64 parentId, QString* error) {
    // The parent id is passed as given, with no change to negative values here.
    return m_repository->setFolderParent(folderId, parentId, error);
}

bool FolderService::deleteFolder(qint64 folderId, QString* error) {
    return m_repository->deleteFolder(folderId, error);
}

} // namespace quillarium::core::services
