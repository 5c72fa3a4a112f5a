/*
 * Tests the main window's note editor by driving its real widgets with Qt Test: timed and
 * focus-loss saves, failed saves that block every way of leaving a note, which controls are
 * enabled in each pane state, the tab bar, pin/archive/trash/restore, the scratchpad, folder
 * choice for new notes, the locked window and the clipboard view. Each test opens the fixture's
 * database, seeds notes and settings through the services, and only then calls create(), so the
 * window loads that data on start. The Widgets helper then finds the controls by name and wraps
 * list, tab and shortcut lookups. Save faults come from an SQL trigger that is added and dropped
 * while the window is open.
 */
#include "support/WindowFixture.h"

#include "ui/windows/NoteListView.h"
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

#include <optional>

using quillarium::core::models::Note;
using quillarium::tests::findNamed;
using quillarium::tests::processEvents;
using quillarium::tests::WindowFixture;
using quillarium::ui::windows::MainWindow;
using quillarium::ui::windows::NoteListView;

namespace {

// Once executed, every UPDATE on the notes table aborts with an error, so any save through the
// service fails. Inserts are untouched. Tests install it only after the window has loaded its
// note, so loading is never affected.
const QString FailingTrigger =
    QStringLiteral("CREATE TRIGGER reject_note_updates BEFORE UPDATE ON notes "
                   "BEGIN SELECT RAISE(ABORT, 'the disk is on fire'); END");
// Must name the same trigger as FailingTrigger. After it runs, updates succeed again and the
// blocked step can be retried.
const QString DropFailingTrigger = QStringLiteral("DROP TRIGGER reject_note_updates");

// The widgets the tests drive, found the way a user (or a screen reader) would.
struct Widgets {
    // Each pointer is looked up by name and is null when nothing matches; complete() is the check
    // for that. The status label is found by scanning every QLabel, and if several match, the last
    // one in findChildren order wins.
    explicit Widgets(MainWindow& window)
        : window(window)
        , list(findNamed<NoteListView>(&window, QStringLiteral("Note list")))
        , tabs(findNamed<QTabBar>(&window, QStringLiteral("Open notes")))
        , title(findNamed<QLineEdit>(&window, QStringLiteral("Note title")))
        , editor(findNamed<QTextEdit>(&window, QStringLiteral("Note body")))
        , view(findNamed<QComboBox>(&window, QStringLiteral("Note view")))
        , folderFilter(findNamed<QComboBox>(&window, QStringLiteral("Folder filter")))
        , search(findNamed<QLineEdit>(&window, QStringLiteral("Search notes"))) {
        // The status label is the one label whose text can be selected.
        const auto labels = window.findChildren<QLabel*>();
        for (QLabel* label : labels) {
            // Exact equality, not a bit test: a label with any extra interaction flag, such as
            // keyboard selection, is not taken as the status label.
            if (label->textInteractionFlags() == Qt::TextSelectableByMouse) {
                status = label;
            }
        }
    }

    // Every test checks this before using a helper, because the helpers dereference these pointers
    // without further checks.
    bool complete() const {
        return list && tabs && title && editor && view && folderFilter && search && status;
    }
    // Two separate texts are tested. The label holds the lasting state, such as "Unsaved changes",
    // while the status bar holds the transient message, such as "Saving shortly…".
    QString statusText() const { return status->text(); }
    QString statusBarText() const { return window.statusBar()->currentMessage(); }

    // Linear scan of the visible rows, matching the note id stored under Qt::UserRole. It returns
    // -1 when the current view or filter does not show the note, as with an archived note in the
    // Active list.
    int rowOf(qint64 id) const {
        for (int row = 0; row < list->count(); ++row) {
            if (list->rowData(row, Qt::UserRole).toLongLong() == id) {
                return row;
            }
        }
        return -1;
    }
    // Picks a note in the list as a click would, without moving the keyboard focus.
    bool openFromList(qint64 id) {
        // A missing row returns false so the caller's QVERIFY fails, rather than selecting row -1.
        const int row = rowOf(id);
        if (row < 0) {
            return false;
        }
        // Setting the current row goes through the list's selection handling, as a click does, but
        // leaves the focus where it is. Focus-loss saves are tested separately.
        list->setCurrentRow(row);
        // Lets the window's handlers for the row change run before the caller inspects the title
        // or tabs.
        processEvents();
        return true;
    }
    // Tabs carry their note id as tab data. Returns -1 when the note has no tab.
    int tabOf(qint64 id) const {
        for (int index = 0; index < tabs->count(); ++index) {
            if (tabs->tabData(index).toLongLong() == id) {
                return index;
            }
        }
        return -1;
    }
    qint64 currentTabNote() const {
        const int index = tabs->currentIndex();
        // 0 stands for "no current tab", for example after the last tab has been closed.
        return index < 0 ? 0 : tabs->tabData(index).toLongLong();
    }
    QStringList tabLabels() const {
        QStringList labels;
        for (int index = 0; index < tabs->count(); ++index) {
            labels << tabs->tabText(index);
        }
        return labels;
    }
    // Closes a tab through its own close button, the way a user would. The style decides which
    // side the button sits on, so the right side is tried before the left. Returns false if
    // neither side holds a button.
    bool closeTab(int index) {
        QWidget* button = tabs->tabButton(index, QTabBar::RightSide);
        if (button == nullptr) {
            button = tabs->tabButton(index, QTabBar::LeftSide);
        }
        auto* close = qobject_cast<QAbstractButton*>(button);
        if (close == nullptr) {
            return false;
        }
        close->click();
        processEvents();
        return true;
    }
    // Returns null when no push button has this name. Tests that call ->click() directly rely on
    // the button existing.
    QPushButton* button(const QString& text) const { return findNamed<QPushButton>(&window, text); }
    // Only actions added to the window itself are searched, and the first one whose shortcut
    // equals the parsed key sequence is returned. Returns null when there is no match.
    QAction* shortcut(const QString& keys) const {
        const auto actions = window.actions();
        for (QAction* action : actions) {
            if (action->shortcut() == QKeySequence(keys)) {
                return action;
            }
        }
        return nullptr;
    }

