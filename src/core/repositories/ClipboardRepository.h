/*
 * Abstract store of the clipboard history and of its two settings, whether monitoring is on and
 * how many days entries are kept. It records copied text with its source application and a
 * retention period, lists and searches entries, finds or touches one entry by id, deletes one or
 * all, and purges expired ones. Every fallible call takes an error pointer last; calls returning
 * bool or optional report failure through false or an empty value.
 */
#pragma once

#include "core/models/ClipboardEntry.h"
#include "core/models/ClipboardSearchResult.h"

#include <QString>

#include <optional>
#include <vector>

namespace quillarium::core::repositories {

class ClipboardRepository {
public:
    virtual ~ClipboardRepository() = default;

    // The retention period is passed with each recording, separately from the stored
    // clipboardRetentionDays setting.
    virtual std::optional<models::ClipboardEntry> recordClipboardEntry(const QString& content,
                                                                       const QString& sourceApp,
                                                                       int retentionDays,
                                                                       QString* error) = 0;
    virtual std::vector<models::ClipboardEntry> listClipboardEntries(QString* error) const = 0;
    virtual std::vector<models::ClipboardSearchResult>
    searchClipboardEntries(const QString& query, QString* error) const = 0;
    virtual bool touchClipboardEntry(qint64 entryId, QString* error) = 0;
    virtual bool deleteClipboardEntry(qint64 entryId, QString* error) = 0;
    virtual bool clearClipboardHistory(QString* error) = 0;
    virtual bool purgeExpiredClipboardEntries(QString* error) = 0;
    virtual std::optional<models::ClipboardEntry> findClipboardEntry(qint64 entryId,
                                                                     QString* error) const = 0;
    virtual bool isClipboardMonitoringEnabled() const = 0;
    virtual bool setClipboardMonitoringEnabled(bool enabled, QString* error) = 0;
    virtual int clipboardRetentionDays() const = 0;
    virtual bool setClipboardRetentionDays(int days, QString* error) = 0;
};

} // namespace quillarium::core::repositories
