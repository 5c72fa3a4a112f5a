// The note editor as a user meets it: where typed text goes after each
// formatting control, checklists, links, the editor font on stored notes,
// headings after reloading, paste, and the keys of a tabbed editor.

#include "core/services/DesktopService.h"
#include "core/services/NoteLimits.h"
#include "support/WindowFixture.h"
#include "ui/windows/NoteEditor.h"
#include "ui/windows/NoteListView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

using namespace quillarium;
using namespace quillarium::tests;
using ui::windows::NoteEditor;
using ui::windows::NoteListView;

namespace {

// Drives the main window with real key presses, mouse clicks and clipboard contents, then checks
// the editor's text, its character and block formats, the stored notes and the status bar.
// EditorWindow stores one note per HTML body in a fixture database, creates and activates the
// window, finds the editor and title field by object name and loads the first note. Each test then
// acts through its type, press and focus helpers. NoteEditorTest registers itself as the handler
// for http, https and mailto URLs in init and removes it in cleanup, so opened links are only
// recorded in m_opened. Data-driven tests pair a _data slot with rows read back by QFETCH.
const QString Open = QString(QChar(0x2610)) + QLatin1Char(' ');
// The mark of a ticked item, where Open marks an unticked one. A checklist line's text starts with
// one of these two-character prefixes, so a position in the item's own text lies two past its
// offset within the words.
const QString Done = QString(QChar(0x2611)) + QLatin1Char(' ');

// A window with notes made from the given HTML bodies, the first one open
// and the window active, so that shortcuts and focus behave as for a user.
class EditorWindow {
public:
    // QVERIFY returns from the constructor on failure, leaving ready false, so every test checks
    // w.ready before going on. prepare runs after the notes are stored but before the window
    // exists, so a setting it writes is already there when the window first loads.
    explicit EditorWindow(const QStringList& bodies,
                          const std::function<void(WindowFixture&)>& prepare = {}) {
        QVERIFY2(fixture.database().open(), qPrintable(fixture.database().lastError()));
        QString error;
        int number = 0;
        for (const QString& html : bodies) {
            // Each body becomes its own note titled "Note 1", "Note 2" and so on. ids keeps the
            // same order, so ids.at(i) belongs to bodies[i].
            auto note = fixture.notes().createNote(0, &error);
            QVERIFY2(note.has_value(), qPrintable(error));
            QVERIFY2(fixture.notes().updateNote(note->id, QStringLiteral("Note %1").arg(++number),
                                                html, &error),
                     qPrintable(error));
            ids.append(note->id);
        }
        // The hook sees the filled database but no window yet.
        if (prepare) {
            prepare(fixture);
        }
        // The window is built only now, after the notes and any settings from prepare exist.
        QVERIFY(fixture.create());
        // Shortcuts and focus changes reach widgets only in the active window. The wait fails the
        // test if activation never happens.
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        editor = findNamed<NoteEditor>(&window(), QStringLiteral("Note body"));
        title = findNamed<QLineEdit>(&window(), QStringLiteral("Note title"));
        QVERIFY(editor != nullptr && title != nullptr);
        // With no bodies nothing is loaded, which leaves the editor in the empty, read-only state
        // that nothingOpenMeansReadOnlyAndNewNoteNamesFirst checks.
        if (!ids.isEmpty()) {
            window().loadNote(ids.first());
            // The cursor starts at the end of the first note, where the typing in most tests
            // lands.
            focusEditorAt(-1);
        }
        // Set last, so any failed check above leaves it false.
        ready = true;
    }

    ui::windows::MainWindow& window() { return fixture.window(); }
    // The plain text includes the checklist marks and uses "\n" between blocks.
    QString text() const { return editor->toPlainText(); }
    QString statusBarText() { return window().statusBar()->currentMessage(); }
    // Focus in the editor with the cursor at `position` (-1: the end).
    void focusEditorAt(int position) {
        // Focus is given before the cursor moves, and processEvents delivers the focus events
        // before the next keys arrive.
        editor->setFocus();
        QTextCursor cursor = editor->textCursor();
        if (position < 0) {
            cursor.movePosition(QTextCursor::End);
        } else {
            cursor.setPosition(position);
        }
        editor->setTextCursor(cursor);
        processEvents();
    }
    // Keys go where a user's keys go: to the widget with the focus.
    void type(const QString& keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Callers such as the step lambda in tabKeys pass keys as int, which is cast back to
        // Qt::Key here.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        processEvents();
    }
    // QTextCursor::charFormat gives the format of the character before the cursor. Placing the
    // cursor at position + 1 therefore reads the character at position. In "see site now",
    // formatAt(6) reads the 't' inside the link and formatAt(9) reads the 'n' after it.
    QTextCharFormat formatAt(int position) {
        QTextCursor cursor(editor->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }
    // Reads the note from the store, not the editor. A missing note gives a default Note whose
    // empty fields make the following comparison fail.
    core::models::Note stored(qint64 id) {
        QString error;
        const auto note = fixture.notes().note(id, &error);
        return note.value_or(core::models::Note{});
    }

    // Owns the database, the note service and the window that every other member works through.
    WindowFixture fixture;
    QList<qint64> ids;
    NoteEditor* editor = nullptr;
    QLineEdit* title = nullptr;
    // True only when every check in the constructor passed.
    bool ready = false;
};

// Called before the click or call that opens the dialog. The callback fills in and accepts a
// QInputDialog, and it closes any other dialog so the test does not block on it.
void answerLinkDialog(const QString& answer) {
    answerNextModal([answer](QWidget* dialog) {
        if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
            input->setTextValue(answer);
            input->accept();
        } else {
            dialog->close();
        }
    });
}

// QClipboard::setMimeData takes ownership of the data, so callers hand over a new QMimeData and
// never delete it. processEvents lets the clipboard change be seen before pasting.
void putOnClipboard(QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data);
    processEvents();
}

} // namespace