    // A reference to the fixture's window, so a Widgets object must not outlive its fixture.
    MainWindow& window;
    NoteListView* list;
    QTabBar* tabs;
    QLineEdit* title;
    QTextEdit* editor;
    QComboBox* view;
    QComboBox* folderFilter;
    QLineEdit* search;
    // Stays null when no label matched, which makes complete() fail.
    QLabel* status = nullptr;
};

// A note with a title and a one-paragraph body, created before the window opens.
qint64 addNote(WindowFixture& fixture, const QString& title, const QString& body) {
    // Notes are written straight through the service, so the window sees them only if this runs
    // before fixture.create().
    auto notes = fixture.notes();
    QString error;
    const std::optional<Note> note = notes.createNote(0, &error);
    // Returns 0 on failure, after a warning. Callers guard with checks such as QVERIFY(alpha &&
    // beta).
    if (!note) {
        qWarning("createNote: %s", qPrintable(error));
        return 0;
    }
    // The body is wrapped in one paragraph, so the stored plain text equals the body: "alpha body"
    // is stored as "alpha body".
    if (!notes.updateNote(note->id, title, QStringLiteral("<p>%1</p>").arg(body), &error)) {
        qWarning("updateNote: %s", qPrintable(error));
        return 0;
    }
    // Stored times have millisecond resolution; keep the list order predictable.
    QTest::qWait(3);
    // The 3 ms wait makes a later call the newer note. That is why Beta, added after Alpha, opens
    // first when the window starts.
    return note->id;
}

// Reads the note fresh from the database, not from the window. A missing note yields a default
// Note, so later comparisons fail instead of dereferencing an empty optional.
Note stored(WindowFixture& fixture, qint64 id) {
    QString error;
    const std::optional<Note> note = fixture.notes().note(id, &error);
    return note.value_or(Note{});
}

int noteCount(WindowFixture& fixture) {
    // Counts every row in the table whatever its state or type, so any created note shows up here.
    return fixture.database().scalar(QStringLiteral("SELECT COUNT(*) FROM notes")).toInt();
}

// The message the service gives for a save while the fault is in place.
QString currentSaveError(WindowFixture& fixture, qint64 id) {
    QString error;
    fixture.notes().updateNote(id, QStringLiteral("probe"), QStringLiteral("<p>probe</p>"), &error);
    // The exact text the window is expected to append after "Save failed: ", taken from the
    // service rather than written into the test.
    return error;
}

// One value for each way of leaving or changing the open note. The failed-save test runs once per
// value.
enum class Navigation {
    ListRow,
    Tab,
    View,
    NewNote,
    Scratchpad,
    ClipboardHistory,
    Pin,
    Archive,
    Trash,
    CloseTab,
};

// Each value names one pane setup that actionStates builds before checking every control's enabled
// state.
enum class PaneState {
    Empty,
    PlainNote,
    PinnedArchivedNote,
    TrashedNote,
    Scratchpad,
    ClipboardEntry,
    ClipboardViewEmpty,
    FolderChosen,
    Locked,
};

// Every control whose enabled state follows the open note, the view and the lock.
const QStringList AllControls{
    QStringLiteral("Note view"),
    QStringLiteral("Search notes"),
    QStringLiteral("Monitor"),
    QStringLiteral("Clipboard retention"),
    QStringLiteral("Auto-lock"),
    QStringLiteral("Clear clips"),
    QStringLiteral("New Note"),
    QStringLiteral("New Folder"),
    QStringLiteral("Import…"),
    QStringLiteral("Ctrl+Shift+P"),
    QStringLiteral("Ctrl+Shift+H"),
    QStringLiteral("Rename Folder"),
    QStringLiteral("Delete Folder"),
    QStringLiteral("Note folder"),
    QStringLiteral("Export…"),
    QStringLiteral("Export All…"),
    QStringLiteral("Pin"),
    QStringLiteral("Archive"),
    QStringLiteral("Move to Trash"),
    QStringLiteral("Restore"),
    QStringLiteral("Clear Scratchpad"),
    QStringLiteral("Convert to Note"),
    QStringLiteral("Copy"),
    QStringLiteral("Delete Item"),
    QStringLiteral("Clear History"),
};

// Enabled whenever the window is unlocked.
const QStringList UnlockedControls{
    QStringLiteral("Note view"),    QStringLiteral("Search notes"),
    QStringLiteral("Monitor"),      QStringLiteral("Clipboard retention"),
    QStringLiteral("Auto-lock"),    QStringLiteral("Clear clips"),
    QStringLiteral("New Note"),     QStringLiteral("New Folder"),
    QStringLiteral("Import…"),      QStringLiteral("Ctrl+Shift+P"),
    QStringLiteral("Ctrl+Shift+H"),
};

} // namespace

// Lets QTest::addColumn and QFETCH store and read the enum values in data rows.
Q_DECLARE_METATYPE(Navigation)
Q_DECLARE_METATYPE(PaneState)

class EditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test function. A slot ending in _data supplies the rows
    // for the test of the same name.
    void typingSavesHalfASecondAfterTheLastKey();
    void leavingAFieldSavesAtOnce_data();
    void leavingAFieldSavesAtOnce();
    void failedSaveKeepsTheTextAndBlocksNavigation_data();
    void failedSaveKeepsTheTextAndBlocksNavigation();
    void failedTimedSaveIsRetriedByTheNextEdit();
    void actionStates_data();
    void actionStates();
    void tabsFollowTheOpenNotes();
    void tabLabelsUseTheFirstLineOfTheTitle();
    void pinArchiveTrashAndRestore();
    void trashingTheOnlyTabOpensTheTrashReadOnly();
    void scratchpadCommands();
    void newNoteGoesIntoTheFilteredFolder_data();
    void newNoteGoesIntoTheFilteredFolder();
    void lockedWindowCreatesNoNote();
    void noteTabLeavesTheClipboardView();
};

