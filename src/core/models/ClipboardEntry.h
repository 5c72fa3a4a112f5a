#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace quillarium::core::models {

// One recorded piece of copied text.
struct ClipboardEntry {
    qint64 id = 0;
    QString content;
    QDateTime createdAt;
    QDateTime lastUsedAt; // the history is ordered by this, newest first
    QString sourceApp;    // empty when unknown
    QDateTime expiresAt;  // invalid: kept forever
};

} // namespace quillarium::core::models
