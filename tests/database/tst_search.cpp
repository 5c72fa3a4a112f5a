/*
 * Tests the note and clipboard search of the repository, along with the step that turns a typed
 * query into a full-text expression. Each test opens a fresh TestDatabase, seeds notes with
 * addNote or clipboard rows with addClip, then runs searchNotes or searchClipboardEntries. Results
 * are checked either as a sorted id set (idSet) or in returned order (idOrder). hostileData
 * supplies one table of awkward queries that both hostile tests run against the same five texts.
 * The failure tests rename a table through the fixture's connection, then call listNotes so the
 * repository's connection picks up the change before searching.
 */
#include "NoteStorageSupport.h"
#include "database/SQLiteNoteRepository.h"
#include "database/SearchExpression.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using quillarium::core::models::ClipboardSearchResult;
using quillarium::core::models::Note;
using quillarium::core::models::SearchResult;
using quillarium::database::searchExpression;
using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::addNote;
using quillarium::tests::TestDatabase;

namespace {

// Search output is expected to wrap each matched word in kOpen and kClose; the tests build that
// expected form with marked().
const QChar kOpen(0x0002);
const QChar kClose(0x0003);
// Expected at each end of a snippet where the plain text was cut off.
const QString kEllipsis = QStringLiteral("…");

// marked("Hello") yields kOpen + "Hello" + kClose, the form compared against highlightedTitle,
// highlightedContent and snippet.
QString marked(const QString& word) {
    return kOpen + word + kClose;
}

// Writes a clipboard entry and its index row the way the program keeps them in step.
void addClip(TestDatabase& db, qint64 id, const QString& content, const QString& lastUsed,
             const QVariant& sourceApp = {}, const QVariant& expiresAt = {}) {
    // created_at is the same for every fixture entry, so only content, lastUsed and the optional
    // columns tell rows apart; listing order is driven by lastUsed.
    db.exec(
        QStringLiteral("INSERT INTO clipboard_history (id, content, created_at, last_used_at, "
                       "source_app, expires_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, content, QStringLiteral("2024-01-01T00:00:00.000Z"), lastUsed, sourceApp, expiresAt});
    // The index row reuses the history id as its rowid so that a hit maps back to its entry; an
    // entry inserted without this row is absent from the index.
    db.exec(QStringLiteral("INSERT INTO clipboard_fts (rowid, content) VALUES (?, ?)"),
            {id, content});
}

// Found ids in ascending order: "1,4".
QString idSet(const std::vector<SearchResult>& results) {
    // Sorting makes the comparison ignore rank order, and an empty result yields an empty string,
    // which the "no match" rows expect.
    QList<qint64> ids;
    for (const SearchResult& result : results) {
        ids.append(result.note.id);
    }
    std::sort(ids.begin(), ids.end());
    QStringList texts;
    for (qint64 id : ids) {
        texts.append(QString::number(id));
    }
    return texts.join(QLatin1Char(','));
}

// Same as the note overload, but reads entry.id from clipboard results.
QString idSet(const std::vector<ClipboardSearchResult>& results) {
    QList<qint64> ids;
    for (const ClipboardSearchResult& result : results) {
        ids.append(result.entry.id);
    }
    std::sort(ids.begin(), ids.end());
    QStringList texts;
    for (qint64 id : ids) {
        texts.append(QString::number(id));
    }
    return texts.join(QLatin1Char(','));
}

// Unlike idSet, keeps the returned order, for checks of ranking and listing order; if constexpr
// selects note.id or entry.id at compile time, so one template serves both result types.
template <typename Result>
QList<qint64> idOrder(const std::vector<Result>& results) {
    QList<qint64> ids;
    for (const Result& result : results) {
        if constexpr (std::is_same_v<Result, SearchResult>) {
            ids.append(result.note.id);
        } else {
            ids.append(result.entry.id);
        }
    }
    return ids;
}

// The texts of the hostile-query fixture; note i (and clipboard entry i) holds
// title i and text i.
const QStringList& hostileTitles() {
    // Notes inserted in this order into a fresh database, and clipboard entries given ids i + 1,
    // let the expected id strings count from 1 in this order.
    static const QStringList titles = {QStringLiteral("Quarterly report"),
                                       QStringLiteral("Title notes"),
                                       QStringLiteral("Grüße aus München"),
                                       QStringLiteral("C++ tips"), QStringLiteral("Dash list")};
    return titles;
}

// The texts contain operator words (AND, OR, NOT, near), a "title:" prefix, "::", "_", "^",
// leading signs and non-Latin letters and digits, so every hostile query has a plain-word
// counterpart that can match.
const QStringList& hostileTexts() {
    static const QStringList texts = {
        QStringLiteral("revenue AND costs OR losses NOT included near the end"),
        QStringLiteral("title: something secret here"),
        QStringLiteral("東京 tower visit ٣٤٥ numbers x² squared"),
        QStringLiteral("use std::vector and foo_bar helpers (carefully) ^caret"),
        QStringLiteral("-x +y plus minus")};
    return texts;
}

} // namespace

// Each slot ending in _data fills the rows that the same-named slot without the suffix fetches.
class SearchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void expression_data();
    void expression();

    void searchNeedsOpenDatabase();
    void findsNotes_data();
    void findsNotes();
    void highlightsAndRanks();
    void snippetIsCutFromPlainText();
    void equalRankPutsNewerFirst();
    void queryWithoutWordsListsNotes_data();
    void queryWithoutWordsListsNotes();
    void indexFollowsWrites();
    void hostileNoteQueries_data();
    void hostileNoteQueries();
    void noteSearchFailuresCarryContext_data();
    void noteSearchFailuresCarryContext();

    void findsClipboardEntries();
    void clipboardQueryWithoutWordsListsEntries();
    void clipboardIndexFollowsRecording();
    void hostileClipboardQueries_data();
    void hostileClipboardQueries();
    void clipboardSearchFailuresCarryContext_data();
    void clipboardSearchFailuresCarryContext();

private:
    // Private helper, not a slot, so it runs only when the two hostile _data slots call it.
    void hostileData();
};

// The rows fix the conversion rule. Each run of letters, digits or underscores, in any script,
// becomes a double-quoted token followed by *. Tokens are joined by single spaces, every other
// character separates them, and a query with no tokens gives an empty string. Example:
// "note-taking 2024!" splits at the hyphen, the space and the bang into "note", "taking" and
// "2024".
void SearchTest::expression_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks") << QStringLiteral(" \t\n ") << QString();
    QTest::newRow("operators and punctuation only")
        << QStringLiteral("\"*^:()+-{}[]/.,;'!?") << QString();
    QTest::newRow("one word") << QStringLiteral("hello") << QStringLiteral("\"hello\"*");
    QTest::newRow("surrounding blanks")
        << QStringLiteral("  hello  ") << QStringLiteral("\"hello\"*");
    QTest::newRow("hyphen and bang")
        << QStringLiteral("note-taking 2024!") << QStringLiteral("\"note\"* \"taking\"* \"2024\"*");
    QTest::newRow("stray quote") << QStringLiteral("\"unbalanced")
                                 << QStringLiteral("\"unbalanced\"*");
    // Uppercase operator words are quoted like any other word, so a dangling AND becomes a search
    // term rather than broken syntax.
    QTest::newRow("dangling AND") << QStringLiteral("a AND") << QStringLiteral("\"a\"* \"AND\"*");
    QTest::newRow("OR alone") << QStringLiteral("OR") << QStringLiteral("\"OR\"*");
    QTest::newRow("NOT and NEAR") << QStringLiteral("NOT x NEAR(a b, 3)")
                                  << QStringLiteral(
                                         "\"NOT\"* \"x\"* \"NEAR\"* \"a\"* \"b\"* \"3\"*");
    QTest::newRow("column filter")
        << QStringLiteral("title:secret") << QStringLiteral("\"title\"* \"secret\"*");
    // Braces and the colon are dropped, so column names become ordinary search words instead of
    // restricting the search to a column.
    QTest::newRow("column set") << QStringLiteral("{title plain_text}:x")
                                << QStringLiteral("\"title\"* \"plain_text\"* \"x\"*");
    QTest::newRow("prefix, initial, unary signs")
        << QStringLiteral("-x +y ^z w*") << QStringLiteral("\"x\"* \"y\"* \"z\"* \"w\"*");
    QTest::newRow("quotes inside a word")
        << QStringLiteral("ab\"cd") << QStringLiteral("\"ab\"* \"cd\"*");
    // Underscore stays inside a token, whereas a hyphen splits it.
    QTest::newRow("underscore joins")
        << QStringLiteral("foo_bar") << QStringLiteral("\"foo_bar\"*");
    QTest::newRow("letters of any script") << QStringLiteral("Grüße 東京 Ελλάδα")
                                           << QStringLiteral("\"Grüße\"* \"東京\"* \"Ελλάδα\"*");
    // Arabic-Indic digits and a superscript two count as word characters, while the comma
    // separates tokens.
    QTest::newRow("digits of any script")
        << QStringLiteral("٣٤٥, x²") << QStringLiteral("\"٣٤٥\"* \"x²\"*");
}

