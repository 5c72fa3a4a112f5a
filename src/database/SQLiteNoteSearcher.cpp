#include "database/SQLiteNoteSearcher.h"

#include "database/SQLiteNoteRepository.h"
#include "database/SearchExpression.h"
#include "database/StorageSupport.h"

#include <QAtomicInteger>
#include <QHash>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

namespace quillarium::database {

namespace {

QString uniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quillarium-search-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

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

SQLiteNoteSearcher::SQLiteNoteSearcher(QString databasePath)
    : m_databasePath(std::move(databasePath))
    , m_connectionName(uniqueConnectionName()) {}

SQLiteNoteSearcher::~SQLiteNoteSearcher() {
    close();
}

void SQLiteNoteSearcher::close() {
    {
        const QMutexLocker locker(&m_handleLock);
        m_handle = nullptr;
    }
    if (m_database.isValid()) {
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool SQLiteNoteSearcher::ensureOpen(QString* error) {
    if (m_database.isValid() && m_database.isOpen()) {
        return true;
    }
    close();
    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_database.setDatabaseName(m_databasePath);
    m_database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_database.open()) {
        const QString driverText = m_database.lastError().text();
        close();
        setError(
            error,
            QStringLiteral("Database open failed for '%1': %2").arg(m_databasePath, driverText));
        return false;
    }
    const QVariant handle = m_database.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        const QMutexLocker locker(&m_handleLock);
        m_handle = *static_cast<sqlite3* const*>(handle.constData());
    }
    return true;
}

void SQLiteNoteSearcher::interrupt() {
    const QMutexLocker locker(&m_handleLock);
    if (m_handle != nullptr) {
        sqlite3_interrupt(m_handle);
    }
}

std::optional<std::vector<qint64>> SQLiteNoteSearcher::rankNotes(const QString& query,
                                                                 QString* error) {
    if (!ensureOpen(error)) {
        return std::nullopt;
    }
    const QString expression = searchExpression(query);
    QSqlQuery statement(m_database);
    statement.setForwardOnly(true);
    QString failure;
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
        failure = QStringLiteral("FTS5 search failed");
        if (!prepareAndExec(statement,
                            QStringLiteral("SELECT notes.id FROM notes_fts JOIN notes ON notes.id "
                                           "= notes_fts.rowid WHERE notes_fts MATCH ? AND "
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
    if (statement.lastError().isValid()) {
        setError(error, databaseError(statement, failure));
        return std::nullopt;
    }
    return ids;
}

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
    const QString columns = QStringLiteral(
        "notes.id, notes.title, '', '', notes.created_at, notes.updated_at, notes.deleted_at, "
        "notes.is_pinned, notes.is_archived, notes.folder_id, notes.note_type");
    QSqlQuery statement(m_database);
    statement.setForwardOnly(true);
    QString failure;
    if (expression.isEmpty()) {
        failure = QStringLiteral("Searchable note listing failed");
        if (!execDirect(statement,
                        QStringLiteral("SELECT %1, notes.title, '', NULL, 0.0 FROM notes WHERE "
                                       "notes.id IN (%2) AND notes.deleted_at IS NULL")
                            .arg(columns, idList(ids)),
                        failure, error)) {
            return std::nullopt;
        }
    } else {
        failure = QStringLiteral("FTS5 search failed");
        const auto [lowest, highest] = std::minmax_element(ids.begin(), ids.end());
        // The unary plus keeps the id list a filter: as a constraint FTS5
        // would run the whole match once per id.
        if (!prepareAndExec(
                statement,
                QStringLiteral("SELECT %1, highlight(notes_fts, 0, char(2), char(3)), "
                               "CASE WHEN length(notes.plain_text) <= %2 THEN "
                               "snippet(notes_fts, 1, char(2), char(3), '…', 32) END, "
                               "CASE WHEN length(notes.plain_text) > %2 THEN "
                               "substr(notes.plain_text, 1, %2) END, bm25(notes_fts) "
                               "FROM notes_fts JOIN notes ON notes.id = notes_fts.rowid "
                               "WHERE notes_fts MATCH ? AND notes_fts.rowid BETWEEN %3 AND %4 AND "
                               "+notes_fts.rowid IN (%5) AND notes.deleted_at IS NULL")
                    .arg(columns)
                    .arg(LongTextLength)
                    .arg(*lowest)
                    .arg(*highest)
                    .arg(idList(ids)),
                {expression}, QStringLiteral("Cannot prepare FTS5 search"), failure, error)) {
            return std::nullopt;
        }
    }
    QHash<qint64, core::models::SearchResult> found;
    while (statement.next()) {
        core::models::SearchResult result;
        result.note = noteFromQuery(statement);
        result.highlightedTitle = statement.value(11).toString();
        const QVariant longText = statement.value(13);
        result.snippet = longText.isNull() ? statement.value(12).toString()
                                           : snippetFromStart(longText.toString(), query);
        result.score = statement.value(14).toDouble();
        found.insert(result.note.id, std::move(result));
    }
    if (statement.lastError().isValid()) {
        setError(error, databaseError(statement, failure));
        return std::nullopt;
    }
    std::vector<core::models::SearchResult> results;
    results.reserve(ids.size());
    for (const qint64 id : ids) {
        auto it = found.find(id);
        if (it != found.end()) {
            results.push_back(std::move(it.value()));
        }
    }
    return results;
}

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
    qsizetype first = firstHit < 0 ? 0 : qMax<qsizetype>(0, firstHit - WindowWords / 4);
    const qsizetype last = qMin(count, first + WindowWords); // one past the end
    first = qMax<qsizetype>(0, qMin(first, last - WindowWords));

    const QChar start(0x0002);
    const QChar end(0x0003);
    QString snippet;
    if (first > 0) {
        snippet += QChar(0x2026);
    }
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
