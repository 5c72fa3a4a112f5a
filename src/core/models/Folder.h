/*
 * A folder of notes, placed under another folder through parentId.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace quillarium::core::models {

struct Folder {
    qint64 id = 0;
    QString name;
    qint64 parentId = 0; // 0: top level
    QDateTime createdAt;
};

} // namespace quillarium::core::models