void SearchTest::expression() {
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QCOMPARE(searchExpression(query), expected);
}

// The repository is never opened. Both search kinds return nothing and report the same message;
// the empty clipboard query shows that the check comes before the no-words listing. The last call
// checks that a null error pointer is accepted.
void SearchTest::searchNeedsOpenDatabase() {
    QTemporaryDir dir;
    SQLiteNoteRepository repository(dir.filePath(QStringLiteral("never-opened.db")));
    QString error;
    QVERIFY(repository.searchNotes(QStringLiteral("x"), &error).empty());
    QCOMPARE(error, QStringLiteral("Database is not open."));
    error.clear();
    QVERIFY(repository.searchClipboardEntries(QString(), &error).empty());
    QCOMPARE(error, QStringLiteral("Database is not open."));
    QVERIFY(repository.searchNotes(QString(), nullptr).empty());
}

void SearchTest::findsNotes_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    // 1 Hello World, 2 Shopping list, 3 archived recipe, 4 trashed, 5 scratchpad.
    QTest::newRow("prefix in title and text") << QStringLiteral("hel") << QStringLiteral("1,2");
    // Upper-case input matches the lower-case "hello", so matching ignores case.
    QTest::newRow("case folded") << QStringLiteral("HELLO") << QStringLiteral("1,2");
    // Both words must match as prefixes in one note: note 2 has milk but nothing starting with
    // "pan", while note 3 has milk and pancake.
    QTest::newRow("both words needed") << QStringLiteral("milk pan") << QStringLiteral("3");
    // "shopping" is only in note 2's title and "bread" only in its text, so one note may satisfy
    // the words from different columns.
    QTest::newRow("words in different columns")
        << QStringLiteral("shopping bread") << QStringLiteral("2");
    // Archived note 3 and the scratchpad (id 5) are both searchable.
    QTest::newRow("archived and scratchpad found")
        << QStringLiteral("pancake") << QStringLiteral("3,5");
    // Only note 4 contains "secret", and it is in the trash.
    QTest::newRow("trashed never found") << QStringLiteral("secret") << QString();
    // Matching is by prefix only: "ello" does not find "hello".
    QTest::newRow("only a prefix, not a middle") << QStringLiteral("ello") << QString();
    QTest::newRow("no match") << QStringLiteral("zebra") << QString();
}

