#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

namespace quillarium::database {

// Not built yet.
std::optional<core::models::ClipboardEntry>
SQLiteNoteRepository::recordClipboardEntry(const QString& content, const QString& sourceApp,
                                           int retentionDays, QString* error) {
    (void)content;
    (void)sourceApp;
    (void)retentionDays;
    (void)error;
    return {};
}

// Not built yet.
std::vector<core::models::ClipboardEntry>
SQLiteNoteRepository::listClipboardEntries(QString* error) const {
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::touchClipboardEntry(qint64 entryId, QString* error) {
    (void)entryId;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::deleteClipboardEntry(qint64 entryId, QString* error) {
    (void)entryId;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::clearClipboardHistory(QString* error) {
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::purgeExpiredClipboardEntries(QString* error) {
    (void)error;
    return {};
}

// Not built yet.
std::optional<core::models::ClipboardEntry>
SQLiteNoteRepository::findClipboardEntry(qint64 entryId, QString* error) const {
    (void)entryId;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setClipboardMonitoringEnabled(bool enabled, QString* error) {
    (void)enabled;
    (void)error;
    return {};
}

// Not built yet.
bool SQLiteNoteRepository::setClipboardRetentionDays(int days, QString* error) {
    (void)days;
    (void)error;
    return {};
}

} // namespace quillarium::database
