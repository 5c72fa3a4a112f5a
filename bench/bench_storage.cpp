// Storage benchmarks over the generated corpus (20,000 notes, 5,000 clipboard
// entries). Every repository operation is measured beside a baseline that runs
// the same SQL, with the same bound FTS5 expression, on the same file through
// the SQLite C API and reads the same columns into plain C++ values, so the ratio
// of the two medians is what Qt's driver and the repository add.
//
//   bench_storage [--corpus=PATH] [--diagnostics] [Google Benchmark options]
//
// Without --benchmark_repetitions it runs 10 repetitions and reports aggregates;
// the table at the end compares the medians. --diagnostics adds variants that
// split the repository's overhead into Qt's driver, the UTF-16 text conversion
// and the repository's own code.

#include "BenchOptions.h"
#include "Corpus.h"

#include "database/SQLiteNoteRepository.h"
#include "database/SearchExpression.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quillarium;

// ---------------------------------------------------------------------------
// The statements the repository runs, copied verbatim for the baselines.

constexpr const char* kNoteSearchSql =
    "SELECT notes.id, notes.title, notes.content_html, notes.plain_text, notes.created_at, "
    "notes.updated_at, notes.deleted_at, notes.is_pinned, notes.is_archived, notes.folder_id, "
    "notes.note_type, highlight(notes_fts, 0, char(2), char(3)), snippet(notes_fts, 1, char(2), "
    "char(3), '\u2026', 32), bm25(notes_fts) FROM notes_fts JOIN notes ON notes.id = "
    "notes_fts.rowid WHERE notes_fts MATCH ? AND notes.deleted_at IS NULL ORDER BY "
    "bm25(notes_fts), notes.updated_at DESC";

// Clipboard counterpart of the note search, reading columns 0 to 8. It has no deleted filter,
// highlight and snippet both come from FTS column 0, and ties in bm25 rank fall back to the most
// recently used entry first.
constexpr const char* kClipboardSearchSql =
    "SELECT clipboard_history.id, clipboard_history.content, clipboard_history.created_at, "
    "clipboard_history.last_used_at, clipboard_history.source_app, clipboard_history.expires_at, "
    "highlight(clipboard_fts, 0, char(2), char(3)), snippet(clipboard_fts, 0, char(2), char(3), "
    "'\u2026', 32), bm25(clipboard_fts) FROM clipboard_fts JOIN clipboard_history ON "
    "clipboard_history.id = clipboard_fts.rowid WHERE clipboard_fts MATCH ? ORDER BY "
    "bm25(clipboard_fts), clipboard_history.last_used_at DESC";

// Same filter and order as the Active view. The final `id DESC` makes the order total, so
// compareRows can match the repository's list against this one index by index.
constexpr const char* kActiveListSql =
    "SELECT id, title, content_html, plain_text, created_at, updated_at, deleted_at, is_pinned, "
    "is_archived, folder_id, note_type FROM notes WHERE deleted_at IS NULL AND is_archived = 0 "
    "AND note_type = 'note' ORDER BY is_pinned DESC, updated_at DESC, id DESC";

// Nine parameters, bound in rawRoundTrip with created_at and updated_at both set to the same
// nowText value, flags 0, a NULL folder and type 'note'.
constexpr const char* kNoteInsertSql =
    "INSERT INTO notes (title, content_html, plain_text, created_at, updated_at, is_pinned, "
    "is_archived, folder_id, note_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The FTS row takes the note's id as its rowid, which is what the search statements' `notes.id =
// notes_fts.rowid` join depends on.
constexpr const char* kFtsInsertSql =
    "INSERT INTO notes_fts (rowid, title, plain_text) VALUES (?, ?, ?)";
// Parameters are title, plain text, then the rowid, so rawRoundTrip binds the id third.
constexpr const char* kFtsUpdateSql =
    "UPDATE notes_fts SET title = ?, plain_text = ? WHERE rowid = ?";
// The `deleted_at IS NULL` guard means a trashed note changes no row; rawRoundTrip treats anything
// but exactly one changed row as failure.
constexpr const char* kNoteUpdateSql = "UPDATE notes SET title = ?, content_html = ?, plain_text = "
                                       "?, updated_at = ? WHERE id = ? AND deleted_at IS NULL";
// The repository binds the target path instead of splicing it into the text.
constexpr const char* kBackupSql = "VACUUM INTO ?";

// ---------------------------------------------------------------------------
// The baseline: a C program's view of the same rows. Text is kept the way the C
// API hands it out: UTF-8 in std::string (or UTF-16 for the diagnostic variant).

template <typename Text>
struct RawNote {
    // Read with sqlite3_column_int64 from column 0 of both the list and the search statements.
    std::int64_t id = 0;
    Text title;
    Text contentHtml;
    Text plainText;
    Text createdAt;
    Text updatedAt;
    // Empty rather than absent for a live note, because columnText turns a NULL column into an
    // empty string.
    Text deletedAt;
    bool isPinned = false;
    bool isArchived = false;
    // SQLite returns 0 for a NULL folder, so 0 here cannot be told apart from a real folder id of
    // 0.
    std::int64_t folderId = 0;
    Text noteType;
};

// A search row: the 11 note columns plus highlight, snippet and bm25 score, in the same text type
// as the note.
template <typename Text>
struct RawNoteHit {
    // Filled by rawNote from columns 0 to 10 of the search statement.
    RawNote<Text> note;
    // Column 11: the title with matches wrapped in char(2) and char(3) markers.
    Text highlightedTitle;
    // Column 12: up to 32 tokens of plain text around the match, with the same markers and an
    // ellipsis where text is cut.
    Text snippet;
    // Column 13: bm25 value; the statement sorts ascending on it, so lower values come first.
    double score = 0.0;
};

// Only a UTF-8 form exists, because the clipboard search registers no diagnostic variants.
struct RawClipboardHit {
    std::int64_t id = 0;
    std::string content;
    std::string createdAt;
    std::string lastUsedAt;
    std::string sourceApp;
    std::string expiresAt;
    std::string highlightedContent;
    std::string snippet;
    double score = 0.0;
};

// UTF-8 copies of a corpus note, made once at registration so the measured baseline loop does no
// Qt conversion.
struct RawNoteText {
    std::string title;
    std::string contentHtml;
    std::string plainText;
};

