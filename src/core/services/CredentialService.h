#pragma once

#include "core/models/StoredCredential.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillarium::core::services {

// A small vault of named credentials (name, optional user name, secret), kept
// as one JSON object in a single entry of the operating system's secure store.
// Nothing is cached: every operation reads the entry, every change writes the
// whole vault back. A vault that cannot be read (corrupted data, locked or
// unreachable store) is never written over.
class CredentialService {
public:
    // Key of the secure-store entry holding the vault.
    static inline const QString VaultKey = QStringLiteral("CredentialVault");

    bool isAvailable() const;
    // The store's name as the user knows it, e.g. "Windows Credential Manager".
    QString storeName() const;
    // Adds or replaces the credential under the trimmed name.
    bool store(const QString& name, const QString& username, const QString& value, QString* error);
    std::optional<models::StoredCredential> load(const QString& name, QString* error) const;
    bool remove(const QString& name, QString* error);
    // All names, sorted without regard to case.
    QStringList names(QString* error) const;

    // Unlike storage, these operations set `*error` to a null string once the
    // vault has been read, so one error string can be reused across calls.

private:
    std::optional<QJsonObject> loadVault(QString* error) const;
    bool saveVault(const QString& json, QString* error) const;
};

} // namespace quillarium::core::services