// Checks that a pending edit is not saved after 200 ms but is saved within two seconds, and that
// title keys update the tab at once while the list waits for the save.
void EditorTest::typingSavesHalfASecondAfterTheLastKey() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 alpha = addNote(fixture, QStringLiteral("Alpha"), QStringLiteral("alpha body"));
    const qint64 beta = addNote(fixture, QStringLiteral("Beta"), QStringLiteral("beta body"));
    QVERIFY(alpha && beta);
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    QVERIFY(ui.openFromList(alpha));
    QCOMPARE(ui.title->text(), QStringLiteral("Alpha"));
    QCOMPARE(ui.statusText(), QStringLiteral("Loaded"));
    QCOMPARE(ui.statusBarText(), QStringLiteral("Ready"));

    // Ctrl+End puts the cursor at the end of the body, so " xyz" is appended: "alpha body" becomes
    // "alpha body xyz".
    QTest::keyClick(ui.editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ui.editor, QStringLiteral(" xyz"));
    QCOMPARE(ui.statusText(), QStringLiteral("Unsaved changes"));
    QCOMPARE(ui.statusBarText(), QStringLiteral("Saving shortly…"));
    // 200 ms is well short of the 500 ms save delay, so the database must still hold the old body.
    QTest::qWait(200);
    QVERIFY(!stored(fixture, alpha).plainText.contains(QStringLiteral("xyz")));
    QTRY_VERIFY_WITH_TIMEOUT(stored(fixture, alpha).plainText.contains(QStringLiteral("xyz")),
                             2000);
    QCOMPARE(stored(fixture, alpha).plainText, QStringLiteral("alpha body xyz"));

    // The tab follows every key of the title; the list only the save.
    QTest::keyClick(ui.title, Qt::Key_End);
    QTest::keyClick(ui.title, Qt::Key_1);
    QCOMPARE(ui.tabs->tabText(ui.tabOf(alpha)), QStringLiteral("Alpha1"));
    QTest::keyClick(ui.title, Qt::Key_2);
    QCOMPARE(ui.tabs->tabText(ui.tabOf(alpha)), QStringLiteral("Alpha12"));
    // The list row still shows the stored title, because the list is refreshed only by the save.
    QCOMPARE(ui.list->rowText(ui.rowOf(alpha)), QStringLiteral("Alpha"));
    QTRY_COMPARE_WITH_TIMEOUT(stored(fixture, alpha).title, QStringLiteral("Alpha12"), 2000);
    QCOMPARE(ui.list->rowText(ui.rowOf(alpha)), QStringLiteral("Alpha12"));
    // Refreshing the list after the save must keep the edited note selected.
    QCOMPARE(ui.list->currentRow(), ui.rowOf(alpha));
    QCOMPARE(ui.title->text(), QStringLiteral("Alpha12"));
}

// Two rows: leaving the title with the Tab key, and leaving the body by moving focus to the list.
void EditorTest::leavingAFieldSavesAtOnce_data() {
    QTest::addColumn<bool>("inTitle");
    QTest::newRow("title field, Tab key") << true;
    QTest::newRow("editor, focus elsewhere") << false;
}

void EditorTest::leavingAFieldSavesAtOnce() {
    QFETCH(bool, inTitle);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 alpha = addNote(fixture, QStringLiteral("Alpha"), QStringLiteral("alpha body"));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.title->text(), QStringLiteral("Alpha"));
    // Focus-out events are only delivered in an active window, so the test waits for activation
    // before moving focus.
    fixture.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fixture.window()));

    if (inTitle) {
        ui.title->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(ui.title, Qt::Key_End);
        QTest::keyClicks(ui.title, QStringLiteral(" changed"));
        // Tab moves focus out of the title field, which has to trigger the immediate save.
        QTest::keyClick(ui.title, Qt::Key_Tab);
    } else {
        ui.editor->setFocus(Qt::MouseFocusReason);
        // The editor's cursor starts at the front of the body, so the text is prepended: "changed
        // " + "alpha body" gives "changed alpha body".
        QTest::keyClicks(ui.editor, QStringLiteral("changed "));
        ui.list->setFocus(Qt::MouseFocusReason);
    }
    processEvents();
    // Well inside the 500 ms of the save timer.
    const Note note = stored(fixture, alpha);
    if (inTitle) {
        QCOMPARE(note.title, QStringLiteral("Alpha changed"));
    } else {
        QCOMPARE(note.plainText, QStringLiteral("changed alpha body"));
    }
}

// Ten rows, one for each Navigation value, each named after the control it uses.
void EditorTest::failedSaveKeepsTheTextAndBlocksNavigation_data() {
    QTest::addColumn<Navigation>("navigation");
    QTest::newRow("another list row") << Navigation::ListRow;
    QTest::newRow("another tab") << Navigation::Tab;
    QTest::newRow("another view") << Navigation::View;
    QTest::newRow("New Note") << Navigation::NewNote;
    QTest::newRow("Ctrl+Shift+P") << Navigation::Scratchpad;
    QTest::newRow("Ctrl+Shift+H") << Navigation::ClipboardHistory;
    QTest::newRow("Pin") << Navigation::Pin;
    QTest::newRow("Archive") << Navigation::Archive;
    QTest::newRow("Move to Trash") << Navigation::Trash;
    QTest::newRow("closing the note's tab") << Navigation::CloseTab;
}

