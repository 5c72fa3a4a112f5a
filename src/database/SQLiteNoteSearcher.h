#pragma once

#include "core/repositories/NoteSearcher.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

namespace quillarium::database {

// Note search on a connection of its own to the database file, opened on the
// thread of the first call and closed by the destructor, which must run on
// that thread too. Every hit is ranked as searchNotes ranks it; highlights and
// snippets are made only for the hits asked for.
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
    // Sets the highlighted titles and (except for long notes) the snippets of
    // `found`, whose texts to search are `texts`.
    bool markHits(const QString& expression, const QHash<qint64, QString>& texts,
                  const QSet<qint64>& longNotes, QHash<qint64, core::models::SearchResult>& found,
                  const QString& failure, QString* error);

    QString m_databasePath;
    QString m_connectionName;
    QSqlDatabase m_database;
    QMutex m_handleLock; // guards m_handle against interrupt() during close()
    sqlite3* m_handle = nullptr;
};

} // namespace quillarium::database
