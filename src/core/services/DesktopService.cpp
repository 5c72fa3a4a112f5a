/*
 * Passes each call through unchanged. Preferences and window state go to the shared desktop
 * repository; start at login and file associations go to free functions of the platform layer,
 * which never touch the repository. No value is checked or changed here.
 */
#include "core/services/DesktopService.h"

#include "platform/DesktopIntegration.h"

#include <utility>

namespace quillarium::core::services {

DesktopService::DesktopService(std::shared_ptr<repositories::DesktopRepository> repository)
    : m_repository(std::move(repository)) {}

bool DesktopService::closeToTrayEnabled() const {
    return m_repository->closeToTrayEnabled();
}

bool DesktopService::setCloseToTrayEnabled(bool enabled, QString* error) {
    return m_repository->setCloseToTrayEnabled(enabled, error);
}

bool DesktopService::notificationsEnabled() const {
    return m_repository->notificationsEnabled();
}

bool DesktopService::setNotificationsEnabled(bool enabled, QString* error) {
    return m_repository->setNotificationsEnabled(enabled, error);
}

QString DesktopService::editorFontFamily() const {
    return m_repository->editorFontFamily();
}

int DesktopService::editorFontSize() const {
    return m_repository->editorFontSize();
}

// Family and point size are passed together as given, with no range check in this class.
bool DesktopService::setEditorFont(const QString& family, int pointSize, QString* error) {
    return m_repository->setEditorFont(family, pointSize, error);
}

int DesktopService::trashRetentionDays() const {
    return m_repository->trashRetentionDays();
}

// Passed as given. Unlike the auto-backup interval, this class sets no lower bound here.
bool DesktopService::setTrashRetentionDays(int days, QString* error) {
    return m_repository->setTrashRetentionDays(days, error);
}

// Keyed strings of window state, read and written through the repository.
QString DesktopService::windowStateValue(const QString& key) const {
    return m_repository->windowStateValue(key);
}

bool DesktopService::setWindowStateValue(const QString& key, const QString& value, QString* error) {
    return m_repository->setWindowStateValue(key, value, error);
}

// Asks the platform layer on every call; nothing is cached in this class.
bool DesktopService::startAtLoginEnabled() const {
    return platform::isStartAtLoginEnabled();
}

bool DesktopService::setStartAtLogin(bool enabled, QString* error) {
    return platform::setStartAtLogin(enabled, error);
}

bool DesktopService::fileAssociationRegistered() const {
    return platform::isFileAssociationRegistered();
}

// Both registration calls return the platform layer's result and error message directly.
bool DesktopService::registerFileAssociations(QString* error) {
    return platform::registerFileAssociations(error);
}

bool DesktopService::unregisterFileAssociations(QString* error) {
    return platform::unregisterFileAssociations(error);
}

} // namespace quillarium::core::services