void EditorTest::failedSaveKeepsTheTextAndBlocksNavigation() {
    QFETCH(Navigation, navigation);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 alpha = addNote(fixture, QStringLiteral("Alpha"), QStringLiteral("alpha body"));
    const qint64 beta = addNote(fixture, QStringLiteral("Beta"), QStringLiteral("beta body"));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.title->text(), QStringLiteral("Beta")); // the newest note opens first
    // Beta has a tab from start-up and Alpha gets one now, so two tabs are open.
    QVERIFY(ui.openFromList(alpha));
    QCOMPARE(ui.tabs->count(), 2);

    // The trigger goes in after Alpha is loaded, so only saves fail. The probe save that follows
    // fails too and leaves the stored body as it was.
    fixture.database().exec(FailingTrigger);
    const QString saveError = currentSaveError(fixture, alpha);
    QVERIFY(!saveError.isEmpty());
    // The typed words stay pending on the save timer. The navigation step must try to save them
    // first.
    QTest::keyClick(ui.editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ui.editor, QStringLiteral(" typed words"));
    // Taken before navigating, so the New Note case can show that no note was inserted while
    // saving was failing.
    const int notesBefore = noteCount(fixture);

    // The same step runs twice: once while saves fail, where it must be refused, and once after
    // the trigger is dropped, where it must save and then go ahead.
    const auto navigate = [&] {
        switch (navigation) {
        case Navigation::ListRow:
            QTest::mouseClick(
                ui.list->viewport(), Qt::LeftButton, {},
                ui.list->visualRect(ui.list->model()->index(ui.rowOf(beta), 0)).center());
            break;
        case Navigation::Tab:
            QTest::mouseClick(ui.tabs, Qt::LeftButton, {},
                              ui.tabs->tabRect(ui.tabOf(beta)).center());
            break;
        case Navigation::View:
            // Index 2 is the Archived view, going by the archive and restore tests below.
            ui.view->setCurrentIndex(2);
            break;
        case Navigation::NewNote:
            ui.button(QStringLiteral("New Note"))->click();
            break;
        case Navigation::Scratchpad:
            ui.shortcut(QStringLiteral("Ctrl+Shift+P"))->trigger();
            break;
        case Navigation::ClipboardHistory:
            ui.shortcut(QStringLiteral("Ctrl+Shift+H"))->trigger();
            break;
        case Navigation::Pin:
            ui.button(QStringLiteral("Pin"))->click();
            break;
        case Navigation::Archive:
            ui.button(QStringLiteral("Archive"))->click();
            break;
        case Navigation::Trash:
            ui.button(QStringLiteral("Move to Trash"))->click();
            break;
        case Navigation::CloseTab:
            // On failure QVERIFY returns from the lambda only, but the failure is still recorded
            // for the test.
            QVERIFY(ui.closeTab(ui.tabOf(alpha)));
            break;
        }
        // Lets every handler started by the click or trigger finish before the checks run.
        processEvents();
    };

    navigate();
    QCOMPARE(ui.statusText(), QStringLiteral("Save failed"));
    // The status bar message must end with exactly the service's error for the failed update.
    QCOMPARE(ui.statusBarText(), QStringLiteral("Save failed: %1").arg(saveError));
    // Nothing moved: same note, same text, same tab, row and view.
    QCOMPARE(ui.title->text(), QStringLiteral("Alpha"));
    QCOMPARE(ui.editor->toPlainText(), QStringLiteral("alpha body typed words"));
    QCOMPARE(ui.tabs->count(), 2);
    QCOMPARE(ui.currentTabNote(), alpha);
    // The view combo must still be on index 0, the Active view.
    QCOMPARE(ui.view->currentIndex(), 0);
    QCOMPARE(ui.list->currentRow(), ui.rowOf(alpha));
    QCOMPARE(noteCount(fixture), notesBefore);
    const Note unchanged = stored(fixture, alpha);
    // The database still holds the pre-edit body and no flag has changed, so neither the text nor
    // the requested action reached storage.
    QCOMPARE(unchanged.plainText, QStringLiteral("alpha body"));
    QVERIFY(!unchanged.isPinned && !unchanged.isArchived && !unchanged.deletedAt.isValid());

    // Once the fault is gone, the same step saves first and then goes ahead.
    fixture.database().exec(DropFailingTrigger);
    // Alpha's tab still exists because the first close was refused, so the CloseTab case can find
    // it again here.
    navigate();
    const Note saved = stored(fixture, alpha);
    // Whatever the step, the pending text must be saved before the step's own effect happens.
    QCOMPARE(saved.plainText, QStringLiteral("alpha body typed words"));
    switch (navigation) {
    case Navigation::ListRow:
    case Navigation::Tab:
        QCOMPARE(ui.title->text(), QStringLiteral("Beta"));
        QCOMPARE(ui.currentTabNote(), beta);
        break;
    // Switching view leaves Alpha open in the pane even though the Archived list does not show it.
    case Navigation::View:
        QCOMPARE(ui.view->currentIndex(), 2);
        QCOMPARE(ui.title->text(), QStringLiteral("Alpha"));
        break;
    case Navigation::NewNote:
        // Exactly one note is added, opened under the default title "Untitled".
        QCOMPARE(noteCount(fixture), notesBefore + 1);
        QCOMPARE(ui.title->text(), QStringLiteral("Untitled"));
        break;
    case Navigation::Scratchpad:
        QCOMPARE(ui.view->currentIndex(), 4);
        QCOMPARE(ui.title->text(), QStringLiteral("Scratchpad"));
        break;
    // Index 5 is the clipboard history view, which shows no note title.
    case Navigation::ClipboardHistory:
        QCOMPARE(ui.view->currentIndex(), 5);
        QCOMPARE(ui.title->text(), QString());
        break;
    case Navigation::Pin:
        QVERIFY(saved.isPinned);
        break;
    case Navigation::Archive:
        QVERIFY(saved.isArchived);
        break;
    case Navigation::Trash:
        // Trashing switches to the Trash view, index 3.
        QVERIFY(saved.deletedAt.isValid());
        QCOMPARE(ui.view->currentIndex(), 3);
        break;
    case Navigation::CloseTab:
        // Closing Alpha's tab leaves only Beta's tab, and Beta's note opens.
        QCOMPARE(ui.tabLabels(), QStringList{QStringLiteral("Beta")});
        QCOMPARE(ui.title->text(), QStringLiteral("Beta"));
        break;
    }
}

// With no navigation, the timer's own save fails. The next keystroke must mark the note unsaved
// again and restart the timer, so both edits are saved together: "alpha body" + " first" + "
// second".
void EditorTest::failedTimedSaveIsRetriedByTheNextEdit() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 alpha = addNote(fixture, QStringLiteral("Alpha"), QStringLiteral("alpha body"));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.title->text(), QStringLiteral("Alpha"));

    fixture.database().exec(FailingTrigger);
    const QString saveError = currentSaveError(fixture, alpha);
    QTest::keyClick(ui.editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ui.editor, QStringLiteral(" first"));
    // Waits for the 500 ms timer to fire and fail. The typed text must survive the failure.
    QTRY_COMPARE_WITH_TIMEOUT(ui.statusText(), QStringLiteral("Save failed"), 2000);
    QCOMPARE(ui.statusBarText(), QStringLiteral("Save failed: %1").arg(saveError));
    QCOMPARE(ui.editor->toPlainText(), QStringLiteral("alpha body first"));

    fixture.database().exec(DropFailingTrigger);
    QTest::keyClicks(ui.editor, QStringLiteral(" second"));
    QCOMPARE(ui.statusText(), QStringLiteral("Unsaved changes"));
    QTRY_COMPARE_WITH_TIMEOUT(stored(fixture, alpha).plainText,
                              QStringLiteral("alpha body first second"), 2000);
}

