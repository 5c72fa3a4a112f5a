/*
 * Tests NoteService against a fresh database for every test function and every data row: init
 * opens a TestDatabase and builds the service on its shared handle, and cleanup drops the service
 * and then the database. Each test creates notes through the service and reads them back through
 * it. Many also query the notes table directly through the database's scalar helper, so stored
 * columns such as NULL folder_id are checked as well as the returned model. Folders are made
 * straight through the repository by makeFolder. Data-driven tests pair a _data function with the
 * test of the same name and read each row with QFETCH.
 */
#include "core/services/DocumentCodec.h"
#include "core/services/NoteService.h"
#include "support/TestDatabase.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using quillarium::core::models::Folder;
using quillarium::core::models::Note;
using quillarium::core::models::NoteView;
using quillarium::core::services::DocumentCodec;
using quillarium::core::services::NoteService;
using quillarium::tests::TestDatabase;

class NoteServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void createNoteHasDefaults();
    void createNoteInFolder_data();
    void createNoteInFolder();
    void updateNoteTitle_data();
    void updateNoteTitle();
    void updateNoteStoresDerivedBody();
    void updateScratchpadTitle_data();
    void updateScratchpadTitle();
    void assignFolderNegativeUnassigns();
    void notesListsActiveViewWithoutFilter();
    void notesByViewAndFolder();
    void scratchpadLifecycle();
    void repositoryMessagesPassThrough();
    void failedCreateReturnsNothing();

private:
    // Creates a folder through the repository and returns the id that createFolder wrote back into
    // the Folder; returns 0 after a warning when creation fails, which some callers check with
    // folderId > 0.
    qint64 makeFolder(const QString& name);

    // Recreated by init for every test and data row, so no test sees notes or folders left by
    // another.
    std::unique_ptr<TestDatabase> m_db;
    // Kept in an optional so it can be built only after the database has opened, and dropped
    // before it in cleanup, the reverse of init's order.
    std::optional<NoteService> m_service;
};

void NoteServiceTest::init() {
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->open(), qPrintable(m_db->lastError()));
    // The service shares the test database's connection, so rows it writes are visible to
    // m_db->scalar and repository calls, and disconnecting the repository affects the service too.
    m_service.emplace(m_db->shared());
}

void NoteServiceTest::cleanup() {
    m_service.reset();
    m_db.reset();
}

qint64 NoteServiceTest::makeFolder(const QString& name) {
    Folder folder;
    folder.name = name;
    QString error;
    if (!m_db->repository().createFolder(folder, &error)) {
        qWarning("createFolder: %s", qPrintable(error));
        return 0;
    }
    return folder.id;
}

void NoteServiceTest::createNoteHasDefaults() {
    QString error;
    const std::optional<Note> note = m_service->createNote(&error);
    QVERIFY2(note.has_value(), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(note->id > 0);
    QCOMPARE(note->title, QStringLiteral("Untitled"));
    QCOMPARE(note->noteType, QStringLiteral("note"));
    // The model uses 0 for a note without a folder; the check below shows the column itself holds
    // NULL in that case.
    QCOMPARE(note->folderId, 0);
    QVERIFY(!note->isPinned);
    QVERIFY(!note->isArchived);
    QVERIFY(note->createdAt.isValid());
    // Both timestamps come from the same moment at creation, so they compare equal until the note
    // is edited.
    QCOMPARE(note->createdAt, note->updatedAt);
    QVERIFY(!note->deletedAt.isValid());
    // The expected body is produced by the codec rather than written as a literal, so the test
    // follows whatever HTML the codec makes for empty text.
    QCOMPARE(note->contentHtml, DocumentCodec::htmlFromPlainText(QString()));
    QVERIFY(note->plainText.isEmpty());

    // What was stored is what came back, and plain_text is not NULL.
    const std::optional<Note> stored = m_service->note(note->id, &error);
    QVERIFY2(stored.has_value(), qPrintable(error));
    QCOMPARE(stored->title, note->title);
    QCOMPARE(stored->contentHtml, note->contentHtml);
    QCOMPARE(stored->createdAt, note->createdAt);
    // IS NULL yields 0 or 1, so 0 means an empty string was stored rather than NULL.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT plain_text IS NULL FROM notes WHERE id = ?"),
                          {note->id})
                 .toInt(),
             0);
    QVERIFY(
        m_db->scalar(QStringLiteral("SELECT folder_id IS NULL FROM notes WHERE id = ?"), {note->id})
            .toBool());
}

