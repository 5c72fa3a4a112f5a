/*
 * Searches notes on a read-only SQLite connection of its own, in two steps. rankNotes turns the
 * user's text into an FTS5 expression and returns the ids of every matching live note in rank
 * order, or of every live ordinary note when the text holds no word. noteResults then loads only
 * the ids a caller asks for and marks their hits in a temporary in-memory FTS5 table, except that
 * notes over LongTextLength characters get their snippet from snippetFromStart. Both calls open
 * the connection through ensureOpen, and interrupt may run on another thread, reaching the raw
 * sqlite3 handle under m_handleLock.
 */
#include "database/SQLiteNoteSearcher.h"

#include "database/SQLiteNoteRepository.h"
#include "database/SearchExpression.h"
#include "database/StorageSupport.h"

#include <QAtomicInteger>
#include <QHash>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

namespace quillarium::database {

namespace {

// Gives each searcher its own Qt connection name, since QSqlDatabase connections are looked up by
// name. The atomic counter keeps two searchers built on different threads from sharing one. The
// first name ends in 1 because fetchAndAddRelaxed returns the value before the add.
QString uniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quillarium-search-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Joins ids as decimal text for an SQL IN list, e.g. {4, 17, 9} gives "4,17,9". The values are
// integers, so nothing in the list can be SQL syntax. An empty vector gives an empty string, which
// noteResults never uses because it returns early on no ids.
QString idList(const std::vector<qint64>& ids) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(ids.size()));
    for (const qint64 id : ids) {
        parts.append(QString::number(id));
    }
    return parts.join(QLatin1Char(','));
}

// Lower case without accents, close to how the full-text index folds words.
QString folded(const QString& text) {
    // Decomposition splits an accented letter into its base and a combining mark, e.g. "É" into
    // "E" plus U+0301. Dropping the non-spacing marks and then case folding turns "Éclair" into
    // "eclair".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            result.append(c);
        }
    }
    return result.toCaseFolded();
}

} // namespace

// Nothing is opened here; ensureOpen makes the connection on the thread of the first search.
SQLiteNoteSearcher::SQLiteNoteSearcher(QString databasePath)
    : m_databasePath(std::move(databasePath))
    , m_connectionName(uniqueConnectionName()) {}

SQLiteNoteSearcher::~SQLiteNoteSearcher() {
    close();
}

// The handle is cleared under the lock before the connection closes. An interrupt() on another
// thread therefore either acts on the still-open handle or sees nullptr, never a closed one.
void SQLiteNoteSearcher::close() {
    {
        const QMutexLocker locker(&m_handleLock);
        m_handle = nullptr;
    }
    closeNamedConnection(m_database, m_connectionName);
}

// Reuses an open connection. Otherwise it discards any half-made one and opens the file read-only,
// waiting up to 5000 ms for a lock. Any failure after the open closes the connection again, so the
// next call starts over.
bool SQLiteNoteSearcher::ensureOpen(QString* error) {
    if (m_database.isValid() && m_database.isOpen()) {
        return true;
    }
    close();
    if (!openNamedConnection(m_database, m_connectionName, m_databasePath,
                             QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"),
                             error)) {
        return false;
    }
    // The small index of the hits being shown lives in memory.
    bool memoryTemp = false;
    {
        QSqlQuery pragma(m_database);
        memoryTemp =
            execDirect(pragma, QStringLiteral("PRAGMA temp_store = MEMORY"),
                       QStringLiteral("Database open failed for '%1'").arg(m_databasePath), error);
    }
    if (!memoryTemp) {
        close();
        return false;
    }
    // The raw handle is taken only when the driver reports it as a sqlite3*. Otherwise m_handle
    // stays nullptr and interrupt() does nothing.
    const QVariant handle = m_database.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        const QMutexLocker locker(&m_handleLock);
        m_handle = *static_cast<sqlite3* const*>(handle.constData());
    }
    return true;
}

