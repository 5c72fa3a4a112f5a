#pragma once

#include "core/models/ClipboardEntry.h"

#include <QString>

namespace quillarium::core::models {

// One clipboard entry found by a search, marked like SearchResult.
struct ClipboardSearchResult {
    ClipboardEntry entry;
    QString highlightedContent;
    QString snippet;    // empty without a query
    double score = 0.0; // bm25: lower is more relevant; 0.0 without a query
};

} // namespace quillarium::core::models
