// Notes in storage: writing, listing by view and folder, pins, archive, trash and their index
// entries.
#include "NoteStorageSupport.h"
#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

using quillarium::core::models::Note;
using quillarium::core::models::NoteView;
using quillarium::database::SQLiteNoteRepository;
using namespace quillarium::tests;

// Tests that SQLite notes storage writes, rewrites, toggles, lists and refuses notes as expected,
// and keeps the notes_fts search index in step with the rows. Each test opens a fresh TestDatabase
// and acts through db.repository(). Raw SQL through db.exec sets up or sabotages state, and
// db.scalar, rowSnapshot and indexMatches then inspect the result. The data-driven slots pass
// operation names to applyChange, so one body covers pin, archive, trash, restore and folder
// assignment. Refusal and failure cases check the exact error text, and also that rows, the id
// sequence and the index are left as they were.
class NotesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void operationsNeedOpenDatabase();

    void createNoteStoresRecordAndIndex();
    void createNoteStoresUnsetTextsAsEmpty();
    // QtTest runs each slot once per row that the matching _data slot adds, with that row's values
    // fetched by QFETCH.
    void createNoteFailureLeavesNothing_data();
    void createNoteFailureLeavesNothing();

    void updateNoteRewritesTextAndIndex();
    void updateNoteRefused_data();
    void updateNoteRefused();

    void singleRowChangeApplies_data();
    void singleRowChangeApplies();
    void singleRowChangeRefused_data();
    void singleRowChangeRefused();
    void restoreKeepsEarlierState();

    void findNote();
    void listNotesViews_data();
    void listNotesViews();
    void listNotesOverloads();
    void storageFailuresCarryContext_data();
    void storageFailuresCarryContext();

private:
    // Notes 1-12 and folders 1-2 written straight into the file, with fixed times,
    // for the listing tests.
    void writeListingFixture(TestDatabase& db);
};

// Every operation on a repository whose database was never opened must fail with the same fixed
// message, and must not create the database file.
void NotesTest::operationsNeedOpenDatabase() {
    QTemporaryDir dir;
    // The path is only handed to the constructor and is never opened, so the last check can show
    // that no failed call created the file.
    SQLiteNoteRepository repository(dir.filePath(QStringLiteral("never-opened.db")));
    const QString closed = QStringLiteral("Database is not open.");
    QString error;
    Note note;

    QVERIFY(!repository.createNote(note, &error));
    QCOMPARE(error, closed);
    // A failed createNote leaves the record's id at zero rather than filling in a partial result.
    QCOMPARE(note.id, 0);
    // A positive id is set so that the missing-id refusal tested in updateNoteRefused cannot be
    // the reason this call fails.
    note.id = 1;
    error.clear();
    QVERIFY(!repository.updateNote(note, &error));
    QCOMPARE(error, closed);
    // Each operation name goes to applyChange with note id 1 and folder id 0. The error is cleared
    // first, so a message left over from an earlier call cannot pass the compare.
    for (const char* operation :
         {"trash", "restore", "pin", "archive", "assign", "clear", "convert"}) {
        error.clear();
        QVERIFY(!applyChange(repository, QLatin1String(operation), 1, 0, &error));
        QCOMPARE(error, closed);
    }
    error.clear();
    QVERIFY(!repository.findNote(1, &error).has_value());
    QCOMPARE(error, closed);
    error.clear();
    // Listing reports failure as an empty result plus the error text. The empty result alone
    // cannot tell a failure from having no notes.
    QVERIFY(repository.listNotes(NoteView::Active, std::nullopt, &error).empty());
    QCOMPARE(error, closed);
    error.clear();
    QVERIFY(!repository.ensureScratchpad(&error).has_value());
    QCOMPARE(error, closed);

    // A null error pointer is allowed everywhere.
    QVERIFY(!repository.createNote(note, nullptr));
    QVERIFY(!repository.ensureScratchpad(nullptr).has_value());
    QVERIFY(repository.listNotes(nullptr).empty());
    // The file is still absent, so none of the refused calls created the database on disk.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("never-opened.db"))));
}

