/*
 * Keeps a credential vault as one JSON object in a single entry of the platform's secure store.
 * Every public operation trims the name and reads through loadVault, which turns the store's three
 * read results into an empty vault, an error, or the parsed object. Changes are sent through
 * vaultJson and saveVault, which rewrite the whole entry under VaultKey. Each credential is an
 * object with "u" for the user name and "p" for the secret.
 */
#include "core/services/CredentialService.h"

#include "platform/SecureStore.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace quillarium::core::services {

namespace {

void setError(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
}

// A null string rather than an error text, so a reused error string reads as empty after a
// successful read.
void clearError(QString* error) {
    if (error != nullptr) {
        *error = QString();
    }
}

QString vaultJson(const QJsonObject& vault) {
    // Compact JSON, with no line breaks or indentation; saveVault writes it as UTF-8.
    return QString::fromUtf8(QJsonDocument(vault).toJson(QJsonDocument::Compact));
}

QString notFound(const QString& name) {
    return QStringLiteral("Credential '%1' was not found.").arg(name);
}

} // namespace

QString CredentialService::storeName() const {
    return platform::secureStoreName();
}

bool CredentialService::isAvailable() const {
    return platform::secureStoreAvailable();
}

std::optional<QJsonObject> CredentialService::loadVault(QString* error) const {
    QByteArray data;
    QString storeError;
    // NotFound means no entry was ever written or the last one was removed, so it counts as an
    // empty vault.
    switch (platform::secureStoreReadEntry(VaultKey, &data, &storeError)) {
    case platform::SecureStoreReadStatus::NotFound:
        clearError(error);
        return QJsonObject();
    case platform::SecureStoreReadStatus::Failed:
        // Not the same as an empty vault: treating it so would let the next
        // change write a vault holding only that change over the real one.
        setError(error,
                 storeError.isEmpty()
                     ? QStringLiteral("Credential vault could not be read.")
                     : QStringLiteral("Credential vault could not be read: %1").arg(storeError));
        return std::nullopt;
    case platform::SecureStoreReadStatus::Found:
        break;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Both malformed JSON and valid JSON that is not an object (an array, say) count as
    // corruption. This returns nullopt, so store and remove never write over the data.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        setError(error, QStringLiteral("Credential vault data is corrupted."));
        return std::nullopt;
    }
    clearError(error);
    return document.object();
}

bool CredentialService::saveVault(const QString& json, QString* error) const {
    return platform::secureStoreWrite(VaultKey, json.toUtf8(), error);
}

bool CredentialService::store(const QString& name, const QString& username, const QString& value,
                              QString* error) {
    // Only store checks that the store is available; the read paths find out from the read status
    // instead.
    if (!platform::secureStoreAvailable()) {
        setError(error,
                 QStringLiteral("Secure credential store is not available on this platform."));
        return false;
    }
    const QString key = name.trimmed();
    if (key.isEmpty()) {
        setError(error, QStringLiteral("Credential name is required."));
        return false;
    }
    // The value is checked untrimmed: " " is accepted as a secret, an empty value is not. The user
    // name may be empty.
    if (value.isEmpty()) {
        setError(error, QStringLiteral("Credential value is required."));
        return false;
    }
    std::optional<QJsonObject> vault = loadVault(error);
    if (!vault) {
        return false;
    }
    // insert replaces any credential under the same key. Keys compare by case, so "Mail" and
    // "mail" are two entries.
    vault->insert(key, QJsonObject{{QStringLiteral("u"), username}, {QStringLiteral("p"), value}});
    return saveVault(vaultJson(*vault), error);
}

std::optional<models::StoredCredential> CredentialService::load(const QString& name,
                                                                QString* error) const {
    const QString key = name.trimmed();
    if (key.isEmpty()) {
        setError(error, QStringLiteral("Credential name is required."));
        return std::nullopt;
    }
    const std::optional<QJsonObject> vault = loadVault(error);
    if (!vault) {
        return std::nullopt;
    }
    if (!vault->contains(key)) {
        // Lookup uses the trimmed name, so " mail " finds "mail".
        setError(error, notFound(key));
        return std::nullopt;
    }
    // A value that is not an object turns into an empty object, and its missing "p" is then
    // reported as an empty credential.
    const QJsonObject entry = vault->value(key).toObject();
    models::StoredCredential credential;
    credential.name = key;
    credential.username = entry.value(QStringLiteral("u")).toString();
    credential.value = entry.value(QStringLiteral("p")).toString();
    if (credential.value.isEmpty()) {
        setError(error, QStringLiteral("Credential '%1' is empty.").arg(key));
        return std::nullopt;
    }
    clearError(error);
    return credential;
}

bool CredentialService::remove(const QString& name, QString* error) {
    const QString key = name.trimmed();
    if (key.isEmpty()) {
        setError(error, QStringLiteral("Credential name is required."));
        return false;
    }
    std::optional<QJsonObject> vault = loadVault(error);
    if (!vault) {
        return false;
    }
    if (!vault->contains(key)) {
        setError(error, notFound(key));
        return false;
    }
    vault->remove(key);
    // Removing the last credential deletes the store entry instead of writing "{}"; loadVault
    // later reads the missing entry as an empty vault.
    if (vault->isEmpty()) {
        platform::secureStoreRemove(VaultKey);
        clearError(error);
        return true;
    }
    return saveVault(vaultJson(*vault), error);
}

QStringList CredentialService::names(QString* error) const {
    const std::optional<QJsonObject> vault = loadVault(error);
    if (!vault) {
        return {};
    }
    QStringList result = vault->keys();
    // Sorted after reading, so "beta" comes before "Gamma" whatever the case.
    result.sort(Qt::CaseInsensitive);
    return result;
}

} // namespace quillarium::core::services
