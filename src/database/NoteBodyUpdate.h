#pragma once

#include "core/models/Note.h"

#include <QSqlDatabase>
#include <QString>

namespace quillarium::database {

// The title, body, plain text and search index entry of an untrashed note, in
// one transaction on `database`: what SQLiteNoteRepository::updateNote writes.
bool updateNoteBody(QSqlDatabase& database, const core::models::Note& note, QString* error);

} // namespace quillarium::database