void NotesTest::createNoteStoresRecordAndIndex() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // Folder 7 is written directly so the second note refers to an existing folder. An unknown
    // folder such as 99 makes createNote fail.
    db.exec(QStringLiteral("INSERT INTO folders (id, name, created_at) VALUES (7, 'Work', ?)"),
            {kOldTime});

    Note note;
    note.title = QStringLiteral("Quarterly planning");
    note.contentHtml = QStringLiteral("<p>budget review</p>");
    note.plainText = QStringLiteral("budget review");
    note.isPinned = true;
    // The type is cleared on purpose; the checks below expect the stored row and findNote to both
    // report 'note'.
    note.noteType.clear();
    Note filed;
    filed.title = QStringLiteral("Filed");
    filed.folderId = 7;
    filed.isArchived = true;

    // The error string is filled before the calls, so the compare after them proves that
    // successful calls leave it untouched.
    QString error = QStringLiteral("untouched");
    QVERIFY(db.repository().createNote(note, &error));
    QVERIFY(db.repository().createNote(filed, &error));
    QCOMPARE(error, QStringLiteral("untouched"));

    QVERIFY(note.id > 0);
    // Ids grow in creation order: the second note gets a larger id than the first.
    QVERIFY(filed.id > note.id);
    QVERIFY(note.createdAt.isValid());
    // createNote fills createdAt in UTC, sets updatedAt to the same instant and leaves deletedAt
    // invalid.
    QCOMPARE(note.createdAt.timeSpec(), Qt::UTC);
    QCOMPARE(note.updatedAt, note.createdAt);
    QVERIFY(!note.deletedAt.isValid());

    const QString created =
        db.scalar(QStringLiteral("SELECT created_at FROM notes WHERE id = ?"), {note.id})
            .toString();
    // The stored text is 24 characters long and ends in Z, which is the ISO form with
    // milliseconds. Parsing it back must give exactly the instant held in the record.
    QCOMPARE(created.size(), 24);
    QVERIFY(created.endsWith(QLatin1Char('Z')));
    QCOMPARE(QDateTime::fromString(created, Qt::ISODateWithMs), note.createdAt);
    QCOMPARE(db.scalar(QStringLiteral("SELECT updated_at FROM notes WHERE id = ?"), {note.id})
                 .toString(),
             created);
    // Each SQL boolean expression gives 1 only when all of its parts hold, so one compare checks
    // several columns at once, including the 'note' type written for the cleared noteType.
    QCOMPARE(db.scalar(QStringLiteral("SELECT deleted_at IS NULL AND folder_id IS NULL AND "
                                      "note_type = 'note' AND is_pinned = 1 AND is_archived = 0 "
                                      "FROM notes WHERE id = ?"),
                       {note.id})
                 .toInt(),
             1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT folder_id = 7 AND is_archived = 1 AND is_pinned = "
                                      "0 FROM notes WHERE id = ?"),
                       {filed.id})
                 .toInt(),
             1);

    const std::optional<Note> stored = db.repository().findNote(note.id, &error);
    QVERIFY(stored.has_value());
    QCOMPARE(stored->title, note.title);
    QCOMPARE(stored->contentHtml, note.contentHtml);
    QCOMPARE(stored->plainText, note.plainText);
    QCOMPARE(stored->createdAt, note.createdAt);
    QCOMPARE(stored->noteType, QStringLiteral("note"));

    // indexMatches returns the matching ids as text. A lowercase word from the capitalized title
    // and a word from the body must each hit only the first note.
    QCOMPARE(indexMatches(db, QStringLiteral("quarterly")), QString::number(note.id));
    QCOMPARE(indexMatches(db, QStringLiteral("budget")), QString::number(note.id));
    QCOMPARE(indexMatches(db, QStringLiteral("filed")), QString::number(filed.id));
    // The index must also pass its own consistency check after the inserts.
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

void NotesTest::createNoteStoresUnsetTextsAsEmpty() {
    // A default record has null strings; the NOT NULL columns take them as ''.
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    Note note;
    QString error;
    QVERIFY2(db.repository().createNote(note, &error), qPrintable(error));
    QCOMPARE(db.scalar(QStringLiteral("SELECT title = '' AND content_html = '' AND plain_text = "
                                      "'' FROM notes WHERE id = ?"),
                       {note.id})
                 .toInt(),
             1);

    // The copy keeps the new id, and only the title gets a value. The plain text is therefore
    // still unset when the note is updated.
    Note update = note;
    update.title = QStringLiteral("Named later");
    QVERIFY2(db.repository().updateNote(update, &error), qPrintable(error));
    // The result is "Named later|", so plain_text is '' and not NULL. Concatenating NULL with ||
    // in SQLite yields NULL for the whole expression.
    QCOMPARE(db.scalar(QStringLiteral("SELECT title || '|' || plain_text FROM notes WHERE id = ?"),
                       {note.id})
                 .toString(),
             QStringLiteral("Named later|"));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

// Rows pair a setup statement with a folder id. An empty statement means no sabotage, and folder 0
// means no folder.
void NotesTest::createNoteFailureLeavesNothing_data() {
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<qint64>("folderId");
    QTest::addColumn<QString>("messageStart");

    QTest::newRow("unknown folder")
        << QString() << qint64(99) << QStringLiteral("Note creation failed: ");
    // Renaming the index table lets the row insert succeed and makes the indexing step fail.
    // Nothing may remain afterwards, so the insert itself must be rolled back.
    QTest::newRow("index missing after the row was written")
        << QStringLiteral("ALTER TABLE notes_fts RENAME TO notes_fts_gone") << qint64(0)
        << QStringLiteral("Cannot prepare FTS5 indexing: ");
}

void NotesTest::createNoteFailureLeavesNothing() {
    QFETCH(QString, sabotage);
    QFETCH(qint64, folderId);
    QFETCH(QString, messageStart);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // The kept note is the baseline: after the failure its id must be the only one left.
    const qint64 kept = addNote(db.repository(), QStringLiteral("Kept"), QStringLiteral("safe"));
    if (!sabotage.isEmpty()) {
        db.exec(sabotage);
    }

    Note note;
    note.title = QStringLiteral("Doomed");
    note.plainText = QStringLiteral("never stored");
    note.folderId = folderId;
    QString error;
    QVERIFY(!db.repository().createNote(note, &error));
    QVERIFY2(error.startsWith(messageStart), qPrintable(error));
    // On failure the record keeps id 0 and an invalid createdAt, so the caller never sees
    // half-filled values.
    QCOMPARE(note.id, 0);
    QVERIFY(!note.createdAt.isValid());
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(id) FROM notes")).toString(),
             QString::number(kept));
    // The row id of the rolled-back insert is not used up either.
    QCOMPARE(db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'notes'"))
                 .toLongLong(),
             kept);
}

