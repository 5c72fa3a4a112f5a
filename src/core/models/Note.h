#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace quillarium::core::models {

// A note, or the scratchpad (a note whose type is "scratchpad").
struct Note {
    qint64 id = 0;
    QString title;
    QString contentHtml;
    QString plainText;
    QDateTime createdAt;
    QDateTime updatedAt;
    QDateTime deletedAt; // invalid while the note is not in the trash
    qint64 folderId = 0; // 0: not filed in a folder
    bool isPinned = false;
    bool isArchived = false;
    QString noteType = QStringLiteral("note");
};

} // namespace quillarium::core::models