// QtTest runs each private slot as a test, calls init before and cleanup after each one, and feeds
// a slot the rows of the _data slot with the same name.
class NoteEditorTest : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // The desktop's URL handler during the tests.
    void openUrl(const QUrl& url) { m_opened.append(url); }

private Q_SLOTS:
    void init();
    void cleanup();
    void typingContinuesInTheTextAfterEachControl_data();
    void typingContinuesInTheTextAfterEachControl();
    void checklistToggleKeepsTheCursor_data();
    void checklistToggleKeepsTheCursor();
    void checklistReturnAndClick();
    void nothingOpenMeansReadOnlyAndNewNoteNamesFirst();
    void typingAfterALinkIsPlainText();
    void linksOpenOnlyForWebAndMailAddresses();
    void linkDialogAddsOrRefusesTheScheme_data();
    void linkDialogAddsOrRefusesTheScheme();
    void editorFontAppliesToStoredNotes();
    void headingsLookTheSameAfterReloading();
    void pasteKeepsStructureAndDropsForeignStyles();
    void pasteOfAnImageIsRefused();
    void pasteAsPlainText();
    void pasteThatWouldMakeTheNoteTooLongIsRefused_data();
    void pasteThatWouldMakeTheNoteTooLongIsRefused();
    void tabKeys();
    void searchEscapeAndNoteListKeys();

private:
    // The URLs handed to the handler, in order. init clears it.
    QList<QUrl> m_opened;
};