// Reads column text as UTF-8 (std::string) or as UTF-16 (std::u16string), the
// latter being what Qt's SQLite driver asks SQLite for.
template <typename Text>
Text columnText(sqlite3_stmt* statement, int column);

// Calls sqlite3_column_text before sqlite3_column_bytes, so the byte count is that of the UTF-8
// form just produced.
template <>
std::string columnText<std::string>(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    // NULL columns come back as an empty string, the same as an empty text value.
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// The byte count is halved to get char16_t units; for example, 10 bytes become a 5-unit string.
template <>
std::u16string columnText<std::u16string>(sqlite3_stmt* statement, int column) {
    const void* text = sqlite3_column_text16(statement, column);
    if (text == nullptr) {
        return {};
    }
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(sqlite3_column_bytes16(statement, column)) / 2);
}

// The column positions here must match kActiveListSql and the first eleven columns of
// kNoteSearchSql, which list the note fields in the same order.
template <typename Text>
RawNote<Text> rawNote(sqlite3_stmt* statement) {
    RawNote<Text> note;
    note.id = sqlite3_column_int64(statement, 0);
    note.title = columnText<Text>(statement, 1);
    note.contentHtml = columnText<Text>(statement, 2);
    note.plainText = columnText<Text>(statement, 3);
    note.createdAt = columnText<Text>(statement, 4);
    note.updatedAt = columnText<Text>(statement, 5);
    note.deletedAt = columnText<Text>(statement, 6);
    note.isPinned = sqlite3_column_int(statement, 7) != 0;
    note.isArchived = sqlite3_column_int(statement, 8) != 0;
    note.folderId = sqlite3_column_int64(statement, 9); // 0 for NULL
    note.noteType = columnText<Text>(statement, 10);
    return note;
}

// One prepared statement, finalized when it goes out of scope.
class Statement {
public:
    // When preparation fails the handle stays null, so operator bool reports false and callers
    // return before binding or stepping.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            m_statement = nullptr;
        }
    }
    // Finalizing a null handle is a no-op in SQLite, so a failed prepare needs no special case
    // here.
    ~Statement() { sqlite3_finalize(m_statement); }
    // Copying is deleted so that two objects can never finalize the same handle.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }

    // SQLITE_STATIC makes SQLite keep the caller's pointer rather than copy the text, so the bound
    // buffer must stay alive and unchanged until the statement is stepped and finalized.
    void bindText(int index, std::string_view text) {
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
    }

    // Steps through every row, handing each to `row`; false when a step failed.
    template <typename Row>
    bool forEachRow(Row&& row) {
        // Starts at SQLITE_ROW only so the variable is initialised; the loop assigns it before any
        // test.
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(m_statement)) == SQLITE_ROW) {
            row(m_statement);
        }
        // Only SQLITE_DONE counts as success; any error code that ends the loop makes this false,
        // and the rows already passed to `row` are kept.
        return step == SQLITE_DONE;
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

