#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

namespace quillarium::database {

// Not built yet.
bool SQLiteNoteRepository::backupTo(const QString& path, QString* error) const {
    (void)path;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::restoreFrom(const QString& backupPath, QString* error) {
    (void)backupPath;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::checkIntegrity(QString* error) const {
    (void)error;
    return {};
}

} // namespace quillarium::database
