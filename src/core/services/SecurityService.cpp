/*
 * Keeps the app lock. setLockPassword draws a random 16-byte salt and hashes the password with
 * deriveHash, then stores both through the repository and writes a copy to the platform secure
 * store. verifyPassword recomputes the hash from the stored salt and compares the two without
 * stopping early. lock and unlock only flip an in-memory flag: lock sets it only while a
 * credential exists, and unlock clears it on a correct password or when none is set. The other
 * settings pass straight to the repository.
 */
#include "core/services/SecurityService.h"

#include "platform/SecureStore.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>
#include <utility>

namespace quillarium::core::services {

namespace {

// Rounds per derivation, so each password check or change costs 10,000 SHA-256 computations.
constexpr int kIterations = 10000;
constexpr qsizetype kSaltWords = 4; // 16 bytes

// fillRange writes whole quint32 values, and their raw bytes in host order become the salt: 4
// words give 16 bytes.
QByteArray newSalt() {
    std::array<quint32, kSaltWords> words{};
    QRandomGenerator::global()->fillRange(words.data(), kSaltWords);
    return QByteArray(reinterpret_cast<const char*>(words.data()),
                      qsizetype(words.size() * sizeof(quint32)));
}

// Salt length (two bytes, low byte first), salt, hash.
QByteArray secureStoreBlob(const QByteArray& salt, const QByteArray& hash) {
    // For a 16-byte salt and a 32-byte hash the blob is 50 bytes, beginning 0x10 0x00.
    QByteArray blob;
    blob.reserve(2 + salt.size() + hash.size());
    blob.append(char(salt.size() & 0xff));
    blob.append(char((salt.size() >> 8) & 0xff));
    blob.append(salt);
    blob.append(hash);
    return blob;
}

// Looks at every byte whatever it finds, so the time taken does not tell how
// much of a guess matched.
bool equalInConstantTime(const QByteArray& left, const QByteArray& right) {
    // An early return here reveals only the lengths, not how many bytes agree.
    if (left.size() != right.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < left.size(); ++i) {
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    }
    return difference == 0;
}

} // namespace

// m_locked starts false, so a new service is unlocked even when a password is stored.
SecurityService::SecurityService(std::shared_ptr<repositories::SecurityRepository> repository)
    : m_repository(std::move(repository)) {}

bool SecurityService::isLocked() const {
    return m_locked;
}

// A salt or a hash alone counts as no lock.
bool SecurityService::hasLock() const {
    return m_repository->appLockSalt().has_value() && m_repository->appLockHash().has_value();
}

// Each round hashes the previous digest, the salt and the round number as decimal text ("0" up to
// "9999"). So the first round sees salt, UTF-8 password and salt again, and the result is a
// 32-byte digest.
QByteArray SecurityService::deriveHash(const QByteArray& salt, const QString& password) {
    QByteArray current = salt + password.toUtf8();
    for (int i = 0; i < kIterations; ++i) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(current);
        hash.addData(salt);
        hash.addData(QByteArray::number(i));
        current = hash.result();
    }
    return current;
}

bool SecurityService::verifyPassword(const QString& password) const {
    const std::optional<QByteArray> salt = m_repository->appLockSalt();
    const std::optional<QByteArray> hash = m_repository->appLockHash();
    // Without a stored credential no password matches, not even an empty one.
    if (!salt.has_value() || !hash.has_value()) {
        return false;
    }
    return equalInConstantTime(deriveHash(*salt, password), *hash);
}

void SecurityService::lock() {
    if (hasLock()) {
        m_locked = true;
    }
}

bool SecurityService::unlock(const QString& password, QString* error) {
    // With no password set, any password unlocks.
    if (!hasLock()) {
        m_locked = false;
        return true;
    }
    // A wrong password leaves m_locked as it was.
    if (!verifyPassword(password)) {
        if (error != nullptr) {
            *error = QStringLiteral("Incorrect password.");
        }
        return false;
    }
    m_locked = false;
    return true;
}

bool SecurityService::setLockPassword(const QString& password, QString* error) {
    if (password.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("Password cannot be empty.");
        }
        return false;
    }
    // A fresh salt on every call gives the same password a different stored hash.
    const QByteArray salt = newSalt();
    const QByteArray hash = deriveHash(salt, password);
    // If the settings refuse the credential, the secure store is not written and the repository's
    // error is returned.
    if (!m_repository->setAppLockCredential(salt, hash, error)) {
        return false;
    }
    // The copy is never read back: the settings decide. A store that refuses
    // it does not undo a password that is already in force.
    if (platform::secureStoreAvailable()) {
        platform::secureStoreWrite(SecureStoreKey, secureStoreBlob(salt, hash), nullptr);
    }
    return true;
}

bool SecurityService::removeLock(QString* error) {
    // The settings are cleared first; if that fails, the secure-store copy and the locked flag are
    // left as they were.
    if (!m_repository->clearAppLockCredential(error)) {
        return false;
    }
    platform::secureStoreRemove(SecureStoreKey);
    m_locked = false;
    return true;
}

// This and the following setting pairs forward unchanged; any checks and defaults belong to the
// repository.
int SecurityService::autoLockMinutes() const {
    return m_repository->autoLockMinutes();
}

bool SecurityService::setAutoLockMinutes(int minutes, QString* error) {
    return m_repository->setAutoLockMinutes(minutes, error);
}

bool SecurityService::clearClipboardOnLockEnabled() const {
    return m_repository->clearClipboardOnLockEnabled();
}

bool SecurityService::setClearClipboardOnLockEnabled(bool enabled, QString* error) {
    return m_repository->setClearClipboardOnLockEnabled(enabled, error);
}

bool SecurityService::lockOnScreenLockEnabled() const {
    return m_repository->lockOnScreenLockEnabled();
}

bool SecurityService::setLockOnScreenLockEnabled(bool enabled, QString* error) {
    return m_repository->setLockOnScreenLockEnabled(enabled, error);
}

bool SecurityService::lockBeforeSleepEnabled() const {
    return m_repository->lockBeforeSleepEnabled();
}

bool SecurityService::setLockBeforeSleepEnabled(bool enabled, QString* error) {
    return m_repository->setLockBeforeSleepEnabled(enabled, error);
}

} // namespace quillarium::core::services