void NoteServiceTest::createNoteInFolder_data() {
    // useFolder asks the test to make a real folder; folderId is the id passed to createNote
    // otherwise; expectFolder says whether the note should end up in that folder.
    QTest::addColumn<bool>("useFolder");
    QTest::addColumn<qint64>("folderId");
    QTest::addColumn<bool>("expectFolder");
    // A negative id is not rejected: createNote still succeeds and the note is simply left without
    // a folder.
    QTest::newRow("negative id") << false << qint64(-3) << false;
    QTest::newRow("zero") << false << qint64(0) << false;
    QTest::newRow("existing folder") << true << qint64(0) << true;
}

void NoteServiceTest::createNoteInFolder() {
    QFETCH(bool, useFolder);
    QFETCH(qint64, folderId);
    QFETCH(bool, expectFolder);
    // Folder ids exist only once init has opened this row's database, so the existing-folder row
    // gets its id here rather than from the table.
    if (useFolder) {
        folderId = makeFolder(QStringLiteral("Work"));
        QVERIFY(folderId > 0);
    }
    QString error;
    const std::optional<Note> note = m_service->createNote(folderId, &error);
    QVERIFY2(note.has_value(), qPrintable(error));
    // For the negative and zero rows expectFolder is false, so expected is 0; for example -3 goes
    // in and 0 comes out, both in the returned note and in the stored one.
    const qint64 expected = expectFolder ? folderId : 0;
    QCOMPARE(note->folderId, expected);
    const std::optional<Note> stored = m_service->note(note->id, &error);
    QVERIFY2(stored.has_value(), qPrintable(error));
    QCOMPARE(stored->folderId, expected);
}

// Only titles made entirely of whitespace fall back to Untitled; a title with text is stored as
// typed, surrounding blanks included.
void NoteServiceTest::updateNoteTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << QString() << QStringLiteral("Untitled");
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("Untitled");
    QTest::newRow("tabs and line breaks") << QStringLiteral("\t\n ") << QStringLiteral("Untitled");
    // The blanks are kept, not trimmed, so the stored title is exactly "  Groceries ".
    QTest::newRow("blanks around a word")
        << QStringLiteral("  Groceries ") << QStringLiteral("  Groceries ");
    QTest::newRow("plain") << QStringLiteral("Plan") << QStringLiteral("Plan");
}

void NoteServiceTest::updateNoteTitle() {
    QFETCH(QString, title);
    QFETCH(QString, stored);
    QString error;
    const std::optional<Note> note = m_service->createNote(&error);
    QVERIFY2(note.has_value(), qPrintable(error));
    QVERIFY2(m_service->updateNote(note->id, title, QStringLiteral("<p>body</p>"), &error),
             qPrintable(error));
    QCOMPARE(m_service->note(note->id, &error)->title, stored);
}

void NoteServiceTest::updateNoteStoresDerivedBody() {
    QString error;
    const std::optional<Note> note = m_service->createNote(&error);
    QVERIFY2(note.has_value(), qPrintable(error));
    // Mixes a heading, inline bold and italic, an escaped ampersand and a list, so both the
    // normalized HTML and the derived plain text have something to change.
    const QString html = QStringLiteral(
        "<h1>Trip</h1><p>Pack <b>boots</b> &amp; <i>maps</i></p><ul><li>tent</li></ul>");
    QVERIFY2(m_service->updateNote(note->id, QStringLiteral("Trip"), html, &error),
             qPrintable(error));
    QVERIFY(error.isEmpty());

    // Expected values are computed with the codec rather than written out, so the test pins how
    // updateNote uses the codec; only the contains check below pins actual text.
    const QString normalized = DocumentCodec::normalizeHtml(html);
    const std::optional<Note> stored = m_service->note(note->id, &error);
    QVERIFY2(stored.has_value(), qPrintable(error));
    QCOMPARE(stored->contentHtml, normalized);
    QCOMPARE(stored->plainText, DocumentCodec::plainTextFromHtml(normalized));
    // The tags are gone and &amp; is decoded, so the words run together as "Pack boots & maps".
    QVERIFY(stored->plainText.contains(QStringLiteral("Pack boots & maps")));

    // The search index follows the saved text.
    const auto hits = m_service->search(QStringLiteral("boots"), &error);
    // Only this note contains "boots", so exactly one hit is expected.
    QCOMPARE(hits.size(), std::size_t(1));
    QCOMPARE(hits.front().note.id, note->id);
}

