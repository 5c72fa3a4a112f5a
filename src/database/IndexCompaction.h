#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTimer>

namespace quillarium::database {

// Merges a full-text index into one segment a slice at a time from the event
// loop. Removed words stay in the older segments of an index until they are
// merged; rewriting the whole index at once takes seconds on a large database,
// which the window would spend frozen. Each slice rewrites a few dozen pages
// in a transaction of its own, so the words of deleted notes leave the file
// within seconds while the window keeps answering. What is left when the
// connection closes is merged then.
class IndexCompaction {
public:
    // `table` is one of the program's own index names, never user text.
    IndexCompaction(QSqlDatabase& database, QString table);

    IndexCompaction(const IndexCompaction&) = delete;
    IndexCompaction& operator=(const IndexCompaction&) = delete;

    // Runs slices from the next turns of the event loop until nothing is
    // left to merge (without an event loop, the merge at close does it all).
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

private:
    // One slice; false when the index is merged, or the slice failed (the
    // merge at close then does the rest).
    bool runSlice();

    QSqlDatabase& m_database;
    QString m_table;
    QTimer m_timer;
};

} // namespace quillarium::database