// Builds the five-note fixture described in the _data comments, then checks the id set for each
// query.
void SearchTest::findsNotes() {
    QFETCH(QString, query);
    QFETCH(QString, expected);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    addNote(repository, QStringLiteral("Hello World"), QStringLiteral("greetings from the planet"));
    addNote(repository, QStringLiteral("Shopping list"), QStringLiteral("milk eggs bread hello"));
    const qint64 archived = addNote(repository, QStringLiteral("Archived recipe"),
                                    QStringLiteral("pancake flour milk"));
    // Archiving must not hide the note from search, as the "pancake" row shows.
    QVERIFY(repository.toggleArchived(archived, nullptr));
    const qint64 trashed =
        addNote(repository, QStringLiteral("Trashed secret"), QStringLiteral("hello secret"));
    // Soft-deleted: must stay out of every search, even though its text also holds "hello".
    QVERIFY(repository.softDeleteNote(trashed, nullptr));
    std::optional<Note> scratchpad = repository.ensureScratchpad(nullptr);
    QVERIFY(scratchpad.has_value());
    // Gives the scratchpad text so that a word search can find it.
    scratchpad->plainText = QStringLiteral("jotted pancake idea");
    QVERIFY(repository.updateNote(*scratchpad, nullptr));

    // The preset value shows that a successful search leaves the error string untouched.
    QString error = QStringLiteral("untouched");
    const std::vector<SearchResult> results = repository.searchNotes(query, &error);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(idSet(results), expected);
    for (const SearchResult& result : results) {
        // Every match carries a negative score; highlightsAndRanks shows a smaller score ranks
        // first.
        QVERIFY(result.score < 0.0);
    }
}

