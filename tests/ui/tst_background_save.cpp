// The autosave of a long note: its body is encoded and written off the window's
// thread. Typing meanwhile keeps the note dirty and is saved next; closing the
// window, opening another note or locking while it runs writes everything at
// once, and the older body never overwrites it afterwards.
#include "support/WindowFixture.h"

#include "core/services/DocumentCodec.h"
#include "ui/windows/NoteListView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QThread>

#include <optional>

using quillarium::core::models::Note;
using quillarium::core::services::DocumentCodec;
using quillarium::core::services::NoteService;
using quillarium::tests::findNamed;
using quillarium::tests::processEvents;
using quillarium::tests::WindowFixture;
using quillarium::ui::windows::MainWindow;
using quillarium::ui::windows::NoteListView;

namespace {

// SQLite trigger that aborts every update of a notes row with this message, so any save through
// updateNote fails while it exists.
const QString FailingTrigger =
    QStringLiteral("CREATE TRIGGER reject_note_updates BEFORE UPDATE ON notes "
                   "BEGIN SELECT RAISE(ABORT, 'the disk is on fire'); END");
// Removes that same trigger by name, after which updates of notes succeed again.
const QString DropFailingTrigger = QStringLiteral("DROP TRIGGER reject_note_updates");

// About 100 KB of text in short paragraphs: long enough to be saved off the
// window's thread, and for its encoding to take a while there.
QString longBody() {
    QString html;
    // The count of 1600 paragraphs is what makes the note long. The numbered paragraphs keep every
    // line distinct.
    for (int i = 0; i < 1600; ++i) {
        html += QStringLiteral("<p>line %1 of a long note with words to index</p>").arg(i);
    }
    return html;
}

// Creates and fills the note through the service before any window exists, so the window finds it
// already stored. On failure it logs the service's error and returns 0.
qint64 addNote(WindowFixture& fixture, const QString& title, const QString& html) {
    auto notes = fixture.notes();
    QString error;
    const std::optional<Note> note = notes.createNote(0, &error);
    if (!note || !notes.updateNote(note->id, title, html, &error)) {
        qWarning("addNote: %s", qPrintable(error));
        return 0;
    }
    QTest::qWait(3); // distinct times, so the list order is known
    return note->id;
}

// Reads the note straight from storage rather than from the window. A missing note or a read error
// yields a default Note, so a comparison fails instead of crashing.
Note stored(WindowFixture& fixture, qint64 id) {
    QString error;
    return fixture.notes().note(id, &error).value_or(Note{});
}

// The status label is taken to be the first label, in findChildren order, whose interaction flags
// are exactly TextSelectableByMouse. If there is no such label, the result is an empty string.
QString statusText(MainWindow& window) {
    const auto labels = window.findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->textInteractionFlags() == Qt::TextSelectableByMouse)
            return label->text();
    }
    return {};
}

// Types at the end of the note, then runs the event loop until the autosave
// has started off the window's thread (and, as a note this long takes far
// longer to encode than one turn of the loop, has not been written yet).
bool typeAndStartBackgroundSave(MainWindow& window, QTextEdit* editor, const QString& text) {
    // Ctrl+End puts the cursor at the end of the document, so the typed text follows the stored
    // body. That is why the tests expect the old plain text with the typed text appended.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    // Gives up after five seconds, so the caller's QVERIFY fails rather than the test hanging.
    const QDeadlineTimer deadline(5000);
    while (!window.isSavingInBackground()) {
        if (deadline.hasExpired())
            return false;
        // Sleeps briefly between turns of the loop so the wait for the autosave does not spin the
        // processor.
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
    return true;
}

} // namespace

// Each slot builds its own fixture and database, so no test depends on what another stored.
class BackgroundSaveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void longNoteIsSavedOffTheWindowThread();
    void typingDuringTheSaveStaysDirtyAndIsSavedNext();
    void interruptingTheSaveWritesEverythingAtOnce_data();
    void interruptingTheSaveWritesEverythingAtOnce();
    void failedBackgroundSaveReachesTheUserAndStaysDirty();
    void ordinaryNoteIsStillSavedAtOnce();
};

