// Which menu entries can run in each state of the window, and the editor zoom.

#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

using namespace quillarium;
using namespace quillarium::tests;
using core::models::NoteView;

namespace {

// Every entry of the menus by "Menu/Entry" (mnemonics dropped), and whether it is enabled.
QMap<QString, bool> entryStates(QMainWindow& window) {
    // aboutToShow is emitted on each menu before it is read, so entries that refresh their enabled
    // state on opening are current. Every '&' is removed from the joined key, so "&Edit" and
    // "Select &All" become "Edit/Select All". Each menu-bar action is assumed to carry a menu.
    QMap<QString, bool> states;
    for (QAction* menu : window.menuBar()->actions()) {
        Q_EMIT menu->menu()->aboutToShow();
        for (QAction* action : menu->menu()->actions()) {
            if (!action->isSeparator()) {
                states.insert(QString(menu->text() + '/' + action->text()).remove('&'),
                              action->isEnabled());
            }
        }
    }
    return states;
}

// Returns the enabled entries, without their menu part, comma-joined in the order given. For
// example, Undo disabled and View/Trash enabled gives "Trash". No enabled entry gives an empty
// string. An entry the menus lack ends the call with "missing: <entry>", which never equals an
// expected list, so the comparison names the typo.
QString enabledOf(QMainWindow& window, const QStringList& entries) {
    const QMap<QString, bool> states = entryStates(window);
    QStringList enabled;
    for (const QString& entry : entries) {
        if (!states.contains(entry)) {
            return QStringLiteral("missing: ") + entry;
        }
        if (states.value(entry)) {
            // section('/', 1) keeps everything after the first '/'.
            enabled << entry.section('/', 1);
        }
    }
    return enabled.join(',');
}

// Fifteen entries. Their order here fixes the order of the names in every expected string.
const QStringList Checked = {"Edit/Undo",
                             "Edit/Paste",
                             "Edit/Select All",
                             "Edit/Find in Note…",
                             "Edit/Replace in Note…",
                             "View/Trash",
                             "View/Zoom In",
                             "Format/Bulleted List",
                             "Note/New Note",
                             "Note/Pin",
                             "Note/Move to Trash",
                             "Note/Restore",
                             "Note/Delete Permanently…",
                             "Note/Empty Trash…",
                             "Tools/Credentials…"};

} // namespace

class MenuStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entriesFollowTheState();
    void zoomIsKeptButNeverStored();
    void stateComesBackInTheNextWindow();
};

// One note is kept active and one is soft-deleted. The trash therefore stays non-empty, and Empty
// Trash… is expected as enabled in every unlocked state below.
void MenuStateTest::entriesFollowTheState() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    const auto note = fixture.notes().createNote(&error);
    const auto trashed = fixture.notes().createNote(&error);
    QVERIFY(note && trashed);
    QVERIFY(fixture.notes().softDeleteNote(trashed->id, &error));
    QVERIFY(fixture.create());
    auto& window = fixture.window();

    // With no note in the editor, only entries that need no note stay enabled.
    window.clearEditor();
    QCOMPARE(enabledOf(window, Checked), "Trash,Zoom In,New Note,Empty Trash…,Credentials…");

    // Editing entries turn on, but Undo stays off because nothing has been typed yet. Restore and
    // Delete Permanently stay off for an active note.
    window.loadNote(note->id);
    QCOMPARE(enabledOf(window, Checked), "Paste,Select All,Find in Note…,Replace in Note…,Trash,"
                                         "Zoom In,Bulleted List,New Note,Pin,Move to Trash,"
                                         "Empty Trash…,Credentials…");
    // Typing into the editor enables Undo.
    window.findChild<QTextEdit*>()->insertPlainText(QStringLiteral("typed"));
    QVERIFY(entryStates(window).value("Edit/Undo"));

    // For a trashed note, Select All and Find in Note stay enabled. Paste, Replace and list
    // formatting turn off, and Restore and Delete Permanently turn on.
    window.selectView(NoteView::Trash);
    window.loadNote(trashed->id);
    QCOMPARE(enabledOf(window, Checked), "Select All,Find in Note…,Trash,Zoom In,New Note,Restore,"
                                         "Delete Permanently…,Empty Trash…,Credentials…");

    // The scratchpad allows editing, but every entry that acts on a note (Pin, Move to Trash,
    // Restore, Delete) is off.
    window.openScratchpad();
    QCOMPARE(enabledOf(window, Checked), "Paste,Select All,Find in Note…,Replace in Note…,Trash,"
                                         "Zoom In,Bulleted List,New Note,Empty Trash…,"
                                         "Credentials…");

    // A password must exist before lockNow(). Once locked, every checked entry is off, including
    // New Note and View/Trash.
    QVERIFY(fixture.security().setLockPassword(QStringLiteral("secret"), &error));
    window.lockNow();
    QCOMPARE(enabledOf(window, Checked), QString());
}

