/*
 * Each public call rebuilds the same target name from the key, so write, read and remove address
 * one credential. secureStoreReadEntry reports found, missing or failed separately,
 * secureStoreRead folds missing and failed into no value, and secureStoreRemove treats a missing
 * entry as success.
 */
#include "platform/SecureStore.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// wincred.h needs the types of windows.h.
#include <wincred.h>

#include <string>

// Generic credentials of the logged-in user in the Windows Credential Manager,
// one per key, under the target name "Quillarium/" + key.

namespace quillarium::platform {
namespace {

// The key is appended unchanged: "token" becomes L"Quillarium/token".
std::wstring targetName(const QString& key) {
    return (QStringLiteral("Quillarium/") + key).toStdWString();
}

} // namespace

bool secureStoreAvailable() {
    return true;
}

bool secureStoreWrite(const QString& key, const QByteArray& data, QString* error) {
    // TargetName below points into this string, so it must live until CredWriteW returns.
    std::wstring target = targetName(key);
    // The blob is only read by CredWriteW; the API is not const-correct.
    QByteArray blob = data;

    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    // Empty data is written as a null blob of size 0.
    credential.CredentialBlob = blob.isEmpty() ? nullptr : reinterpret_cast<LPBYTE>(blob.data());
    // This persistence level keeps the credential across logon sessions, not just the current one.
    credential.Persist = CRED_PERSIST_ENTERPRISE;

    // With flags 0, CredWriteW replaces any existing generic credential with the same target.
    if (!CredWriteW(&credential, 0)) {
        if (error != nullptr) {
            *error = QStringLiteral("Windows Credential Manager write failed (error %1).")
                         .arg(static_cast<qulonglong>(GetLastError()));
        }
        return false;
    }
    return true;
}

SecureStoreReadStatus secureStoreReadEntry(const QString& key, QByteArray* data, QString* error) {
    const std::wstring target = targetName(key);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = GetLastError();
        // Only ERROR_NOT_FOUND means the entry is missing; every other code is a real failure.
        if (code == ERROR_NOT_FOUND) {
            return SecureStoreReadStatus::NotFound;
        }
        if (error != nullptr) {
            *error = QStringLiteral("Windows Credential Manager read failed (error %1).")
                         .arg(static_cast<qulonglong>(code));
        }
        return SecureStoreReadStatus::Failed;
    }
    // The bytes are copied out before CredFree releases the credential's buffer.
    if (data != nullptr) {
        *data = QByteArray(reinterpret_cast<const char*>(credential->CredentialBlob),
                           static_cast<qsizetype>(credential->CredentialBlobSize));
    }
    CredFree(credential);
    return SecureStoreReadStatus::Found;
}

std::optional<QByteArray> secureStoreRead(const QString& key) {
    QByteArray data;
    if (secureStoreReadEntry(key, &data, nullptr) != SecureStoreReadStatus::Found) {
        return std::nullopt;
    }
    return data;
}

bool secureStoreRemove(const QString& key) {
    const std::wstring target = targetName(key);
    if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        return true;
    }
    // A missing credential counts as deleted.
    return GetLastError() == ERROR_NOT_FOUND;
}

QString secureStoreName() {
    return QStringLiteral("Windows Credential Manager");
}

} // namespace quillarium::platform