// setUrlHandler calls the named method by name, which works because openUrl is declared as a slot.
// QDesktopServices::openUrl for these three schemes then lands in m_opened.
void NoteEditorTest::init() {
    m_opened.clear();
    for (const char* scheme : {"http", "https", "mailto"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
    }
}

// Removing the handlers keeps them from pointing at this object after the test.
void NoteEditorTest::cleanup() {
    for (const char* scheme : {"http", "https", "mailto"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

// Each row names a toolbar button by its object name. "[heading]" stands for the heading combo box
// instead.
void NoteEditorTest::typingContinuesInTheTextAfterEachControl_data() {
    QTest::addColumn<QString>("control");
    for (const char* control : {"B", "I", "U", "S", "List", "1.", "Left", "Center", "Right", "Just",
                                ">", "<", "[heading]", "Link", "Undo"}) {
        QTest::newRow(control) << QString::fromUtf8(control);
    }
    // The checklist button's object name is the ticked mark itself.
    QTest::newRow("checklist") << QString(QChar(0x2611));
}

void NoteEditorTest::typingContinuesInTheTextAfterEachControl() {
    QFETCH(QString, control);
    EditorWindow w({QStringLiteral("<p>bread</p>")});
    QVERIFY(w.ready);
    // Typing "s" first gives Undo a real change to act on.
    if (control == QStringLiteral("Undo")) {
        w.type(QStringLiteral("s")); // something to undo
    }

    // The control takes the focus as a mouse click on it would, then acts.
    if (control == QStringLiteral("[heading]")) {
        // The heading control is found by having a "Heading 1" entry rather than by name. If more
        // than one combo matches, the last one found is used.
        QComboBox* heading = nullptr;
        for (QComboBox* combo : w.window().findChildren<QComboBox*>()) {
            if (combo->findText(QStringLiteral("Heading 1")) >= 0) {
                heading = combo;
            }
        }
        QVERIFY(heading != nullptr);
        heading->setFocus();
        QTest::keyClick(heading, Qt::Key_Down); // chooses "Heading 1"
        QCOMPARE(heading->currentText(), QStringLiteral("Heading 1"));
    } else {
        // The row's text is the button's object name.
        auto* button = findNamed<QToolButton>(&w.window(), control);
        QVERIFY2(button != nullptr, qPrintable(control));
        button->setFocus();
        // The click opens a modal dialog, so its answer must be arranged before the click.
        if (control == QStringLiteral("Link")) {
            answerLinkDialog(QStringLiteral("https://example.com"));
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
    processEvents(10);
    // After a dialog the window manager activates the window again.
    w.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window()));

    // Whatever the control did, the focus must be back in the editor.
    QCOMPARE(QApplication::focusWidget(), w.editor);
    w.type(QStringLiteral("XY"));
    // Only containment is checked, because some controls add text of their own. Link, for example,
    // inserts the address.
    QVERIFY2(w.text().contains(QStringLiteral("XY")), qPrintable(w.text()));
}

// position is the cursor's place in "bread" before toggling, and toggles counts the Ctrl+Shift+C
// presses. In the "middle" row the cursor sits at 2, "br|ead". The toggle puts the mark in front,
// and the cursor stays between 'r' and 'e', so XY gives Open + "brXYead".
void NoteEditorTest::checklistToggleKeepsTheCursor_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("toggles");
    QTest::addColumn<QString>("expected");
    QTest::newRow("end") << 5 << 1 << Open + QStringLiteral("breadXY");
    QTest::newRow("start") << 0 << 1 << Open + QStringLiteral("XYbread");
    QTest::newRow("middle") << 2 << 1 << Open + QStringLiteral("brXYead");
    // The first toggle makes an open item and the second ticks it.
    QTest::newRow("ticked at the end") << 5 << 2 << Done + QStringLiteral("breadXY");
}

void NoteEditorTest::checklistToggleKeepsTheCursor() {
    QFETCH(int, position);
    QFETCH(int, toggles);
    QFETCH(QString, expected);
    EditorWindow w({QStringLiteral("<p>bread</p>")});
    QVERIFY(w.ready);
    w.focusEditorAt(position);
    for (int i = 0; i < toggles; ++i) {
        // Ctrl+Shift+C is the checklist toggle.
        w.press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    }
    w.type(QStringLiteral("XY"));
    QCOMPARE(w.text(), expected);

    // Each toggle is one undo step.
    w.editor->undo(); // the typing
    // Undoes the toggles from last to first. After each undo the text has i toggles left, so with
    // two toggles the first undo leaves the open item and the second leaves plain "bread".
    for (int i = toggles - 1; i >= 0; --i) {
        w.editor->undo();
        QCOMPARE(w.text(), i == 1 ? Open + QStringLiteral("bread") : QStringLiteral("bread"));
    }
}

void NoteEditorTest::checklistReturnAndClick() {
    // The note starts as one open item, with the constructor's cursor at its end.
    EditorWindow w({QStringLiteral("<p>%1bread</p>").arg(Open)});
    QVERIFY(w.ready);

    // Return at the end of an item starts a new open one.
    w.press(Qt::Key_Return);
    w.type(QStringLiteral("milk"));
    QCOMPARE(w.text(), Open + QStringLiteral("bread\n") + Open + QStringLiteral("milk"));
    // Return on an empty item ends the list.
    w.press(Qt::Key_Return);
    // The first Return after "milk" adds an empty open item.
    QCOMPARE(w.text(), Open + QStringLiteral("bread\n") + Open + QStringLiteral("milk\n") + Open);
    w.press(Qt::Key_Return);
    // The Return on that empty item drops its mark and leaves an empty last line without one,
    // where "done" goes.
    QCOMPARE(w.text(), Open + QStringLiteral("bread\n") + Open + QStringLiteral("milk\n"));
    w.type(QStringLiteral("done"));
    QCOMPARE(w.editor->document()->lastBlock().text(), QStringLiteral("done"));
    // Return continuing the list is one undo step.
    w.editor->undo(); // "done"
    w.editor->undo(); // the list's end
    w.editor->undo(); // the empty item
    // Three undos bring the text back to its state right after "milk" was typed.
    QCOMPARE(w.text(), Open + QStringLiteral("bread\n") + Open + QStringLiteral("milk"));

    // A click on the mark ticks the item, a second one unticks it; the text
    // cursor stays where it was.
    const QTextBlock first = w.editor->document()->firstBlock();
    // The cursor rectangle at the block's start gives the mark's left edge, and one character
    // later its right edge. The midpoint, at the line's vertical centre, lies on the mark.
    QTextCursor atMark(first);
    const QRect before = w.editor->cursorRect(atMark);
    atMark.movePosition(QTextCursor::NextCharacter);
    const QRect after = w.editor->cursorRect(atMark);
    const QPoint onMark((before.left() + after.left()) / 2, before.center().y());
    // Recorded so the check below can show that a click on the mark leaves the cursor alone.
    const int cursorBefore = w.editor->textCursor().position();
    QTest::mouseClick(w.editor->viewport(), Qt::LeftButton, {}, onMark);
    QCOMPARE(w.editor->document()->firstBlock().text(), Done + QStringLiteral("bread"));
    QCOMPARE(w.editor->textCursor().position(), cursorBefore);
    // Ticking by click is one undo step.
    w.editor->undo();
    QCOMPARE(w.editor->document()->firstBlock().text(), Open + QStringLiteral("bread"));

    // A click on the text of the item only moves the cursor.
    QTextCursor inText(first);
    // Offset 4 in the block is two characters into "bread", past the two-character mark.
    inText.setPosition(first.position() + 4);
    QTest::mouseClick(w.editor->viewport(), Qt::LeftButton, {},
                      w.editor->cursorRect(inText).center());
    QCOMPARE(w.editor->document()->firstBlock().text(), Open + QStringLiteral("bread"));
}

void NoteEditorTest::nothingOpenMeansReadOnlyAndNewNoteNamesFirst() {
    // No bodies, so no note is loaded.
    EditorWindow w({});
    QVERIFY(w.ready);
    QVERIFY(w.editor->isReadOnly());
    QVERIFY(w.title->isReadOnly());
    QCOMPARE(w.editor->placeholderText(), QStringLiteral("Create a note with New Note (Ctrl+N)"));
    w.editor->setFocus();
    // The keys go straight to the editor rather than to the focus widget, proving that the
    // read-only editor drops them.
    QTest::keyClicks(w.editor, QStringLiteral("lost"));
    QVERIFY(w.text().isEmpty());

    // Ctrl+N: the title field has the focus; typing names the note and
    // Return goes on to the text.
    QTest::keyClick(w.editor, Qt::Key_N, Qt::ControlModifier);
    // Lets the shortcut's handler run before the focus is checked.
    processEvents();
    QCOMPARE(QApplication::focusWidget(), w.title);
    // Creating a note makes the editor writable.
    QVERIFY(!w.editor->isReadOnly());
    w.type(QStringLiteral("Groceries"));
    w.press(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.editor);
    w.type(QStringLiteral("milk"));
    // saveCurrent writes the editor's title and text to the store, which is then read back through
    // the note service.
    QVERIFY(w.window().saveCurrent());
    QString error;
    const auto notes = w.fixture.notes().notes(core::models::NoteView::Active, &error);
    // Exactly one active note exists, since the window started with none.
    QCOMPARE(notes.size(), std::size_t(1));
    QCOMPARE(notes.front().title, QStringLiteral("Groceries"));
    QCOMPARE(notes.front().plainText, QStringLiteral("milk"));

    // The button does the same, with the title's text selected.
    QVERIFY(clickButton(&w.window(), QStringLiteral("New Note")));
    processEvents();
    QCOMPARE(QApplication::focusWidget(), w.title);
    // The whole default title is selected, so typing replaces it.
    QCOMPARE(w.title->selectedText(), w.title->text());
}

void NoteEditorTest::typingAfterALinkIsPlainText() {
    // The constructor leaves the cursor right after the link's last character.
    EditorWindow w({QStringLiteral("<p>see <a href=\"https://a.example\">site</a></p>")});
    QVERIFY(w.ready);
    w.type(QStringLiteral(" now"));
    QCOMPARE(w.text(), QStringLiteral("see site now"));
    QVERIFY(w.formatAt(6).isAnchor());
    QVERIFY(!w.formatAt(9).isAnchor());
    QVERIFY(!w.formatAt(9).fontUnderline());
    // Inside the link typing stays part of it.
    w.focusEditorAt(6);
    w.type(QStringLiteral("t"));
    QVERIFY(w.formatAt(6).isAnchor());
    QCOMPARE(w.formatAt(6).anchorHref(), QStringLiteral("https://a.example"));
}

void NoteEditorTest::linksOpenOnlyForWebAndMailAddresses() {
    // The positions are "web" at 0–2, "mail" at 4–7 and "file" at 9–12. So pointAt(1), pointAt(5)
    // and pointAt(10) fall inside the three links.
    EditorWindow w({QStringLiteral("<p><a href=\"https://a.example/x\">web</a> "
                                   "<a href=\"mailto:me@a.example\">mail</a> "
                                   "<a href=\"file:///etc/passwd\">file</a></p>")});
    QVERIFY(w.ready);
    // The centre of the thin cursor rectangle, moved 2 px right so the click lands on the
    // character after position rather than on the boundary.
    const auto pointAt = [&w](int position) {
        QTextCursor cursor(w.editor->document());
        cursor.setPosition(position);
        return w.editor->cursorRect(cursor).center() + QPoint(2, 0);
    };

    // A plain click only places the cursor; Ctrl+click opens.
    QTest::mouseClick(w.editor->viewport(), Qt::LeftButton, {}, pointAt(1));
    QVERIFY(m_opened.isEmpty());
    QTest::mouseClick(w.editor->viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(1));
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://a.example/x"))});
    QTest::mouseClick(w.editor->viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(5));
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(m_opened.last(), QUrl(QStringLiteral("mailto:me@a.example")));
    // The file link is not passed to the handler: the count stays at 2 and the status bar says
    // why.
    QTest::mouseClick(w.editor->viewport(), Qt::LeftButton, Qt::ControlModifier, pointAt(10));
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(w.statusBarText(),
             QStringLiteral("Not opened: only http, https and mailto links can be opened."));

    // The context menu offers the link and plain paste.
    std::unique_ptr<QMenu> menu(w.editor->createNoteContextMenu(pointAt(1)));
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << action->text();
    }
    QCOMPARE(entries.first(), QStringLiteral("Open Link"));
    QVERIFY(entries.contains(QStringLiteral("Paste as Plain Text")));
    // Triggering "Open Link" opens the web link under the point, the third recorded URL.
    menu->actions().first()->trigger();
    QCOMPARE(m_opened.size(), 3);
    std::unique_ptr<QMenu> onFile(w.editor->createNoteContextMenu(pointAt(10)));
    // Over the file link the menu does not start with "Open Link".
    QCOMPARE(onFile->actions().first()->text().contains(QStringLiteral("Open Link")), false);
}

// answer is what the dialog receives and href the link expected in the text. An empty href means
// the answer must be refused.
void NoteEditorTest::linkDialogAddsOrRefusesTheScheme_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("href");
    QTest::newRow("web address") << "https://a.example/p"
                                 << "https://a.example/p";
    // An address without a scheme gets https.
    QTest::newRow("no scheme") << "a.example/p"
                               << "https://a.example/p";
    QTest::newRow("host and port") << "a.example:8080"
                                   << "https://a.example:8080";
    // An address with '@' and no scheme gets mailto.
    QTest::newRow("mail address") << "me@a.example"
                                  << "mailto:me@a.example";
    QTest::newRow("mailto") << "mailto:me@a.example"
                            << "mailto:me@a.example";
    QTest::newRow("other scheme") << "javascript:alert(1)"
                                  << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    // A scheme with nothing after it is refused.
    QTest::newRow("only the offered scheme") << "https://"
                                             << "";
}

void NoteEditorTest::linkDialogAddsOrRefusesTheScheme() {
    QFETCH(QString, answer);
    QFETCH(QString, href);
    EditorWindow w({QStringLiteral("<p>go </p>")});
    QVERIFY(w.ready);
    // applyLink opens the modal dialog, so the answer is arranged first.
    answerLinkDialog(answer);
    w.window().applyLink();
    processEvents();
    w.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window()));
    // On refusal the text is unchanged, the status bar gives the reason and the editor gets the
    // focus back.
    if (href.isEmpty()) {
        QCOMPARE(w.text(), QStringLiteral("go "));
        QVERIFY(w.statusBarText().startsWith(QStringLiteral("Link not added: ")));
        QCOMPARE(QApplication::focusWidget(), w.editor);
        return;
    }
    // With nothing selected, the address itself is inserted as the link's text after "go ".
    // formatAt(3) reads its first character.
    QCOMPARE(w.text(), QStringLiteral("go ") + href);
    QCOMPARE(w.formatAt(3).anchorHref(), href);
    // The cursor is after the link, and typing there is plain text.
    w.type(QStringLiteral("!"));
    // The last character, the typed "!", is outside the link.
    QVERIFY(!w.formatAt(w.text().size() - 1).isAnchor());
}

