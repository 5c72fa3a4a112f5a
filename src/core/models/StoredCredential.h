#pragma once

#include <QString>

namespace quillarium::core::models {

// One named credential of the credential vault.
struct StoredCredential {
    QString name; // the key in the vault, without surrounding blanks
    QString username;
    QString value; // never empty in a loaded credential
};

} // namespace quillarium::core::models
