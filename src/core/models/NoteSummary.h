#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace quillarium::core::models {

// What the note list shows of a note: everything but its body, and the start
// of its plain text as a preview.
struct NoteSummary {
    qint64 id = 0;
    QString title;
    QString preview; // at most PreviewLength characters of the plain text
    QDateTime createdAt;
    QDateTime updatedAt;
    QDateTime deletedAt; // invalid while the note is not in the trash
    qint64 folderId = 0; // 0: not filed in a folder
    bool isPinned = false;
    bool isArchived = false;
    QString noteType = QStringLiteral("note");

    static constexpr int PreviewLength = 160;
};

} // namespace quillarium::core::models
