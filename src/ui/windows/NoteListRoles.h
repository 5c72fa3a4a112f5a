#pragma once

#include <QtGlobal>

namespace quillarium::ui::windows {

// Data roles of a row of the note list, shared by the files of MainWindow.
inline constexpr int IdRole = Qt::UserRole;       // qint64: note or clipboard entry id
inline constexpr int KindRole = Qt::UserRole + 1; // int: NoteKind or ClipboardKind
// Rich-text rendering of a search hit (title, snippet, date), painted by the
// list's delegate in place of the plain display text.
inline constexpr int RichTextRole = Qt::UserRole + 2;
// Note rows outside a search: the start of the note's plain text (QString),
// its last change (QDateTime) and whether it is pinned (bool).
inline constexpr int PreviewRole = Qt::UserRole + 3;
inline constexpr int UpdatedAtRole = Qt::UserRole + 4;
inline constexpr int PinnedRole = Qt::UserRole + 5;
// The name of the note's folder as a tag on its row (QString): empty for a
// note in no folder, and for every row while the list shows one folder only.
inline constexpr int FolderTagRole = Qt::UserRole + 6;

inline constexpr int NoteKind = 0;
inline constexpr int ClipboardKind = 1;

} // namespace quillarium::ui::windows
