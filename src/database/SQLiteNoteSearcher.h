#pragma once

#include "core/repositories/NoteSearcher.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

namespace quillarium::database {

// Note search on a connection of its own to the database file, opened on the
// thread of the first call and closed by the destructor, which must run on
// that thread too. The statements are those of searchNotes, split in two: the
// ranking of every hit, then highlights and snippets only for the hits asked for.
class SQLiteNoteSearcher : public core::repositories::NoteSearcher {
public:
    explicit SQLiteNoteSearcher(QString databasePath);
    ~SQLiteNoteSearcher() override;

    SQLiteNoteSearcher(const SQLiteNoteSearcher&) = delete;
    SQLiteNoteSearcher& operator=(const SQLiteNoteSearcher&) = delete;

    std::optional<std::vector<qint64>> rankNotes(const QString& query, QString* error) override;
    std::optional<std::vector<core::models::SearchResult>>
    noteResults(const QString& query, const std::vector<qint64>& ids, QString* error) override;
    void interrupt() override;

    // Above this many characters of plain text a note's snippet is cut by
    // snippetFromStart from its first LongTextWindow characters instead of by
    // FTS5, whose cost grows faster than the number of hits in one note.
    static constexpr int LongTextLength = 16384;
    // Marks the words of `query` (prefix matches, case and accents ignored) in
    // a window of 32 words of `text` around the first match, as snippet() does.
    static QString snippetFromStart(const QString& text, const QString& query);

private:
    bool ensureOpen(QString* error);
    void close();

    QString m_databasePath;
    QString m_connectionName;
    QSqlDatabase m_database;
    QMutex m_handleLock; // guards m_handle against interrupt() during close()
    sqlite3* m_handle = nullptr;
};

} // namespace quillarium::database