// "hel" matches "Hello" in a short note's title and "hello" at the end of a long, diluted text.
// The stronger match must come first with the smaller score, and the pinned note, which does not
// match, must not appear despite being pinned.
void SearchTest::highlightsAndRanks() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 hello = addNote(db.repository(), QStringLiteral("Hello World"),
                                 QStringLiteral("greetings from the planet"));
    const qint64 mention = addNote(db.repository(), QStringLiteral("Shopping list"),
                                   QStringLiteral("milk eggs bread and a long tail of words to "
                                                  "dilute the hello"));
    const qint64 pinned = addNote(db.repository(), QStringLiteral("Pinned"), QStringLiteral("x"));
    QVERIFY(db.repository().togglePinned(pinned, nullptr));

    QString error;
    const std::vector<SearchResult> results =
        db.repository().searchNotes(QStringLiteral("hel"), &error);
    QCOMPARE(idOrder(results), (QList<qint64>{hello, mention}));
    QVERIFY(results[0].score < results[1].score);

    const SearchResult& first = results[0];
    QCOMPARE(first.note.title, QStringLiteral("Hello World"));
    QCOMPARE(first.note.plainText, QStringLiteral("greetings from the planet"));
    QCOMPARE(first.note.noteType, QStringLiteral("note"));
    QVERIFY(first.note.createdAt.isValid());
    // The marker covers the whole word "Hello", not just the typed prefix "hel".
    QCOMPARE(first.highlightedTitle, marked(QStringLiteral("Hello")) + QStringLiteral(" World"));
    // The snippet comes from the text even when only the title matched.
    QCOMPARE(first.snippet, QStringLiteral("greetings from the planet"));

    const SearchResult& second = results[1];
    QCOMPARE(second.highlightedTitle, QStringLiteral("Shopping list"));
    // The title has no match and so stays unmarked. "hello" is the last word of the text, so the
    // snippet ends with the marked word and has no trailing ellipsis.
    QVERIFY2(second.snippet.endsWith(marked(QStringLiteral("hello"))), qPrintable(second.snippet));
}

// Builds 100 words, w0 to w99, with w50 replaced by "needle". A match in the middle must yield a
// snippet cut on both sides and holding exactly 32 words, needle included.
void SearchTest::snippetIsCutFromPlainText() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    QStringList words;
    for (int i = 0; i < 100; ++i) {
        words.append(QStringLiteral("w%1").arg(i));
    }
    words[50] = QStringLiteral("needle");
    addNote(db.repository(), QStringLiteral("Long"), words.join(QLatin1Char(' ')));

    QString error;
    const std::vector<SearchResult> results =
        db.repository().searchNotes(QStringLiteral("needle"), &error);
    QCOMPARE(results.size(), 1u);
    const QString snippet = results[0].snippet;
    QVERIFY2(snippet.startsWith(kEllipsis) && snippet.endsWith(kEllipsis), qPrintable(snippet));
    QVERIFY(snippet.contains(marked(QStringLiteral("needle"))));
    // Removing the ellipses and markers leaves only space-separated words to count.
    QString tokens = snippet;
    tokens.remove(kEllipsis).remove(kOpen).remove(kClose);
    QCOMPARE(tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 32);
    // The title has no match, so it comes back plain.
    QCOMPARE(results[0].highlightedTitle, QStringLiteral("Long"));
}

// Three notes with identical text score the same, so order falls back to updated_at, newest first.
// Ids are created older, newer, middle, so the expected order newer, middle, older cannot come
// from id order.
void SearchTest::equalRankPutsNewerFirst() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 older = addNote(db.repository(), QStringLiteral("Twin"), QStringLiteral("same"));
    const qint64 newer = addNote(db.repository(), QStringLiteral("Twin"), QStringLiteral("same"));
    const qint64 middle = addNote(db.repository(), QStringLiteral("Twin"), QStringLiteral("same"));
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id = ?"),
            {QStringLiteral("2024-01-01T00:00:00.000Z"), older});
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id = ?"),
            {QStringLiteral("2024-03-01T00:00:00.000Z"), newer});
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id = ?"),
            {QStringLiteral("2024-02-01T00:00:00.000Z"), middle});

    const std::vector<SearchResult> results =
        db.repository().searchNotes(QStringLiteral("twin"), nullptr);
    QCOMPARE(idOrder(results), (QList<qint64>{newer, middle, older}));
    QCOMPARE(results[0].score, results[2].score);
}

// None of these queries contains a word character, so each converts to an empty expression and
// search falls back to listing notes.
void SearchTest::queryWithoutWordsListsNotes_data() {
    QTest::addColumn<QString>("query");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("punctuation") << QStringLiteral("?! -- ...");
    QTest::newRow("lone quote") << QStringLiteral("\"");
    QTest::newRow("lone star") << QStringLiteral("*");
    QTest::newRow("operators") << QStringLiteral("^ : ( ) + -");
}

