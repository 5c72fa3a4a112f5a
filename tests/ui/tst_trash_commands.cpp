// Deleting notes for good from the window: Note > Delete Permanently… and
// Note > Empty Trash…, each confirmed first, and the trash emptied at start-up
// when the user set a number of days.

#include "support/WindowFixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace quillarium;
using namespace quillarium::tests;
using core::models::NoteView;

namespace {

// Looks through every top-level menu and returns the first entry whose text matches exactly,
// including the `&` mnemonic and the trailing ellipsis, or nullptr if none does. Each call emits
// `aboutToShow` again, so an action fetched after the window's state changes reports its current
// enabled state.
QAction* menuAction(QMainWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions()) {
        // Opening a menu is when its entries learn whether they can run.
        Q_EMIT menu->menu()->aboutToShow();
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}

// What the confirmation box showed, filled in by `answerConfirmation`; `seen` stays false if no
// modal box appeared.
struct Confirmation {
    QString text;
    QString details;
    bool defaultIsNo = false;
    bool seen = false;
};

// Answers the next confirmation with `button`, recording what it asked.
void answerConfirmation(Confirmation& shown, QMessageBox::StandardButton button) {
    // The handler holds `shown` by reference, so `shown` must outlive the trigger that opens the
    // box; a failing QVERIFY inside it only leaves the lambda.
    answerNextModal([&shown, button](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box != nullptr);
        shown.seen = true;
        shown.text = box->text();
        shown.details = box->informativeText();
        // True only when the button preselected for Enter is the No button, so pressing Enter
        // would keep the notes.
        shown.defaultIsNo =
            static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No);
        // Clicking the requested button closes the box and returns control to the code that opened
        // it.
        box->button(button)->click();
    });
}

// Creates a note, gives it `title` and a fixed body, then moves it to the trash. If any step
// fails, the test is failed with the service's error text and 0 is returned in place of an id.
qint64 trashedNote(core::services::NoteService notes, const QString& title) {
    QString error;
    const auto note = notes.createNote(&error);
    if (!note || !notes.updateNote(note->id, title, QStringLiteral("<p>body</p>"), &error) ||
        !notes.softDeleteNote(note->id, &error)) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return 0;
    }
    return note->id;
}

} // namespace

class TrashCommandsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deletePermanentlyAsksFirst();
    void emptyTrashNamesTheNotes();
    void trashOlderThanTheSettingGoesAtStartUp();
};

void TrashCommandsTest::deletePermanentlyAsksFirst() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 id = trashedNote(fixture.notes(), QStringLiteral("Old plans"));
    QVERIFY(fixture.create());
    auto& window = fixture.window();
    QAction* action = menuAction(window, QStringLiteral("&Delete Permanently…"));
    QVERIFY(action != nullptr);
    QVERIFY(!action->isEnabled());

    // The note is trashed before the window exists, so the Trash view is selected and the list
    // refreshed before the note can be loaded. Only then does the command have a note to act on.
    window.selectView(NoteView::Trash);
    window.refreshNotes();
    window.loadNote(id);
    QVERIFY(menuAction(window, QStringLiteral("&Delete Permanently…"))->isEnabled());

    Confirmation shown;
    answerConfirmation(shown, QMessageBox::No);
    // `trigger` returns only after the modal handler has answered the box.
    action->trigger();
    QVERIFY(shown.seen);
    QCOMPARE(shown.text, QStringLiteral("Delete \u201cOld plans\u201d permanently?"));
    QCOMPARE(shown.details, QStringLiteral("The note and all its text are removed from the "
                                           "database. This cannot be undone."));
    QVERIFY(shown.defaultIsNo);
    QString error;
    QVERIFY(fixture.notes().note(id, &error).has_value());

    // `shown.seen` is still true from the first answer, so this pass is checked by the note being
    // gone rather than by `seen`.
    answerConfirmation(shown, QMessageBox::Yes);
    action->trigger();
    QVERIFY(!fixture.notes().note(id, &error).has_value());
    QCOMPARE(fixture.database().scalar("SELECT count(*) FROM notes").toInt(), 0);
    QVERIFY(!action->isEnabled());
    QVERIFY(fixture.notes().notes(NoteView::Trash, &error).empty());
}

void TrashCommandsTest::emptyTrashNamesTheNotes() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QVERIFY(fixture.create());
    auto& window = fixture.window();
    QVERIFY(!menuAction(window, QStringLiteral("&Empty Trash…"))->isEnabled());
    // The notes are trashed after the window was created; `menuAction` re-emits `aboutToShow`, so
    // the action below sees them without a refresh.
    trashedNote(fixture.notes(), QStringLiteral("First"));
    trashedNote(fixture.notes(), QStringLiteral("Second"));
    QString error;
    // A note left out of the trash; after emptying, it must be the only row left in `notes`.
    const auto live = fixture.notes().createNote(&error);
    QVERIFY(live.has_value());
    QAction* action = menuAction(window, QStringLiteral("&Empty Trash…"));
    QVERIFY(action->isEnabled());

    Confirmation shown;
    answerConfirmation(shown, QMessageBox::No);
    action->trigger();
    QCOMPARE(shown.text, QStringLiteral("Permanently delete the 2 notes in the trash?"));
    // The list names "Second", trashed last, before "First", with a blank line before the warning.
    QCOMPARE(shown.details, QStringLiteral("\u201cSecond\u201d\n\u201cFirst\u201d\n\nTheir text "
                                           "is removed from the database. This cannot be "
                                           "undone."));
    QVERIFY(shown.defaultIsNo);
    QCOMPARE(fixture.notes().notes(NoteView::Trash, &error).size(), size_t(2));

    answerConfirmation(shown, QMessageBox::Yes);
    action->trigger();
    QVERIFY(fixture.notes().notes(NoteView::Trash, &error).empty());
    QCOMPARE(fixture.database().scalar("SELECT count(*) FROM notes").toInt(), 1);
    QVERIFY(!menuAction(window, QStringLiteral("&Empty Trash…"))->isEnabled());
}

void TrashCommandsTest::trashOlderThanTheSettingGoesAtStartUp() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 old = trashedNote(fixture.notes(), QStringLiteral("Old"));
    const qint64 recent = trashedNote(fixture.notes(), QStringLiteral("Recent"));
    // Backdates the first note's deletion to eight days ago, in UTC with milliseconds, while
    // "Recent" keeps its deletion time of now.
    fixture.database().exec(
        "UPDATE notes SET deleted_at = ? WHERE id = ?",
        {QDateTime::currentDateTimeUtc().addDays(-8).toString(Qt::ISODateWithMs), old});
    // A retention of 7 days is stored before the window is created, so the start-up purge reads
    // it: eight days is over the limit and zero days is not.
    fixture.database().exec(
        "INSERT INTO settings (key, value) VALUES ('trash_retention_days', '7')");
    QVERIFY(fixture.create());
    QString error;
    QVERIFY(!fixture.notes().note(old, &error).has_value());
    QVERIFY(fixture.notes().note(recent, &error).has_value());
}

QTEST_MAIN(TrashCommandsTest)
#include "tst_trash_commands.moc"