// Meant to be called from another thread to stop a running search. The statement on this
// connection then fails, and the waiting rankNotes or noteResults reports that as a database
// error.
void SQLiteNoteSearcher::interrupt() {
    const QMutexLocker locker(&m_handleLock);
    if (m_handle != nullptr) {
        sqlite3_interrupt(m_handle);
    }
}

// Returns every matching id, not a page, in display order, or nullopt with error set on any
// failure. Both branches read their ids in the same loop, and failure keeps the right wording for
// an error met while stepping.
std::optional<std::vector<qint64>> SQLiteNoteSearcher::rankNotes(const QString& query,
                                                                 QString* error) {
    if (!ensureOpen(error)) {
        return std::nullopt;
    }
    const QString expression = searchExpression(query);
    QSqlQuery statement(m_database);
    statement.setForwardOnly(true);
    QString failure;
    // With no word in the query, every live ordinary note is listed: pinned first, then most
    // recently edited, with the id breaking ties.
    if (expression.isEmpty()) {
        failure = QStringLiteral("Searchable note listing failed");
        if (!execDirect(statement,
                        QStringLiteral("SELECT id FROM notes WHERE deleted_at IS NULL AND "
                                       "note_type = 'note' ORDER BY is_pinned DESC, "
                                       "updated_at DESC, id DESC"),
                        failure, error)) {
            return std::nullopt;
        }
    } else {
        // bm25() is smaller for better matches, so ascending order puts the best hit first. Equal
        // scores fall back to the most recently updated note.
        failure = QStringLiteral("FTS5 search failed");
        if (!prepareAndExec(statement,
                            // The index holds all the ranking reads of a note.
                            QStringLiteral("SELECT notes.id FROM notes_fts JOIN notes INDEXED BY "
                                           "notes_hit_order_idx ON notes.id = notes_fts.rowid "
                                           "WHERE notes_fts MATCH ? AND "
                                           "notes.deleted_at IS NULL ORDER BY bm25(notes_fts), "
                                           "notes.updated_at DESC"),
                            {expression}, QStringLiteral("Cannot prepare FTS5 search"), failure,
                            error)) {
            return std::nullopt;
        }
    }
    std::vector<qint64> ids;
    while (statement.next()) {
        ids.push_back(statement.value(0).toLongLong());
    }
    // next() returns false both at the end and on an error, so lastError tells an interrupted or
    // failed read from a finished one.
    if (statement.lastError().isValid()) {
        setError(error, databaseError(statement, failure));
        return std::nullopt;
    }
    return ids;
}

// Builds the shown results for ids a caller picked from rankNotes, keeping their order. Ids no
// longer found, or deleted since, are left out. The query should be the text given to rankNotes,
// since its expression decides which notes get marks.
std::optional<std::vector<core::models::SearchResult>>
SQLiteNoteSearcher::noteResults(const QString& query, const std::vector<qint64>& ids,
                                QString* error) {
    if (ids.empty()) {
        return std::vector<core::models::SearchResult>{};
    }
    if (!ensureOpen(error)) {
        return std::nullopt;
    }
    const QString expression = searchExpression(query);
    const QString failure = expression.isEmpty() ? QStringLiteral("Searchable note listing failed")
                                                 : QStringLiteral("FTS5 search failed");
    // One character more than a short text may have tells the long ones apart
    // without reading all of them.
    QSqlQuery statement(m_database);
    statement.setForwardOnly(true);
    // Only the first LongTextLength + 1 characters of plain_text are read, and two empty literals
    // hold the places of columns 2 and 3. With LongTextLength 16384, a note of 16384 characters
    // reads whole and counts as short. A note of 20000 reads as 16385 characters and counts as
    // long.
    if (!execDirect(statement,
                    QStringLiteral("SELECT id, title, '', '', created_at, updated_at, deleted_at, "
                                   "is_pinned, is_archived, folder_id, note_type, "
                                   "substr(plain_text, 1, %1) FROM notes WHERE id IN (%2) AND "
                                   "deleted_at IS NULL")
                        .arg(LongTextLength + 1)
                        .arg(idList(ids)),
                    failure, error)) {
        return std::nullopt;
    }
    QHash<qint64, core::models::SearchResult> found;
    QHash<qint64, QString> texts;
    QSet<qint64> longNotes;
    while (statement.next()) {
        core::models::SearchResult result;
        result.note = noteFromQuery(statement);
        // The plain title is the fallback. markHits overwrites it only for notes whose stored text
        // matches the expression.
        result.highlightedTitle = result.note.title;
        const QString text = statement.value(11).toString();
        // With an empty expression no text is stored, so markHits is skipped and results keep
        // plain titles and empty snippets.
        if (!expression.isEmpty() && text.size() > LongTextLength) {
            result.snippet = snippetFromStart(text.left(LongTextLength), query);
            longNotes.insert(result.note.id);
            // The query's own words stand in for the text, so the note matches
            // and only its title is marked.
            texts.insert(result.note.id, query);
        } else if (!expression.isEmpty()) {
            texts.insert(result.note.id, text);
        }
        found.insert(result.note.id, std::move(result));
    }
    if (statement.lastError().isValid()) {
        setError(error, databaseError(statement, failure));
        return std::nullopt;
    }
    // Releases the read statement so it is no longer active while markHits drops and recreates the
    // temporary table on this connection.
    statement.finish();
    if (!expression.isEmpty() && !markHits(expression, texts, longNotes, found, failure, error)) {
        return std::nullopt;
    }
    std::vector<core::models::SearchResult> results;
    results.reserve(ids.size());
    // Walking ids rather than the hash restores the rank order.
    for (const qint64 id : ids) {
        auto it = found.find(id);
        if (it != found.end()) {
            results.push_back(std::move(it.value()));
        }
    }
    return results;
}