void NoteEditorTest::editorFontAppliesToStoredNotes() {
    // A body saved by an earlier version: the editor's fixed-width family and
    // size on every span, with a bold word, a heading and a chosen size.
    const QString legacy = QStringLiteral(
        "<html><body style=\" font-family:'Sans Serif'; font-size:9pt;\">"
        "<h2><span style=\" font-family:'monospace'; font-size:15pt; font-weight:700;\">Plan"
        "</span></h2>"
        "<p><span style=\" font-family:'monospace'; font-size:12pt;\">plain </span>"
        "<span style=\" font-family:'monospace'; font-size:12pt; font-weight:700;\">bold</span>"
        "<span style=\" font-family:'Impact'; font-size:20pt;\"> own</span></p></body></html>");
    // The editor font is written before the window exists, so the first load already uses Serif
    // 14.
    EditorWindow w({legacy}, [](WindowFixture& fixture) {
        QString error;
        QVERIFY(core::services::DesktopService(fixture.database().shared())
                    .setEditorFont(QStringLiteral("Serif"), 14, &error));
    });
    QVERIFY(w.ready);
    const QFont editorFont = w.editor->document()->defaultFont();
    QCOMPARE(editorFont.family(), QStringLiteral("Serif"));
    // Resolving the span's font against the editor's default font fills every property the span
    // does not set, giving what is shown.
    const auto shown = [&w, &editorFont](int position) {
        return w.formatAt(position).font().resolve(editorFont);
    };
    // "Plan" is at 0–3, then the line break, "plain " at 5–10, "bold" at 11–14 and " own" at
    // 15–18. So positions 1, 6, 11 and 16 sample the heading, the plain word, the bold word and "
    // own".
    QCOMPARE(w.text(), QStringLiteral("Plan\nplain bold own"));
    // The old family and its size are gone; everything else stays.
    QVERIFY(!w.formatAt(6).hasProperty(QTextFormat::FontFamilies));
    // The plain span's 12 pt is gone, so the 14 pt of the editor font shows.
    QCOMPARE(shown(6).pointSizeF(), 14.0);
    QCOMPARE(shown(11).weight(), QFont::Bold);
    QVERIFY(!w.formatAt(11).hasProperty(QTextFormat::FontFamilies));
    // The heading's 15 pt, unlike the 12 pt of the plain spans, stays.
    QCOMPARE(shown(1).pointSizeF(), 15.0);
    // A family and size the user chose on a span are kept.
    QCOMPARE(w.formatAt(16).fontFamilies().toStringList(), QStringList{QStringLiteral("Impact")});
    QCOMPARE(shown(16).pointSizeF(), 20.0);
    // The cleanup done on load is not an undo step.
    QVERIFY(w.editor->document()->isUndoAvailable() == false);

    // Stored clean on the next save: no family of the editor's on any span.
    w.type(QStringLiteral("!"));
    QVERIFY(w.window().saveCurrent());
    const QString stored = w.stored(w.ids.first()).contentHtml;
    QVERIFY2(!stored.contains(QStringLiteral("monospace")), qPrintable(stored));
    // Counting starts at </head>, so only the body is counted and not the style sheet in the head.
    const QString body = stored.mid(stored.indexOf(QStringLiteral("</head>")));
    QCOMPARE(body.count(QStringLiteral("font-family")), 2); // the body's and " own"'s

    // A new font applies at once to the open note and to a new one, and
    // after a restart to the stored ones.
    QString error;
    // The new font is written to the settings, and applyEditorFont makes the open window use it.
    core::services::DesktopService desktop(w.fixture.database().shared());
    QVERIFY(desktop.setEditorFont(QStringLiteral("Monospace"), 11, &error));
    w.window().applyEditorFont();
    QCOMPARE(w.formatAt(6).font().resolve(w.editor->document()->defaultFont()).pointSizeF(), 11.0);
    QVERIFY(w.window().saveCurrent());
    // Opening a new note and loading the first one again reads it back from the store. Its plain
    // span carries neither family nor size.
    w.window().createNote();
    w.window().loadNote(w.ids.first());
    QVERIFY(!w.formatAt(6).hasProperty(QTextFormat::FontFamilies));
    QVERIFY(!w.formatAt(6).hasProperty(QTextFormat::FontPointSize));
    // Destroying and recreating the window acts as a restart. w.editor belonged to the old window,
    // so the new editor is looked up.
    w.fixture.destroyWindow();
    QVERIFY(w.fixture.create());
    auto* reopened = findNamed<NoteEditor>(&w.window(), QStringLiteral("Note body"));
    w.window().loadNote(w.ids.first());
    QTextCursor cursor(reopened->document());
    // A cursor at 7 reads the character at 6, in "plain".
    cursor.setPosition(7);
    QVERIFY(!cursor.charFormat().hasProperty(QTextFormat::FontFamilies));
    QCOMPARE(reopened->document()->defaultFont().pointSizeF(), 11.0);
}