// Listing leaves out the trashed note and the scratchpad, which ensureScratchpad creates, but
// keeps the archived note. Pinned comes first despite its early updated_at. Archived (February)
// comes next, then tie and plain, which share the January date; tie was inserted later and is
// listed before plain.
void SearchTest::queryWithoutWordsListsNotes() {
    QFETCH(QString, query);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    const qint64 plain = addNote(repository, QStringLiteral("Plain"), QStringLiteral("text"));
    const qint64 archived = addNote(repository, QStringLiteral("Archived"), QString());
    const qint64 pinned = addNote(repository, QStringLiteral("Pinned"), QString());
    const qint64 trashed = addNote(repository, QStringLiteral("Trashed"), QString());
    const qint64 tie = addNote(repository, QStringLiteral("Tie"), QString());
    QVERIFY(repository.toggleArchived(archived, nullptr));
    QVERIFY(repository.togglePinned(pinned, nullptr));
    QVERIFY(repository.softDeleteNote(trashed, nullptr));
    QVERIFY(repository.ensureScratchpad(nullptr).has_value());
    const QString early = QStringLiteral("2024-01-01T00:00:00.000Z");
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id IN (?, ?)"),
            {early, plain, tie});
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id = ?"),
            {QStringLiteral("2024-02-01T00:00:00.000Z"), archived});
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id = ?"), {early, pinned});

    QString error = QStringLiteral("untouched");
    const std::vector<SearchResult> results = repository.searchNotes(query, &error);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(idOrder(results), (QList<qint64>{pinned, archived, tie, plain}));
    for (const SearchResult& result : results) {
        // Listed results carry no highlighting, no snippet and a zero score.
        QCOMPARE(result.highlightedTitle, result.note.title);
        QCOMPARE(result.snippet, QString());
        QCOMPARE(result.score, 0.0);
    }
    // The listing still returns each note's full plainText.
    QCOMPARE(results.back().note.plainText, QStringLiteral("text"));
}

// Checks that every kind of write keeps notes_fts in step: an update replaces the old words, soft
// delete removes the note and restore brings it back. It also covers the scratchpad: a text update
// makes it findable, and clearing it removes the text while a "scratch" query still finds it.
void SearchTest::indexFollowsWrites() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    Note note;
    note.title = QStringLiteral("Draft");
    note.plainText = QStringLiteral("apple");
    // createNote fills note.id, which the later update, delete and restore calls use.
    QVERIFY(repository.createNote(note, nullptr));

    note.title = QStringLiteral("Final");
    note.plainText = QStringLiteral("banana");
    QVERIFY(repository.updateNote(note, nullptr));
    QCOMPARE(idSet(repository.searchNotes(QStringLiteral("apple"), nullptr)), QString());
    QCOMPARE(idSet(repository.searchNotes(QStringLiteral("draft"), nullptr)), QString());
    QCOMPARE(idSet(repository.searchNotes(QStringLiteral("final banana"), nullptr)),
             QString::number(note.id));

    QVERIFY(repository.softDeleteNote(note.id, nullptr));
    QCOMPARE(idSet(repository.searchNotes(QStringLiteral("banana"), nullptr)), QString());
    QVERIFY(repository.restoreNote(note.id, nullptr));
    QCOMPARE(idSet(repository.searchNotes(QStringLiteral("banana"), nullptr)),
             QString::number(note.id));

    const std::optional<Note> scratchpad = repository.ensureScratchpad(nullptr);
    QVERIFY(scratchpad.has_value());
    Note jotted = *scratchpad;
    jotted.plainText = QStringLiteral("cherry");
    QVERIFY(repository.updateNote(jotted, nullptr));
    QCOMPARE(idSet(repository.searchNotes(QStringLiteral("cherry"), nullptr)),
             QString::number(jotted.id));
    QVERIFY(repository.clearScratchpad(jotted.id, nullptr));
    QCOMPARE(idSet(repository.searchNotes(QStringLiteral("cherry"), nullptr)), QString());
    QCOMPARE(idSet(repository.searchNotes(QStringLiteral("scratch"), nullptr)),
             QString::number(jotted.id));
    // The final check confirms that the index agrees with its content after the whole sequence of
    // writes.
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