// Fills the temporary table with one row per entry of texts, using the note id as rowid, then runs
// the expression against it. A note whose stored text doesn't match keeps its plain title and no
// snippet. A failed insert rolls the whole fill back, and any failure returns false with error
// set.
bool SQLiteNoteSearcher::markHits(const QString& expression, const QHash<qint64, QString>& texts,
                                  const QSet<qint64>& longNotes,
                                  QHash<qint64, core::models::SearchResult>& found,
                                  const QString& failure, QString* error) {
    // Marking the hits through the database's own index would expand every
    // prefix over all notes again; a small index of just these notes, with the
    // same columns and tokenizer, gives the same highlights and snippets.
    QSqlQuery statement(m_database);
    // The table is dropped and remade on each call, so it only ever holds the notes of the current
    // results.
    if (!execDirect(statement, QStringLiteral("DROP TABLE IF EXISTS temp.shown_hits"), failure,
                    error) ||
        !execDirect(statement,
                    QStringLiteral("CREATE VIRTUAL TABLE temp.shown_hits USING fts5(title, "
                                   "plain_text)"),
                    failure, error)) {
        return false;
    }
    // All rows go in under one transaction rather than one commit per row.
    if (!m_database.transaction()) {
        setError(error, QStringLiteral("%1: %2").arg(failure, m_database.lastError().text()));
        return false;
    }
    if (!statement.prepare(QStringLiteral(
            "INSERT INTO temp.shown_hits (rowid, title, plain_text) VALUES (?, ?, ?)"))) {
        setError(error, databaseError(statement, failure));
        m_database.rollback();
        return false;
    }
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        statement.bindValue(0, it.key());
        // found holds every key of texts, so this binds the note's stored title.
        statement.bindValue(1, found.value(it.key()).note.title);
        statement.bindValue(2, it.value());
        if (!statement.exec()) {
            setError(error, databaseError(statement, failure));
            m_database.rollback();
            return false;
        }
    }
    if (!m_database.commit()) {
        setError(error, QStringLiteral("%1: %2").arg(failure, m_database.lastError().text()));
        m_database.rollback();
        return false;
    }
    QSqlQuery marks(m_database);
    marks.setForwardOnly(true);
    // char(2) and char(3) wrap each marked word, the same markers snippetFromStart uses. The
    // snippet is cut from column 1, the plain text, at up to 32 tokens.
    if (!prepareAndExec(marks,
                        QStringLiteral("SELECT rowid, highlight(shown_hits, 0, char(2), char(3)), "
                                       "snippet(shown_hits, 1, char(2), char(3), '…', 32) FROM "
                                       "temp.shown_hits WHERE shown_hits MATCH ?"),
                        {expression}, QStringLiteral("Cannot prepare FTS5 search"), failure,
                        error)) {
        return false;
    }
    while (marks.next()) {
        const auto it = found.find(marks.value(0).toLongLong());
        if (it == found.end()) {
            continue;
        }
        it->highlightedTitle = marks.value(1).toString();
        // For a long note the indexed text is the query itself, so its FTS5 snippet would show
        // only the query; the one from snippetFromStart is kept.
        if (!longNotes.contains(it.key())) {
            it->snippet = marks.value(2).toString();
        }
    }
    if (marks.lastError().isValid()) {
        setError(error, databaseError(marks, failure));
        return false;
    }
    return true;
}

