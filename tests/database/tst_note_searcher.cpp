// The note list's storage operations: summaries read in windows, their count,
// and search split into ranking and the results of the hits shown, on a
// connection of its own.
#include "core/models/Folder.h"
#include "database/SQLiteNoteRepository.h"
#include "database/SQLiteNoteSearcher.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

using quillarium::core::models::Note;
using quillarium::core::models::NoteView;
using quillarium::database::SQLiteNoteSearcher;
using quillarium::tests::TestDatabase;

// Registers std::optional<qint64> with Qt's meta-type system so that values of that type can be
// carried in a QVariant.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Creates an active note whose HTML is the text wrapped in a paragraph and returns the id that
// createNote writes back into the note. It is not a test slot, so QVERIFY cannot be used in a
// function that returns a value; a failure is recorded with qFail and 0 comes back instead.
qint64 addNote(TestDatabase& database, const QString& title, const QString& text) {
    Note note;
    note.title = title;
    note.contentHtml = QStringLiteral("<p>%1</p>").arg(text);
    note.plainText = text;
    QString error;
    if (!database.repository().createNote(note, &error)) {
        QTest::qFail(qPrintable(QStringLiteral("createNote: ") + error), __FILE__, __LINE__);
        return 0;
    }
    return note.id;
}

// Eleven notes across every view and two folders, with equal times in places
// so that the order's last key (the id) matters.
void fillViews(TestDatabase& database, qint64* folder) {
    // Worked out for the eleven notes: the day is 1 + i % 4, so notes 0, 4 and 8 all share
    // 2026-01-01 and fall back to the id for their order. Notes 0, 3, 6 and 9 are pinned, notes 0,
    // 5 and 10 are archived, the even notes are filed in Work, and notes 7 and 9 are trashed. Note
    // 0 is therefore pinned, archived and filed at once.
    quillarium::core::models::Folder work;
    work.name = QStringLiteral("Work");
    QString error;
    QVERIFY2(database.repository().createFolder(work, &error), qPrintable(error));
    *folder = work.id;
    for (int i = 0; i < 11; ++i) {
        // Each text is "text i " repeated 40 times: 280 characters for i below 10 and 320 for i =
        // 10. Every note is longer than the 160-character preview, so the preview cut is always
        // exercised.
        const qint64 id = addNote(database, QStringLiteral("Note %1").arg(i),
                                  QStringLiteral("text %1 ").arg(i).repeated(40));
        database.exec(QStringLiteral("UPDATE notes SET updated_at = ?, is_pinned = ?, "
                                     "is_archived = ?, folder_id = ? WHERE id = ?"),
                      {QStringLiteral("2026-01-0%1T10:00:00.000Z").arg(1 + i % 4), i % 3 == 0,
                       i % 5 == 0, i % 2 == 0 ? QVariant(work.id) : QVariant(), id});
        // Trashing is done by copying updated_at into deleted_at, so a trashed note's deletion
        // time equals its edit time.
        if (i == 7 || i == 9)
            database.exec(QStringLiteral("UPDATE notes SET deleted_at = updated_at WHERE id = ?"),
                          {id});
    }
    // A scratchpad is added on top of the eleven notes, so the listings also have to place it in
    // whichever views it belongs to.
    QVERIFY(database.repository().ensureScratchpad(&error).has_value());
}

// Keeps the listing's order, so comparing the two vectors checks the order as well as membership.
std::vector<qint64> idsOf(const std::vector<Note>& notes) {
    std::vector<qint64> ids;
    for (const auto& note : notes)
        ids.push_back(note.id);
    return ids;
}

} // namespace

class NoteSearcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void summariesFollowTheListing_data();
    void summariesFollowTheListing();
    void countsFollowEveryChange();
    void wrongCountsAreMadeAnew();
    void searcherMatchesSearchNotes_data();
    void searcherMatchesSearchNotes();
    void longNotesGetABoundedSnippet();
    void notesGoneSinceRankingAreLeftOut();
    void failuresAreReported();
};

// Five views times three folder choices give fifteen rows; each view number is cast straight to
// NoteView.
void NoteSearcherTest::summariesFollowTheListing_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("folder"); // -1 all, 0 unassigned, 1 the Work folder
    for (int view = 0; view <= 4; ++view) {
        for (int folder = -1; folder <= 1; ++folder) {
            QTest::addRow("view %d folder %d", view, folder) << view << folder;
        }
    }
}

