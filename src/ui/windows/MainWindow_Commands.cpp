/*
 * Builds the Edit, View, Format and Note menus of the main window and keeps their actions in step
 * with what is open. Each menu entry either reuses an action made elsewhere or is created here
 * with its triggered signal routed to a MainWindow method, and most of those slots do nothing
 * while m_security reports the window locked. updateMenuState derives enabled flags, check marks
 * and labels from the current-note fields, from the editor's undo, redo and selection state, and
 * from the tab count. Zoom is kept as a step count clamped to -8..24 and stored as a window-state
 * value named editor_zoom.
 */
#include "ui/windows/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <functional>

namespace quillarium::ui::windows {

using core::models::NoteView;

namespace {

// PortableText reads the key names in their untranslated form, so a string such as "Ctrl+-" parses
// the same whatever the user's language.
QKeySequence portable(const char* text) {
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

// The Edit entries only name the keys the text fields already handle
// themselves; the menu entry acts on the field with the focus.
QAction* addTextCommand(QMenu* menu, const QString& text, QKeySequence::StandardKey key) {
    QAction* action = menu->addAction(text);
    // keyBindings gives every binding the platform has for the standard key, so the menu shows the
    // platform's own keys.
    action->setShortcuts(QKeySequence::keyBindings(key));
    action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

// Zoom counts steps from the default font size, 0 being the default; requested and stored values
// are both clamped into this range.
constexpr int MinimumZoom = -8;
constexpr int MaximumZoom = 24;

} // namespace

// Adds m_pastePlainTextAction and the four find actions as they are, so those actions must already
// exist when this runs; installEditorActions creates the paste action.
void MainWindow::buildEditMenu(QMenu* menu) {
    // The title field when it has the focus, else the editor.
    const auto onText = [this](auto line, auto text) {
        // Takes a QLineEdit and a QTextEdit member-function pointer and returns a slot: for Undo
        // it calls m_titleEdit->undo() when the title has focus and m_editor->undo() otherwise,
        // and does nothing while locked.
        return [this, line, text] {
            if (m_security.isLocked()) {
                return;
            }
            if (m_titleEdit->hasFocus()) {
                (m_titleEdit->*line)();
            } else {
                (m_editor->*text)();
            }
        };
    };
    m_undoAction = addTextCommand(menu, QStringLiteral("&Undo"), QKeySequence::Undo);
    connect(m_undoAction, &QAction::triggered, this, onText(&QLineEdit::undo, &QTextEdit::undo));
    m_redoAction = addTextCommand(menu, QStringLiteral("&Redo"), QKeySequence::Redo);
    connect(m_redoAction, &QAction::triggered, this, onText(&QLineEdit::redo, &QTextEdit::redo));
    menu->addSeparator();
    m_cutAction = addTextCommand(menu, QStringLiteral("Cu&t"), QKeySequence::Cut);
    connect(m_cutAction, &QAction::triggered, this, onText(&QLineEdit::cut, &QTextEdit::cut));
    m_copyAction = addTextCommand(menu, QStringLiteral("&Copy"), QKeySequence::Copy);
    connect(m_copyAction, &QAction::triggered, this, onText(&QLineEdit::copy, &QTextEdit::copy));
    m_pasteAction = addTextCommand(menu, QStringLiteral("&Paste"), QKeySequence::Paste);
    connect(m_pasteAction, &QAction::triggered, this, onText(&QLineEdit::paste, &QTextEdit::paste));
    menu->addAction(m_pastePlainTextAction);
    m_selectAllAction =
        addTextCommand(menu, QStringLiteral("Select &All"), QKeySequence::SelectAll);
    connect(m_selectAllAction, &QAction::triggered, this,
            onText(&QLineEdit::selectAll, &QTextEdit::selectAll));
    menu->addSeparator();
    menu->addAction(m_findInNoteAction);
    menu->addAction(m_replaceInNoteAction);
    menu->addAction(m_findNextAction);
    menu->addAction(m_findPreviousAction);

    // Each of these editor signals changes what Undo, Redo, Cut or Copy may do, so each recomputes
    // the whole menu state.
    connect(m_editor, &QTextEdit::undoAvailable, this, [this] { updateMenuState(); });
    connect(m_editor, &QTextEdit::redoAvailable, this, [this] { updateMenuState(); });
    connect(m_editor, &QTextEdit::copyAvailable, this, [this] { updateMenuState(); });
}

void MainWindow::buildViewMenu(QMenu* menu) {
    // A QActionGroup is exclusive by default, so checking one view action unchecks the others.
    auto* views = new QActionGroup(this);
    // The order must match both the view selector's items and the numeric values of NoteView:
    // index is passed to setCurrentIndex here and compared with m_currentView in updateMenuState.
    const QStringList names{QStringLiteral("&Active"),     QStringLiteral("&Pinned"),
                            QStringLiteral("Ar&chived"),   QStringLiteral("&Trash"),
                            QStringLiteral("Scratchpa&d"), QStringLiteral("C&lipboard")};
    for (int index = 0; index < names.size(); ++index) {
        QAction* action = menu->addAction(names[index]);
        action->setCheckable(true);
        // The shortcut is Ctrl plus the 1-based position: index 0 (Active) gets Ctrl+1, index 5
        // (Clipboard) gets Ctrl+6.
        action->setShortcut(QKeySequence::fromString(QStringLiteral("Ctrl+%1").arg(index + 1),
                                                     QKeySequence::PortableText));
        views->addAction(action);
        m_viewActions.append(action);
        // As if chosen in the view selector.
        connect(action, &QAction::triggered, this, [this, index] {
            if (!m_security.isLocked()) {
                m_viewSelector->setCurrentIndex(index);
            }
            // Runs even when locked: triggering a checkable action moves the check mark, and this
            // puts it back on m_currentView.
            updateMenuState();
        });
    }
    menu->addSeparator();
    // These three actions are created elsewhere; only their menu labels are set here.
    m_searchShortcut->setText(QStringLiteral("Focus &Search"));
    menu->addAction(m_searchShortcut);
    m_scratchpadShortcut->setText(QStringLiteral("&Open Scratchpad"));
    menu->addAction(m_scratchpadShortcut);
    m_clipboardShortcut->setText(QStringLiteral("Clipboard &History"));
    menu->addAction(m_clipboardShortcut);
    menu->addSeparator();
    m_zoomInAction = menu->addAction(QStringLiteral("Zoom &In"));
    // Ctrl+= is bound as well, so zooming in works without Shift on layouts where + shares the =
    // key.
    m_zoomInAction->setShortcuts({portable("Ctrl++"), portable("Ctrl+=")});
    // Every step goes through zoomEditor, which clamps, so at 24 steps another Zoom In stays at
    // 24.
    connect(m_zoomInAction, &QAction::triggered, this, [this] { zoomEditor(m_zoomSteps + 1); });
    m_zoomOutAction = menu->addAction(QStringLiteral("Zoom O&ut"), portable("Ctrl+-"));
    connect(m_zoomOutAction, &QAction::triggered, this, [this] { zoomEditor(m_zoomSteps - 1); });
    m_resetZoomAction = menu->addAction(QStringLiteral("&Reset Zoom"), portable("Ctrl+0"));
    connect(m_resetZoomAction, &QAction::triggered, this, [this] { zoomEditor(0); });
    for (QAction* action : {m_zoomInAction, m_zoomOutAction, m_resetZoomAction}) {
        // WindowShortcut makes the zoom keys work from any widget in the window, not only the
        // editor.
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

void MainWindow::buildFormatMenu(QMenu* menu) {
    // The editor's own formatting actions carry the keys; the menu shows
    // those very actions, so no key is bound twice.
    const auto editorAction = [this](const QKeySequence& keys) -> QAction* {
        // Returns the first editor action whose primary shortcut equals keys as a whole sequence,
        // or nullptr when none does; Ctrl+Shift+X therefore never matches a Ctrl+X action.
        for (QAction* action : m_editor->actions()) {
            if (action->shortcut() == keys) {
                return action;
            }
        }
        return nullptr;
    };
    const auto addCommand = [this, menu](QAction* existing, const QString& text,
                                         std::function<void()> run) {
        // When an editor action is reused, run is dropped because that action already does the
        // work; only its label and menu place change. Both kinds go into m_formatActions so
        // updateMenuState can enable them.
        QAction* action = existing;
        if (action == nullptr) {
            action = new QAction(this);
            connect(action, &QAction::triggered, this, std::move(run));
        }
        action->setText(text);
        menu->addAction(action);
        m_formatActions.append(action);
        return action;
    };
    addCommand(editorAction(QKeySequence(QKeySequence::Bold)), QStringLiteral("&Bold"),
               [this] { applyBold(); });
    addCommand(editorAction(QKeySequence(QKeySequence::Italic)), QStringLiteral("&Italic"),
               [this] { applyItalic(); });
    addCommand(editorAction(QKeySequence(QKeySequence::Underline)), QStringLiteral("&Underline"),
               [this] { applyUnderline(); });
    addCommand(editorAction(portable("Ctrl+Shift+X")), QStringLiteral("&Strikethrough"),
               [this] { applyStrikethrough(); });
    menu->addSeparator();
    // One entry per heading-selector item: item 0 becomes Normal Text, item 2 becomes Heading 2.
    for (int level = 0; level < m_headingSelector->count(); ++level) {
        addCommand(nullptr,
                   level == 0 ? QStringLiteral("&Normal Text")
                              : QStringLiteral("Heading &%1").arg(level),
                   [this, level] {
                       // The selector is moved first so it shows the chosen level; applyHeading
                       // receives the item's data, not its index.
                       m_headingSelector->setCurrentIndex(level);
                       applyHeading(m_headingSelector->itemData(level).toInt());
                   });
    }
    menu->addSeparator();
    addCommand(nullptr, QStringLiteral("Bulleted &List"), [this] { applyBulletList(); });
    addCommand(nullptr, QStringLiteral("Nu&mbered List"), [this] { applyNumberedList(); });
    addCommand(editorAction(portable("Ctrl+Shift+C")), QStringLiteral("&Checklist"),
               [this] { toggleChecklist(); });
    menu->addSeparator();
    addCommand(nullptr, QStringLiteral("Align Le&ft"), [this] { applyAlignment(Qt::AlignLeft); });
    addCommand(nullptr, QStringLiteral("Align C&enter"),
               [this] { applyAlignment(Qt::AlignHCenter); });
    addCommand(nullptr, QStringLiteral("Align &Right"), [this] { applyAlignment(Qt::AlignRight); });
    addCommand(nullptr, QStringLiteral("&Justify"), [this] { applyAlignment(Qt::AlignJustify); });
    menu->addSeparator();
    addCommand(nullptr, QStringLiteral("Increase In&dent"), [this] { increaseIndent(); });
    addCommand(nullptr, QStringLiteral("Decre&ase Indent"), [this] { decreaseIndent(); });
    menu->addSeparator();
    addCommand(nullptr, QStringLiteral("Insert Lin&k…"), [this] { applyLink(); });
}

// Builds the Note menu around the shared newNote action and the tab actions that
// installEditorActions creates.
void MainWindow::buildNoteMenu(QMenu* menu, QAction* newNote) {
    menu->addAction(newNote);
    menu->addSeparator();
    m_pinAction = menu->addAction(QStringLiteral("&Pin"));
    connect(m_pinAction, &QAction::triggered, this, [this] { togglePinned(); });
    m_archiveAction = menu->addAction(QStringLiteral("&Archive"));
    connect(m_archiveAction, &QAction::triggered, this, [this] { toggleArchived(); });
    menu->addSeparator();
    m_moveToTrashAction = menu->addAction(QStringLiteral("&Move to Trash"));
    connect(m_moveToTrashAction, &QAction::triggered, this, [this] { deleteCurrent(); });
    m_restoreAction = menu->addAction(QStringLiteral("&Restore"));
    connect(m_restoreAction, &QAction::triggered, this, [this] { restoreCurrent(); });
    m_deletePermanentlyAction = menu->addAction(QStringLiteral("&Delete Permanently…"));
    connect(m_deletePermanentlyAction, &QAction::triggered, this,
            [this] { deleteCurrentPermanently(); });
    m_emptyTrashAction = menu->addAction(QStringLiteral("&Empty Trash…"));
    connect(m_emptyTrashAction, &QAction::triggered, this, [this] { emptyTrash(); });
    menu->addSeparator();
    menu->addAction(m_closeTabAction);
    menu->addAction(m_nextTabAction);
    menu->addAction(m_previousTabAction);
    // updateMenuState only switches Empty Trash off while locked; otherwise its state is set by
    // updateTrashActions each time this menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this] { updateTrashActions(); });
}

// Recomputes every menu action from the lock, the current-note fields, the editor and the tab bar.
void MainWindow::updateMenuState() {
    // The guard tests only m_undoAction, yet the actions of every other menu are used below too,
    // so all build methods must have run before the first update after it is set.
    if (m_undoAction == nullptr) {
        return; // the menus are not built yet
    }
    const bool locked = m_security.isLocked();
    // shown: a note or a clipboard entry is displayed; writable: the editor also accepts edits;
    // note: a real note is open; ordinary: such a note outside the trash and not the scratchpad. A
    // clipboard entry gives shown true and note false, so Copy works there while Pin does not.
    const bool shown = !locked && (m_currentNoteId != 0 || m_showingClipboardEntry);
    const bool writable = shown && !m_editor->isReadOnly();
    const bool note = !locked && m_currentNoteId != 0;
    const bool ordinary = note && !m_currentInTrash && !m_currentIsScratchpad;
    const bool selection = m_editor->textCursor().hasSelection();

    m_undoAction->setEnabled(writable && m_editor->document()->isUndoAvailable());
    m_redoAction->setEnabled(writable && m_editor->document()->isRedoAvailable());
    m_cutAction->setEnabled(writable && selection);
    // Copy needs no write access, so a selection in a read-only note can still be copied.
    m_copyAction->setEnabled(shown && selection);
    m_pasteAction->setEnabled(writable);
    // The key also pastes into the title and the search box, so it stays
    // available whenever the window is unlocked.
    m_pastePlainTextAction->setEnabled(!locked);
    m_selectAllAction->setEnabled(shown);
    for (QAction* action : std::as_const(m_formatActions)) {
        // The editor's own key actions stay enabled: the editor then keeps
        // their keys even when read-only (Ctrl+I must never reach File >
        // Import from there), and each does nothing on a read-only note.
        if (action->parent() != m_editor) {
            // Every other format action follows writable, so a trashed or read-only note leaves
            // them disabled.
            action->setEnabled(writable);
        }
    }
    for (int index = 0; index < m_viewActions.size(); ++index) {
        m_viewActions[index]->setEnabled(!locked);
        // Relies on m_viewActions being in NoteView order, the same order as the names list in
        // buildViewMenu.
        m_viewActions[index]->setChecked(index == static_cast<int>(m_currentView));
    }
    m_searchShortcut->setEnabled(!locked);
    for (QAction* action : {m_zoomInAction, m_zoomOutAction, m_resetZoomAction}) {
        action->setEnabled(!locked);
    }
    // At 24 steps Zoom In is disabled and at -8 Zoom Out is.
    m_zoomInAction->setEnabled(!locked && m_zoomSteps < MaximumZoom);
    m_zoomOutAction->setEnabled(!locked && m_zoomSteps > MinimumZoom);
    m_newNoteAction->setEnabled(!locked);
    m_pinAction->setEnabled(ordinary);
    // Pin and Archive are not checkable; their labels say what a click will do for the current
    // note.
    m_pinAction->setText(m_currentPinned ? QStringLiteral("Un&pin") : QStringLiteral("&Pin"));
    m_archiveAction->setEnabled(ordinary);
    m_archiveAction->setText(m_currentArchived ? QStringLiteral("Un&archive")
                                               : QStringLiteral("&Archive"));
    m_moveToTrashAction->setEnabled(ordinary);
    m_restoreAction->setEnabled(note && m_currentInTrash);
    m_deletePermanentlyAction->setEnabled(note && m_currentInTrash);
    if (locked) {
        m_emptyTrashAction->setEnabled(false);
    }
    m_credentialsAction->setEnabled(!locked);
    m_printAction->setEnabled(shown);
    m_exportPdfAction->setEnabled(shown);
    // Close needs one tab and Next or Previous need two, so with a single tab only Close is
    // enabled.
    m_closeTabAction->setEnabled(!locked && m_tabBar->count() > 0);
    m_nextTabAction->setEnabled(!locked && m_tabBar->count() > 1);
    m_previousTabAction->setEnabled(!locked && m_tabBar->count() > 1);
    updateFindState();
}

// Clamps the request, applies the font, stores the value and refreshes the menus; for example 30
// becomes 24. A failed store keeps the new zoom on screen and only reports the error.
void MainWindow::zoomEditor(int steps) {
    if (m_security.isLocked()) {
        return;
    }
    m_zoomSteps = std::clamp(steps, MinimumZoom, MaximumZoom);
    applyEditorFont();
    QString error;
    if (!m_desktop.setWindowStateValue(QStringLiteral("editor_zoom"), QString::number(m_zoomSteps),
                                       &error)) {
        showPassingStatus(QStringLiteral("Zoom not remembered: %1").arg(error));
    }
    updateMenuState();
}

// Text that does not parse as an integer gives 0, the default; "-12" parses and is clamped to -8.
int MainWindow::storedZoomSteps() const {
    bool ok = false;
    const int steps = m_desktop.windowStateValue(QStringLiteral("editor_zoom")).toInt(&ok);
    return ok ? std::clamp(steps, MinimumZoom, MaximumZoom) : 0;
}

} // namespace quillarium::ui::windows