// Collects the text's words until 32 words past the first hit, so a hit near the start of a long
// text stops the scan early. With no hit, every word is collected and the window is the first 32.
QString SQLiteNoteSearcher::snippetFromStart(const QString& text, const QString& query) {
    static const QRegularExpression queryWord(QStringLiteral("[\\p{L}\\p{N}_]+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression textWord(QStringLiteral("[\\p{L}\\p{N}]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms;
    auto queryMatches = queryWord.globalMatch(query);
    while (queryMatches.hasNext()) {
        terms.append(folded(queryMatches.next().captured(0)));
    }

    struct Word {
        qsizetype start;
        qsizetype end;
        bool hit;
    };
    constexpr qsizetype WindowWords = 32;
    std::vector<Word> words;
    qsizetype firstHit = -1;
    auto textMatches = textWord.globalMatch(text);
    while (textMatches.hasNext()) {
        const QRegularExpressionMatch match = textMatches.next();
        const QString word = folded(match.captured(0));
        bool hit = false;
        for (const QString& term : terms) {
            if (word.startsWith(term)) {
                hit = true;
                break;
            }
        }
        if (hit && firstHit < 0) {
            firstHit = static_cast<qsizetype>(words.size());
        }
        words.push_back({match.capturedStart(0), match.capturedEnd(0), hit});
        // Enough words for a window around the first hit.
        if (firstHit >= 0 && static_cast<qsizetype>(words.size()) >= firstHit + WindowWords) {
            break;
        }
    }
    if (words.empty()) {
        return QString();
    }
    const qsizetype count = static_cast<qsizetype>(words.size());
    // The window starts 8 words before the first hit and holds up to 32 words; near the end it is
    // moved back so it still holds 32. E.g. with 55 words and the first hit at 50, first is 42 and
    // last is 55. first then becomes max(0, min(42, 23)) = 23, so words 23 to 54 are shown.
    qsizetype first = firstHit < 0 ? 0 : qMax<qsizetype>(0, firstHit - WindowWords / 4);
    const qsizetype last = qMin(count, first + WindowWords); // one past the end
    first = qMax<qsizetype>(0, qMin(first, last - WindowWords));

    const QChar start(0x0002);
    const QChar end(0x0003);
    QString snippet;
    // U+2026 is the ellipsis, marking text cut before the window.
    if (first > 0) {
        snippet += QChar(0x2026);
    }
    // Starting at 0 keeps any leading punctuation of the text. Otherwise the snippet begins at the
    // window's first word, and text between two words is copied as it stands.
    qsizetype position = first == 0 ? 0 : words[static_cast<std::size_t>(first)].start;
    for (qsizetype i = first; i < last; ++i) {
        const Word& word = words[static_cast<std::size_t>(i)];
        snippet += QStringView(text).mid(position, word.start - position);
        if (word.hit) {
            snippet += start;
        }
        snippet += QStringView(text).mid(word.start, word.end - word.start);
        if (word.hit) {
            snippet += end;
        }
        position = word.end;
    }
    // The text goes on past the window (it is longer than LongTextLength).
    snippet += QChar(0x2026);
    return snippet;
}

} // namespace quillarium::database
