#pragma once

#include "core/repositories/SecurityRepository.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace quillarium::core::services {

// The app lock: an optional password that hides the main window until it is
// entered again. Only a salt and a derived hash are ever stored, in the
// settings and as a copy in the secure store; the locked flag lives in memory,
// per copy of the service.
class SecurityService {
public:
    // Name of the secure-store entry holding the copy of the credential.
    static inline const QString SecureStoreKey = QStringLiteral("AppLockCredential");

    explicit SecurityService(std::shared_ptr<repositories::SecurityRepository> repository);

    bool isLocked() const;
    bool hasLock() const;

    // Salted, iterated SHA-256 (10,000 rounds), 32 bytes.
    static QByteArray deriveHash(const QByteArray& salt, const QString& password);
    bool verifyPassword(const QString& password) const;

    // Does nothing while no password is set.
    void lock();
    bool unlock(const QString& password, QString* error);
    // Sets or replaces the password with a fresh salt; does not lock.
    bool setLockPassword(const QString& password, QString* error);
    bool removeLock(QString* error);

    int autoLockMinutes() const;
    bool setAutoLockMinutes(int minutes, QString* error);
    bool clearClipboardOnLockEnabled() const;
    bool setClearClipboardOnLockEnabled(bool enabled, QString* error);
    // Following the desktop: lock when its session locks or is switched away,
    // and before the computer sleeps (both only matter with a password).
    bool lockOnScreenLockEnabled() const;
    bool setLockOnScreenLockEnabled(bool enabled, QString* error);
    bool lockBeforeSleepEnabled() const;
    bool setLockBeforeSleepEnabled(bool enabled, QString* error);

private:
    std::shared_ptr<repositories::SecurityRepository> m_repository;
    bool m_locked = false;
};

} // namespace quillarium::core::services