void NotesTest::updateNoteRewritesTextAndIndex() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 id =
        addNote(db.repository(), QStringLiteral("Alpha draft"), QStringLiteral("first body"));
    const qint64 other =
        addNote(db.repository(), QStringLiteral("Other"), QStringLiteral("body text"));
    // Both times are moved back, so the checks can show that the update wrote a later updatedAt
    // and kept createdAt.
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ?, created_at = ? WHERE id = ?"),
            {kOldTime, kOldTime, id});

    Note note;
    note.id = id;
    note.title = QStringLiteral("Omega final");
    note.contentHtml = QStringLiteral("<p>second <b>version</b></p>");
    note.plainText = QStringLiteral("second version");
    // Only title and body are written; these belong to their own operations.
    note.isPinned = true;
    note.isArchived = true;
    note.folderId = 3;
    note.noteType = QStringLiteral("scratchpad");
    // The untouched copy lets the check below show that updateNote does not write the new
    // updatedAt back into the caller's record.
    const Note sent = note;

    QString error = QStringLiteral("untouched");
    QVERIFY(db.repository().updateNote(note, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(note.updatedAt, sent.updatedAt);

    const std::optional<Note> stored = db.repository().findNote(id, &error);
    QVERIFY(stored.has_value());
    QCOMPARE(stored->title, sent.title);
    QCOMPARE(stored->contentHtml, sent.contentHtml);
    QCOMPARE(stored->plainText, sent.plainText);
    QCOMPARE(stored->createdAt, QDateTime::fromString(kOldTime, Qt::ISODateWithMs));
    QVERIFY(stored->updatedAt > stored->createdAt);
    QVERIFY(!stored->isPinned);
    QVERIFY(!stored->isArchived);
    QCOMPARE(stored->folderId, 0);
    QCOMPARE(stored->noteType, QStringLiteral("note"));

    // The old title and body words are gone from the index, and the new words match. "body" now
    // matches only the other note; before the update it was also in this note's first body.
    QCOMPARE(indexMatches(db, QStringLiteral("alpha")), QString());
    QCOMPARE(indexMatches(db, QStringLiteral("first")), QString());
    QCOMPARE(indexMatches(db, QStringLiteral("omega")), QString::number(id));
    QCOMPARE(indexMatches(db, QStringLiteral("version")), QString::number(id));
    QCOMPARE(indexMatches(db, QStringLiteral("body")), QString::number(other));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

void NotesTest::updateNoteRefused_data() {
    QTest::addColumn<QString>("target");
    // When exact is true, the whole message is compared after replacing %1. Otherwise only its
    // start and the trigger's text are checked.
    QTest::addColumn<QString>("message"); // %1: the id sent
    QTest::addColumn<bool>("exact");

    QTest::newRow("no id") << QStringLiteral("zero")
                           << QStringLiteral("Cannot update a note without an id.") << true;
    QTest::newRow("negative id") << QStringLiteral("negative")
                                 << QStringLiteral("Cannot update a note without an id.") << true;
    QTest::newRow("missing note") << QStringLiteral("missing")
                                  << QStringLiteral("Active note %1 does not exist.") << true;
    QTest::newRow("trashed note") << QStringLiteral("trashed")
                                  << QStringLiteral("Active note %1 does not exist.") << true;
    // A trigger makes the row update fail. The row's name says the index was already changed by
    // then, so this checks that the index change is rolled back too.
    QTest::newRow("row write fails after the index changed")
        << QStringLiteral("blocked") << QStringLiteral("Note update failed: ") << false;
}

void NotesTest::updateNoteRefused() {
    QFETCH(QString, target);
    QFETCH(QString, message);
    QFETCH(bool, exact);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 id = addNote(db.repository(), QStringLiteral("Original title"),
                              QStringLiteral("original words"));
    qint64 sentId = id;
    if (target == QLatin1String("zero")) {
        sentId = 0;
    } else if (target == QLatin1String("negative")) {
        sentId = -4;
    } else if (target == QLatin1String("missing")) {
        // Id 999 is never created: each test database holds only the one note added above.
        sentId = 999;
    } else if (target == QLatin1String("trashed")) {
        // A trashed note is refused with the same "Active note" message as a missing one.
        QVERIFY(db.repository().softDeleteNote(id, nullptr));
    } else if (target == QLatin1String("blocked")) {
        // A BEFORE UPDATE trigger that runs RAISE(ABORT) makes every UPDATE on notes fail with the
        // given text.
        db.exec(QStringLiteral("CREATE TRIGGER block_note_update BEFORE UPDATE ON notes BEGIN "
                               "SELECT RAISE(ABORT, 'blocked by test'); END"));
    }
    // The snapshot is taken after setup, so a note trashed during setup is part of the baseline.
    const QString before = rowSnapshot(db, id);

    Note note;
    note.id = sentId;
    note.title = QStringLiteral("Replacement");
    note.plainText = QStringLiteral("replacement words");
    QString error;
    QVERIFY(!db.repository().updateNote(note, &error));
    if (exact) {
        // For the zero and negative ids the message has no %1, so the replace leaves it as it is.
        QCOMPARE(error, QString(message).replace(QLatin1String("%1"), QString::number(sentId)));
    } else {
        QVERIFY2(error.startsWith(message) && error.contains(QLatin1String("blocked by test")),
                 qPrintable(error));
    }

    // After any refusal the row is unchanged, there is still one note, and the index holds the
    // original words and not the replacement ones.
    QCOMPARE(rowSnapshot(db, id), before);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 1);
    QCOMPARE(indexMatches(db, QStringLiteral("original")), QString::number(id));
    QCOMPARE(indexMatches(db, QStringLiteral("replacement")), QString());
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

void NotesTest::singleRowChangeApplies_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("before"); // run on the side connection, the note id bound
    QTest::addColumn<qint64>("folderId");
    QTest::addColumn<QString>("expectation"); // true afterwards, the note id bound

    const QString none;
    QTest::newRow("pin") << "pin" << none << qint64(0) << "is_pinned = 1";
    QTest::newRow("unpin") << "pin"
                           << "UPDATE notes SET is_pinned = 1 WHERE id = ?" << qint64(0)
                           << "is_pinned = 0";
    // A stored 2 is not taken as pinned: the toggle writes 1. This shows that only the value 1
    // counts as set.
    QTest::newRow("pin from a stray value")
        << "pin"
        << "UPDATE notes SET is_pinned = 2 WHERE id = ?" << qint64(0) << "is_pinned = 1";
    QTest::newRow("archive") << "archive" << none << qint64(0) << "is_archived = 1";
    QTest::newRow("unarchive") << "archive"
                               << "UPDATE notes SET is_archived = 1 WHERE id = ?" << qint64(0)
                               << "is_archived = 0";
    // Pinning works on an archived note and leaves the archive flag as it was.
    QTest::newRow("pin archived note") << "pin"
                                       << "UPDATE notes SET is_archived = 1 WHERE id = ?"
                                       << qint64(0) << "is_pinned = 1 AND is_archived = 1";
    // Trashing stamps deleted_at with the same time as updated_at and clears the pin.
    QTest::newRow("trash") << "trash" << none << qint64(0)
                           << "deleted_at = updated_at AND is_pinned = 0";
    QTest::newRow("trash scratchpad")
        << "trash"
        << "UPDATE notes SET note_type = 'scratchpad' WHERE id = ?" << qint64(0)
        << "deleted_at = updated_at AND note_type = 'scratchpad'";
    // The setup statement fills deleted_at, so the note starts out trashed.
    QTest::newRow("restore") << "restore"
                             << "UPDATE notes SET deleted_at = updated_at WHERE id = ?" << qint64(0)
                             << "deleted_at IS NULL";
    QTest::newRow("assign folder") << "assign" << none << qint64(2) << "folder_id = 2";
    // Assigning replaces an existing folder, and folder id 0 clears the column to NULL.
    QTest::newRow("move to other folder")
        << "assign"
        << "UPDATE notes SET folder_id = 1 WHERE id = ?" << qint64(2) << "folder_id = 2";
    QTest::newRow("unassign") << "assign"
                              << "UPDATE notes SET folder_id = 1 WHERE id = ?" << qint64(0)
                              << "folder_id IS NULL";
}

void NotesTest::singleRowChangeApplies() {
    QFETCH(QString, operation);
    QFETCH(QString, before);
    QFETCH(qint64, folderId);
    QFETCH(QString, expectation);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // Folders 1 and 2 exist so the assign rows refer to valid folders.
    db.exec(QStringLiteral("INSERT INTO folders (id, name, created_at) VALUES (1, 'One', ?), "
                           "(2, 'Two', ?)"),
            {kOldTime, kOldTime});
    const qint64 id =
        addNote(db.repository(), QStringLiteral("Changed"), QStringLiteral("steady words"));
    const qint64 bystander =
        addNote(db.repository(), QStringLiteral("Bystander"), QStringLiteral("other words"));
    // The bystander is captured before the setup statement. An unchanged snapshot then also shows
    // that the setup and the change touched only the target row.
    const QString bystanderBefore = rowSnapshot(db, bystander);
    if (!before.isEmpty()) {
        db.exec(before, {id});
    }
    // The times are moved back after the setup statement, so in every case the change must write
    // an updated_at later than the old time.
    db.exec(QStringLiteral("UPDATE notes SET updated_at = ?, created_at = ? WHERE id = ?"),
            {kOldTime, kOldTime, id});
    // The stored HTML is read back here rather than written out in the test, and the check below
    // requires it to be unchanged.
    const QString html =
        db.scalar(QStringLiteral("SELECT content_html FROM notes WHERE id = ?"), {id}).toString();

    QString error = QStringLiteral("untouched");
    QVERIFY(applyChange(db.repository(), operation, id, folderId, &error));
    QCOMPARE(error, QStringLiteral("untouched"));

    // The row's expectation is placed into the SELECT list, so the query returns 1 only when the
    // expected state holds.
    QCOMPARE(db.scalar(QStringLiteral("SELECT %1 FROM notes WHERE id = ?").arg(expectation), {id})
                 .toInt(),
             1);
    const QString updated =
        db.scalar(QStringLiteral("SELECT updated_at FROM notes WHERE id = ?"), {id}).toString();
    // ISO text of the same fixed width sorts in time order, so the string compare shows the new
    // updated_at is later.
    QCOMPARE(updated.size(), 24);
    QVERIFY(updated > kOldTime);
    // The joined text shows the change kept createdAt, the title, the HTML and the plain text.
    QCOMPARE(db.scalar(QStringLiteral("SELECT created_at || title || content_html || plain_text "
                                      "FROM notes WHERE id = ?"),
                       {id})
                 .toString(),
             kOldTime + QStringLiteral("Changed") + html + QStringLiteral("steady words"));
    QCOMPARE(rowSnapshot(db, bystander), bystanderBefore);
    // Trashed notes stay indexed; only search leaves them out.
    QCOMPARE(indexMatches(db, QStringLiteral("steady")), QString::number(id));
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

void NotesTest::singleRowChangeRefused_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("target"); // "active", "trashed" or "missing" (id 999)
    QTest::addColumn<qint64>("folderId");
    QTest::addColumn<QString>("message"); // %1: note id, %2: folder id

    const QString activeMissing = QStringLiteral("Active note %1 does not exist.");
    const QString trashedMissing = QStringLiteral("Trashed note %1 does not exist.");
    // For each of the four operations, id 999 and a trashed note both give the "Active note"
    // message. The trashed rows use folder 1, which exists, so for assign the refusal comes from
    // the note's state.
    for (const char* operation : {"trash", "pin", "archive", "assign"}) {
        QTest::addRow("%s missing note", operation)
            << operation << "missing" << qint64(0) << activeMissing;
        QTest::addRow("%s trashed note", operation)
            << operation << "trashed" << qint64(1) << activeMissing;
    }
    // Restore accepts only trashed notes, so both an active note and a missing id are refused.
    QTest::newRow("restore active note") << "restore"
                                         << "active" << qint64(0) << trashedMissing;
    QTest::newRow("restore missing note") << "restore"
                                          << "missing" << qint64(0) << trashedMissing;
    QTest::newRow("assign missing folder") << "assign"
                                           << "active" << qint64(99) << "Folder %2 does not exist.";
    // A trashed note with a missing folder reports the folder, so the folder check comes first.
    QTest::newRow("assign missing folder to trashed note")
        << "assign"
        << "trashed" << qint64(99) << "Folder %2 does not exist.";
    // A negative folder id gets its own message, which contains no id.
    QTest::newRow("assign negative folder") << "assign"
                                            << "active" << qint64(-1) << "Invalid folder id.";
}

void NotesTest::singleRowChangeRefused() {
    QFETCH(QString, operation);
    QFETCH(QString, target);
    QFETCH(qint64, folderId);
    QFETCH(QString, message);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    db.exec(QStringLiteral("INSERT INTO folders (id, name, created_at) VALUES (1, 'One', ?)"),
            {kOldTime});
    const qint64 id =
        addNote(db.repository(), QStringLiteral("Target"), QStringLiteral("target words"));
    if (target == QLatin1String("trashed")) {
        QVERIFY(db.repository().softDeleteNote(id, nullptr));
    }
    // A missing target sends 999 while the snapshot still covers the real note, so the check shows
    // the real row stayed untouched.
    const qint64 sentId = target == QLatin1String("missing") ? 999 : id;
    const QString before = rowSnapshot(db, id);

    QString error;
    QVERIFY(!applyChange(db.repository(), operation, sentId, folderId, &error));
    // %1 becomes the id sent and %2 the folder id; messages without these markers pass through
    // unchanged.
    QCOMPARE(error, QString(message)
                        .replace(QLatin1String("%1"), QString::number(sentId))
                        .replace(QLatin1String("%2"), QString::number(folderId)));
    QCOMPARE(rowSnapshot(db, id), before);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 1);
    QVERIFY(db.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

// Trashing a pinned, archived note must not lose those flags. The note leaves the Archived list
// while it is in the trash and comes back to it after restore.
void NotesTest::restoreKeepsEarlierState() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 id = addNote(db.repository(), QStringLiteral("Kept state"), QStringLiteral("x"));
    QString error;
    QVERIFY(db.repository().togglePinned(id, &error));
    QVERIFY(db.repository().toggleArchived(id, &error));
    QVERIFY(db.repository().softDeleteNote(id, &error));
    QCOMPARE(idsOf(db.repository().listNotes(NoteView::Archived, &error)), QList<qint64>{});
    QCOMPARE(idsOf(db.repository().listNotes(NoteView::Trash, &error)), QList<qint64>{id});

    QVERIFY(db.repository().restoreNote(id, &error));
    const std::optional<Note> note = db.repository().findNote(id, &error);
    QVERIFY(note.has_value());
    QVERIFY(!note->deletedAt.isValid());
    QVERIFY(note->isPinned);
    QVERIFY(note->isArchived);
    QCOMPARE(idsOf(db.repository().listNotes(NoteView::Archived, &error)), QList<qint64>{id});
    QCOMPARE(idsOf(db.repository().listNotes(NoteView::Trash, &error)), QList<qint64>{});
}

// findNote returns a trashed scratchpad, unlike updateNote and the toggles, which accept only
// active notes.
void NotesTest::findNote() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const qint64 id = addNote(db.repository(), QStringLiteral("Found"), QStringLiteral("body"));
    QVERIFY(db.repository().softDeleteNote(id, nullptr));
    db.exec(QStringLiteral("UPDATE notes SET note_type = 'scratchpad' WHERE id = ?"), {id});

    QString error = QStringLiteral("untouched");
    const std::optional<Note> note = db.repository().findNote(id, &error);
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(note.has_value());
    QCOMPARE(note->id, id);
    QCOMPARE(note->title, QStringLiteral("Found"));
    // The expected HTML shows the form addNote stores for a plain body.
    QCOMPARE(note->contentHtml, QStringLiteral("<p>body</p>"));
    QCOMPARE(note->plainText, QStringLiteral("body"));
    QVERIFY(note->deletedAt.isValid());
    // deletedAt equals updatedAt because trashing writes both with one time.
    QCOMPARE(note->deletedAt, note->updatedAt);
    QCOMPARE(note->folderId, 0);
    QCOMPARE(note->noteType, QStringLiteral("scratchpad"));

    QVERIFY(!db.repository().findNote(42, &error).has_value());
    // A missing note gets the plain "Note ... does not exist." message, without the word Active.
    QCOMPARE(error, QStringLiteral("Note 42 does not exist."));
}

