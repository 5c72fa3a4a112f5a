#pragma once

#include "core/models/Folder.h"

#include <QString>

#include <vector>

namespace quillarium::core::repositories {

class FolderRepository {
public:
    virtual ~FolderRepository() = default;

    // Sets the new id and creation time on success.
    virtual bool createFolder(models::Folder& folder, QString* error) = 0;
    virtual std::vector<models::Folder> listFolders(QString* error) const = 0;
    virtual bool renameFolder(qint64 folderId, const QString& name, QString* error) = 0;
    // parentId 0 moves the folder to the top level.
    virtual bool setFolderParent(qint64 folderId, qint64 parentId, QString* error) = 0;
    virtual bool deleteFolder(qint64 folderId, QString* error) = 0;
};

} // namespace quillarium::core::repositories