// Same rules as note titles, but a blank scratchpad title falls back to Scratchpad instead of
// Untitled; " Ideas" keeps its leading blank.
void NoteServiceTest::updateScratchpadTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << QString() << QStringLiteral("Scratchpad");
    QTest::newRow("blanks") << QStringLiteral("  ") << QStringLiteral("Scratchpad");
    QTest::newRow("typed") << QStringLiteral(" Ideas") << QStringLiteral(" Ideas");
}

void NoteServiceTest::updateScratchpadTitle() {
    QFETCH(QString, title);
    QFETCH(QString, stored);
    QString error;
    const std::optional<Note> pad = m_service->scratchpad(&error);
    QVERIFY2(pad.has_value(), qPrintable(error));
    const QString html = QStringLiteral("<p>quick <u>jotting</u></p>");
    QVERIFY2(m_service->updateScratchpad(pad->id, title, html, &error), qPrintable(error));
    const std::optional<Note> saved = m_service->note(pad->id, &error);
    QVERIFY2(saved.has_value(), qPrintable(error));
    QCOMPARE(saved->title, stored);
    QCOMPARE(saved->noteType, QStringLiteral("scratchpad"));
    QCOMPARE(saved->contentHtml, DocumentCodec::normalizeHtml(html));
    // The underline tag is dropped and no surrounding whitespace is left, so the plain text is
    // exactly "quick jotting".
    QCOMPARE(saved->plainText, QStringLiteral("quick jotting"));
}

// assignFolder with -1 clears the folder, the model reading 0 afterwards, and a later assignment
// with the real id puts the note back.
void NoteServiceTest::assignFolderNegativeUnassigns() {
    const qint64 folderId = makeFolder(QStringLiteral("Home"));
    QVERIFY(folderId > 0);
    QString error;
    const std::optional<Note> note = m_service->createNote(folderId, &error);
    QVERIFY2(note.has_value(), qPrintable(error));
    QCOMPARE(note->folderId, folderId);

    QVERIFY2(m_service->assignFolder(note->id, -1, &error), qPrintable(error));
    QCOMPARE(m_service->note(note->id, &error)->folderId, 0);
    QVERIFY2(m_service->assignFolder(note->id, folderId, &error), qPrintable(error));
    QCOMPARE(m_service->note(note->id, &error)->folderId, folderId);
}

// Sets up one note of each kind: filed in a folder, loose, archived, trashed, plus the scratchpad;
// the list without arguments should hold only the filed and loose notes.
void NoteServiceTest::notesListsActiveViewWithoutFilter() {
    const qint64 folderId = makeFolder(QStringLiteral("Work"));
    QString error;
    const auto filed = m_service->createNote(folderId, &error);
    const auto loose = m_service->createNote(&error);
    const auto archived = m_service->createNote(&error);
    const auto trashed = m_service->createNote(&error);
    QVERIFY(filed && loose && archived && trashed);
    QVERIFY2(m_service->toggleArchived(archived->id, &error), qPrintable(error));
    QVERIFY2(m_service->softDeleteNote(trashed->id, &error), qPrintable(error));
    // Creates the scratchpad so the check below shows it is left out of the plain notes list.
    QVERIFY2(m_service->scratchpad(&error).has_value(), qPrintable(error));

    QList<qint64> ids;
    for (const Note& note : m_service->notes(&error)) {
        ids << note.id;
    }
    // Sorted because the test checks which notes come back, not their order.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<qint64>{filed->id, loose->id}));
}

