#pragma once

#include "core/repositories/DesktopRepository.h"

#include <QString>

#include <memory>

namespace quillarium::core::services {

// Desktop preferences (tray, notifications, editor font) from the repository,
// and start at login and file associations from the platform layer.
class DesktopService {
public:
    explicit DesktopService(std::shared_ptr<repositories::DesktopRepository> repository);

    bool closeToTrayEnabled() const;
    bool setCloseToTrayEnabled(bool enabled, QString* error);
    bool notificationsEnabled() const;
    bool setNotificationsEnabled(bool enabled, QString* error);
    QString editorFontFamily() const;
    int editorFontSize() const;
    bool setEditorFont(const QString& family, int pointSize, QString* error);
    // 0: trashed notes are kept until the user deletes them.
    int trashRetentionDays() const;
    bool setTrashRetentionDays(int days, QString* error);
    QString windowStateValue(const QString& key) const;
    bool setWindowStateValue(const QString& key, const QString& value, QString* error);

    bool startAtLoginEnabled() const;
    bool setStartAtLogin(bool enabled, QString* error);
    bool fileAssociationRegistered() const;
    bool registerFileAssociations(QString* error);
    bool unregisterFileAssociations(QString* error);

private:
    std::shared_ptr<repositories::DesktopRepository> m_repository;
};

} // namespace quillarium::core::services
