#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

namespace quillarium::database {

// Not built yet.
std::vector<core::models::SearchResult> SQLiteNoteRepository::searchNotes(const QString& query,
                                                                          QString* error) const {
    (void)query;
    (void)error;
    return {};
}

// Not built yet.
std::vector<core::models::ClipboardSearchResult>
SQLiteNoteRepository::searchClipboardEntries(const QString& query, QString* error) const {
    (void)query;
    (void)error;
    return {};
}

} // namespace quillarium::database
