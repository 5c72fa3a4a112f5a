#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

namespace quillarium::database {

// Not built yet.
bool SQLiteNoteRepository::createNote(core::models::Note& note, QString* error) {
    (void)note;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::updateNote(const core::models::Note& note, QString* error) {
    (void)note;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::softDeleteNote(qint64 noteId, QString* error) {
    (void)noteId;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::restoreNote(qint64 noteId, QString* error) {
    (void)noteId;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::togglePinned(qint64 noteId, QString* error) {
    (void)noteId;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::toggleArchived(qint64 noteId, QString* error) {
    (void)noteId;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::assignFolder(qint64 noteId, qint64 folderId, QString* error) {
    (void)noteId;
    (void)folderId;
    (void)error;
    return {};
}

// Not built yet.
std::optional<core::models::Note> SQLiteNoteRepository::findNote(qint64 noteId,
                                                                 QString* error) const {
    (void)noteId;
    (void)error;
    return {};
}

// Not built yet.
std::vector<core::models::Note> SQLiteNoteRepository::listNotes(core::models::NoteView view,
                                                                std::optional<qint64> folderId,
                                                                QString* error) const {
    (void)view;
    (void)folderId;
    (void)error;
    return {};
}

} // namespace quillarium::database