// Each row gives a pane state, the names from AllControls that must be enabled (every other name
// must be disabled), and the texts the pin and archive buttons must show.
void EditorTest::actionStates_data() {
    QTest::addColumn<PaneState>("state");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("pinText");
    QTest::addColumn<QString>("archiveText");

    const QString pin = QStringLiteral("Pin");
    const QString archive = QStringLiteral("Archive");
    // The six extra controls enabled only while an ordinary, editable note is open.
    const QStringList noteOpen{QStringLiteral("Note folder"), QStringLiteral("Export…"),
                               QStringLiteral("Export All…"), QStringLiteral("Pin"),
                               QStringLiteral("Archive"),     QStringLiteral("Move to Trash")};
    // With no note open, only the unlocked controls and Export All… are enabled.
    QTest::newRow("empty pane") << PaneState::Empty
                                << UnlockedControls + QStringList{QStringLiteral("Export All…")}
                                << pin << archive;
    QTest::newRow("note") << PaneState::PlainNote << UnlockedControls + noteOpen << pin << archive;
    QTest::newRow("pinned archived note")
        << PaneState::PinnedArchivedNote << UnlockedControls + noteOpen << QStringLiteral("Unpin")
        << QStringLiteral("Unarchive");
    QTest::newRow("note in trash")
        << PaneState::TrashedNote
        << UnlockedControls + QStringList{QStringLiteral("Export…"), QStringLiteral("Export All…"),
                                          QStringLiteral("Restore")}
        << pin << archive;
    QTest::newRow("scratchpad") << PaneState::Scratchpad
                                << UnlockedControls +
                                       QStringList{QStringLiteral("Export…"),
                                                   QStringLiteral("Export All…"),
                                                   QStringLiteral("Clear Scratchpad"),
                                                   QStringLiteral("Convert to Note")}
                                << pin << archive;
    QTest::newRow("clipboard entry")
        << PaneState::ClipboardEntry
        << UnlockedControls + QStringList{QStringLiteral("Copy"), QStringLiteral("Delete Item"),
                                          QStringLiteral("Clear History")}
        << pin << archive;
    QTest::newRow("empty clipboard view")
        << PaneState::ClipboardViewEmpty
        << UnlockedControls + QStringList{QStringLiteral("Clear History")} << pin << archive;
    QTest::newRow("folder chosen in the filter")
        << PaneState::FolderChosen
        << UnlockedControls + QStringList{QStringLiteral("Export All…"),
                                          QStringLiteral("Rename Folder"),
                                          QStringLiteral("Delete Folder")}
        << pin << archive;
    // An empty list means every control in AllControls must be disabled while locked.
    QTest::newRow("locked") << PaneState::Locked << QStringList{} << pin << archive;
}

// Seeds data for the state before create(), drives the window into that state, and then checks
// every control both ways against the row's list.
void EditorTest::actionStates() {
    QFETCH(PaneState, state);
    QFETCH(QStringList, enabled);
    QFETCH(QString, pinText);
    QFETCH(QString, archiveText);

    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    qint64 noteId = 0;
    switch (state) {
    case PaneState::PlainNote:
        noteId = addNote(fixture, QStringLiteral("Plain"), QStringLiteral("text"));
        break;
    case PaneState::PinnedArchivedNote:
        noteId = addNote(fixture, QStringLiteral("Kept"), QStringLiteral("text"));
        // Both toggles start from an unset flag, so the note ends up both pinned and archived.
        QVERIFY(fixture.notes().togglePinned(noteId, &error));
        QVERIFY(fixture.notes().toggleArchived(noteId, &error));
        break;
    case PaneState::TrashedNote:
        noteId = addNote(fixture, QStringLiteral("Binned"), QStringLiteral("text"));
        QVERIFY(fixture.notes().softDeleteNote(noteId, &error));
        break;
    case PaneState::ClipboardEntry:
        QVERIFY(fixture.clipboard().record(QStringLiteral("copied text"),
                                           QStringLiteral("Quillarium"), &error));
        break;
    case PaneState::FolderChosen: {
        quillarium::core::models::Folder folder;
        QVERIFY(fixture.folders().createFolder(QStringLiteral("Work"), 0, folder, &error));
        // Holds the folder id rather than a note id, so the filter entry can be found by its data
        // below.
        noteId = folder.id;
        break;
    }
    case PaneState::Locked:
        addNote(fixture, QStringLiteral("Secret"), QStringLiteral("text"));
        // The lock password is set before create(). The default branch below expects an empty
        // title, showing that no note was opened.
        QVERIFY(fixture.security().setLockPassword(QStringLiteral("pw"), &error));
        break;
    default:
        break;
    }
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());

    switch (state) {
    case PaneState::PlainNote:
        QCOMPARE(ui.title->text(), QStringLiteral("Plain"));
        break;
    case PaneState::PinnedArchivedNote:
        // An archived note is not listed in Active, so the Archived view (index 2) is opened, and
        // the title shows that the note loaded.
        ui.view->setCurrentIndex(2);
        processEvents();
        QCOMPARE(ui.title->text(), QStringLiteral("Kept"));
        break;
    case PaneState::TrashedNote:
        // Trashed notes are shown only in the Trash view, index 3.
        ui.view->setCurrentIndex(3);
        processEvents();
        QCOMPARE(ui.title->text(), QStringLiteral("Binned"));
        break;
    case PaneState::Scratchpad:
        ui.shortcut(QStringLiteral("Ctrl+Shift+P"))->trigger();
        processEvents();
        QCOMPARE(ui.title->text(), QStringLiteral("Scratchpad"));
        break;
    case PaneState::ClipboardEntry:
        ui.view->setCurrentIndex(5);
        processEvents();
        QCOMPARE(ui.editor->toPlainText(), QStringLiteral("copied text"));
        break;
    case PaneState::ClipboardViewEmpty:
        ui.view->setCurrentIndex(5);
        processEvents();
        QCOMPARE(ui.list->count(), 0);
        break;
    case PaneState::FolderChosen:
        // Picks the filter entry whose item data equals the folder id, and checks its text to
        // prove the match.
        ui.folderFilter->setCurrentIndex(ui.folderFilter->findData(noteId));
        processEvents();
        QCOMPARE(ui.folderFilter->currentText(), QStringLiteral("Work"));
        break;
    default:
        // Covers Empty and Locked. In both, the pane must show no note.
        QCOMPARE(ui.title->text(), QString());
        break;
    }

    // Returns nullopt when a control cannot be found, so the loop reports that control by name
    // instead of dereferencing null.
    const auto isEnabled = [&](const QString& name) -> std::optional<bool> {
        if (name.startsWith(QStringLiteral("Ctrl+"))) {
            QAction* action = ui.shortcut(name);
            return action ? std::optional<bool>(action->isEnabled()) : std::nullopt;
        }
        // Translates the short names in AllControls into the names the widgets are found by. The
        // table is built once and kept across data rows.
        static const QHash<QString, QString> accessible{
            {QStringLiteral("Monitor"), QStringLiteral("Monitor clipboard")},
            {QStringLiteral("Auto-lock"), QStringLiteral("Auto-lock interval")},
            {QStringLiteral("Clear clips"), QStringLiteral("Clear clipboard on lock")},
            {QStringLiteral("New Note"), QStringLiteral("New note")},
        };
        QWidget* widget =
            quillarium::tests::findWidgetNamed(&fixture.window(), accessible.value(name, name));
        // A pinned note's Pin button is named Unpin, and an archived note's Archive button is
        // named Unarchive, so the other name is tried before giving up.
        if (widget == nullptr && name == QStringLiteral("Pin")) {
            widget = quillarium::tests::findWidgetNamed(&fixture.window(), QStringLiteral("Unpin"));
        }
        if (widget == nullptr && name == QStringLiteral("Archive")) {
            widget =
                quillarium::tests::findWidgetNamed(&fixture.window(), QStringLiteral("Unarchive"));
        }
        return widget ? std::optional<bool>(widget->isEnabled()) : std::nullopt;
    };
    // Each control is checked both ways: it must be enabled exactly when the row lists it.
    for (const QString& control : AllControls) {
        const std::optional<bool> actual = isEnabled(control);
        QVERIFY2(actual.has_value(), qPrintable(control));
        QVERIFY2(
            *actual == enabled.contains(control),
            qPrintable(QStringLiteral("%1 should be %2")
                           .arg(control, enabled.contains(control) ? QStringLiteral("enabled")
                                                                   : QStringLiteral("disabled"))));
    }
    // The pin and archive buttons must exist under the texts expected for this state.
    QVERIFY(ui.button(pinText));
    QVERIFY(ui.button(archiveText));
}