// Each row gives a raw query, the same search written as plain words, and the expected ids. Both
// forms must give the same result, so operator characters act only as separators and operator
// words only as plain words.
void SearchTest::hostileData() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("words"); // the same search written as plain words
    QTest::addColumn<QString>("expected");

    QTest::newRow("leading quote") << "\"revenue"
                                   << "revenue"
                                   << "1";
    QTest::newRow("trailing quote") << "revenue\""
                                    << "revenue"
                                    << "1";
    QTest::newRow("quote between words") << "revenue\"costs"
                                         << "revenue costs"
                                         << "1";
    QTest::newRow("quoted phrase") << "\"revenue costs\""
                                   << "revenue costs"
                                   << "1";
    QTest::newRow("three quotes") << "\"\"\"revenue"
                                  << "revenue"
                                  << "1";
    QTest::newRow("single quotes") << "'revenue'"
                                   << "revenue"
                                   << "1";
    // "a" and "and" are both prefixes of "and" (or "AND"), so texts 1 and 4 match through that one
    // word.
    QTest::newRow("dangling AND") << "a AND"
                                  << "a and"
                                  << "1,4";
    QTest::newRow("AND between words") << "revenue AND costs"
                                       << "revenue and costs"
                                       << "1";
    // Only text 1 has "OR" as a word; case folding makes it match.
    QTest::newRow("OR alone") << "OR"
                              << "or"
                              << "1";
    // Both words are required, and no text has both revenue and tower.
    QTest::newRow("OR between words") << "revenue OR tower"
                                      << "revenue or tower"
                                      << "";
    // Text 1 has "NOT" and title 2 "Title notes" starts with "not", giving 1 and 2.
    QTest::newRow("NOT alone") << "NOT"
                               << "not"
                               << "1,2";
    QTest::newRow("NOT between words") << "revenue NOT costs"
                                       << "revenue not costs"
                                       << "1";
    QTest::newRow("NEAR group") << "NEAR(revenue costs)"
                                << "near revenue costs"
                                << "1";
    // The extra word "5" appears in no text, so nothing matches.
    QTest::newRow("NEAR with distance") << "NEAR(revenue costs, 5)"
                                        << "near revenue costs 5"
                                        << "";
    QTest::newRow("prefix star") << "rev*"
                                 << "rev"
                                 << "1";
    QTest::newRow("lone star after word") << "revenue *"
                                          << "revenue"
                                          << "1";
    QTest::newRow("initial caret") << "^revenue"
                                   << "revenue"
                                   << "1";
    QTest::newRow("caret in text") << "^caret"
                                   << "caret"
                                   << "4";
    QTest::newRow("column filter") << "title:secret"
                                   << "title secret"
                                   << "2";
    QTest::newRow("column set") << "{title}:secret"
                                << "title secret"
                                << "2";
    QTest::newRow("colon prefix") << ":secret"
                                  << "secret"
                                  << "2";
    QTest::newRow("minus") << "-costs"
                           << "costs"
                           << "1";
    QTest::newRow("plus") << "+costs"
                          << "costs"
                          << "1";
    // Prefix "x" matches "x²" in text 3 and "-x" in text 5.
    QTest::newRow("minus x") << "-x"
                             << "x"
                             << "3,5";
    QTest::newRow("open parenthesis") << "((costs"
                                      << "costs"
                                      << "1";
    QTest::newRow("close parenthesis") << "costs)"
                                       << "costs"
                                       << "1";
    QTest::newRow("grouping") << "(revenue OR losses)"
                              << "revenue or losses"
                              << "1";
    QTest::newRow("scope operator") << "std::vector"
                                    << "std vector"
                                    << "4";
    // Only "c" survives, which prefixes "costs" in text 1 and "C++" in title 4.
    QTest::newRow("plus plus") << "C++"
                               << "c"
                               << "1,4";
    QTest::newRow("underscore word") << "foo_bar"
                                     << "foo bar"
                                     << "4";
    QTest::newRow("lone underscore with word") << "_ helpers"
                                               << "helpers"
                                               << "4";
    QTest::newRow("umlaut") << "grüße"
                            << "grüße"
                            << "3";
    // Unaccented "Munchen" finds "München", so the index matching ignores diacritics.
    QTest::newRow("accent folded") << "Munchen"
                                   << "münchen"
                                   << "3";
    QTest::newRow("CJK") << "東京!"
                         << "東京"
                         << "3";
    QTest::newRow("Arabic-Indic digits") << "(٣٤)"
                                         << "٣٤"
                                         << "3";
    QTest::newRow("superscript digit") << "x²*"
                                       << "x²"
                                       << "3";
    // The quote and semicolons become separators, so the SQL is only searched for as words; the
    // row count in hostileNoteQueries shows the table is untouched.
    QTest::newRow("SQL in the query") << "revenue'; DROP TABLE notes; --"
                                      << "revenue drop table notes"
                                      << "";
}

void SearchTest::hostileNoteQueries_data() {
    hostileData();
}

// Both forms must return the expected ids without setting an error, and the notes table must still
// hold its five rows afterwards.
void SearchTest::hostileNoteQueries() {
    QFETCH(QString, query);
    QFETCH(QString, words);
    QFETCH(QString, expected);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    for (int i = 0; i < hostileTitles().size(); ++i) {
        addNote(db.repository(), hostileTitles()[i], hostileTexts()[i]);
    }

    QString error = QStringLiteral("untouched");
    const std::vector<SearchResult> results = db.repository().searchNotes(query, &error);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(idSet(results), expected);
    QCOMPARE(idSet(db.repository().searchNotes(words, &error)), expected);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 5);
}

