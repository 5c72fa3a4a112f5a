#pragma once

#include "core/models/Folder.h"
#include "core/repositories/FolderRepository.h"

#include <QString>

#include <memory>
#include <vector>

namespace quillarium::core::services {

// Folders for the window: trims names and refuses blank ones; the rest is the
// repository's.
class FolderService {
public:
    explicit FolderService(std::shared_ptr<repositories::FolderRepository> repository);

    // `folder` receives the trimmed name (even when it is refused), the parent
    // (a negative parent id means top level) and, on success, id and time.
    bool createFolder(const QString& name, qint64 parentId, models::Folder& folder, QString* error);
    std::vector<models::Folder> folders(QString* error) const;
    bool renameFolder(qint64 folderId, const QString& name, QString* error);
    bool setFolderParent(qint64 folderId, qint64 parentId, QString* error);
    bool deleteFolder(qint64 folderId, QString* error);

private:
    std::shared_ptr<repositories::FolderRepository> m_repository;
};

} // namespace quillarium::core::services