void NoteEditorTest::headingsLookTheSameAfterReloading() {
    EditorWindow w({QStringLiteral("<p>Title line</p><p>text</p>")});
    QVERIFY(w.ready);
    w.focusEditorAt(0);
    // Makes the first block a level-2 heading, and editing records how it looks right after being
    // chosen.
    w.window().applyHeading(2);
    const QFont editing = w.formatAt(1).font().resolve(w.editor->document()->defaultFont());
    QVERIFY(w.window().saveCurrent());
    // Reloaded twice, as after two restarts.
    for (int round = 0; round < 2; ++round) {
        w.window().loadNote(w.ids.first());
        const QFont reloaded = w.formatAt(1).font().resolve(w.editor->document()->defaultFont());
        QCOMPARE(reloaded.weight(), editing.weight());
        QCOMPARE(reloaded.pointSizeF(), editing.pointSizeF());
        QCOMPARE(w.editor->document()->firstBlock().blockFormat().headingLevel(), 2);
        // Each round saves after an edit, so the next round loads a body the editor itself wrote.
        w.type(QStringLiteral(" "));
        QVERIFY(w.window().saveCurrent());
    }
    // A heading stored without a size of its own (imported) shows in the size
    // of the editor's headings, as it would after choosing it.
    QString error;
    // The body is stored through the note service, not through the editor, as an import would be.
    QVERIFY(w.fixture.notes().updateNote(w.ids.first(), QStringLiteral("Imported"),
                                         QStringLiteral("<h1>Imported</h1><p>x</p>"), &error));
    w.window().loadNote(w.ids.first());
    // The h1 without a size shows at 18 pt.
    QCOMPARE(w.formatAt(1).font().resolve(w.editor->document()->defaultFont()).pointSizeF(), 18.0);
    // Clearing the heading and setting level 2 again, then saving, stores the heading in the
    // editor's own form.
    w.window().applyHeading(0);
    w.window().applyHeading(2);
    QVERIFY(w.window().saveCurrent());

    // Return at the end of the heading goes on in body text.
    w.focusEditorAt(0);
    // End and Return at the end of the heading start a new block.
    w.press(Qt::Key_End);
    w.press(Qt::Key_Return);
    w.type(QStringLiteral("body"));
    const QTextBlock after = w.editor->document()->findBlockByNumber(1);
    QCOMPARE(after.text(), QStringLiteral("body"));
    QCOMPARE(after.blockFormat().headingLevel(), 0);
    // The new block carries no point size over from the heading.
    QVERIFY(!w.formatAt(after.position()).hasProperty(QTextFormat::FontPointSize));

    // Bold set or taken away on a heading stays as it was set.
    for (int round = 0; round < 2; ++round) {
        w.focusEditorAt(0);
        // The selection runs from the start to the end of the first block, which is the heading.
        // The weight after applyBold is recorded and must survive saving and reloading. The two
        // rounds apply bold twice, each to the result of the round before.
        QTextCursor all = w.editor->textCursor();
        all.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        w.editor->setTextCursor(all);
        w.window().applyBold();
        const int weight = w.formatAt(1).fontWeight();
        QVERIFY(w.window().saveCurrent());
        w.window().loadNote(w.ids.first());
        QCOMPARE(w.formatAt(1).fontWeight(), weight);
    }
}