bool execSql(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The storage time format: UTC, ISO 8601 with milliseconds and "Z".
std::string nowText() {
    // Wall-clock time, with nanoseconds cut to milliseconds; for example, tv_nsec 123456789 prints
    // as ".123".
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    // Broken down in UTC, which is why the format ends in "Z".
    gmtime_r(&now.tv_sec, &parts);
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return buffer;
}

// Appends to `hits` without clearing it; every caller passes an empty vector. Returns false if
// preparation fails or a step fails.
template <typename Text>
bool rawSearchNotes(sqlite3* db, const std::string& expression,
                    std::vector<RawNoteHit<Text>>& hits) {
    Statement statement(db, kNoteSearchSql);
    if (!statement) {
        return false;
    }
    // The bound expression is the one searchExpression produced, so both sides run the same MATCH.
    statement.bindText(1, expression);
    return statement.forEachRow([&hits](sqlite3_stmt* row) {
        RawNoteHit<Text> hit;
        hit.note = rawNote<Text>(row);
        hit.highlightedTitle = columnText<Text>(row, 11);
        hit.snippet = columnText<Text>(row, 12);
        hit.score = sqlite3_column_double(row, 13);
        hits.push_back(std::move(hit));
    });
}

// The same shape as rawSearchNotes over the clipboard columns 0 to 8.
bool rawSearchClipboard(sqlite3* db, const std::string& expression,
                        std::vector<RawClipboardHit>& hits) {
    Statement statement(db, kClipboardSearchSql);
    if (!statement) {
        return false;
    }
    statement.bindText(1, expression);
    return statement.forEachRow([&hits](sqlite3_stmt* row) {
        RawClipboardHit hit;
        hit.id = sqlite3_column_int64(row, 0);
        hit.content = columnText<std::string>(row, 1);
        hit.createdAt = columnText<std::string>(row, 2);
        hit.lastUsedAt = columnText<std::string>(row, 3);
        hit.sourceApp = columnText<std::string>(row, 4);
        hit.expiresAt = columnText<std::string>(row, 5);
        hit.highlightedContent = columnText<std::string>(row, 6);
        hit.snippet = columnText<std::string>(row, 7);
        hit.score = sqlite3_column_double(row, 8);
        hits.push_back(std::move(hit));
    });
}

// Reads every Active note; there is no parameter to bind.
template <typename Text>
bool rawListActive(sqlite3* db, std::vector<RawNote<Text>>& notes) {
    Statement statement(db, kActiveListSql);
    if (!statement) {
        return false;
    }
    return statement.forEachRow(
        [&notes](sqlite3_stmt* row) { notes.push_back(rawNote<Text>(row)); });
}

// The repository's records filled straight from the C API: UTF-8 text turned
// into QString by Qt's own decoder and times parsed as the repository parses
// them. This is what reading rows without the driver's UTF-16 round trip costs.
QString qtText(sqlite3_stmt* row, int column) {
    // Decodes the UTF-8 bytes SQLite hands out with Qt's decoder, skipping the driver's UTF-16
    // request.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(row, column));
}

// A NULL time becomes a default QDateTime. Any other value is parsed as ISO 8601 with
// milliseconds, the format nowText writes.
QDateTime qtTime(sqlite3_stmt* row, int column) {
    if (sqlite3_column_type(row, column) == SQLITE_NULL) {
        return {};
    }
    return QDateTime::fromString(qtText(row, column), Qt::ISODateWithMs);
}

// Fills the repository's own record from the same column positions rawNote uses, so the timed work
// is Qt text and time conversion without QSqlQuery.
core::models::Note qtNote(sqlite3_stmt* row) {
    core::models::Note note;
    note.id = sqlite3_column_int64(row, 0);
    note.title = qtText(row, 1);
    note.contentHtml = qtText(row, 2);
    note.plainText = qtText(row, 3);
    note.createdAt = qtTime(row, 4);
    note.updatedAt = qtTime(row, 5);
    note.deletedAt = qtTime(row, 6);
    note.isPinned = sqlite3_column_int(row, 7) != 0;
    note.isArchived = sqlite3_column_int(row, 8) != 0;
    note.folderId = sqlite3_column_int64(row, 9);
    note.noteType = qtText(row, 10);
    return note;
}

// Search rows built into core::models::SearchResult, the type the repository returns, from the
// same four extra columns as rawSearchNotes.
bool utf8SearchNotes(sqlite3* db, const std::string& expression,
                     std::vector<core::models::SearchResult>& hits) {
    Statement statement(db, kNoteSearchSql);
    if (!statement) {
        return false;
    }
    statement.bindText(1, expression);
    return statement.forEachRow([&hits](sqlite3_stmt* row) {
        core::models::SearchResult hit;
        hit.note = qtNote(row);
        hit.highlightedTitle = qtText(row, 11);
        hit.snippet = qtText(row, 12);
        hit.score = sqlite3_column_double(row, 13);
        hits.push_back(std::move(hit));
    });
}

// The listing counterpart of utf8SearchNotes.
bool utf8ListActive(sqlite3* db, std::vector<core::models::Note>& notes) {
    Statement statement(db, kActiveListSql);
    if (!statement) {
        return false;
    }
    return statement.forEachRow([&notes](sqlite3_stmt* row) { notes.push_back(qtNote(row)); });
}

// createNote followed by updateNote, statement for statement.
bool rawRoundTrip(sqlite3* db, const RawNoteText& created, const RawNoteText& updated) {
    // Undoes the open transaction and reports failure; the rollback's own result is ignored.
    const auto fail = [db] {
        execSql(db, "ROLLBACK");
        return false;
    };
    if (!execSql(db, "BEGIN")) {
        return false;
    }
    // Set from the insert and then used by the FTS insert, the FTS update and the notes update.
    std::int64_t id = 0;
    {
        // Declared inside the block so the string bound twice with SQLITE_STATIC outlives both
        // steps. The block end then finalizes both insert statements before COMMIT.
        const std::string now = nowText();
        Statement insert(db, kNoteInsertSql);
        if (!insert) {
            return fail();
        }
        insert.bindText(1, created.title);
        insert.bindText(2, created.contentHtml);
        insert.bindText(3, created.plainText);
        insert.bindText(4, now);
        insert.bindText(5, now);
        sqlite3_bind_int(insert.get(), 6, 0);
        sqlite3_bind_int(insert.get(), 7, 0);
        // folder_id is left NULL for every created note.
        sqlite3_bind_null(insert.get(), 8);
        insert.bindText(9, "note");
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            return fail();
        }
        // The rowid of the notes insert just stepped, read before any other insert on this
        // connection could replace it.
        id = sqlite3_last_insert_rowid(db);
        Statement index(db, kFtsInsertSql);
        if (!index) {
            return fail();
        }
        sqlite3_bind_int64(index.get(), 1, id);
        index.bindText(2, created.title);
        index.bindText(3, created.plainText);
        if (sqlite3_step(index.get()) != SQLITE_DONE) {
            return fail();
        }
    }
    // Create and update are separate transactions, two commits per iteration. A failed COMMIT
    // returns without a rollback.
    if (!execSql(db, "COMMIT") || !execSql(db, "BEGIN")) {
        return false;
    }
    // The FTS row is rewritten before the notes row, in the same transaction.
    Statement index(db, kFtsUpdateSql);
    if (!index) {
        return fail();
    }
    index.bindText(1, updated.title);
    index.bindText(2, updated.plainText);
    sqlite3_bind_int64(index.get(), 3, id);
    if (sqlite3_step(index.get()) != SQLITE_DONE) {
        return fail();
    }
    // A fresh timestamp, so updated_at is taken after the created note's time.
    const std::string now = nowText();
    Statement update(db, kNoteUpdateSql);
    if (!update) {
        return fail();
    }
    update.bindText(1, updated.title);
    update.bindText(2, updated.contentHtml);
    update.bindText(3, updated.plainText);
    update.bindText(4, now);
    sqlite3_bind_int64(update.get(), 5, id);
    // sqlite3_changes refers to this UPDATE alone; zero means the note was missing or trashed, and
    // that is treated as a failure.
    if (sqlite3_step(update.get()) != SQLITE_DONE || sqlite3_changes(db) != 1) {
        return fail();
    }
    return execSql(db, "COMMIT");
}

// One VACUUM INTO to the bound path, with no copy step of its own; it fails when the target file
// already exists.
bool rawBackup(sqlite3* db, const std::string& path) {
    Statement statement(db, kBackupSql);
    if (!statement) {
        return false;
    }
    statement.bindText(1, path);
    return sqlite3_step(statement.get()) == SQLITE_DONE;
}

// ---------------------------------------------------------------------------
// Qt's driver without the repository: the same statements through QSqlQuery,
// forward only, every value read as QString/qint64/double, times left as text.

struct QtRow {
    // Fourteen slots fit the widest statement, the note search; the listing fills the first
    // eleven.
    QVariant values[14];
};

// Forward-only mode asks the driver not to cache rows for scrolling backwards. A null `expression`
// means nothing is bound. Once exec succeeds the result is true, whatever number of rows follows.
bool qtRows(QSqlDatabase& database, const char* sql, const QString* expression, int columns,
            std::vector<QtRow>& rows) {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromUtf8(sql))) {
        return false;
    }
    if (expression != nullptr) {
        query.addBindValue(*expression);
    }
    if (!query.exec()) {
        return false;
    }
    while (query.next()) {
        QtRow row;
        for (int i = 0; i < columns; ++i) {
            row.values[i] = query.value(i);
        }
        rows.push_back(std::move(row));
    }
    return true;
}