void NoteSearcherTest::summariesFollowTheListing() {
    QFETCH(int, view);
    QFETCH(int, folder);
    TestDatabase database;
    QVERIFY(database.open());
    qint64 work = 0;
    fillViews(database, &work);
    // Folder -1 becomes no filter at all, 0 becomes a filter of 0, and 1 becomes the real id of
    // the Work folder.
    const std::optional<qint64> filter =
        folder < 0 ? std::nullopt : std::optional<qint64>(folder == 0 ? 0 : work);
    auto& repository = database.repository();
    QString error;
    // The full listing is the reference; every summary, its count and its order are checked
    // against it.
    const auto notes = repository.listNotes(static_cast<NoteView>(view), filter, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Windows of three rows read one after the other give the whole listing.
    std::vector<qint64> windowed;
    // With 7 listed notes, the windows at offsets 0, 3 and 6 hold 3, 3 and 1 rows. With 6 notes,
    // the window at offset 6 is empty. Either way, a short window ends the loop.
    for (int offset = 0;; offset += 3) {
        const auto window =
            repository.listNoteSummaries(static_cast<NoteView>(view), filter, offset, 3, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(window.size() <= 3);
        for (const auto& summary : window) {
            // The summary's position in the listing is the number of summaries already read. at()
            // is bounds-checked, so surplus summary rows throw instead of reading past the
            // listing.
            const Note& note = notes.at(windowed.size());
            QCOMPARE(summary.id, note.id);
            QCOMPARE(summary.title, note.title);
            QCOMPARE(summary.preview, note.plainText.left(160));
            QCOMPARE(summary.updatedAt, note.updatedAt);
            QCOMPARE(summary.deletedAt, note.deletedAt);
            QCOMPARE(summary.isPinned, note.isPinned);
            QCOMPARE(summary.isArchived, note.isArchived);
            QCOMPARE(summary.folderId, note.folderId);
            QCOMPARE(summary.noteType, note.noteType);
            windowed.push_back(summary.id);
        }
        // Window sizes are also checked, so a read that repeated or skipped rows would show up as
        // a mismatch here and at the end.
        if (window.size() < 3)
            break;
    }
    QCOMPARE(windowed, idsOf(notes));
    // countNotes returns an optional, so the expected count is wrapped to compare a present value
    // equal to the listing's size.
    QCOMPARE(repository.countNotes(static_cast<NoteView>(view), filter, &error),
             std::optional<qint64>(static_cast<qint64>(notes.size())));

    if (!notes.empty()) {
        const auto one = repository.findNoteSummary(notes.front().id, &error);
        QVERIFY(one.has_value());
        QCOMPARE(one->title, notes.front().title);
    }
    // An unknown id must give no summary and leave the error empty, which keeps "not found" apart
    // from a failed read.
    QVERIFY(!repository.findNoteSummary(99999, &error).has_value());
    QVERIFY(error.isEmpty());
}

// The counts of every view and folder are kept as notes change; each step is
// checked against the listing itself.
void NoteSearcherTest::countsFollowEveryChange() {
    TestDatabase database;
    QVERIFY(database.open());
    qint64 work = 0;
    fillViews(database, &work);
    auto& repository = database.repository();
    const qint64 first = addNote(database, QStringLiteral("First"), QStringLiteral("one"));
    const qint64 second = addNote(database, QStringLiteral("Second"), QStringLiteral("two"));
    quillarium::core::models::Folder home;
    home.name = QStringLiteral("Home");
    QString error;
    QVERIFY2(repository.createFolder(home, &error), qPrintable(error));

    // Every step writes into the same error string and returns whether it succeeded. The order
    // matters: the second note is filed in Home, then trashed, then Home is deleted, then the note
    // is restored. The counts must agree with the listings whatever deleteFolder does to the notes
    // it held.
    const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
        {"pin",
         [&] {
             return repository.togglePinned(first, &error);
         }},
        {"archive",
         [&] {
             return repository.toggleArchived(first, &error);
         }},
        {"file in a folder",
         [&] {
             return repository.assignFolder(first, home.id, &error);
         }},
        {"file another",
         [&] {
             return repository.assignFolder(second, home.id, &error);
         }},
        {"edit",
         [&] {
             // A missing note makes the step fail, and the error from findNote is printed with the
             // step's name.
             auto note = repository.findNote(second, &error);
             if (!note.has_value())
                 return false;
             note->title = QStringLiteral("Second, edited");
             return repository.updateNote(*note, &error);
         }},
        {"trash",
         [&] {
             return repository.softDeleteNote(second, &error);
         }},
        {"delete the folder",
         [&] {
             return repository.deleteFolder(home.id, &error);
         }},
        {"restore",
         [&] {
             return repository.restoreNote(second, &error);
         }},
        {"unarchive",
         [&] {
             return repository.toggleArchived(first, &error);
         }},
        {"trash again",
         [&] {
             return repository.softDeleteNote(first, &error);
         }},
        {"delete permanently",
         [&] {
             return repository.deleteNotePermanently(first, &error);
         }},
        {"convert the scratchpad",
         [&] {
             // ensureScratchpad supplies the scratchpad's id, and converting it moves that note
             // out of whatever views it was counted in.
             const auto scratchpad = repository.ensureScratchpad(&error);
             return scratchpad.has_value() &&
                    repository.convertScratchpadToNote(scratchpad->id, &error);
         }},
    };
    // After each step, 5 views times 4 filters (none, unassigned, Work, Home) give 20 count
    // checks. Home is still checked after its deletion.
    for (const auto& [name, step] : steps) {
        QVERIFY2(step(), qPrintable(QStringLiteral("%1: %2").arg(name, error)));
        for (int view = 0; view <= 4; ++view) {
            for (const std::optional<qint64> filter :
                 {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(work),
                  std::optional<qint64>(home.id)}) {
                const auto notes =
                    repository.listNotes(static_cast<NoteView>(view), filter, &error);
                QVERIFY2(error.isEmpty(), qPrintable(error));
                // An optional compared with a plain integer is equal only when it holds that
                // value, so a failed count also fails here. An unfiltered listing prints as folder
                // -1.
                QVERIFY2(repository.countNotes(static_cast<NoteView>(view), filter, &error) ==
                             static_cast<qint64>(notes.size()),
                         qPrintable(QStringLiteral("after %1: view %2, folder %3")
                                        .arg(name)
                                        .arg(view)
                                        .arg(filter.value_or(-1))));
            }
        }
    }
}

// Counts written wrong by another program (in the file or in a backup) are
// counted anew by the integrity check and by a restore.
void NoteSearcherTest::wrongCountsAreMadeAnew() {
    TestDatabase database;
    QVERIFY(database.open());
    qint64 work = 0;
    fillViews(database, &work);
    auto& repository = database.repository();
    QString error;
    // A failed count reads as -1, which can never equal a listing size, so it shows up as a wrong
    // count.
    const auto active = [&] {
        return repository.countNotes(NoteView::Active, std::nullopt, &error).value_or(-1);
    };
    const qint64 listed =
        static_cast<qint64>(repository.listNotes(NoteView::Active, std::nullopt, &error).size());
    QCOMPARE(active(), listed);

    // Every stored count is set to 1, which the next line confirms differs from the real number of
    // active notes.
    database.exec(QStringLiteral("UPDATE note_counts SET n = 1"));
    QVERIFY(active() != listed);
    // The integrity check itself must recount; no other write happens between the two reads of the
    // count.
    QVERIFY2(repository.checkIntegrity(&error), qPrintable(error));
    QCOMPARE(active(), listed);

    const QString backup = database.filePath(QStringLiteral("backup.db"));
    QVERIFY2(repository.backupTo(backup, &error), qPrintable(error));
    QString failure;
    // The backup is edited as a plain file so that it carries no counts at all. restoreFrom must
    // then rebuild them rather than copy them across.
    QVERIFY2(quillarium::tests::buildDatabaseFile(
                 backup, {QStringLiteral("DELETE FROM note_counts")}, &failure),
             qPrintable(failure));
    QVERIFY2(repository.restoreFrom(backup, &error), qPrintable(error));
    QCOMPARE(active(), listed);
}

// The expected hits come from searchNotes itself, so these rows check that the two agree on
// awkward input (one letter, FTS5 operator words, no words, accents, an underscore) rather than on
// particular notes.
void NoteSearcherTest::searcherMatchesSearchNotes_data() {
    QTest::addColumn<QString>("query");
    QTest::newRow("prefix") << "hel";
    QTest::newRow("two words") << "soup pot";
    QTest::newRow("common") << "o";
    QTest::newRow("operator words") << "a AND";
    QTest::newRow("no words") << "!!!";
    QTest::newRow("no hits") << "zzzz";
    QTest::newRow("accents") << "ete";
    QTest::newRow("joined word") << "snake_case";
}

void NoteSearcherTest::searcherMatchesSearchNotes() {
    QFETCH(QString, query);
    TestDatabase database;
    QVERIFY(database.open());
    addNote(database, QStringLiteral("Hello World"), QStringLiteral("a greeting to all"));
    addNote(database, QStringLiteral("Lentil soup"), QStringLiteral("red lentils, soup pot"));
    addNote(database, QStringLiteral("Soup stock"), QStringLiteral("bones & onions; a pot"));
    addNote(database, QStringLiteral("Un été"), QStringLiteral("snake_case, Été, ete; soup"));
    // This trashed note also matches "hel", so the searcher has to leave trashed notes out exactly
    // as searchNotes does.
    const qint64 gone = addNote(database, QStringLiteral("Hello again"), QStringLiteral("old"));
    QString error;
    QVERIFY(database.repository().softDeleteNote(gone, &error));
    const auto expected = database.repository().searchNotes(query, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The factory is called here; the searcher is used on another thread.
    auto searcher = database.repository().searcherFactory()();
    std::optional<std::vector<qint64>> ranking;
    std::optional<std::vector<quillarium::core::models::SearchResult>> results;
    QString threadError;
    // The lambda writes into locals captured by reference. The main thread reads them only after
    // wait has returned.
    QThread* thread = QThread::create([&] {
        ranking = searcher->rankNotes(query, &threadError);
        // Results are asked for only when ranking succeeded, using the ranked ids; their order
        // must match the ranking.
        if (ranking)
            results = searcher->noteResults(query, *ranking, &threadError);
        searcher.reset();
    });
    thread->start();
    QVERIFY(thread->wait(10000));
    delete thread;
    QVERIFY2(threadError.isEmpty(), qPrintable(threadError));
    QVERIFY(ranking.has_value() && results.has_value());
    QCOMPARE(ranking->size(), expected.size());
    QCOMPARE(results->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(ranking->at(i), expected[i].note.id);
        QCOMPARE(results->at(i).note.id, expected[i].note.id);
        QCOMPARE(results->at(i).note.title, expected[i].note.title);
        QCOMPARE(results->at(i).note.updatedAt, expected[i].note.updatedAt);
        QCOMPARE(results->at(i).highlightedTitle, expected[i].highlightedTitle);
        QCOMPARE(results->at(i).snippet, expected[i].snippet);
        // Results carry no note body; only the fields used for display are filled.
        QVERIFY(results->at(i).note.contentHtml.isEmpty());
    }
}

// The phrase is 34 characters long and is repeated until the text passes 600,000 characters. The
// prefix query "v" matches every word of it and "Very" in the title.
void NoteSearcherTest::longNotesGetABoundedSnippet() {
    TestDatabase database;
    QVERIFY(database.open());
    // 600 KB of text with a hit in nearly every word.
    QString text = QStringLiteral("Opening words of the note. ");
    while (text.size() < 600000)
        text += QStringLiteral("vivid vortex volume, vast valley; ");
    const qint64 id = addNote(database, QStringLiteral("Very long"), text);
    addNote(database, QStringLiteral("Short"), QStringLiteral("a vivid one"));

    SQLiteNoteSearcher searcher(database.path());
    QString error;
    QElapsedTimer timer;
    timer.start();
    const auto ranking = searcher.rankNotes(QStringLiteral("v"), &error);
    QVERIFY2(ranking.has_value(), qPrintable(error));
    const auto results = searcher.noteResults(QStringLiteral("v"), *ranking, &error);
    QVERIFY2(results.has_value(), qPrintable(error));
    // The ranking and the results together must take under two seconds despite the tens of
    // thousands of hits.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(results->size(), std::size_t(2));
    const auto long_ = std::find_if(results->begin(), results->end(),
                                    [id](const auto& result) { return result.note.id == id; });
    QVERIFY(long_ != results->end());
    // Each hit is enclosed between U+0002 and U+0003.
    QCOMPARE(long_->highlightedTitle,
             QChar(2) + QStringLiteral("Very") + QChar(3) + QStringLiteral(" long"));
    // Cut from the start: the words before the first hit lead into it.
    QVERIFY2(long_->snippet.startsWith(QStringLiteral("Opening words of the note. ") + QChar(2) +
                                       QStringLiteral("vivid") + QChar(3)),
             qPrintable(long_->snippet));
    // The snippet ends with U+2026 and stays under 400 characters, out of about 600,000.
    QVERIFY(long_->snippet.endsWith(QChar(0x2026)));
    QVERIFY(long_->snippet.size() < 400);

    // A title hit is marked when another word of the query is only in the text.
    const auto both = searcher.noteResults(QStringLiteral("very valley"), {id}, &error);
    QVERIFY2(both.has_value(), qPrintable(error));
    QCOMPARE(both->size(), std::size_t(1));
    QCOMPARE(both->front().highlightedTitle,
             QChar(2) + QStringLiteral("Very") + QChar(3) + QStringLiteral(" long"));

    // Accents and case are ignored as the index ignores them.
    QCOMPARE(SQLiteNoteSearcher::snippetFromStart(QStringLiteral("Un Été très chaud"),
                                                  QStringLiteral("ete")),
             QStringLiteral("Un ") + QChar(2) + QStringLiteral("Été") + QChar(3) +
                 QStringLiteral(" très chaud") + QChar(0x2026));
}

void NoteSearcherTest::notesGoneSinceRankingAreLeftOut() {
    TestDatabase database;
    QVERIFY(database.open());
    const qint64 first = addNote(database, QStringLiteral("alpha one"), QStringLiteral("x"));
    const qint64 second = addNote(database, QStringLiteral("alpha two"), QStringLiteral("y"));
    SQLiteNoteSearcher searcher(database.path());
    QString error;
    const auto ranking = searcher.rankNotes(QStringLiteral("alpha"), &error);
    QVERIFY(ranking.has_value());
    QCOMPARE(ranking->size(), std::size_t(2));
    // The note is trashed between ranking and results, so its id is still in the ranking passed
    // in.
    QVERIFY(database.repository().softDeleteNote(first, &error));
    const auto results = searcher.noteResults(QStringLiteral("alpha"), *ranking, &error);
    QVERIFY(results.has_value());
    QCOMPARE(results->size(), std::size_t(1));
    QCOMPARE(results->front().note.id, second);
}

void NoteSearcherTest::failuresAreReported() {
    TestDatabase database;
    QVERIFY(database.open());
    addNote(database, QStringLiteral("alpha"), QStringLiteral("x"));
    // The rename is made on the file before the searcher opens it, so the searcher finds no notes
    // table.
    database.exec(QStringLiteral("ALTER TABLE notes RENAME TO gone"));
    SQLiteNoteSearcher searcher(database.path());
    QString error;
    QVERIFY(!searcher.rankNotes(QStringLiteral("alpha"), &error).has_value());
    QVERIFY2(error.startsWith(QStringLiteral("FTS5 search failed")) ||
                 error.startsWith(QStringLiteral("Cannot prepare FTS5 search")),
             qPrintable(error));
    error.clear();
    // A query with no words fails under a different message, from a listing rather than from FTS5
    // search.
    QVERIFY(!searcher.rankNotes(QStringLiteral("!"), &error).has_value());
    QVERIFY2(error.startsWith(QStringLiteral("Searchable note listing failed")), qPrintable(error));

    // Constructing with a path inside a folder that does not exist raises nothing; the open
    // failure is reported by the first rankNotes.
    SQLiteNoteSearcher missing(database.filePath(QStringLiteral("no/such/folder.db")));
    error.clear();
    QVERIFY(!missing.rankNotes(QStringLiteral("alpha"), &error).has_value());
    QVERIFY2(error.startsWith(QStringLiteral("Database open failed")), qPrintable(error));
}

QTEST_GUILESS_MAIN(NoteSearcherTest)
#include "tst_note_searcher.moc"