void BackgroundSaveTest::longNoteIsSavedOffTheWindowThread() {
    WindowFixture fixture;
    // The database is opened and filled before create(), so the new window opens with the long
    // note shown, as the title check confirms.
    QVERIFY(fixture.database().open());
    const qint64 id = addNote(fixture, QStringLiteral("Long"), longBody());
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    auto* title = findNamed<QLineEdit>(&window, QStringLiteral("Note title"));
    QVERIFY(editor && title);
    QCOMPARE(title->text(), QStringLiteral("Long"));
    const QString before = stored(fixture, id).plainText;

    QVERIFY(typeAndStartBackgroundSave(window, editor, QStringLiteral(" typed")));
    // While the encoding runs, storage still holds the old body even though the user has typed.
    QCOMPARE(stored(fixture, id).plainText, before);
    QCOMPARE(statusText(window), QStringLiteral("Unsaved changes"));

    QTRY_VERIFY_WITH_TIMEOUT(!window.isSavingInBackground(), 5000);
    const Note saved = stored(fixture, id);
    QCOMPARE(saved.plainText, before + QStringLiteral(" typed"));
    QCOMPARE(statusText(window), QStringLiteral("1 result")); // as after any save
    // Stored exactly as a save at once would store it.
    const NoteService::EncodedBody expected =
        NoteService::encodeBody(DocumentCodec::withoutImpliedFormats(editor->toHtml()));
    QCOMPARE(saved.contentHtml, expected.html);
    QCOMPARE(saved.plainText, expected.plainText);
    // The row shows the saved text's date like any save: the list has it first.
    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    QVERIFY(list);
    QCOMPARE(list->rowData(0, Qt::UserRole).toLongLong(), id);
}

void BackgroundSaveTest::typingDuringTheSaveStaysDirtyAndIsSavedNext() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 id = addNote(fixture, QStringLiteral("Long"), longBody());
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    QVERIFY(editor);
    const QString before = stored(fixture, id).plainText;

    QVERIFY(typeAndStartBackgroundSave(window, editor, QStringLiteral(" first")));
    // Typed while the first part is still being encoded, so it is not part of the body being
    // written.
    QTest::keyClicks(editor, QStringLiteral(" second"));
    // The first part is written when its encoding is done; the note stays dirty.
    QTRY_COMPARE_WITH_TIMEOUT(stored(fixture, id).plainText, before + QStringLiteral(" first"),
                              5000);
    // The write of the first part does not clear the dirty state, because the second part is still
    // unsaved.
    QCOMPARE(statusText(window), QStringLiteral("Unsaved changes"));
    // The rest follows with the next autosave.
    QTRY_COMPARE_WITH_TIMEOUT(stored(fixture, id).plainText,
                              before + QStringLiteral(" first second"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QStringLiteral("1 result"), 5000);
}

// The three ways of cutting a background save short. Q_DECLARE_METATYPE lets addColumn and QFETCH
// carry the value.
enum class Interruption { CloseWindow, OpenAnotherNote, Lock };
Q_DECLARE_METATYPE(Interruption)

void BackgroundSaveTest::interruptingTheSaveWritesEverythingAtOnce_data() {
    QTest::addColumn<Interruption>("interruption");
    QTest::newRow("closing the window") << Interruption::CloseWindow;
    QTest::newRow("opening another note") << Interruption::OpenAnotherNote;
    QTest::newRow("locking") << Interruption::Lock;
}