void EditorTest::tabsFollowTheOpenNotes() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 alpha = addNote(fixture, QStringLiteral("Alpha"), QStringLiteral("a"));
    const qint64 beta = addNote(fixture, QStringLiteral("Beta"), QStringLiteral("b"));
    const qint64 gamma = addNote(fixture, QStringLiteral("Gamma"), QStringLiteral("c"));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    // Gamma, the newest note, opens at start and takes the first tab.
    QCOMPARE(ui.title->text(), QStringLiteral("Gamma"));
    QVERIFY(ui.tabs->isVisible());

    QVERIFY(ui.openFromList(beta));
    QVERIFY(ui.openFromList(alpha));
    QVERIFY(ui.openFromList(beta)); // already has a tab: no second one
    // Tabs are appended in the order notes were first opened, and reopening Beta only makes its
    // tab current.
    QCOMPARE(ui.tabLabels(), (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta"),
                                          QStringLiteral("Alpha")}));
    QCOMPARE(ui.currentTabNote(), beta);

    // Picking a tab opens its note and selects its row.
    ui.tabs->setCurrentIndex(ui.tabOf(gamma));
    processEvents();
    QCOMPARE(ui.title->text(), QStringLiteral("Gamma"));
    QCOMPARE(ui.list->currentRow(), ui.rowOf(gamma));

    // Closing a tab that is not the open note's changes nothing else.
    QVERIFY(ui.closeTab(ui.tabOf(alpha)));
    QCOMPARE(ui.tabLabels(), (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));
    QCOMPARE(ui.title->text(), QStringLiteral("Gamma"));

    // Closing the open note's tab opens the one to its right...
    QVERIFY(ui.openFromList(alpha));
    // The tabs are now Gamma, Beta, Alpha, with Gamma current at index 0. Closing it must open
    // Beta, its right-hand neighbour.
    ui.tabs->setCurrentIndex(ui.tabOf(gamma));
    processEvents();
    QVERIFY(ui.closeTab(ui.tabOf(gamma)));
    QCOMPARE(ui.tabLabels(), (QStringList{QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    QCOMPARE(ui.title->text(), QStringLiteral("Beta"));
    QCOMPARE(ui.currentTabNote(), beta);
    // ...or the new last one.
    ui.tabs->setCurrentIndex(ui.tabOf(alpha));
    processEvents();
    QVERIFY(ui.closeTab(ui.tabOf(alpha)));
    QCOMPARE(ui.title->text(), QStringLiteral("Beta"));

    // The last tab empties the pane and hides the bar.
    QVERIFY(ui.closeTab(0));
    QCOMPARE(ui.tabs->count(), 0);
    QVERIFY(!ui.tabs->isVisible());
    QCOMPARE(ui.title->text(), QString());
    QCOMPARE(ui.editor->toPlainText(), QString());
    QVERIFY(!ui.button(QStringLiteral("Move to Trash"))->isEnabled());
    // Typing into the empty pane records nothing.
    QTest::keyClicks(ui.editor, QStringLiteral("nowhere"));
    QVERIFY(ui.statusText() != QStringLiteral("Unsaved changes"));
}

void EditorTest::tabLabelsUseTheFirstLineOfTheTitle() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    // The tab shows the first line, trimmed: "  First line  \nsecond line" is labelled "First
    // line".
    const qint64 twoLines =
        addNote(fixture, QStringLiteral("  First line  \nsecond line"), QStringLiteral("a"));
    // The first line is blank after trimming, so the label falls back to "Untitled". This note is
    // the newest, so it already has a tab from start-up.
    const qint64 blankFirst =
        addNote(fixture, QStringLiteral("   \nonly the second"), QStringLiteral("b"));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    QVERIFY(ui.openFromList(twoLines));
    QCOMPARE(ui.tabs->tabText(ui.tabOf(twoLines)), QStringLiteral("First line"));
    QCOMPARE(ui.tabs->tabText(ui.tabOf(blankFirst)), QStringLiteral("Untitled"));

    // Clearing the title while typing labels the tab "Untitled" at once.
    ui.title->selectAll();
    QTest::keyClick(ui.title, Qt::Key_Backspace);
    QCOMPARE(ui.tabs->tabText(ui.tabOf(twoLines)), QStringLiteral("Untitled"));
}

// Walks one note through pin, unpin, archive, trash and two restores, checking the database flags
// and where the window lands after each step.
void EditorTest::pinArchiveTrashAndRestore() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 alpha = addNote(fixture, QStringLiteral("Alpha"), QStringLiteral("a"));
    const qint64 beta = addNote(fixture, QStringLiteral("Beta"), QStringLiteral("b"));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    QVERIFY(ui.openFromList(alpha));

    ui.button(QStringLiteral("Pin"))->click();
    processEvents();
    QVERIFY(stored(fixture, alpha).isPinned);
    QVERIFY(ui.button(QStringLiteral("Unpin")));
    // Alpha was added first, so it reaches row 0 only because it is now pinned.
    QCOMPARE(ui.list->currentRow(), 0); // pinned notes head the Active list
    ui.button(QStringLiteral("Unpin"))->click();
    processEvents();
    QVERIFY(!stored(fixture, alpha).isPinned);

    // Archiving drops the note from the Active list but keeps it open.
    ui.button(QStringLiteral("Archive"))->click();
    processEvents();
    QVERIFY(stored(fixture, alpha).isArchived);
    QVERIFY(ui.button(QStringLiteral("Unarchive")));
    QCOMPARE(ui.rowOf(alpha), -1);
    QCOMPARE(ui.title->text(), QStringLiteral("Alpha"));

    // Trashing shows the trash and opens the neighbouring tab's note.
    ui.button(QStringLiteral("Move to Trash"))->click();
    processEvents();
    QVERIFY(stored(fixture, alpha).deletedAt.isValid());
    QCOMPARE(ui.view->currentIndex(), 3);
    QCOMPARE(ui.tabLabels(), QStringList{QStringLiteral("Beta")});
    QCOMPARE(ui.title->text(), QStringLiteral("Beta"));
    // Beta is open but is not in the trash list, so no row is selected.
    QCOMPARE(ui.list->currentRow(), -1);

    // A note in the trash is read-only and never saved.
    QVERIFY(ui.openFromList(alpha));
    QVERIFY(ui.title->isReadOnly() && ui.editor->isReadOnly());
    const QDateTime updatedAt = stored(fixture, alpha).updatedAt;
    QTest::keyClicks(ui.editor, QStringLiteral("ignored"));
    // 600 ms is longer than the 500 ms save delay, so any save would already have happened.
    // updatedAt must not have moved.
    QTest::qWait(600);
    QCOMPARE(ui.editor->toPlainText(), QStringLiteral("a"));
    QCOMPARE(stored(fixture, alpha).updatedAt, updatedAt);

    // An archived note comes back into the Archived view; any other into Active.
    ui.button(QStringLiteral("Restore"))->click();
    processEvents();
    QVERIFY(!stored(fixture, alpha).deletedAt.isValid());
    QCOMPARE(ui.view->currentIndex(), 2);
    QCOMPARE(ui.title->text(), QStringLiteral("Alpha"));
    QVERIFY(!ui.title->isReadOnly() && !ui.editor->isReadOnly());

    // Unarchiving and trashing again gives a plain trashed note, whose restore must land in
    // Active, index 0.
    ui.button(QStringLiteral("Unarchive"))->click();
    processEvents();
    ui.button(QStringLiteral("Move to Trash"))->click();
    processEvents();
    QVERIFY(ui.openFromList(alpha));
    ui.button(QStringLiteral("Restore"))->click();
    processEvents();
    QCOMPARE(ui.view->currentIndex(), 0);
    QCOMPARE(ui.title->text(), QStringLiteral("Alpha"));
    QCOMPARE(ui.list->currentRow(), ui.rowOf(alpha));
    QVERIFY(ui.rowOf(beta) >= 0);
}

