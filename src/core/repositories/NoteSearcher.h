#pragma once

#include "core/models/SearchResult.h"

#include <QString>

#include <optional>
#include <vector>

namespace quillarium::core::repositories {

// Note search on a read connection of its own, for a thread other than the
// one that uses the repository. A searcher is created on one thread and then
// used only on the thread that makes its first call; interrupt() alone may be
// called from any thread.
class NoteSearcher {
public:
    virtual ~NoteSearcher() = default;

    // The ids of every note searchNotes finds for `query`, in its order.
    virtual std::optional<std::vector<qint64>> rankNotes(const QString& query, QString* error) = 0;
    // The results for `ids` (a part of what rankNotes gave for the same query),
    // in the order of `ids`, with the highlighted title and the snippet of
    // searchNotes; notes that have gone since are left out. The note carries no
    // body. A note with a long text gets a snippet cut from the start of its
    // text, so that no note makes this slow.
    virtual std::optional<std::vector<models::SearchResult>>
    noteResults(const QString& query, const std::vector<qint64>& ids, QString* error) = 0;
    // Stops the statement running now, which then fails; thread-safe.
    virtual void interrupt() = 0;
};

} // namespace quillarium::core::repositories
