/*
 * Runs full-text searches over notes and clipboard history, and falls back to plain listings when
 * the query yields no search expression. Each search method turns the user's query into an FTS5
 * expression with searchExpression. runSearch then either executes the listing directly or
 * prepares the MATCH statement and binds the expression. The rows are copied into result structs,
 * and finishedCleanly tells a clean end of rows apart from a failed step. Each listing pads its
 * columns so that the highlight, snippet and score keep the same positions in both modes.
 * searcherFactory hands out a closure that builds new searchers from the database path.
 */
#include "database/SQLiteNoteRepository.h"

#include "database/SQLiteNoteSearcher.h"
#include "database/SearchExpression.h"
#include "database/StorageSupport.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quillarium::database {

namespace {

// Runs a search statement: prepared and bound when there is an expression to
// match, executed directly for the plain listing without one.
bool runSearch(QSqlQuery& query, const QString& expression, const QString& matchSql,
               const QString& prepareContext, const QString& executeContext,
               const QString& listingSql, const QString& listingContext, QString* error) {
    // Forward-only because the rows are read once in order, which lets the driver avoid buffering
    // them.
    query.setForwardOnly(true);
    // An empty expression means the query had nothing searchable, so the unfiltered listing is
    // used and nothing is bound.
    if (expression.isEmpty()) {
        return execDirect(query, listingSql, listingContext, error);
    }
    return prepareAndExec(query, matchSql, {expression}, prepareContext, executeContext, error);
}

// After the last row: a step that failed half-way is reported, not taken for the end.
bool finishedCleanly(const QSqlQuery& query, const QString& expression,
                     const QString& executeContext, const QString& listingContext, QString* error) {
    // When no error is recorded, running out of rows was the real end of the results.
    if (!query.lastError().isValid()) {
        return true;
    }
    // The message names the statement that actually ran, so a failed listing is not reported as a
    // failed search.
    setError(error, databaseError(query, expression.isEmpty() ? listingContext : executeContext));
    return false;
}

} // namespace

std::vector<core::models::SearchResult> SQLiteNoteRepository::searchNotes(const QString& query,
                                                                          QString* error) const {
    if (!requireOpen(error)) {
        return {};
    }
    // An empty result here selects the listing path in runSearch and in finishedCleanly.
    const QString expression = searchExpression(query);
    const QString executeContext = QStringLiteral("FTS5 search failed");
    const QString listingContext = QStringLiteral("Searchable note listing failed");

    QSqlQuery statement(m_database);
    // In the search statement, the eleven note columns fill positions 0 to 10. Title highlights
    // and plain-text snippets wrap matched terms in char(2) and char(3), and a snippet holds at
    // most 32 tokens with an ellipsis. bm25 is lower for better matches, so it sorts ascending,
    // and recency breaks ties. The listing returns only ordinary notes, pinned first. The search
    // does not filter on note_type.
    if (!runSearch(
            statement, expression,
            QStringLiteral("SELECT notes.id, notes.title, notes.content_html, notes.plain_text, "
                           "notes.created_at, notes.updated_at, notes.deleted_at, notes.is_pinned, "
                           "notes.is_archived, notes.folder_id, notes.note_type, "
                           "highlight(notes_fts, 0, char(2), char(3)), "
                           "snippet(notes_fts, 1, char(2), char(3), '…', 32), bm25(notes_fts) "
                           "FROM notes_fts JOIN notes ON notes.id = notes_fts.rowid "
                           "WHERE notes_fts MATCH ? AND notes.deleted_at IS NULL "
                           "ORDER BY bm25(notes_fts), notes.updated_at DESC"),
            QStringLiteral("Cannot prepare FTS5 search"), executeContext,
            QStringLiteral("SELECT %1, title, '', 0.0 FROM notes WHERE deleted_at IS NULL AND "
                           "note_type = 'note' ORDER BY is_pinned DESC, updated_at DESC, id DESC")
                .arg(QLatin1String(kNoteColumns)),
            listingContext, error)) {
        return {};
    }
    std::vector<core::models::SearchResult> results;
    while (statement.next()) {
        core::models::SearchResult result;
        // The note is read from the first columns, laid out in the same order in both statements.
        result.note = noteFromQuery(statement);
        // In listing mode this is the plain title and contains no markers.
        result.highlightedTitle = statement.value(11).toString();
        result.snippet = statement.value(12).toString();
        result.score = statement.value(13).toDouble();
        results.push_back(std::move(result));
    }
    // Partial results are dropped when a step failed, so the caller gets an empty list and an
    // error, never a truncated one.
    if (!finishedCleanly(statement, expression, executeContext, listingContext, error)) {
        return {};
    }
    return results;
}

std::vector<core::models::ClipboardSearchResult>
SQLiteNoteRepository::searchClipboardEntries(const QString& query, QString* error) const {
    if (!requireOpen(error)) {
        return {};
    }
    const QString expression = searchExpression(query);
    const QString executeContext = QStringLiteral("Clipboard FTS search failed");
    const QString listingContext = QStringLiteral("Clipboard listing failed");

    QSqlQuery statement(m_database);
    // This mirrors searchNotes: clipboard columns take positions 0 to 5, and highlight and snippet
    // both come from content column 0. Matching entries are not filtered by expires_at.
    if (!runSearch(
            statement, expression,
            QStringLiteral("SELECT clipboard_history.id, clipboard_history.content, "
                           "clipboard_history.created_at, clipboard_history.last_used_at, "
                           "clipboard_history.source_app, clipboard_history.expires_at, "
                           "highlight(clipboard_fts, 0, char(2), char(3)), "
                           "snippet(clipboard_fts, 0, char(2), char(3), '…', 32), "
                           "bm25(clipboard_fts) "
                           "FROM clipboard_fts JOIN clipboard_history "
                           "ON clipboard_history.id = clipboard_fts.rowid "
                           "WHERE clipboard_fts MATCH ? "
                           "ORDER BY bm25(clipboard_fts), clipboard_history.last_used_at DESC"),
            QStringLiteral("Cannot prepare clipboard FTS search"), executeContext,
            QStringLiteral("SELECT %1, content, '', 0.0 FROM clipboard_history ORDER BY "
                           "last_used_at DESC, id DESC")
                .arg(QLatin1String(kClipboardColumns)),
            listingContext, error)) {
        return {};
    }
    std::vector<core::models::ClipboardSearchResult> results;
    while (statement.next()) {
        core::models::ClipboardSearchResult result;
        result.entry = clipboardEntryFromQuery(statement);
        result.highlightedContent = statement.value(6).toString();
        result.snippet = statement.value(7).toString();
        result.score = statement.value(8).toDouble();
        results.push_back(std::move(result));
    }
    if (!finishedCleanly(statement, expression, executeContext, listingContext, error)) {
        return {};
    }
    return results;
}

std::function<std::unique_ptr<core::repositories::NoteSearcher>()>
SQLiteNoteRepository::searcherFactory() const {
    // The lambda captures a copy of the path rather than this, so the factory can still be used
    // after the repository is gone. Each call constructs a fresh searcher.
    return [path = m_databasePath] {
        return std::make_unique<SQLiteNoteSearcher>(path);
    };
}

} // namespace quillarium::database
