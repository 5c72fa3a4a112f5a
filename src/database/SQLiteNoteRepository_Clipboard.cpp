#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

namespace quillarium::database {} // namespace quillarium::database
