#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillarium::platform {

// Small secrets kept in the operating system's credential store, one entry per
// key, addressed as "Quillarium/" + key. One backend per operating system: the
// Windows Credential Manager, or a Secret Service on the session bus. Calls
// never prompt and never block for long; a locked keyring is a failure.

// Always true on Windows; elsewhere, whether a Secret Service answers.
bool secureStoreAvailable();
// How the user knows the store this platform uses, for texts shown to the user.
QString secureStoreName();
// Creates or replaces the entry.
bool secureStoreWrite(const QString& key, const QByteArray& data, QString* error);
// The entry's bytes, or no value when it is missing or cannot be read.
std::optional<QByteArray> secureStoreRead(const QString& key);
// Deletes the entry; a missing entry counts as deleted.
bool secureStoreRemove(const QString& key);

// What a read found: callers that must not mistake a locked or unreachable
// store for an empty one ask this instead of secureStoreRead.
enum class SecureStoreReadStatus {
    Found,    // `data` holds the entry
    NotFound, // the store answered and has no such entry
    Failed,   // the store could not be read (locked, gone, refused); `error` says why
};
SecureStoreReadStatus secureStoreReadEntry(const QString& key, QByteArray* data, QString* error);

} // namespace quillarium::platform