void NoteEditorTest::pasteKeepsStructureAndDropsForeignStyles() {
    EditorWindow w({QStringLiteral("<p>x</p>")});
    QVERIFY(w.ready);
    auto* data = new QMimeData;
    // The pasted HTML carries backgrounds, colours, a size and a family that must go, and a
    // heading, inline styles, a link and a list that must stay.
    data->setHtml(QStringLiteral(
        "<body style=\"background:#000000\"><h1 style=\"color:#fff\">Big</h1>"
        "<p style=\"background-color:#202020\"><span style=\"color:red; "
        "background-color:#000000; font-size:28pt; font-family:Impact\"><b>bold</b> <i>it</i> "
        "<u>un</u> <s>st</s> <a href=\"https://a.example\" style=\"color:#00ff00\">link</a>"
        "</span></p><ul><li>item</li></ul></body>"));
    data->setText(QStringLiteral("Big\nbold it un st link\nitem"));
    putOnClipboard(data);
    w.editor->paste();
    // The heading's text joins the block holding "x", giving "xBig".
    QCOMPARE(w.text(), QStringLiteral("xBig\nbold it un st link\nitem"));

    QTextDocument* document = w.editor->document();
    // Every block and every fragment is checked, so a foreign style left on any piece of the paste
    // fails with that piece's text.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QVERIFY(!block.blockFormat().hasProperty(QTextFormat::BackgroundBrush));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QString what = it.fragment().text();
            QVERIFY2(!format.hasProperty(QTextFormat::BackgroundBrush), qPrintable(what));
            QVERIFY2(!format.hasProperty(QTextFormat::FontFamilies), qPrintable(what));
            // The heading's text has the size of this editor's headings, not 28 pt.
            if (what == QStringLiteral("Big")) {
                QCOMPARE(format.fontPointSize(), 18.0);
            } else {
                QVERIFY2(!format.hasProperty(QTextFormat::FontPointSize), qPrintable(what));
            }
            // Links may keep a foreground, which must be the palette's link colour rather than the
            // pasted green.
            if (!format.isAnchor()) {
                QVERIFY2(!format.hasProperty(QTextFormat::ForegroundBrush), qPrintable(what));
            }
        }
    }
    // In "bold it un st link", offsets 0, 5, 8, 11 and 15 fall in "bold", "it", "un", "st" and
    // "link".
    const int line = document->findBlockByNumber(1).position();
    QCOMPARE(w.formatAt(line).fontWeight(), int(QFont::Bold));
    QVERIFY(w.formatAt(line + 5).fontItalic());
    QVERIFY(w.formatAt(line + 8).fontUnderline());
    QVERIFY(w.formatAt(line + 11).fontStrikeOut());
    QCOMPARE(w.formatAt(line + 15).anchorHref(), QStringLiteral("https://a.example"));
    QCOMPARE(w.formatAt(line + 15).foreground().color(), w.editor->palette().color(QPalette::Link));
    // The last block, "item", is still in a list.
    QVERIFY(document->lastBlock().textList() != nullptr);
    // One paste, one undo step.
    w.editor->undo();
    QCOMPARE(w.text(), QStringLiteral("x"));
}

