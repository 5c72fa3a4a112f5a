#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

namespace quillarium::database {

// Not built yet.
bool SQLiteNoteRepository::isClipboardMonitoringEnabled() const {
    return {};
}

// Not built yet.
int SQLiteNoteRepository::clipboardRetentionDays() const {
    return {};
}

// Not built yet.
std::optional<QByteArray> SQLiteNoteRepository::appLockSalt() const {
    return {};
}

// Not built yet.
std::optional<QByteArray> SQLiteNoteRepository::appLockHash() const {
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setAppLockCredential(const QByteArray& salt, const QByteArray& hash,
                                                QString* error) {
    (void)salt;
    (void)hash;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::clearAppLockCredential(QString* error) {
    (void)error;
    return {};
}

// Not built yet.
int SQLiteNoteRepository::autoLockMinutes() const {
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setAutoLockMinutes(int minutes, QString* error) {
    (void)minutes;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::clearClipboardOnLockEnabled() const {
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setClearClipboardOnLockEnabled(bool enabled, QString* error) {
    (void)enabled;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::closeToTrayEnabled() const {
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setCloseToTrayEnabled(bool enabled, QString* error) {
    (void)enabled;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::notificationsEnabled() const {
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setNotificationsEnabled(bool enabled, QString* error) {
    (void)enabled;
    (void)error;
    return {};
}

// Not built yet.
QString SQLiteNoteRepository::editorFontFamily() const {
    return {};
}

// Not built yet.
int SQLiteNoteRepository::editorFontSize() const {
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setEditorFont(const QString& family, int pointSize, QString* error) {
    (void)family;
    (void)pointSize;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::autoBackupEnabled() const {
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setAutoBackupEnabled(bool enabled, QString* error) {
    (void)enabled;
    (void)error;
    return {};
}

// Not built yet.
int SQLiteNoteRepository::autoBackupIntervalDays() const {
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setAutoBackupIntervalDays(int days, QString* error) {
    (void)days;
    (void)error;
    return {};
}

// Not built yet.
QDateTime SQLiteNoteRepository::lastAutoBackupAt() const {
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setLastAutoBackupAt(const QDateTime& when, QString* error) {
    (void)when;
    (void)error;
    return {};
}

// Not built yet.
QString SQLiteNoteRepository::settingValue(const QString& key, const QString& fallback) const {
    (void)key;
    (void)fallback;
    return {};
}

} // namespace quillarium::database