// With no other tab to fall back on, trashing must switch to the Trash view and show the trashed
// note itself, selected and read-only, with Restore enabled.
void EditorTest::trashingTheOnlyTabOpensTheTrashReadOnly() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 alpha = addNote(fixture, QStringLiteral("Alpha"), QStringLiteral("a"));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.tabs->count(), 1);

    ui.button(QStringLiteral("Move to Trash"))->click();
    processEvents();
    QCOMPARE(ui.view->currentIndex(), 3);
    QCOMPARE(ui.title->text(), QStringLiteral("Alpha"));
    QVERIFY(ui.editor->isReadOnly());
    QCOMPARE(ui.list->currentRow(), ui.rowOf(alpha));
    QVERIFY(ui.button(QStringLiteral("Restore"))->isEnabled());
}

void EditorTest::scratchpadCommands() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    addNote(fixture, QStringLiteral("Alpha"), QStringLiteral("a"));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());

    // The shortcut opens the scratchpad view, index 4. Its note is stored with noteType
    // "scratchpad" and is selected in the list.
    ui.shortcut(QStringLiteral("Ctrl+Shift+P"))->trigger();
    processEvents();
    QCOMPARE(ui.view->currentIndex(), 4);
    QCOMPARE(ui.title->text(), QStringLiteral("Scratchpad"));
    const qint64 scratchpad = ui.currentTabNote();
    QCOMPARE(stored(fixture, scratchpad).noteType, QStringLiteral("scratchpad"));
    QCOMPARE(ui.list->currentRow(), ui.rowOf(scratchpad));

    QTest::keyClicks(ui.editor, QStringLiteral("draft"));
    QTRY_COMPARE_WITH_TIMEOUT(stored(fixture, scratchpad).plainText, QStringLiteral("draft"), 2000);

    // Clearing throws pending edits away without asking.
    QTest::keyClicks(ui.editor, QStringLiteral(" unsaved"));
    QTest::keyClick(ui.title, Qt::Key_End);
    QTest::keyClicks(ui.title, QStringLiteral(" renamed"));
    ui.button(QStringLiteral("Clear Scratchpad"))->click();
    processEvents();
    QCOMPARE(ui.title->text(), QStringLiteral("Scratchpad"));
    QCOMPARE(ui.editor->toPlainText(), QString());
    QCOMPARE(ui.tabs->tabText(ui.tabOf(scratchpad)), QStringLiteral("Scratchpad"));
    // Waiting past the save delay shows that the discarded edits are never written later by the
    // timer.
    QTest::qWait(600);
    QCOMPARE(stored(fixture, scratchpad).plainText, QString());
    QCOMPARE(stored(fixture, scratchpad).title, QStringLiteral("Scratchpad"));

    // Converting saves first and turns it into an ordinary, active note.
    QTest::keyClicks(ui.editor, QStringLiteral("keep me"));
    // Convert must save the pending "keep me" first, then change the type to "note" and move to
    // Active, where the note is listed.
    ui.button(QStringLiteral("Convert to Note"))->click();
    processEvents();
    const Note converted = stored(fixture, scratchpad);
    QCOMPARE(converted.noteType, QStringLiteral("note"));
    QCOMPARE(converted.plainText, QStringLiteral("keep me"));
    QCOMPARE(ui.view->currentIndex(), 0);
    QCOMPARE(ui.statusText(), QStringLiteral("Converted to note"));
    QCOMPARE(ui.statusBarText(), QStringLiteral("Converted to note"));
    QVERIFY(ui.rowOf(scratchpad) >= 0);
    QVERIFY(!ui.button(QStringLiteral("Convert to Note"))->isEnabled());

    // The next use of the scratchpad makes a fresh one.
    ui.shortcut(QStringLiteral("Ctrl+Shift+P"))->trigger();
    processEvents();
    QVERIFY(ui.currentTabNote() != scratchpad);
    QCOMPARE(ui.editor->toPlainText(), QString());
}