void MenuStateTest::zoomIsKeptButNeverStored() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    const auto note = fixture.notes().createNote(&error);
    QVERIFY(fixture.notes().updateNote(note->id, "Zoomed", "<p>same text</p>", &error));
    QVERIFY(fixture.create());
    // The stored HTML is captured before any zoom, so it can be compared after saving.
    const QString before = fixture.notes().note(note->id, &error)->contentHtml;
    auto* editor = fixture.window().findChild<QTextEdit*>();
    const int size = editor->font().pointSize();
    fixture.window().loadNote(note->id);
    QAction* zoomIn = nullptr;
    for (QAction* menu : fixture.window().menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            // The entry is matched with its mnemonic '&', because action texts keep it.
            if (action->text() == QStringLiteral("Zoom &In")) {
                zoomIn = action;
            }
        }
    }
    QVERIFY(zoomIn != nullptr);
    zoomIn->trigger();
    zoomIn->trigger();
    // Two Zoom In steps add exactly two points, so each step is one point.
    QCOMPARE(editor->font().pointSize(), size + 2);
    QVERIFY(fixture.window().saveCurrent());
    // Saving after the zoom leaves the note's HTML exactly as it was, so the zoom never reaches
    // the note content.
    QCOMPARE(fixture.notes().note(note->id, &error)->contentHtml, before);

    fixture.destroyWindow();
    QVERIFY(fixture.create());
    // A new window on the same fixture starts at the zoomed size.
    QCOMPARE(fixture.window().findChild<QTextEdit*>()->font().pointSize(), size + 2);
}

void MenuStateTest::stateComesBackInTheNextWindow() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    const auto first = fixture.notes().createNote(&error);
    const auto second = fixture.notes().createNote(&error);
    const auto third = fixture.notes().createNote(&error);
    QVERIFY(first && second && third);
    QVERIFY(fixture.create());
    // The first note is loaded again after the second, so it is the current tab. Neither load adds
    // a tab for the third note.
    fixture.window().loadNote(first->id);
    fixture.window().loadNote(second->id);
    fixture.window().loadNote(first->id);
    fixture.window().resize(900, 640);
    fixture.window().selectView(NoteView::Pinned);
    QList<qint64> open;
    for (int index = 0; index < fixture.window().findChild<QTabBar*>()->count(); ++index) {
        open << fixture.window().findChild<QTabBar*>()->tabData(index).toLongLong();
    }
    QVERIFY(open.contains(first->id) && open.contains(second->id));
    // close() must be accepted before the window is destroyed. The second window then starts from
    // whatever this one left behind.
    QVERIFY(fixture.window().close());
    fixture.destroyWindow();

    QVERIFY(fixture.create());
    auto& window = fixture.window();
    auto* tabs = window.findChild<QTabBar*>();
    QList<qint64> reopened;
    for (int index = 0; index < tabs->count(); ++index) {
        reopened << tabs->tabData(index).toLongLong();
    }
    // Tabs come back in the same order, the first note is current again, the 900x640 size is kept,
    // and the Pinned view entry is checked.
    QCOMPARE(reopened, open);
    QCOMPARE(tabs->tabData(tabs->currentIndex()).toLongLong(), first->id);
    QCOMPARE(window.size(), QSize(900, 640));
    QVERIFY(entryStates(window).value("View/Pinned"));
}

QTEST_MAIN(MenuStateTest)
#include "tst_menu_state.moc"