// Passing 0 as the folder selects only notes without a folder, and the Trash view tracks soft
// deletion and restoring.
void NoteServiceTest::notesByViewAndFolder() {
    const qint64 folderId = makeFolder(QStringLiteral("Work"));
    QString error;
    const auto filed = m_service->createNote(folderId, &error);
    const auto loose = m_service->createNote(&error);
    QVERIFY(filed && loose);
    // Pinning loose does not take it out of the Active view: the unassigned query below still
    // returns it.
    QVERIFY2(m_service->togglePinned(loose->id, &error), qPrintable(error));

    const auto inFolder = m_service->notes(NoteView::Active, folderId, &error);
    QCOMPARE(inFolder.size(), std::size_t(1));
    QCOMPARE(inFolder.front().id, filed->id);
    const auto unassigned = m_service->notes(NoteView::Active, qint64(0), &error);
    QCOMPARE(unassigned.size(), std::size_t(1));
    QCOMPARE(unassigned.front().id, loose->id);
    const auto pinned = m_service->notes(NoteView::Pinned, &error);
    QCOMPARE(pinned.size(), std::size_t(1));
    QCOMPARE(pinned.front().id, loose->id);

    QVERIFY2(m_service->softDeleteNote(filed->id, &error), qPrintable(error));
    QCOMPARE(m_service->notes(NoteView::Trash, &error).size(), std::size_t(1));
    QVERIFY2(m_service->restoreNote(filed->id, &error), qPrintable(error));
    QCOMPARE(m_service->notes(NoteView::Trash, &error).size(), std::size_t(0));
    // Every call above succeeded without reporting anything through error.
    QVERIFY(error.isEmpty());
}

// Repeated scratchpad() calls return the same note; once it is converted it becomes an ordinary
// note with the same id, and the next call makes a new scratchpad.
void NoteServiceTest::scratchpadLifecycle() {
    QString error;
    const std::optional<Note> pad = m_service->scratchpad(&error);
    QVERIFY2(pad.has_value(), qPrintable(error));
    QCOMPARE(pad->noteType, QStringLiteral("scratchpad"));
    QCOMPARE(m_service->scratchpad(&error)->id, pad->id);

    QVERIFY2(
        m_service->updateScratchpad(pad->id, QString(), QStringLiteral("<p>draft</p>"), &error),
        qPrintable(error));
    QVERIFY2(m_service->clearScratchpad(pad->id, &error), qPrintable(error));
    // Clearing empties the body saved by updateScratchpad just before, so plainText is empty
    // again.
    QVERIFY(m_service->note(pad->id, &error)->plainText.isEmpty());

    QVERIFY2(m_service->convertScratchpadToNote(pad->id, &error), qPrintable(error));
    QCOMPARE(m_service->note(pad->id, &error)->noteType, QStringLiteral("note"));
    const std::optional<Note> next = m_service->scratchpad(&error);
    QVERIFY2(next.has_value(), qPrintable(error));
    QVERIFY(next->id != pad->id);
}

void NoteServiceTest::repositoryMessagesPassThrough() {
    QString error;
    const std::optional<Note> note = m_service->createNote(&error);
    QVERIFY2(note.has_value(), qPrintable(error));
    QVERIFY2(m_service->softDeleteNote(note->id, &error), qPrintable(error));

    // A trashed note cannot be saved, and the trashed body stays as it was.
    QVERIFY(!m_service->updateNote(note->id, QStringLiteral("Late"), QStringLiteral("<p>x</p>"),
                                   &error));
    // The repository's message reaches the caller unchanged, with the note's id filled in.
    QCOMPARE(error, QStringLiteral("Active note %1 does not exist.").arg(note->id));
    QCOMPARE(m_service->note(note->id, &error)->title, QStringLiteral("Untitled"));

    error.clear();
    // No note in this fresh database has this id, so the lookup fails with the repository's
    // message.
    QVERIFY(!m_service->note(987654, &error).has_value());
    QCOMPARE(error, QStringLiteral("Note 987654 does not exist."));

    error.clear();
    const std::optional<Note> live = m_service->createNote(&error);
    QVERIFY(live.has_value());
    // No folder has this id, so the assignment is refused and nothing else is checked about the
    // note.
    QVERIFY(!m_service->assignFolder(live->id, 4242, &error));
    QCOMPARE(error, QStringLiteral("Folder 4242 does not exist."));

    // A null error pointer is allowed.
    QVERIFY(!m_service->updateNote(987654, QString(), QString(), nullptr));
}

// Disconnecting the shared repository makes every service call fail; creation returns no note and
// listing returns an empty list, both setting the same message.
void NoteServiceTest::failedCreateReturnsNothing() {
    m_db->repository().disconnect();
    QString error;
    QVERIFY(!m_service->createNote(&error).has_value());
    QCOMPARE(error, QStringLiteral("Database is not open."));
    error.clear();
    QVERIFY(m_service->notes(&error).empty());
    QCOMPARE(error, QStringLiteral("Database is not open."));
}

// The class is declared in this .cpp with Q_OBJECT, so the generated moc file is included after
// QTEST_MAIN.
QTEST_MAIN(NoteServiceTest)
#include "tst_note_service.moc"