// Filter texts and whether the new note should land in the Work folder. Both the "All folders" and
// "Unassigned" filters leave the folder id at 0.
void EditorTest::newNoteGoesIntoTheFilteredFolder_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("intoFolder");
    QTest::newRow("all folders") << QStringLiteral("All folders") << false;
    QTest::newRow("unassigned") << QStringLiteral("Unassigned") << false;
    QTest::newRow("a folder") << QStringLiteral("Work") << true;
}

void EditorTest::newNoteGoesIntoTheFilteredFolder() {
    QFETCH(QString, filter);
    QFETCH(bool, intoFolder);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    quillarium::core::models::Folder folder;
    QVERIFY(fixture.folders().createFolder(QStringLiteral("Work"), 0, folder, &error));
    const qint64 pinned = addNote(fixture, QStringLiteral("Pinned"), QStringLiteral("p"));
    QVERIFY(fixture.notes().togglePinned(pinned, &error));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    // The filter is chosen by its visible text, and the search is filled so the test can show that
    // New Note clears it.
    ui.folderFilter->setCurrentIndex(ui.folderFilter->findText(filter));
    processEvents();
    QTest::keyClicks(ui.search, QStringLiteral("pin"));
    processEvents();

    ui.button(QStringLiteral("New Note"))->click();
    processEvents();
    QCOMPARE(noteCount(fixture), 2);
    // The highest id is taken as the note just created.
    const qint64 created =
        fixture.database().scalar(QStringLiteral("SELECT MAX(id) FROM notes")).toLongLong();
    QCOMPARE(stored(fixture, created).folderId, intoFolder ? folder.id : 0);
    // The new note is open, in the Active view, with the search cleared.
    QCOMPARE(ui.search->text(), QString());
    QCOMPARE(ui.view->currentIndex(), 0);
    QCOMPARE(ui.currentTabNote(), created);
    QCOMPARE(ui.title->text(), QStringLiteral("Untitled"));
    QCOMPARE(ui.list->currentRow(), ui.rowOf(created));
}

void EditorTest::lockedWindowCreatesNoNote() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    addNote(fixture, QStringLiteral("Secret"), QStringLiteral("s"));
    QVERIFY(fixture.security().setLockPassword(QStringLiteral("pw"), &error));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    // Called directly on the window because the New Note control is disabled while locked. The
    // note count must stay at the seeded one and no tab may appear.
    fixture.window().createNote();
    processEvents();
    QCOMPARE(noteCount(fixture), 1);
    QCOMPARE(ui.tabs->count(), 0);
    QVERIFY(!ui.tabs->isVisible());
}

// Checks that picking a note tab from the clipboard view returns to the last note view, here
// Pinned, and restores the note controls.
void EditorTest::noteTabLeavesTheClipboardView() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    const qint64 alpha = addNote(fixture, QStringLiteral("Alpha"), QStringLiteral("a"));
    const qint64 beta = addNote(fixture, QStringLiteral("Beta"), QStringLiteral("b"));
    QVERIFY(
        fixture.clipboard().record(QStringLiteral("copied"), QStringLiteral("Quillarium"), &error));
    QVERIFY(fixture.create());
    Widgets ui(fixture.window());
    QVERIFY(ui.complete());
    QVERIFY(ui.openFromList(alpha));
    // Alpha stays open in the pane while the list switches to the Pinned view.
    ui.view->setCurrentIndex(1); // Pinned: the last note view to come back to
    processEvents();

    ui.shortcut(QStringLiteral("Ctrl+Shift+H"))->trigger();
    processEvents();
    QCOMPARE(ui.view->currentIndex(), 5);
    QCOMPARE(ui.editor->toPlainText(), QStringLiteral("copied"));

    // Beta's tab exists because Beta was the note opened at start-up.
    ui.tabs->setCurrentIndex(ui.tabOf(beta));
    processEvents();
    QCOMPARE(ui.view->currentIndex(), 1);
    QCOMPARE(ui.title->text(), QStringLiteral("Beta"));
    QVERIFY(!ui.editor->isReadOnly());
    QVERIFY(ui.button(QStringLiteral("Pin"))->isVisible());
    QVERIFY(ui.button(QStringLiteral("Pin"))->isEnabled());
    QVERIFY(!ui.button(QStringLiteral("Copy"))->isVisible());
    // Neither seeded note is pinned, so the Pinned list is empty and the status reads "No notes",
    // even though Beta is open in the pane.
    QCOMPARE(ui.list->count(), 0); // nothing is pinned
    QCOMPARE(ui.statusText(), QStringLiteral("No notes"));
}

// Generates main(), which creates the application object and runs every test slot. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(EditorTest)
#include "tst_editor.moc"
