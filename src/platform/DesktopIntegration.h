#pragma once

#include <QString>

namespace quillarium::platform {

// Start at login and the "Open with" entries for text, Markdown and HTML files,
// for the current user only. One backend per operating system.
bool isStartAtLoginEnabled();
bool setStartAtLogin(bool enabled, QString* error);
bool isFileAssociationRegistered();
bool registerFileAssociations(QString* error);
// Removes only what registerFileAssociations wrote; always succeeds.
bool unregisterFileAssociations(QString* error);

} // namespace quillarium::platform