// ---------------------------------------------------------------------------
// The shared state of one run.

// One file, opened three ways: through the repository, through a QSQLITE
// connection of its own, and as a C program would open it.
struct Store {
    // Must be set before open(); main points it at a fresh copy of the corpus.
    QString path;
    std::unique_ptr<database::SQLiteNoteRepository> repository;
    // A handle to the connection named by qtConnection; the destructor releases it before removing
    // that connection.
    QSqlDatabase qt;
    // A UUID-based name, so the reads and writes stores each register their own QSQLITE connection
    // without clashing.
    QString qtConnection;
    // Raw handle for the baselines; it is closed in the destructor, and closing a null handle does
    // nothing.
    sqlite3* db = nullptr;

    // Dropping the last QSqlDatabase handle before removeDatabase matters: Qt warns about, and
    // keeps, a connection still in use.
    ~Store() {
        sqlite3_close(db);
        if (qt.isValid()) {
            qt.close();
            qt = QSqlDatabase();
            QSqlDatabase::removeDatabase(qtConnection);
        }
    }

    // Opens the repository, then QSQLITE, then the C API, all on `path`, and stops at the first
    // failure. `error` must not be null.
    bool open(QString* error) {
        repository = std::make_unique<database::SQLiteNoteRepository>(path);
        if (!repository->open(error)) {
            return false;
        }
        // The repository's connection settings: busy time-out and foreign keys.
        qtConnection =
            QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        qt = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qtConnection);
        qt.setDatabaseName(path);
        // 5000 ms, the same time-out given to the C API handle, so neither side gives up at once
        // while the other holds a lock.
        qt.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!qt.open() || !QSqlQuery(qt).exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
            *error = QStringLiteral("QSQLITE open failed");
            return false;
        }
        // READWRITE without CREATE, so the file must already exist; main copies the corpus there
        // first.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK ||
            sqlite3_busy_timeout(db, 5000) != SQLITE_OK ||
            !execSql(db, "PRAGMA foreign_keys = ON")) {
            *error = QStringLiteral("SQLite C API open failed: %1")
                         .arg(QString::fromUtf8(sqlite3_errmsg(db)));
            return false;
        }
        return true;
    }
};

// The measured variants of an operation. The ratio table compares each with kBaseline.
constexpr const char* kRepository = "repository";
// The denominator of every ratio in the closing table.
constexpr const char* kBaseline = "sqlite_c_api";
// Diagnostics, for finding where the repository's time goes.
constexpr const char* kQtDriver = "qsqlquery_only";      // QSqlQuery, no repository code
// Same rows as the baseline with text read as UTF-16, isolating the cost of the driver's text
// conversion.
constexpr const char* kUtf16 = "sqlite_c_api_utf16";     // C API reading text as UTF-16
// C API with UTF-8 decoded into the repository's records, isolating record building and time
// parsing.
constexpr const char* kUtf8Records = "c_api_to_records"; // C API UTF-8 into the records

// Every benchmark name in registration order, for the closing table.
std::vector<std::string>& registeredNames() {
    // A function-local static, filled as benchmarks are registered and read by
    // RatioReporter::Finalize after they run.
    static std::vector<std::string> names;
    return names;
}

// Joins operation and variant with a slash, for example "searchNotes_rare_word/repository", and
// records the name. Finalize splits names at the last slash, so variants must contain none.
std::string benchmarkName(const std::string& operation, const char* variant) {
    std::string name = operation + "/" + variant;
    registeredNames().push_back(name);
    return name;
}

// One measured call: true on success, with the number of rows it produced.
using Runner = std::function<bool(std::size_t& rows, std::string& error)>;

struct Expectation {
    // The baseline's row count, taken once at registration.
    std::size_t rows = 0;
    // Left false by the write and backup benchmarks, whose `{}` expectation disables the row check
    // and the rows counter.
    bool checkRows = false;
    // Non-empty means the one-off comparison at registration failed; every variant of that
    // operation then reports this text instead of running.
    std::string mismatch; // why the variants disagree; the benchmarks are skipped then
};