void BackgroundSaveTest::interruptingTheSaveWritesEverythingAtOnce() {
    QFETCH(Interruption, interruption);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 other = addNote(fixture, QStringLiteral("Other"), QStringLiteral("<p>short</p>"));
    // The long note is added last, so it is the newer one and the window opens on it.
    const qint64 id = addNote(fixture, QStringLiteral("Long"), longBody());
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    auto* title = findNamed<QLineEdit>(&window, QStringLiteral("Note title"));
    QVERIFY(editor && title);
    QCOMPARE(title->text(), QStringLiteral("Long"));
    const QString before = stored(fixture, id).plainText;

    QVERIFY(typeAndStartBackgroundSave(window, editor, QStringLiteral(" first")));
    QTest::keyClicks(editor, QStringLiteral(" second"));
    const QString everything = before + QStringLiteral(" first second");
    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    QVERIFY(list);
    switch (interruption) {
    case Interruption::CloseWindow:
        // Once the window is destroyed, only storage can be checked, so the window-side checks
        // below are skipped for this case.
        window.close();
        fixture.destroyWindow();
        break;
    case Interruption::OpenAnotherNote:
        // Selects whichever row holds the other note, without assuming the list order.
        list->setCurrentRow(list->rowData(0, Qt::UserRole).toLongLong() == other ? 0 : 1);
        QCOMPARE(title->text(), QStringLiteral("Other"));
        break;
    case Interruption::Lock: {
        QString error;
        // Sets a lock password before locking. If setting it fails, QVERIFY2 reports the service's
        // own error.
        QVERIFY2(fixture.security().setLockPassword(QStringLiteral("pw-1234"), &error),
                 qPrintable(error));
        window.lockNow();
        QCOMPARE(editor->toPlainText(), QString()); // nothing of the note is shown
        break;
    }
    }
    if (interruption != Interruption::CloseWindow) {
        // Checked straight after the interruption, with no waiting. The whole body must therefore
        // have been written within the interruption itself, and no background save may still be
        // running.
        QCOMPARE(stored(fixture, id).plainText, everything);
        QVERIFY(!window.isSavingInBackground());
        processEvents(300); // the older body, saved meanwhile, never follows
    }
    // The final check holds for every case, including the closed window, where the older body
    // could otherwise have landed last.
    QCOMPARE(stored(fixture, id).plainText, everything);
}

void BackgroundSaveTest::failedBackgroundSaveReachesTheUserAndStaysDirty() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 id = addNote(fixture, QStringLiteral("Long"), longBody());
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    QVERIFY(editor);
    const QString before = stored(fixture, id).plainText;
    // The trigger is installed only after the window has loaded the note, so the load is
    // unaffected and only the coming save fails.
    fixture.database().exec(FailingTrigger);
    QString saveError;
    // A probe update through the service captures the exact error text the window is expected to
    // show. The trigger aborts it, so the probe title and body are never stored.
    fixture.notes().updateNote(id, QStringLiteral("probe"), QStringLiteral("<p>probe</p>"),
                               &saveError);
    QVERIFY(!saveError.isEmpty());

    QVERIFY(typeAndStartBackgroundSave(window, editor, QStringLiteral(" first")));
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QStringLiteral("Save failed"), 5000);
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Save failed: %1").arg(saveError));
    // The failed save leaves the old body in storage.
    QCOMPARE(stored(fixture, id).plainText, before);

    // With the trigger gone, further typing triggers another autosave. It stores both parts, which
    // shows the failed first part stayed dirty.
    fixture.database().exec(DropFailingTrigger);
    QTest::keyClicks(editor, QStringLiteral(" second"));
    QTRY_COMPARE_WITH_TIMEOUT(stored(fixture, id).plainText,
                              before + QStringLiteral(" first second"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QStringLiteral("1 result"), 5000);
}

// A short note takes the direct path: the status reaches "1 result" with no background save in
// progress. Its plain text "short" gains the typed text at its end.
void BackgroundSaveTest::ordinaryNoteIsStillSavedAtOnce() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 id = addNote(fixture, QStringLiteral("Short"), QStringLiteral("<p>short</p>"));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral(" typed"));
    QTRY_COMPARE_WITH_TIMEOUT(statusText(window), QStringLiteral("1 result"), 5000);
    QVERIFY(!window.isSavingInBackground());
    QCOMPARE(stored(fixture, id).plainText, QStringLiteral("short typed"));
}

// The test class declares Q_OBJECT inside this .cpp file, so the file's moc output has to be
// included here.
QTEST_MAIN(BackgroundSaveTest)
#include "tst_background_save.moc"