void NotesTest::writeListingFixture(TestDatabase& db) {
    db.exec(QStringLiteral("INSERT INTO folders (id, name, created_at) VALUES (1, 'One', ?), "
                           "(2, 'Two', ?)"),
            {kOldTime, kOldTime});
    struct Row {
        int id;
        int day; // updated_at is 2024-01-<day>
        bool trashed;
        int pinned;
        int archived;
        int folder; // 0: none
        const char* type;
    };
    // The rows are chosen to decide ordering. For example, notes 2 and 3 share day 3, so their
    // order in the list depends only on their ids.
    const Row rows[] = {
        {1, 1, false, 0, 0, 0, "note"},       {2, 3, false, 0, 0, 1, "note"},
        {3, 3, false, 0, 0, 0, "note"},       {4, 1, false, 1, 0, 1, "note"},
        {5, 2, false, 1, 0, 0, "note"},       {6, 4, false, 0, 1, 0, "note"},
        {7, 2, false, 1, 1, 1, "note"},       {8, 5, true, 1, 0, 1, "note"},
        {9, 6, true, 0, 1, 0, "note"},        {10, 7, false, 0, 0, 0, "scratchpad"},
        {11, 8, true, 0, 0, 0, "scratchpad"}, {12, 6, false, 0, 0, 2, "scratchpad"},
    };
    for (const Row& row : rows) {
        // The day is padded to two digits, so every time string has the same width and text order
        // matches time order.
        const QString time =
            QStringLiteral("2024-01-%1T10:00:00.000Z").arg(row.day, 2, 10, QLatin1Char('0'));
        // Each title is "Note" plus the id, and the texts are empty. deleted_at gets the row's
        // time only for trashed rows, and folder 0 becomes NULL.
        db.exec(QStringLiteral("INSERT INTO notes (id, title, content_html, plain_text, "
                               "created_at, updated_at, deleted_at, is_pinned, is_archived, "
                               "folder_id, note_type) VALUES (?, ?, '', '', ?, ?, ?, ?, ?, ?, ?)"),
                {row.id, QStringLiteral("Note %1").arg(row.id), kOldTime, time,
                 row.trashed ? QVariant(time) : QVariant(), row.pinned, row.archived,
                 row.folder != 0 ? QVariant(row.folder) : QVariant(), QLatin1String(row.type)});
    }
}

