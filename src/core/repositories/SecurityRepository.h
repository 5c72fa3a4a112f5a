/*
 * Abstract store of the app-lock settings: the salt and hash of the lock credential, the auto-lock
 * delay in minutes, and switches for clearing the clipboard on lock, locking with the screen lock
 * and locking before sleep. Getters return the stored value; setters take an error pointer last
 * and return false on failure.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillarium::core::repositories {

class SecurityRepository {
public:
    virtual ~SecurityRepository() = default;

    virtual std::optional<QByteArray> appLockSalt() const = 0;
    virtual std::optional<QByteArray> appLockHash() const = 0;
    // Salt and hash are given in one call, so that one is never replaced without the other.
    virtual bool setAppLockCredential(const QByteArray& salt, const QByteArray& hash,
                                      QString* error) = 0;
    virtual bool clearAppLockCredential(QString* error) = 0;
    virtual int autoLockMinutes() const = 0;
    virtual bool setAutoLockMinutes(int minutes, QString* error) = 0;
    virtual bool clearClipboardOnLockEnabled() const = 0;
    virtual bool setClearClipboardOnLockEnabled(bool enabled, QString* error) = 0;
    // Whether the app locks when the desktop session locks or is switched away,
    // and before the computer sleeps.
    virtual bool lockOnScreenLockEnabled() const = 0;
    virtual bool setLockOnScreenLockEnabled(bool enabled, QString* error) = 0;
    virtual bool lockBeforeSleepEnabled() const = 0;
    virtual bool setLockBeforeSleepEnabled(bool enabled, QString* error) = 0;
};

} // namespace quillarium::core::repositories