// The lambda holds copies of `expected` and `run`, so nothing from the registering function has to
// outlive it. Times are wall-clock milliseconds, because the work includes file I/O.
void registerVariant(const std::string& operation, const char* variant, const Expectation& expected,
                     Runner run) {
    auto measure = [expected, run](benchmark::State& state) {
        // Skipped before the timed loop, so an operation whose variants disagree produces no
        // timing at all.
        if (!expected.mismatch.empty()) {
            state.SkipWithError(expected.mismatch.c_str());
            return;
        }
        for (auto _ : state) {
            std::size_t rows = 0;
            std::string error;
            // A failed call stops the benchmark with the runner's message, which is how SQLite or
            // repository errors reach the report.
            if (!run(rows, error)) {
                state.SkipWithError(error.c_str());
                break;
            }
            // Compared on every iteration, so a variant whose result size drifts during the run is
            // stopped rather than timed.
            if (expected.checkRows && rows != expected.rows) {
                state.SkipWithError("row count changed");
                break;
            }
        }
        if (expected.checkRows) {
            // The expected count, not the last observed one; a run that reaches this point without
            // being skipped returned it every time.
            state.counters["rows"] = static_cast<double>(expected.rows);
        }
    };
    benchmark::RegisterBenchmark(benchmarkName(operation, variant).c_str(), measure)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The connection's latest message; runners return it on every call, and it is reported only when
// the call fails.
std::string sqliteError(sqlite3* db) {
    return sqlite3_errmsg(db);
}

// Runs the repository and the baseline once and checks that they agree, in order.
template <typename Ours, typename Theirs, typename Same>
std::string compareRows(const Ours& ours, const Theirs& theirs, Same same) {
    // Returns an empty string when the lists agree. Otherwise it returns the first difference,
    // e.g. "row 3 differs", comparing by position, so both sides must produce the same order.
    if (ours.size() != theirs.size()) {
        return "repository returned " + std::to_string(ours.size()) + " rows, C API " +
               std::to_string(theirs.size());
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (!same(ours[i], theirs[i])) {
            return "row " + std::to_string(i) + " differs";
        }
    }
    return {};
}

void registerNoteSearch(Store& store, const std::string& operation, const QString& query,
                        bool diagnostics) {
    // The expression the repository binds for this query.
    const QString expression = database::searchExpression(query);
    // The bound form is held by value in each baseline lambda, so the text bound with
    // SQLITE_STATIC lives through every step.
    const std::string bound = expression.toStdString();

    Expectation expected;
    expected.checkRows = true;
    QString error;
    // Run once outside timing to check agreement; `error` only decorates a mismatch message.
    const auto ours = store.repository->searchNotes(query, &error);
    std::vector<RawNoteHit<std::string>> theirs;
    if (!rawSearchNotes(store.db, bound, theirs)) {
        expected.mismatch = "C API search failed: " + sqliteError(store.db);
    } else {
        // Rows must match in id, snippet and highlighted title, compared as UTF-8 bytes.
        expected.mismatch = compareRows(ours, theirs, [](const auto& a, const auto& b) {
            return a.note.id == b.note.id && a.snippet.toStdString() == b.snippet &&
                   a.highlightedTitle.toStdString() == b.highlightedTitle;
        });
        if (!expected.mismatch.empty() && !error.isEmpty()) {
            expected.mismatch += " (" + error.toStdString() + ")";
        }
    }
    // The baseline count becomes the expected count for every variant, the repository's included.
    expected.rows = theirs.size();
    // A line on stderr per operation showing the bound expression and row count, ending in SKIPPED
    // with the reason when the variants disagree.
    std::fprintf(stderr, "%s: query \"%s\", expression %s, %zu rows%s%s\n", operation.c_str(),
                 qPrintable(query), bound.c_str(), expected.rows,
                 expected.mismatch.empty() ? "" : ", SKIPPED: ", expected.mismatch.c_str());

    // `store` is captured by reference and must outlive RunSpecifiedBenchmarks; main keeps both
    // stores in scope until after it.
    registerVariant(operation, kRepository, expected,
                    [&store, query](std::size_t& rows, std::string& message) {
                        QString failure;
                        const auto hits = store.repository->searchNotes(query, &failure);
                        // Keeps the result observable so the call cannot be dropped as unused.
                        benchmark::DoNotOptimize(hits.data());
                        rows = hits.size();
                        message = failure.toStdString();
                        // Success is judged only by an empty failure text.
                        return failure.isEmpty();
                    });
    registerVariant(operation, kBaseline, expected,
                    [&store, bound](std::size_t& rows, std::string& message) {
                        std::vector<RawNoteHit<std::string>> hits;
                        const bool ok = rawSearchNotes(store.db, bound, hits);
                        benchmark::DoNotOptimize(hits.data());
                        rows = hits.size();
                        message = sqliteError(store.db);
                        return ok;
                    });
    if (!diagnostics) {
        return;
    }
    // Binds the QString expression and reads all 14 columns as QVariants, measuring the driver
    // without the repository.
    registerVariant(operation, kQtDriver, expected,
                    [&store, expression](std::size_t& rows, std::string& message) {
                        std::vector<QtRow> hits;
                        const bool ok = qtRows(store.qt, kNoteSearchSql, &expression, 14, hits);
                        benchmark::DoNotOptimize(hits.data());
                        rows = hits.size();
                        message = "QSqlQuery search failed";
                        return ok;
                    });
    registerVariant(operation, kUtf16, expected,
                    [&store, bound](std::size_t& rows, std::string& message) {
                        std::vector<RawNoteHit<std::u16string>> hits;
                        const bool ok = rawSearchNotes(store.db, bound, hits);
                        benchmark::DoNotOptimize(hits.data());
                        rows = hits.size();
                        message = sqliteError(store.db);
                        return ok;
                    });
    registerVariant(operation, kUtf8Records, expected,
                    [&store, bound](std::size_t& rows, std::string& message) {
                        std::vector<core::models::SearchResult> hits;
                        const bool ok = utf8SearchNotes(store.db, bound, hits);
                        benchmark::DoNotOptimize(hits.data());
                        rows = hits.size();
                        message = sqliteError(store.db);
                        return ok;
                    });
}

// Only the repository and baseline variants; the clipboard has no diagnostic breakdown.
void registerClipboardSearch(Store& store, const std::string& operation, const QString& query) {
    const std::string bound = database::searchExpression(query).toStdString();

    Expectation expected;
    expected.checkRows = true;
    QString error;
    const auto ours = store.repository->searchClipboardEntries(query, &error);
    std::vector<RawClipboardHit> theirs;
    if (!rawSearchClipboard(store.db, bound, theirs)) {
        expected.mismatch = "C API search failed: " + sqliteError(store.db);
    } else {
        expected.mismatch = compareRows(ours, theirs, [](const auto& a, const auto& b) {
            // Clipboard rows must match in id and snippet.
            return a.entry.id == b.id && a.snippet.toStdString() == b.snippet;
        });
        if (!expected.mismatch.empty() && !error.isEmpty()) {
            expected.mismatch += " (" + error.toStdString() + ")";
        }
    }
    expected.rows = theirs.size();
    std::fprintf(stderr, "%s: query \"%s\", expression %s, %zu rows%s%s\n", operation.c_str(),
                 qPrintable(query), bound.c_str(), expected.rows,
                 expected.mismatch.empty() ? "" : ", SKIPPED: ", expected.mismatch.c_str());

    registerVariant(operation, kRepository, expected,
                    [&store, query](std::size_t& rows, std::string& message) {
                        QString failure;
                        const auto hits = store.repository->searchClipboardEntries(query, &failure);
                        benchmark::DoNotOptimize(hits.data());
                        rows = hits.size();
                        message = failure.toStdString();
                        return failure.isEmpty();
                    });
    registerVariant(operation, kBaseline, expected,
                    [&store, bound](std::size_t& rows, std::string& message) {
                        std::vector<RawClipboardHit> hits;
                        const bool ok = rawSearchClipboard(store.db, bound, hits);
                        benchmark::DoNotOptimize(hits.data());
                        rows = hits.size();
                        message = sqliteError(store.db);
                        return ok;
                    });
}

// The same pattern as registerNoteSearch with no query: one agreement check, then two or five
// variants.
void registerListing(Store& store, bool diagnostics) {
    const std::string operation = "listNotes_active";
    Expectation expected;
    expected.checkRows = true;
    QString error;
    const auto ours = store.repository->listNotes(core::models::NoteView::Active, &error);
    std::vector<RawNote<std::string>> theirs;
    if (!rawListActive(store.db, theirs)) {
        expected.mismatch = "C API listing failed: " + sqliteError(store.db);
    } else {
        expected.mismatch =
            compareRows(ours, theirs, [](const auto& a, const auto& b) { return a.id == b.id; });
        if (!expected.mismatch.empty() && !error.isEmpty()) {
            expected.mismatch += " (" + error.toStdString() + ")";
        }
    }
    expected.rows = theirs.size();
    std::fprintf(stderr, "%s: %zu rows%s%s\n", operation.c_str(), expected.rows,
                 expected.mismatch.empty() ? "" : ", SKIPPED: ", expected.mismatch.c_str());

    registerVariant(operation, kRepository, expected,
                    [&store](std::size_t& rows, std::string& message) {
                        QString failure;
                        const auto notes =
                            store.repository->listNotes(core::models::NoteView::Active, &failure);
                        benchmark::DoNotOptimize(notes.data());
                        rows = notes.size();
                        message = failure.toStdString();
                        return failure.isEmpty();
                    });
    registerVariant(operation, kBaseline, expected,
                    [&store](std::size_t& rows, std::string& message) {
                        std::vector<RawNote<std::string>> notes;
                        const bool ok = rawListActive(store.db, notes);
                        benchmark::DoNotOptimize(notes.data());
                        rows = notes.size();
                        message = sqliteError(store.db);
                        return ok;
                    });
    if (!diagnostics) {
        return;
    }
    registerVariant(operation, kQtDriver, expected,
                    [&store](std::size_t& rows, std::string& message) {
                        std::vector<QtRow> notes;
                        // Eleven columns, the width of kActiveListSql.
                        const bool ok = qtRows(store.qt, kActiveListSql, nullptr, 11, notes);
                        benchmark::DoNotOptimize(notes.data());
                        rows = notes.size();
                        message = "QSqlQuery listing failed";
                        return ok;
                    });
    registerVariant(operation, kUtf16, expected, [&store](std::size_t& rows, std::string& message) {
        std::vector<RawNote<std::u16string>> notes;
        const bool ok = rawListActive(store.db, notes);
        benchmark::DoNotOptimize(notes.data());
        rows = notes.size();
        message = sqliteError(store.db);
        return ok;
    });
    registerVariant(operation, kUtf8Records, expected,
                    [&store](std::size_t& rows, std::string& message) {
                        std::vector<core::models::Note> notes;
                        const bool ok = utf8ListActive(store.db, notes);
                        benchmark::DoNotOptimize(notes.data());
                        rows = notes.size();
                        message = sqliteError(store.db);
                        return ok;
                    });
}

// The statements of the note list's own operations, as the repository runs them.
constexpr const char* kSummaryColumns =
    "id, title, substr(plain_text, 1, 160), created_at, updated_at, deleted_at, is_pinned, "
    "is_archived, folder_id, note_type";
// The same filter as kActiveListSql, used to build the window statements at run time.
constexpr const char* kActiveCondition =
    "deleted_at IS NULL AND is_archived = 0 AND note_type = 'note'";
constexpr const char* kActiveOrder = "is_pinned DESC, updated_at DESC, id DESC";

// Every column of every row read as a C program would: integers as integers,
// everything else as UTF-8 text; the first column's values go to `ids`.
bool rawRows(sqlite3* db, const std::string& sql, std::size_t& rows,
             std::vector<sqlite3_int64>* ids = nullptr) {
    // The SQL is built per call, so it is prepared on every iteration, as the built statements
    // are.
    Statement statement(db, sql.c_str());
    if (!statement) {
        return false;
    }
    // Grows across all rows and is freed at return, so every text value read stays held for the
    // whole call.
    std::vector<std::string> texts;
    return statement.forEachRow([&](sqlite3_stmt* row) {
        // Adds to the caller's counter rather than resetting it; callers start it at 0.
        ++rows;
        for (int column = 0; column < sqlite3_column_count(row); ++column) {
            // Only integer columns stay numeric; NULL, real and text columns are all read through
            // columnText as UTF-8.
            if (sqlite3_column_type(row, column) == SQLITE_INTEGER) {
                const sqlite3_int64 value = sqlite3_column_int64(row, column);
                // Only an integer first column is recorded, which is the id of the id-only query.
                if (column == 0 && ids != nullptr)
                    ids->push_back(value);
            } else {
                texts.push_back(columnText<std::string>(row, column));
            }
        }
        benchmark::DoNotOptimize(texts.data());
    });
}

// A window of the Active list, as listNoteSummaries reads it: at the top in one
// statement; further down the ids along the index of the views first, then
// the summaries for them.
bool rawSummaryWindow(sqlite3* db, int offset, int limit, std::size_t& rows) {
    // For example, offset 10000 and limit 200 give " LIMIT 200 OFFSET 10000".
    const std::string window =
        " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    // At the top the summaries come from a single statement.
    if (offset == 0) {
        return rawRows(db,
                       std::string("SELECT ") + kSummaryColumns + " FROM notes WHERE " +
                           kActiveCondition + " ORDER BY " + kActiveOrder + window,
                       rows);
    }
    // The id query's rows are counted in idRows, so only the summary rows reach the caller's
    // count.
    std::vector<sqlite3_int64> ids;
    std::size_t idRows = 0;
    if (!rawRows(db,
                 std::string("SELECT id FROM notes WHERE ") + kActiveCondition + " ORDER BY " +
                     kActiveOrder + window,
                 idRows, &ids)) {
        return false;
    }
    // Joined with commas, for example ids 17, 42 and 9 give "17,42,9".
    std::string list;
    for (const sqlite3_int64 id : ids) {
        list += (list.empty() ? "" : ",") + std::to_string(id);
    }
    // The IN query fixes no order, so the window checks compare row counts only.
    return rawRows(
        db, std::string("SELECT ") + kSummaryColumns + " FROM notes WHERE id IN (" + list + ")",
        rows);
}

// The note list's reads: a window of summaries at the top and far down, and the
// count of the view.
void registerNoteListReads(Store& store) {
    // One benchmark per window: its name and the offset into the Active list.
    struct Window {
        const char* operation;
        int offset;
    };
    // Both windows are 200 rows long, one at the top and one starting 10000 rows down.
    for (const Window& window : {Window{"listNoteSummaries_first_window", 0},
                                 Window{"listNoteSummaries_window_10000_down", 10000}}) {
        Expectation expected;
        expected.checkRows = true;
        QString error;
        const auto ours = store.repository->listNoteSummaries(
            core::models::NoteView::Active, std::nullopt, window.offset, 200, &error);
        std::size_t theirs = 0;
        if (!rawSummaryWindow(store.db, window.offset, 200, theirs)) {
            expected.mismatch = "C API window failed: " + sqliteError(store.db);
        } else if (ours.size() != theirs) {
            expected.mismatch = "row counts differ";
        }
        expected.rows = theirs;
        std::fprintf(stderr, "%s: %zu rows%s%s\n", window.operation, expected.rows,
                     expected.mismatch.empty() ? "" : ", SKIPPED: ", expected.mismatch.c_str());
        // Copied out so the lambdas capture an int, not a reference to the loop variable.
        const int offset = window.offset;
        registerVariant(window.operation, kRepository, expected,
                        [&store, offset](std::size_t& rows, std::string& message) {
                            QString failure;
                            const auto summaries = store.repository->listNoteSummaries(
                                core::models::NoteView::Active, std::nullopt, offset, 200,
                                &failure);
                            benchmark::DoNotOptimize(summaries.data());
                            rows = summaries.size();
                            message = failure.toStdString();
                            return failure.isEmpty();
                        });
        registerVariant(window.operation, kBaseline, expected,
                        [&store, offset](std::size_t& rows, std::string& message) {
                            // Reset each iteration because rawSummaryWindow adds to it.
                            rows = 0;
                            const bool ok = rawSummaryWindow(store.db, offset, 200, rows);
                            message = sqliteError(store.db);
                            return ok;
                        });
    }

    const std::string operation = "countNotes_active";
    Expectation expected;
    expected.checkRows = true;
    // One row stands for one count value; this operation has no comparison at registration.
    expected.rows = 1;
    std::fprintf(stderr, "%s\n", operation.c_str());
    registerVariant(operation, kRepository, expected,
                    [&store](std::size_t& rows, std::string& message) {
                        QString failure;
                        const auto count = store.repository->countNotes(
                            core::models::NoteView::Active, std::nullopt, &failure);
                        benchmark::DoNotOptimize(count);
                        // A count with no value is reported as zero rows, which the row check
                        // turns into a skip.
                        rows = count.has_value() ? 1 : 0;
                        message = failure.toStdString();
                        return failure.isEmpty();
                    });
    registerVariant(operation, kBaseline, expected,
                    [&store](std::size_t& rows, std::string& message) {
                        rows = 0;
                        // `ifnull(sum(n), 0)` yields one row even when no note_counts rows match,
                        // so the baseline always reports one row.
                        const bool ok = rawRows(store.db,
                                                "SELECT ifnull(sum(n), 0) FROM note_counts WHERE "
                                                "trashed = 0 AND is_archived = 0",
                                                rows);
                        message = sqliteError(store.db);
                        return ok;
                    });
}

// createNote then updateNote of the same note. Each iteration adds a note, so
// this runs on a copy of its own and the read benchmarks always see the corpus.
void registerRoundTrip(Store& store, const std::vector<bench::CorpusNote>& notes) {
    const std::string operation = "createThenUpdateNote";
    // Converted to UTF-8 once, outside the measured time.
    std::vector<RawNoteText> raw;
    for (const bench::CorpusNote& note : notes) {
        raw.push_back({note.title.toStdString(), note.contentHtml.toStdString(),
                       note.plainText.toStdString()});
    }
    // Both variants share one counter, so the baseline continues from where the repository variant
    // stopped. Iteration k creates note k mod 16 and updates it to the text of note k+1 mod 16.
    auto next = std::make_shared<std::size_t>(0);
    registerVariant(operation, kRepository, {},
                    [&store, notes, next](std::size_t&, std::string& message) {
                        const bench::CorpusNote& created = notes[*next % notes.size()];
                        const bench::CorpusNote& updated = notes[(*next + 1) % notes.size()];
                        ++*next;
                        core::models::Note note;
                        note.title = created.title;
                        note.contentHtml = created.contentHtml;
                        note.plainText = created.plainText;
                        QString failure;
                        // The update runs on the same `note` object only if the create succeeded;
                        // a failure of either returns its message.
                        bool ok = store.repository->createNote(note, &failure);
                        if (ok) {
                            note.title = updated.title;
                            note.contentHtml = updated.contentHtml;
                            note.plainText = updated.plainText;
                            ok = store.repository->updateNote(note, &failure);
                        }
                        message = failure.toStdString();
                        return ok;
                    });
    registerVariant(operation, kBaseline, {},
                    [&store, raw, next](std::size_t&, std::string& message) {
                        const RawNoteText& created = raw[*next % raw.size()];
                        const RawNoteText& updated = raw[(*next + 1) % raw.size()];
                        ++*next;
                        const bool ok = rawRoundTrip(store.db, created, updated);
                        message = sqliteError(store.db);
                        return ok;
                    });
}

// A complete copy of the corpus with VACUUM INTO. The target must not exist, so
// the copy is removed after each call, outside the measured time.
void registerBackup(Store& store, const QString& folder) {
    const std::string operation = "backupTo";
    // Builds a benchmark body from a backup call and the file it writes. Each iteration times the
    // backup and removes the file untimed, so the next VACUUM INTO finds no file there.
    const auto measure = [](std::function<bool(std::string&)> backup, QString target) {
        return [backup, target](benchmark::State& state) {
            for (auto _ : state) {
                std::string error;
                if (!backup(error)) {
                    state.SkipWithError(error.c_str());
                    break;
                }
                // Deleting the copy is paused out of the timing.
                state.PauseTiming();
                QFile::remove(target);
                state.ResumeTiming();
            }
        };
    };
    // Each variant writes its own file name in the temporary folder.
    const QString ours = QDir(folder).filePath(QStringLiteral("backup-repository.db"));
    const QString theirs = QDir(folder).filePath(QStringLiteral("backup-c-api.db"));
    const std::string theirsPath = theirs.toStdString();
    // Registered directly rather than through registerVariant because removing the target needs
    // the state's timing controls. Both variants copy the reads store's file.
    benchmark::RegisterBenchmark(benchmarkName(operation, kRepository).c_str(),
                                 measure(
                                     [&store, ours](std::string& message) {
                                         QString failure;
                                         const bool ok = store.repository->backupTo(ours, &failure);
                                         message = failure.toStdString();
                                         return ok;
                                     },
                                     ours))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(benchmarkName(operation, kBaseline).c_str(),
                                 measure(
                                     [&store, theirsPath](std::string& message) {
                                         const bool ok = rawBackup(store.db, theirsPath);
                                         message = sqliteError(store.db);
                                         return ok;
                                     },
                                     theirs))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// ---------------------------------------------------------------------------
// Console output plus a closing table of median ratios.

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps one time per benchmark name for the closing table, then prints as the console reporter
    // normally does.
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            // Failed or skipped runs leave no time, so their rows are left out of the table.
            if (run.error_occurred) {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration;
            // With repetitions, each repetition's iteration runs are reported before the
            // aggregates. A median replaces whatever time came earlier, and once one is seen,
            // later iteration runs cannot overwrite it.
            if (median || (single && !m_fromMedian[name])) {
                // Every benchmark reports milliseconds per iteration.
                m_times[name] = run.GetAdjustedRealTime();
                // Sticks at true once a median is seen; without repetitions no median arrives, and
                // the latest iteration time stands.
                m_fromMedian[name] = m_fromMedian[name] || median;
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // Prints a header, then one row per non-baseline variant in registration order, each with its
    // time, the baseline's time and their ratio.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        char line[256];
        std::snprintf(line, sizeof line, "\n%-32s %-20s %12s %16s %7s\n", "operation", "variant",
                      "median", "sqlite_c_api", "ratio");
        out << line;
        for (const std::string& name : registeredNames()) {
            if (m_times.count(name) == 0) {
                continue;
            }
            // The last slash splits the operation from the variant, matching how benchmarkName
            // joined them.
            const std::size_t slash = name.rfind('/');
            const std::string operation = name.substr(0, slash);
            const std::string variant = name.substr(slash + 1);
            const auto baseline = m_times.find(operation + "/" + kBaseline);
            // Baselines get no row of their own, and operations whose baseline failed or measured
            // zero are left out to avoid a meaningless division.
            if (variant == kBaseline || baseline == m_times.end() || baseline->second <= 0.0) {
                continue;
            }
            const double time = m_times[name];
            // The ratio is variant over baseline; for example, 3.000 ms against 1.500 ms prints
            // 2.00x.
            std::snprintf(line, sizeof line, "%-32s %-20s %9.3f ms %13.3f ms %6.2fx\n",
                          operation.c_str(), variant.c_str(), time, baseline->second,
                          time / baseline->second);
            out << line;
        }
    }

private:
    // Time in milliseconds per iteration, keyed by the full "operation/variant" name.
    std::map<std::string, double> m_times;
    // Whether m_times holds a median for that name, so later non-aggregate runs leave it alone.
    std::map<std::string, bool> m_fromMedian;
};

} // namespace

int main(int argc, char** argv) {
    // QTextDocument (corpus generation) needs a GUI application but no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Only set when the environment does not already choose a platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);

    bench::BenchOptions options;
    // Parses this tool's and Google Benchmark's options and makes sure a corpus exists at
    // corpusPath; either failure exits with status 1.
    if (!bench::initializeBenchmark(argc, argv, &options) ||
        !bench::ensureCorpus(options.corpusPath)) {
        return 1;
    }
    const QString& corpusPath = options.corpusPath;
    const bool diagnostics = options.diagnostics;
    QString error;

    // Work on copies so the cached corpus is never changed.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "No temporary folder: %s\n", qPrintable(folder.errorString()));
        return 1;
    }
    // Declared after `folder`, so both stores close their connections before the temporary folder
    // is deleted. Writes go to their own copy so every read benchmark sees the corpus unchanged.
    Store reads;
    Store writes;
    reads.path = folder.filePath(QStringLiteral("reads.db"));
    writes.path = folder.filePath(QStringLiteral("writes.db"));
    // Each store gets a fresh copy of the cached corpus, then opens it three ways.
    for (Store* store : {&reads, &writes}) {
        if (!QFile::copy(corpusPath, store->path)) {
            std::fprintf(stderr, "Cannot copy the corpus to %s\n", qPrintable(store->path));
            return 1;
        }
        if (!store->open(&error)) {
            std::fprintf(stderr, "Cannot open %s: %s\n", qPrintable(store->path),
                         qPrintable(error));
            return 1;
        }
    }

    // Queries by vocabulary rank: rank 0 is in nearly every note, rank 24999 in a
    // few dozen. Every query is a prefix search, as the search box runs it.
    const bench::Corpus corpus;
    // A single word that matches almost everywhere, measuring large result sets.
    registerNoteSearch(reads, "searchNotes_common_word", corpus.word(0), diagnostics);
    // Two words of different ranks, joined with a space, as the search box would pass them.
    registerNoteSearch(reads, "searchNotes_two_words",
                       corpus.word(1) + QLatin1Char(' ') + corpus.word(199), diagnostics);
    registerNoteSearch(reads, "searchNotes_rare_word", corpus.word(24999), diagnostics);
    // A one-letter prefix, a broad match spread across many words.
    registerNoteSearch(reads, "searchNotes_one_letter_prefix", QStringLiteral("m"), diagnostics);
    registerClipboardSearch(reads, "searchClipboardEntries", corpus.word(2));
    registerListing(reads, diagnostics);
    registerNoteListReads(reads);

    // A second generator with a different seed supplies the round-trip texts, leaving the read
    // corpus as it was.
    bench::Corpus extra(bench::Corpus::kSeed + 1);
    std::vector<bench::CorpusNote> roundTripNotes;
    // Sixteen notes, cycled through by the round-trip counter.
    for (int i = 0; i < 16; ++i) {
        roundTripNotes.push_back(extra.nextNote());
    }
    registerRoundTrip(writes, roundTripNotes);
    // The backup copies the read store's file, into the same temporary folder.
    registerBackup(reads, folder.path());

    RatioReporter reporter;
    // Runs every registered benchmark with the ratio reporter, which prints its table in Finalize.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
