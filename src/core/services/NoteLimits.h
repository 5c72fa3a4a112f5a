#pragma once

#include <QtGlobal>

namespace quillarium::core::services {

// The largest note text, in characters of plain text, that the editor stays
// responsive with: loading, typing and saving each stay well under a second.
// Every way text enters a note (import, paste, a note already stored) is held to it.
inline constexpr qsizetype MaxNoteTextLength = 64 * 1024;

} // namespace quillarium::core::services
