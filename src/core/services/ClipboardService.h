#pragma once

#include "core/models/ClipboardEntry.h"
#include "core/models/ClipboardSearchResult.h"
#include "core/repositories/ClipboardRepository.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillarium::core::services {

// Clipboard history for the window. Purges expired entries before every
// recording, listing and search, trims what is recorded and supplies the
// retention period.
class ClipboardService {
public:
    explicit ClipboardService(std::shared_ptr<repositories::ClipboardRepository> repository);

    // Stores the trimmed text. A failed purge does not stop the recording, but
    // its message is left in `error` even when the recording succeeds.
    std::optional<models::ClipboardEntry> record(const QString& content, const QString& sourceApp,
                                                 QString* error);
    // Both return nothing, with the purge's message, when the purge before
    // them fails; with a null `error` they list regardless.
    std::vector<models::ClipboardEntry> entries(QString* error) const;
    std::vector<models::ClipboardSearchResult> search(const QString& query, QString* error) const;
    std::optional<models::ClipboardEntry> entry(qint64 entryId, QString* error) const;
    bool touch(qint64 entryId, QString* error);
    bool remove(qint64 entryId, QString* error);
    bool clear(QString* error);

    bool monitoringEnabled() const;
    bool setMonitoringEnabled(bool enabled, QString* error);
    int retentionDays() const;
    // Negative days are stored as 0 (kept forever).
    bool setRetentionDays(int days, QString* error);

private:
    bool purgeBeforeReading(QString* error) const;

    std::shared_ptr<repositories::ClipboardRepository> m_repository;
};

} // namespace quillarium::core::services
