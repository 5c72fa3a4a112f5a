#include "core/services/ClipboardService.h"

#include <utility>

namespace quillarium::core::services {

ClipboardService::ClipboardService(std::shared_ptr<repositories::ClipboardRepository> repository)
    : m_repository(std::move(repository)) {}

std::optional<models::ClipboardEntry>
ClipboardService::record(const QString& content, const QString& sourceApp, QString* error) {
    const QString trimmed = content.trimmed();
    if (trimmed.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("Clipboard content cannot be blank.");
        }
        return std::nullopt;
    }
    // An expired entry left behind by a failed purge does no harm to the new
    // recording, so it goes on; the window still shows the purge's message.
    m_repository->purgeExpiredClipboardEntries(error);
    const int retentionDays = m_repository->clipboardRetentionDays();
    return m_repository->recordClipboardEntry(trimmed, sourceApp, retentionDays, error);
}

// Decided by the purge's own result rather than by the text already in
// `error`, so a caller that reuses a message string still gets its listing.
bool ClipboardService::purgeBeforeReading(QString* error) const {
    QString purgeError;
    if (m_repository->purgeExpiredClipboardEntries(&purgeError)) {
        return true;
    }
    if (error == nullptr) {
        return true;
    }
    *error = purgeError;
    return false;
}

std::vector<models::ClipboardEntry> ClipboardService::entries(QString* error) const {
    if (!purgeBeforeReading(error)) {
        return {};
    }
    return m_repository->listClipboardEntries(error);
}

std::vector<models::ClipboardSearchResult> ClipboardService::search(const QString& query,
                                                                    QString* error) const {
    if (!purgeBeforeReading(error)) {
        return {};
    }
    return m_repository->searchClipboardEntries(query, error);
}

std::optional<models::ClipboardEntry> ClipboardService::entry(qint64 entryId,
                                                              QString* error) const {
    return m_repository->findClipboardEntry(entryId, error);
}

bool ClipboardService::touch(qint64 entryId, QString* error) {
    return m_repository->touchClipboardEntry(entryId, error);
}

bool ClipboardService::remove(qint64 entryId, QString* error) {
    return m_repository->deleteClipboardEntry(entryId, error);
}

bool ClipboardService::clear(QString* error) {
    return m_repository->clearClipboardHistory(error);
}

bool ClipboardService::monitoringEnabled() const {
    return m_repository->isClipboardMonitoringEnabled();
}

bool ClipboardService::setMonitoringEnabled(bool enabled, QString* error) {
    return m_repository->setClipboardMonitoringEnabled(enabled, error);
}

int ClipboardService::retentionDays() const {
    return m_repository->clipboardRetentionDays();
}

bool ClipboardService::setRetentionDays(int days, QString* error) {
    return m_repository->setClipboardRetentionDays(days < 0 ? 0 : days, error);
}

} // namespace quillarium::core::services
