#pragma once

#include "core/models/Note.h"

#include <QString>

namespace quillarium::core::repositories {

// Writes note bodies on a connection of its own, for a thread other than the
// one that uses the repository. A writer is used only on the thread that makes
// its first call and destroyed there.
class NoteWriter {
public:
    virtual ~NoteWriter() = default;

    // As NoteRepository::updateNote.
    virtual bool updateNote(const models::Note& note, QString* error) = 0;
};

} // namespace quillarium::core::repositories