// One row breaks the word-search path by renaming the index; the other breaks the listing path
// with "!", which has no words, after renaming the notes table.
void SearchTest::noteSearchFailuresCarryContext_data() {
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("messageStart");

    QTest::newRow("index missing") << "ALTER TABLE notes_fts RENAME TO notes_fts_gone"
                                   << "word"
                                   << "Cannot prepare FTS5 search: ";
    QTest::newRow("notes missing, no words") << "ALTER TABLE notes RENAME TO notes_gone"
                                             << "!"
                                             << "Searchable note listing failed: ";
}

// Each failing search must return nothing and report a message that begins with the row's prefix
// and continues with further detail.
void SearchTest::noteSearchFailuresCarryContext() {
    QFETCH(QString, sabotage);
    QFETCH(QString, query);
    QFETCH(QString, messageStart);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    addNote(db.repository(), QStringLiteral("word"), QStringLiteral("word"));
    // The fixture runs the rename itself, outside the repository.
    db.exec(sabotage);
    // Let the repository's connection see the other connection's schema change.
    db.repository().listNotes(nullptr);

    QString error;
    QVERIFY(db.repository().searchNotes(query, &error).empty());
    QVERIFY2(error.startsWith(messageStart) && error.size() > messageStart.size(),
             qPrintable(error));
}

// "pass" prefix-matches "password" in entries 1 and 2 and "passport" in entry 3, but not entry 4.
// Results must be in order of nondecreasing score, best first.
void SearchTest::findsClipboardEntries() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    addClip(db, 1, QStringLiteral("password reset link"),
            QStringLiteral("2024-01-02T00:00:00.000Z"), QStringLiteral("Browser"));
    addClip(db, 2, QStringLiteral("the password is not here, a long text that dilutes the match"),
            QStringLiteral("2024-01-05T00:00:00.000Z"));
    // Expired but not purged yet: still found.
    addClip(db, 3, QStringLiteral("old passport number"),
            QStringLiteral("2024-01-03T00:00:00.000Z"), QVariant(),
            QStringLiteral("2024-01-04T00:00:00.000Z"));
    addClip(db, 4, QStringLiteral("unrelated"), QStringLiteral("2024-01-09T00:00:00.000Z"));

    QString error = QStringLiteral("untouched");
    const std::vector<ClipboardSearchResult> results =
        db.repository().searchClipboardEntries(QStringLiteral("pass"), &error);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(idSet(results), QStringLiteral("1,2,3"));
    for (size_t i = 1; i < results.size(); ++i) {
        QVERIFY(results[i - 1].score <= results[i].score);
    }

    const auto first = std::find_if(results.begin(), results.end(),
                                    [](const ClipboardSearchResult& r) { return r.entry.id == 1; });
    QVERIFY(first != results.end());
    QCOMPARE(first->entry.content, QStringLiteral("password reset link"));
    QCOMPARE(first->entry.sourceApp, QStringLiteral("Browser"));
    // last_used_at is read back as a UTC date-time.
    QCOMPARE(first->entry.lastUsedAt, QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC));
    QVERIFY(first->entry.createdAt.isValid());
    QVERIFY(!first->entry.expiresAt.isValid());
    // With short content, the snippet equals the whole highlighted content.
    QCOMPARE(first->highlightedContent,
             marked(QStringLiteral("password")) + QStringLiteral(" reset link"));
    QCOMPARE(first->snippet, first->highlightedContent);
    QVERIFY(first->score < 0.0);

    const auto expired =
        std::find_if(results.begin(), results.end(),
                     [](const ClipboardSearchResult& r) { return r.entry.id == 3; });
    QVERIFY(expired != results.end());
    // A NULL source_app comes back as an empty string, and a stored expires_at comes back as a
    // date-time.
    QCOMPARE(expired->entry.sourceApp, QString());
    QCOMPARE(expired->entry.expiresAt, QDateTime(QDate(2024, 1, 4), QTime(0, 0), Qt::UTC));

    // Both words must match, and only entry 1 has "reset".
    QCOMPARE(
        idSet(db.repository().searchClipboardEntries(QStringLiteral("password reset"), &error)),
        QStringLiteral("1"));
}

// Listing orders by last_used_at, newest first: 2 (Jan 3), then 3 and 1 sharing Jan 2 with the
// higher id first, then 4 (Jan 1).
void SearchTest::clipboardQueryWithoutWordsListsEntries() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    addClip(db, 1, QStringLiteral("first"), QStringLiteral("2024-01-02T00:00:00.000Z"));
    addClip(db, 2, QStringLiteral("second"), QStringLiteral("2024-01-03T00:00:00.000Z"));
    addClip(db, 3, QStringLiteral("third"), QStringLiteral("2024-01-02T00:00:00.000Z"));
    addClip(db, 4, QStringLiteral("fourth"), QStringLiteral("2024-01-01T00:00:00.000Z"));

    // The second query holds only quote, star and parentheses, so it has no words and must list
    // exactly like the empty one.
    for (const QString& query : {QString(), QStringLiteral("  \"*()  ")}) {
        QString error = QStringLiteral("untouched");
        const std::vector<ClipboardSearchResult> results =
            db.repository().searchClipboardEntries(query, &error);
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(idOrder(results), (QList<qint64>{2, 3, 1, 4}));
        for (const ClipboardSearchResult& result : results) {
            QCOMPARE(result.highlightedContent, result.entry.content);
            QCOMPARE(result.snippet, QString());
            QCOMPARE(result.score, 0.0);
        }
    }
}