void NotesTest::listNotesViews_data() {
    QTest::addColumn<NoteView>("view");
    QTest::addColumn<std::optional<qint64>>("folderId");
    QTest::addColumn<QList<qint64>>("expected");

    const std::optional<qint64> all;
    // Active covers the untrashed, unarchived 'note' rows 1 to 5. Pinned 5 (day 2) comes before
    // pinned 4 (day 1). Unpinned 3 and 2 share day 3, so the higher id 3 comes first, and 1 is
    // last.
    QTest::newRow("active: pinned first, newest, higher id")
        << NoteView::Active << all << QList<qint64>{5, 4, 3, 2, 1};
    // Folder 0 selects notes with no folder (1, 3 and 5), while an empty optional selects every
    // folder.
    QTest::newRow("active unassigned")
        << NoteView::Active << std::optional<qint64>(0) << QList<qint64>{5, 3, 1};
    QTest::newRow("active in folder 1")
        << NoteView::Active << std::optional<qint64>(1) << QList<qint64>{4, 2};
    // Folder 2 holds only scratchpad 12, which the Active view leaves out.
    QTest::newRow("active in folder 2 (scratchpad only)")
        << NoteView::Active << std::optional<qint64>(2) << QList<qint64>{};
    // Of the pinned notes 4, 5, 7 and 8, note 7 is archived and note 8 is trashed, so only 5 and 4
    // remain.
    QTest::newRow("pinned") << NoteView::Pinned << all << QList<qint64>{5, 4};
    QTest::newRow("pinned in folder 1")
        << NoteView::Pinned << std::optional<qint64>(1) << QList<qint64>{4};
    // Archived notes 6 and 7 remain once trashed 9 is dropped. Pinned 7 comes first even though 6
    // is newer.
    QTest::newRow("archived: pinned first") << NoteView::Archived << all << QList<qint64>{7, 6};
    QTest::newRow("archived unassigned")
        << NoteView::Archived << std::optional<qint64>(0) << QList<qint64>{6};
    // Trash orders by time only: 9 (day 6) comes before 8 (day 5), although 8 is pinned.
    QTest::newRow("trash: newest first") << NoteView::Trash << all << QList<qint64>{9, 8};
    QTest::newRow("trash in folder 1")
        << NoteView::Trash << std::optional<qint64>(1) << QList<qint64>{8};
    // Untrashed scratchpads are 10 (day 7) and 12 (day 6). Any folder filter, even 0, is ignored
    // for this view.
    QTest::newRow("scratchpad") << NoteView::Scratchpad << all << QList<qint64>{10, 12};
    QTest::newRow("scratchpad ignores folder 5")
        << NoteView::Scratchpad << std::optional<qint64>(5) << QList<qint64>{10, 12};
    QTest::newRow("scratchpad ignores folder 0")
        << NoteView::Scratchpad << std::optional<qint64>(0) << QList<qint64>{10, 12};
    // No fixture row has a clipboard type, so both calls must return nothing.
    QTest::newRow("clipboard") << NoteView::Clipboard << all << QList<qint64>{};
    QTest::newRow("clipboard with folder")
        << NoteView::Clipboard << std::optional<qint64>(1) << QList<qint64>{};
}

