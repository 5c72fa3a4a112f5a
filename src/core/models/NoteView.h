#pragma once

namespace quillarium::core::models {

// The note-list views; each value is also the index of the view selector.
enum class NoteView {
    Active = 0,
    Pinned = 1,
    Archived = 2,
    Trash = 3,
    Scratchpad = 4,
    Clipboard = 5,
};

} // namespace quillarium::core::models