void NoteEditorTest::pasteOfAnImageIsRefused() {
    EditorWindow w({QStringLiteral("<p>keep</p>")});
    QVERIFY(w.ready);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto* data = new QMimeData;
    data->setImageData(image);
    putOnClipboard(data);
    // Ctrl+V goes to the focused editor.
    w.press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.text(), QStringLiteral("keep"));
    QCOMPARE(w.statusBarText(), QStringLiteral("Paste refused: images are not stored in notes."));

    // Text with an image in it: the text comes, the image does not.
    auto* mixed = new QMimeData;
    mixed->setHtml(QStringLiteral("<p>caption <img src=\"data:image/png;base64,AAAA\"></p>"));
    putOnClipboard(mixed);
    w.press(Qt::Key_V, Qt::ControlModifier);
    // The caption's text is added at the end of "keep".
    QCOMPARE(w.text(), QStringLiteral("keepcaption "));
    QCOMPARE(w.statusBarText(),
             QStringLiteral("Pasted without its images: images are not stored in notes."));
}

void NoteEditorTest::pasteAsPlainText() {
    EditorWindow w({QStringLiteral("<p>a</p>")});
    QVERIFY(w.ready);
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b style=\"color:red\">loud</b>"));
    data->setText(QStringLiteral("loud"));
    putOnClipboard(data);
    // Ctrl+Shift+V takes the text form of the clipboard, not the bold red HTML.
    w.press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.text(), QStringLiteral("aloud"));
    // Position 2 in "aloud" is the first pasted character, 'o'.
    QCOMPARE(w.formatAt(2).fontWeight(), int(QFont::Normal));
    QVERIFY(!w.formatAt(2).hasProperty(QTextFormat::ForegroundBrush));
    // In the title field the key pastes there; on the note list nowhere.
    w.title->setFocus();
    // end(false) moves the cursor to the end without selecting, so the paste is added after "Note
    // 1".
    w.title->end(false);
    processEvents();
    w.press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.title->text(), QStringLiteral("Note 1loud"));
    findNamed<NoteListView>(&w.window(), QStringLiteral("Note list"))->setFocus();
    processEvents();
    // With the note list focused the key changes nothing, and the editor keeps "aloud".
    w.press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.text(), QStringLiteral("aloud"));

    // The window's action carries the key, for the menus.
    bool found = false;
    for (QAction* candidate : w.window().actions()) {
        if (candidate->text() == QStringLiteral("Paste as Plain Text")) {
            // If more than one action has this text, the last one found decides.
            found = candidate->shortcut() == QKeySequence(QStringLiteral("Ctrl+Shift+V"));
        }
    }
    QVERIFY(found);
}

void NoteEditorTest::pasteThatWouldMakeTheNoteTooLongIsRefused_data() {
    QTest::addColumn<QString>("pasted");
    // The note "abc" is three characters long, so position 0 pastes before it and 3 after it.
    QTest::addColumn<int>("position");    // in the note "abc"
    QTest::addColumn<QString>("message"); // empty: pasted
    const qsizetype total = core::services::MaxNoteTextLength;
    const qsizetype paragraph = core::services::MaxParagraphLength;
    const QString tooLong =
        QStringLiteral("Paste refused: the note would be longer than %1 characters.").arg(total);
    const QString paragraphTooLong =
        QStringLiteral("Paste refused: a paragraph would be longer than %1 characters.")
            .arg(paragraph);
    // Words and lines, so that laying the text out stays quick.
    const auto text = [](qsizetype length, qsizetype lineLength) {
        QString result;
        result.reserve(length);
        while (result.size() < length) {
            const bool lineEnd = (result.size() + 1) % lineLength == 0;
            result += lineEnd ? u'\n' : (result.size() % 8 == 7 ? u' ' : u'x');
        }
        return result;
    };
    // "abc" plus total − 3 characters makes exactly total. The next row has one more and must be
    // refused.
    QTest::newRow("note at the bound") << text(total - 3, 80) << 3 << QString();
    QTest::newRow("note over the bound") << text(total - 2, 80) << 3 << tooLong;
    // The pasted line continues "abc".
    QTest::newRow("paragraph at the bound") << text(paragraph - 3, paragraph) << 3 << QString();
    QTest::newRow("paragraph over the bound")
        << text(paragraph - 2, paragraph) << 3 << paragraphTooLong;
    // Pasted before "abc", the line still joins it and has the same length.
    QTest::newRow("paragraph over the bound before the cursor")
        << text(paragraph - 2, paragraph) << 0 << paragraphTooLong;
    // The line between the two breaks is paragraph + 1 characters long with no break of its own,
    // so a middle paragraph alone exceeds the bound.
    QTest::newRow("paragraph over the bound inside")
        << QStringLiteral("x\n") + text(paragraph + 1, paragraph + 2) + QStringLiteral("\nx") << 0
        << paragraphTooLong;
    // A line ending in the pasted text starts a new paragraph.
    QTest::newRow("new paragraph at the bound")
        << QStringLiteral("\n") + text(paragraph, paragraph + 1) << 3 << QString();
    QTest::newRow("new paragraph over the bound before the cursor")
        << QStringLiteral("\n") + text(paragraph, paragraph + 1) << 0 << paragraphTooLong;
}

