// The writer of note bodies that saves run through on a thread of their own:
// it writes what the repository's updateNote writes, on its own connection,
// from another thread, and refuses what updateNote refuses.
#include "support/TestDatabase.h"

#include "database/SQLiteNoteWriter.h"

#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

using quillarium::core::models::Note;
using quillarium::database::SQLiteNoteWriter;
using quillarium::tests::TestDatabase;

namespace {

// Builds only the fields a save writes. The id selects the note to update, and the note type is
// left at its default.
Note body(qint64 id, const QString& title, const QString& text) {
    Note note;
    note.id = id;
    note.title = title;
    note.contentHtml = QStringLiteral("<p>%1</p>").arg(text);
    note.plainText = text;
    return note;
}

// Runs the writer's update on a thread of its own (where it is made and
// destroyed, as the saving thread does).
bool updateOnThread(
    const std::function<std::unique_ptr<quillarium::core::repositories::NoteWriter>()>& factory,
    const Note& note, QString* error) {
    // saved and error are written on the worker thread and read only after wait. wait is called
    // without a timeout, so it blocks until the lambda ends.
    bool saved = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // The factory runs inside the thread, and the writer dies at the end of the lambda, so it
        // is both made and destroyed there.
        const auto writer = factory();
        saved = writer->updateNote(note, error);
    }));
    thread->start();
    thread->wait();
    return saved;
}

} // namespace

class NoteWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesWhatUpdateNoteWrites();
    void refusesWhatUpdateNoteRefuses();
    void neverCreatesAMissingFile();
};

void NoteWriterTest::writesWhatUpdateNoteWrites() {
    TestDatabase database;
    QVERIFY(database.open());
    auto& repository = database.repository();
    Note note = body(0, QStringLiteral("Before"), QStringLiteral("oldword"));
    note.noteType = QStringLiteral("note");
    QString error;
    QVERIFY2(repository.createNote(note, &error), qPrintable(error));
    const std::optional<Note> created = repository.findNote(note.id, &error);
    QVERIFY(created.has_value());

    // Waits a few milliseconds so the update's time can compare greater than the creation time.
    QTest::qWait(3); // a later time than the creation's
    QVERIFY2(updateOnThread(repository.writerFactory(),
                            body(note.id, QStringLiteral("After"), QStringLiteral("newword")),
                            &error),
             qPrintable(error));

    const std::optional<Note> stored = repository.findNote(note.id, &error);
    QVERIFY(stored.has_value());
    QCOMPARE(stored->title, QStringLiteral("After"));
    QCOMPARE(stored->contentHtml, QStringLiteral("<p>newword</p>"));
    QCOMPARE(stored->plainText, QStringLiteral("newword"));
    QVERIFY(stored->updatedAt > created->updatedAt);
    // The search index has to follow the write: the new word is found, the old one is gone, and
    // the FTS integrity check passes.
    QCOMPARE(repository.searchNotes(QStringLiteral("newword"), &error).size(), std::size_t(1));
    QVERIFY(repository.searchNotes(QStringLiteral("oldword"), &error).empty());
    QVERIFY(database.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

void NoteWriterTest::refusesWhatUpdateNoteRefuses() {
    TestDatabase database;
    QVERIFY(database.open());
    auto& repository = database.repository();
    Note note = body(0, QStringLiteral("Trashed"), QStringLiteral("kept"));
    note.noteType = QStringLiteral("note");
    QString error;
    QVERIFY(repository.createNote(note, &error));
    QVERIFY(repository.softDeleteNote(note.id, &error));

    // The note is in the trash, so the writer must refuse it with the same message updateNote
    // gives.
    QVERIFY(!updateOnThread(repository.writerFactory(),
                            body(note.id, QStringLiteral("Changed"), QStringLiteral("lost")),
                            &error));
    QCOMPARE(error, QStringLiteral("Active note %1 does not exist.").arg(note.id));
    const std::optional<Note> stored = repository.findNote(note.id, &error);
    QVERIFY(stored.has_value());
    // The refused write leaves both the body and the index untouched.
    QCOMPARE(stored->plainText, QStringLiteral("kept"));
    QVERIFY(database.ftsIntegrityOk(QStringLiteral("notes_fts")));
}

void NoteWriterTest::neverCreatesAMissingFile() {
    TestDatabase database;
    const QString path = database.filePath(QStringLiteral("gone.db"));
    QString error;
    // The factory builds a writer on a path that was never created. The update must fail with an
    // open error and must not create the file.
    QVERIFY(!updateOnThread([path] { return std::make_unique<SQLiteNoteWriter>(path); },
                            body(1, QStringLiteral("T"), QStringLiteral("x")), &error));
    QCOMPARE(error,
             QStringLiteral("Database open failed for '%1': the file does not exist.").arg(path));
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(NoteWriterTest)
#include "tst_note_writer.moc"