void NotesTest::listNotesViews() {
    QFETCH(NoteView, view);
    QFETCH(std::optional<qint64>, folderId);
    QFETCH(QList<qint64>, expected);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    writeListingFixture(db);

    QString error = QStringLiteral("untouched");
    const std::vector<Note> notes = db.repository().listNotes(view, folderId, &error);
    // An empty result such as folder 2's is not an error, so the error text stays untouched.
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(idsOf(notes), expected);
}

void NotesTest::listNotesOverloads() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    writeListingFixture(db);
    // The calls go through the base NoteRepository reference that db.repository() returns.
    quillarium::core::repositories::NoteRepository& repository = db.repository();
    QString error;

    for (NoteView view : {NoteView::Active, NoteView::Pinned, NoteView::Archived, NoteView::Trash,
                          NoteView::Scratchpad, NoteView::Clipboard}) {
        // The two-argument overload must list exactly what passing an empty folder filter lists,
        // for every view.
        QCOMPARE(idsOf(repository.listNotes(view, &error)),
                 idsOf(repository.listNotes(view, std::nullopt, &error)));
    }
    // The overload with no view lists the Active view, in its usual order.
    QCOMPARE(idsOf(repository.listNotes(&error)), (QList<qint64>{5, 4, 3, 2, 1}));

    // Every column is read into the record.
    const std::vector<Note> trash = repository.listNotes(NoteView::Trash, &error);
    QCOMPARE(trash.size(), 2u);
    // The trash is newest first (9, then 8), so the last entry is note 8. It is pinned and in
    // folder 1, so every field has a value to check.
    const Note& note = trash.back();
    QCOMPARE(note.id, 8);
    QCOMPARE(note.title, QStringLiteral("Note 8"));
    QCOMPARE(note.createdAt, QDateTime::fromString(kOldTime, Qt::ISODateWithMs));
    // The stored time is read back as a UTC date-time.
    QCOMPARE(note.updatedAt, QDateTime(QDate(2024, 1, 5), QTime(10, 0), Qt::UTC));
    QCOMPARE(note.deletedAt, note.updatedAt);
    QVERIFY(note.isPinned);
    QVERIFY(!note.isArchived);
    QCOMPARE(note.folderId, 1);
    QCOMPARE(note.noteType, QStringLiteral("note"));
}