void NoteEditorTest::pasteThatWouldMakeTheNoteTooLongIsRefused() {
    QFETCH(QString, pasted);
    QFETCH(int, position);
    QFETCH(QString, message);
    // The text expected when the paste is accepted.
    const QString expected = QStringLiteral("abc").insert(position, pasted);
    // An accepted paste must give exactly the expected text without a refusal. A refused one must
    // leave "abc", show the exact message and leave no undo step behind.
    const auto check = [&](EditorWindow& w, const char* how) {
        if (message.isEmpty()) {
            QVERIFY2(w.text() == expected, how);
            QVERIFY2(!w.statusBarText().startsWith(QStringLiteral("Paste refused")),
                     qPrintable(w.statusBarText()));
        } else {
            QVERIFY2(w.text() == QStringLiteral("abc"), how);
            QCOMPARE(w.statusBarText(), message);
            QVERIFY(!w.editor->document()->isUndoAvailable());
        }
    };
    // Each way of pasting gets a fresh window, so an earlier paste cannot affect the next. The
    // clipboard is filled before the cursor is placed.
    const auto pasteInto = [&](QMimeData* data, const std::function<void(EditorWindow&)>& paste,
                               const char* how) {
        EditorWindow w({QStringLiteral("<p>abc</p>")});
        QVERIFY(w.ready);
        putOnClipboard(data);
        w.focusEditorAt(position);
        paste(w);
        check(w, how);
    };
    const auto text = [&] {
        auto* data = new QMimeData;
        data->setText(pasted);
        return data;
    };
    pasteInto(
        text(), [](EditorWindow& w) { w.editor->paste(); }, "paste");
    pasteInto(
        text(),
        [](EditorWindow& w) { w.press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); },
        "paste as plain text");
    if (message.isEmpty()) {
        return; // a formatted paste takes the same way in
    }
    auto* html = new QMimeData;
    // Each line break becomes a paragraph break, so the HTML has the same paragraphs as the plain
    // text. Escaping keeps the characters literal.
    html->setHtml(QStringLiteral("<p>%1</p>")
                      .arg(pasted.toHtmlEscaped().replace(u'\n', QStringLiteral("</p><p>"))));
    pasteInto(
        html, [](EditorWindow& w) { w.editor->paste(); }, "formatted paste");
}

void NoteEditorTest::tabKeys() {
    EditorWindow w({QStringLiteral("<p>one</p>"), QStringLiteral("<p>two</p>"),
                    QStringLiteral("<p>three</p>")});
    QVERIFY(w.ready);
    // Each loaded note gets its own tab, making three.
    for (const qint64 id : w.ids) {
        w.window().loadNote(id);
    }
    auto* tabs = w.window().findChild<QTabBar*>();
    QCOMPARE(tabs->count(), 3);
    // Maps tab titles to note texts, so the checks hold whatever order the tabs have.
    const QMap<QString, QString> bodies{{QStringLiteral("Note 1"), QStringLiteral("one")},
                                        {QStringLiteral("Note 2"), QStringLiteral("two")},
                                        {QStringLiteral("Note 3"), QStringLiteral("three")}};
    int expected = tabs->currentIndex();
    const auto step = [&](int key, Qt::KeyboardModifiers modifiers, int by) {
        w.focusEditorAt(-1);
        w.press(key, modifiers);
        // Adding 3 keeps the value non-negative before the modulo. From 0 with by = −1: (0 − 1 +
        // 3) % 3 = 2.
        expected = (expected + by + 3) % 3;
        QCOMPARE(tabs->currentIndex(), expected);
        QCOMPARE(w.text(), bodies.value(tabs->tabText(expected)));
    };
    step(Qt::Key_Tab, Qt::ControlModifier, 1);
    step(Qt::Key_Tab, Qt::ControlModifier, 1);
    // Three forward steps from any tab come back to it.
    step(Qt::Key_Tab, Qt::ControlModifier, 1); // wraps around
    step(Qt::Key_PageDown, Qt::ControlModifier, 1);
    // Ctrl+Shift+Backtab steps back one tab.
    step(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1);
    step(Qt::Key_PageUp, Qt::ControlModifier, -1);

    // Ctrl+W closes the current tab (saving first) and opens its neighbour.
    const QString closing = tabs->tabText(tabs->currentIndex());
    // QMap keeps its keys sorted, "Note 1" to "Note 3", which is also the order of ids. So the
    // key's index gives the closing note's id.
    const qint64 closingId = w.ids.at(bodies.keys().indexOf(closing));
    w.focusEditorAt(-1);
    // The unsaved "!" must reach the store when the tab closes.
    w.type(QStringLiteral("!"));
    w.press(Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(w.stored(closingId).plainText, bodies.value(closing) + QLatin1Char('!'));
    // The editor shows the note of the tab that became current.
    QCOMPARE(w.text(), bodies.value(tabs->tabText(tabs->currentIndex())));
}

void NoteEditorTest::searchEscapeAndNoteListKeys() {
    EditorWindow w({QStringLiteral("<p>one</p>"), QStringLiteral("<p>two</p>")});
    QVERIFY(w.ready);
    auto* search = findNamed<QLineEdit>(&w.window(), QStringLiteral("Search notes"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("tw"));
    processEvents();
    // Escape in the search field clears it.
    QTest::keyClick(search, Qt::Key_Escape);
    processEvents();
    QVERIFY(search->text().isEmpty());

    auto* list = findNamed<NoteListView>(&w.window(), QStringLiteral("Note list"));
    QVERIFY(list->count() >= 2);
    list->setFocus();
    // Choosing the first row loads that note, and its title is recorded to identify it in the
    // trash.
    list->setCurrentRow(0);
    processEvents();
    const QString chosenTitle = w.title->text();

    // The context menu offers what applies to the note under the mouse.
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The signal is emitted directly at the row's centre instead of sending a right-click. The
    // menu is then found as the active popup.
    Q_EMIT list->customContextMenuRequested(row.center());
    processEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << action->text();
    }
    menu->close();
    processEvents();
    // The entries and their order must match exactly.
    QCOMPARE(entries, (QStringList{QStringLiteral("Pin"), QStringLiteral("Archive"),
                                   QStringLiteral("Export…"), QStringLiteral("Move to Trash")}));

    // Delete moves the selected note to the trash.
    QTest::keyClick(list, Qt::Key_Delete);
    processEvents();
    QString error;
    const auto trash = w.fixture.notes().notes(core::models::NoteView::Trash, &error);
    QCOMPARE(trash.size(), std::size_t(1));
    QCOMPARE(trash.front().title, chosenTitle);
}

// QTEST_MAIN creates the application and runs the slots of NoteEditorTest. The .moc include is
// needed because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(NoteEditorTest)
#include "tst_note_editor.moc"
