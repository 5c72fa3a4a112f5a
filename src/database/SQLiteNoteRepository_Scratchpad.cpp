#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

namespace quillarium::database {

// Not built yet.
std::optional<core::models::Note> SQLiteNoteRepository::ensureScratchpad(QString* error) {
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::clearScratchpad(qint64 noteId, QString* error) {
    (void)noteId;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::convertScratchpadToNote(qint64 noteId, QString* error) {
    (void)noteId;
    (void)error;
    return {};
}

} // namespace quillarium::database