// Entries written through recordClipboardEntry must reach clipboard_fts without addClip, and
// deleting one must remove it from the index.
void SearchTest::clipboardIndexFollowsRecording() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    QString error;
    const auto secret = db.repository().recordClipboardEntry(QStringLiteral("alpha secret token"),
                                                             QStringLiteral("Editor"), 0, &error);
    QVERIFY2(secret.has_value(), qPrintable(error));
    const auto other =
        db.repository().recordClipboardEntry(QStringLiteral("beta reminder"), QString(), 7, &error);
    QVERIFY2(other.has_value(), qPrintable(error));

    std::vector<ClipboardSearchResult> results =
        db.repository().searchClipboardEntries(QStringLiteral("secr"), &error);
    QCOMPARE(idOrder(results), QList<qint64>{secret->id});
    QCOMPARE(results[0].entry.sourceApp, QStringLiteral("Editor"));
    QCOMPARE(results[0].highlightedContent, QStringLiteral("alpha ") +
                                                marked(QStringLiteral("secret")) +
                                                QStringLiteral(" token"));
    // An empty query lists the later-recorded entry first.
    QCOMPARE(idOrder(db.repository().searchClipboardEntries(QString(), &error)),
             (QList<qint64>{other->id, secret->id}));

    QVERIFY2(db.repository().deleteClipboardEntry(secret->id, &error), qPrintable(error));
    QVERIFY(db.repository().searchClipboardEntries(QStringLiteral("secret"), &error).empty());
    QCOMPARE(idOrder(db.repository().searchClipboardEntries(QStringLiteral("beta"), &error)),
             QList<qint64>{other->id});
    // After recording and deleting, the index must still agree with its content.
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("clipboard_fts")));
}

void SearchTest::hostileClipboardQueries_data() {
    hostileData();
}

// Each entry holds the title and text joined by a newline, and the ids 1 to 5 match the note ids,
// so hostileData's expected ids apply to clipboard search too.
void SearchTest::hostileClipboardQueries() {
    QFETCH(QString, query);
    QFETCH(QString, words);
    QFETCH(QString, expected);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    for (int i = 0; i < hostileTitles().size(); ++i) {
        addClip(db, i + 1, hostileTitles()[i] + QLatin1Char('\n') + hostileTexts()[i],
                QStringLiteral("2024-01-01T00:00:00.000Z"));
    }

    QString error = QStringLiteral("untouched");
    QCOMPARE(idSet(db.repository().searchClipboardEntries(query, &error)), expected);
    QCOMPARE(idSet(db.repository().searchClipboardEntries(words, &error)), expected);
    QCOMPARE(error, QStringLiteral("untouched"));
}

// The second row uses an empty query so that the failure comes from the listing path, after
// clipboard_history is renamed.
void SearchTest::clipboardSearchFailuresCarryContext_data() {
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("messageStart");

    QTest::newRow("index missing") << "ALTER TABLE clipboard_fts RENAME TO clipboard_fts_gone"
                                   << "word"
                                   << "Cannot prepare clipboard FTS search: ";
    QTest::newRow("history missing, no words")
        << "ALTER TABLE clipboard_history RENAME TO clipboard_gone"
        << ""
        << "Clipboard listing failed: ";
}

// Same pattern as noteSearchFailuresCarryContext, but for clipboard search and its messages.
void SearchTest::clipboardSearchFailuresCarryContext() {
    QFETCH(QString, sabotage);
    QFETCH(QString, query);
    QFETCH(QString, messageStart);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    addClip(db, 1, QStringLiteral("word"), QStringLiteral("2024-01-01T00:00:00.000Z"));
    db.exec(sabotage);
    // Let the repository's connection see the other connection's schema change.
    db.repository().listNotes(nullptr);

    QString error;
    QVERIFY(db.repository().searchClipboardEntries(query, &error).empty());
    QVERIFY2(error.startsWith(messageStart) && error.size() > messageStart.size(),
             qPrintable(error));
}

// Runs the test object without creating a GUI application.
QTEST_GUILESS_MAIN(SearchTest)
#include "tst_search.moc"