void NotesTest::storageFailuresCarryContext_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("messageStart");

    // Each failing operation must begin its error with its own prefix, so the message says which
    // step failed.
    QTest::newRow("list") << "list"
                          << "Note listing failed: ";
    QTest::newRow("find") << "find"
                          << "Cannot prepare note lookup: ";
    QTest::newRow("create") << "create"
                            << "Cannot prepare note creation: ";
    QTest::newRow("pin") << "pin"
                         << "Cannot prepare pin toggle: ";
    QTest::newRow("scratchpad") << "scratchpad"
                                << "Cannot find scratchpad: ";
    QTest::newRow("convert") << "convert"
                             << "Cannot prepare scratchpad conversion: ";
}

void NotesTest::storageFailuresCarryContext() {
    QFETCH(QString, operation);
    QFETCH(QString, messageStart);

    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // Renaming the table leaves every later repository statement without a notes table to work on.
    db.exec(QStringLiteral("ALTER TABLE notes RENAME TO notes_elsewhere"));
    // The repository's connection only notices another connection's schema change
    // when it next runs a statement; after that, statements fail as early as they can.
    QVERIFY(db.repository().listNotes(nullptr).empty());

    QString error;
    bool failed = false;
    if (operation == QLatin1String("list")) {
        failed = db.repository().listNotes(&error).empty();
    } else if (operation == QLatin1String("find")) {
        failed = !db.repository().findNote(1, &error).has_value();
    } else if (operation == QLatin1String("create")) {
        Note note;
        failed = !db.repository().createNote(note, &error);
    } else if (operation == QLatin1String("scratchpad")) {
        failed = !db.repository().ensureScratchpad(&error).has_value();
    } else {
        // The remaining rows, pin and convert, go through applyChange on note id 1.
        failed = !applyChange(db.repository(), operation, 1, 0, &error);
    }
    QVERIFY(failed);
    // The error must be longer than the prefix, so some detail follows the context text.
    QVERIFY2(error.startsWith(messageStart) && error.size() > messageStart.size(),
             qPrintable(error));
}

// QTEST_GUILESS_MAIN makes a main that runs the tests without a GUI application. The moc include
// is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(NotesTest)
#include "tst_notes.moc"
