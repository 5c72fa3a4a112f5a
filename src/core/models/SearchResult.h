#pragma once

#include "core/models/Note.h"

#include <QString>

namespace quillarium::core::models {

// One note found by a search. Matched tokens in the highlighted title and the
// snippet are enclosed in U+0002 (start) and U+0003 (end).
struct SearchResult {
    Note note;
    QString highlightedTitle;
    QString snippet;    // empty without a query
    double score = 0.0; // bm25: lower is more relevant; 0.0 without a query
};

} // namespace quillarium::core::models
