/*
 * Opens, edits and saves notes in the main editor and runs the commands that act on the open note.
 * The open note lives in the m_current… fields, which loadNote fills and clearEditor resets; most
 * commands check them and the lock first. Edits call markDirty, which bumps m_edits and restarts
 * m_saveTimer; autosaveCurrent writes short notes at once through saveCurrent and hands long ones
 * to a BackgroundNoteSaver, whose results return through backgroundSaveDelivered, matched by
 * ticket. Commands that leave or change the note call saveCurrent first and stop if it fails;
 * updateActionState then brings buttons and menus in line.
 */
#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteEditor.h"
#include "ui/windows/NoteListModel.h"
#include "ui/windows/NoteListRoles.h"
#include "ui/windows/NoteListView.h"

#include "core/services/BackgroundNoteSaver.h"
#include "core/services/DocumentCodec.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace quillarium::ui::windows {

using core::models::Note;
using core::models::NoteView;

namespace {

// SuccessTimeoutMs goes to showStatus with success messages; SaveDelayMs is the save timer's
// interval, restarted by every edit.
constexpr int SuccessTimeoutMs = 2500;
constexpr int SaveDelayMs = 500;
// From this many characters on, a note's autosave encodes and writes its body
// off the window's thread (a save at once would hold it for about 15 ms).
constexpr int BackgroundSaveLength = 32 * 1024;

// Shown in the empty, read-only editor while no note is open.
QString emptyPaneHint() {
    return QStringLiteral("Create a note with New Note (Ctrl+N)");
}

QKeySequence portableKeys(const char* text) {
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

} // namespace

// Pending autosaves of the previous note are cancelled below, not written, so a caller that must
// keep unsaved edits calls saveCurrent first.
void MainWindow::loadNote(qint64 noteId) {
    if (m_security.isLocked()) {
        return;
    }
    QString error;
    const std::optional<Note> note = m_notes.note(noteId, &error);
    if (!note) {
        showStatus(QStringLiteral("Unable to open note."),
                   QStringLiteral("Open failed: %1").arg(error));
        return;
    }

    m_saveTimer->stop();
    cancelBackgroundSaves();
    // While m_loading is set, markDirty ignores the text changes that setText and setNoteHtml
    // below cause.
    m_loading = true;

    // A valid deletedAt marks a trashed note; trashed notes and a read-only database leave both
    // fields read-only.
    const bool inTrash = note->deletedAt.isValid();
    m_titleEdit->setText(note->title);
    m_titleEdit->setReadOnly(inTrash || m_readOnlyDatabase);
    m_editor->setReadOnly(inTrash || m_readOnlyDatabase);
    m_editor->setPlaceholderText(QString());
    // When showOversizedNote returns true it has already dealt with the body, so setNoteHtml is
    // skipped and the note counts as read-only.
    const bool oversized = showOversizedNote(*note);
    if (!oversized) {
        m_editor->setNoteHtml(core::services::DocumentCodec::stripForcedTextColors(
            core::services::DocumentCodec::withoutImpliedFormats(note->contentHtml)));
    }
    // Trashed notes are not counted here; m_currentInTrash covers them in markDirty and
    // saveCurrent.
    m_currentReadOnly = oversized || m_readOnlyDatabase;

    m_currentNoteId = note->id;
    m_currentInTrash = inTrash;
    m_currentPinned = note->isPinned;
    m_currentArchived = note->isArchived;
    m_currentIsScratchpad = note->noteType == QStringLiteral("scratchpad");
    m_showingClipboardEntry = false;
    m_currentClipboardEntryId = 0;
    m_currentFolderId = note->folderId;

    {
        const QSignalBlocker blocker(m_noteFolderSelector);
        int folderIndex = 0;
        // Picks the selector item whose data equals the note's folderId, falling back to item 0
        // when none matches; the blocker keeps this from emitting a change signal.
        for (int i = 0; i < m_noteFolderSelector->count(); ++i) {
            if (m_noteFolderSelector->itemData(i).toLongLong() == note->folderId) {
                folderIndex = i;
                break;
            }
        }
        m_noteFolderSelector->setCurrentIndex(folderIndex);
    }

    m_dirty = false;
    m_loading = false;

    {
        const QSignalBlocker blocker(m_noteList);
        // With the list's signals blocked, selecting the row runs no selection handler, so loading
        // does not set off another load.
        m_noteList->setCurrentRow(m_noteList->noteModel()->rowOf(NoteKind, note->id));
    }

    syncCurrentNoteTab();
    updateActionState();
    updateFormatState();
    highlightSearchMatchesInEditor();

    if (!oversized) { // Its own message says why it cannot be edited.
        showStatus(QStringLiteral("Loaded"), QStringLiteral("Ready"));
    }
}

// Writes the open note at once. Returns true when there is nothing to write (locked, no note,
// clean, trashed or read-only) and false only when storage fails, which callers use to abort
// whatever would leave the note.
bool MainWindow::saveCurrent() {
    m_saveTimer->stop();
    // Whatever an autosave under way would write is written here and now.
    cancelBackgroundSaves();
    // Locking saved and closed the note: nothing is open, nothing is written.
    if (m_security.isLocked()) {
        return true;
    }
    if (m_currentNoteId == 0 || !m_dirty || m_currentInTrash || m_currentReadOnly) {
        return true;
    }

    // Without the editor's own font and Qt's heading defaults, which the stored
    // body would otherwise repeat on every span.
    const QString html = core::services::DocumentCodec::withoutImpliedFormats(m_editor->toHtml());
    const QString title = m_titleEdit->text();
    QString error;
    // Scratchpads are written through their own update call, other notes through updateNote; the
    // title is stored as typed.
    const bool saved = m_currentIsScratchpad
                           ? m_notes.updateScratchpad(m_currentNoteId, title, html, &error)
                           : m_notes.updateNote(m_currentNoteId, title, html, &error);
    if (!saved) {
        m_lastSaveError = error;
        // Stay dirty: the next trigger tries again, and navigation stays blocked.
        showStatus(QStringLiteral("Save failed"), QStringLiteral("Save failed: %1").arg(error));
        return false;
    }

    m_dirty = false;
    updateCurrentTabTitle();
    showStatus(QStringLiteral("Saved"), SuccessTimeoutMs);
    noteSaved(m_currentNoteId);
    return true;
}

// Anything saveCurrent would skip, and any body under 32768 characters, is handled synchronously
// by saveCurrent; only a dirty, writable note of at least that length goes to the background.
void MainWindow::autosaveCurrent() {
    if (m_security.isLocked() || m_currentNoteId == 0 || !m_dirty || m_currentInTrash ||
        m_currentReadOnly || m_editor->document()->characterCount() < BackgroundSaveLength) {
        saveCurrent();
        return;
    }
    using core::services::BackgroundNoteSaver;
    // The saver is created on first use from the store's writer factory and kept; its results
    // arrive through the callback.
    if (m_noteSaver == nullptr) {
        m_noteSaver = new BackgroundNoteSaver(
            m_notes.writerFactory(),
            [this](const BackgroundNoteSaver::Outcome& outcome) {
                backgroundSaveDelivered(outcome.ticket, outcome.saved, outcome.error);
            },
            this);
    }
    BackgroundNoteSaver::Save save;
    save.noteId = m_currentNoteId;
    save.title = m_titleEdit->text();
    save.scratchpad = m_currentIsScratchpad;
    save.html = m_editor->toHtml();
    BackgroundSave pending;
    pending.noteId = m_currentNoteId;
    // edits records m_edits when the body was taken, so the reply can tell whether the editor
    // changed since.
    pending.edits = m_edits;
    pending.ticket = m_noteSaver->save(std::move(save));
    // Several saves can be pending at once; they are kept in the order they were issued.
    m_backgroundSaves.push_back(pending);
}

// Handles one background result. With pending tickets 3, 4 and 5, a result for 4 removes 3 and 4
// and leaves 5; a ticket not in the list, such as one issued before a cancel, is ignored.
void MainWindow::backgroundSaveDelivered(quint64 ticket, bool saved, const QString& error) {
    // Later saves supersede earlier ones; those skipped never arrive.
    const auto found =
        std::find_if(m_backgroundSaves.begin(), m_backgroundSaves.end(),
                     [ticket](const BackgroundSave& save) { return save.ticket == ticket; });
    if (found == m_backgroundSaves.end()) {
        return;
    }
    const BackgroundSave save = *found;
    // Erases the matched entry and every older one, whose results are superseded by this one.
    m_backgroundSaves.erase(m_backgroundSaves.begin(), found + 1);
    // Locking, opening another note or saving at once cancel what is under
    // way before they go ahead, so this is still the open note.
    if (m_security.isLocked() || save.noteId != m_currentNoteId) {
        return;
    }
    if (!saved) {
        m_lastSaveError = error;
        showStatus(QStringLiteral("Save failed"), QStringLiteral("Save failed: %1").arg(error));
        return;
    }

    // Changed while it was saved: what was written is older than the editor,
    // so the note stays dirty, and the timer that the change started saves the rest.
    const bool current = save.edits == m_edits;
    if (current) {
        m_dirty = false;
        showStatus(QStringLiteral("Saved"), SuccessTimeoutMs);
    }
    updateCurrentTabTitle();
    noteSaved(save.noteId);
    if (!current) {
        m_statusLabel->setText(QStringLiteral("Unsaved changes"));
    }
}

// With the list cleared, any result that still arrives finds no ticket and is ignored.
void MainWindow::cancelBackgroundSaves() {
    if (m_noteSaver != nullptr) {
        m_noteSaver->cancel();
    }
    m_backgroundSaves.clear();
}

// Ignored while loading, locked, with nothing open, or for trashed or read-only notes, so text set
// by the code never starts a save. Starting a running QTimer restarts it, so steady typing delays
// the save until 500 ms pass without an edit.
void MainWindow::markDirty() {
    if (m_loading || m_security.isLocked() || m_currentNoteId == 0 || m_currentInTrash ||
        m_currentReadOnly) {
        return;
    }
    // m_edits only grows; backgroundSaveDelivered compares it with the value a save started from.
    ++m_edits;
    m_dirty = true;
    m_saveTimer->start(SaveDelayMs);
    showStatus(QStringLiteral("Unsaved changes"), QStringLiteral("Saving shortly…"));
}

// Resets every current-note field to nothing open and drops pending autosaves without writing
// them.
void MainWindow::clearEditor() {
    m_saveTimer->stop();
    cancelBackgroundSaves();
    m_loading = true;

    m_currentInTrash = false;
    m_currentPinned = false;
    m_currentArchived = false;
    m_currentIsScratchpad = false;
    m_showingClipboardEntry = false;
    m_currentNoteId = 0;
    m_currentClipboardEntryId = 0;
    m_currentFolderId = 0;

    {
        const QSignalBlocker blocker(m_noteFolderSelector);
        m_noteFolderSelector->setCurrentIndex(0);
    }
    m_titleEdit->clear();
    m_editor->clear();
    m_editor->setExtraSelections({});
    // With nothing open there is nowhere to keep typed text: say how to start.
    m_titleEdit->setReadOnly(true);
    m_editor->setReadOnly(true);
    m_editor->setPlaceholderText(emptyPaneHint());
    // With nothing open, only the database's own read-only state is carried over.
    m_currentReadOnly = m_readOnlyDatabase;

    m_dirty = false;
    m_loading = false;

    if (m_tabBar->currentIndex() >= 0) {
        // The tabs stay open; none stands for the empty pane.
        const QSignalBlocker blocker(m_tabBar);
        // With the tab bar's signals blocked, leaving no tab current runs no tab-change handling.
        m_tabBar->setCurrentIndex(-1);
    }
    updateActionState();
    updateFormatState();
}

void MainWindow::titleEdited(const QString& text) {
    Q_UNUSED(text);
    // text is not needed: the title is read from the field when the note is saved.
    markDirty();
    // The tab follows the title with every key; the list only after the save.
    updateCurrentTabTitle();
}

// Saves the open note, creates a note in the folder the filter gives (0 when it gives none) and
// opens it in Active with its title selected.
void MainWindow::createNote() {
    if (m_security.isLocked() || !saveCurrent()) {
        return;
    }
    const std::optional<qint64> filter = selectedFolderFilter();
    QString error;
    const std::optional<Note> created = m_notes.createNote(filter.value_or(0), &error);
    if (!created) {
        showStatus(QStringLiteral("Create failed"), QStringLiteral("Create failed: %1").arg(error));
        return;
    }

    {
        // Clearing the search with signals blocked keeps the search handler from running; the list
        // is refreshed once below.
        const QSignalBlocker blocker(m_searchBox);
        m_searchBox->clear();
    }
    selectView(NoteView::Active);
    // Open the new note itself: pinned notes head the Active list, so its
    // first row is not always the note just made.
    loadNote(created->id);
    refreshNotes();
    // Typing names the note; Return in the title goes on to the text.
    if (m_currentNoteId == created->id) {
        m_titleEdit->setFocus(Qt::OtherFocusReason);
        m_titleEdit->selectAll();
    }
}

// Saves and then trashes the open note; trashed notes and the scratchpad are excluded.
void MainWindow::deleteCurrent() {
    if (m_security.isLocked() || m_currentNoteId == 0 || m_currentInTrash ||
        m_currentIsScratchpad || !saveCurrent()) {
        return;
    }
    const qint64 noteId = m_currentNoteId;
    QString error;
    if (!m_notes.softDeleteNote(noteId, &error)) {
        showStatus(QStringLiteral("Delete failed"), QStringLiteral("Delete failed: %1").arg(error));
        return;
    }
    // A note with a tab is closed through its tab, one without is cleared from the editor; the
    // view then moves to Trash, where the note now is.
    if (noteTabIndex(noteId) >= 0) {
        closeNoteTab(noteId, true);
    } else {
        clearEditor();
    }
    selectView(NoteView::Trash);
    refreshNotes();
}

void MainWindow::restoreCurrent() {
    if (m_security.isLocked() || m_currentNoteId == 0 || !m_currentInTrash) {
        return;
    }
    const qint64 noteId = m_currentNoteId;
    QString error;
    // The note is read before restoring so its archived flag picks the view: Archived for archived
    // notes, Active for the rest.
    const std::optional<Note> note = m_notes.note(noteId, &error);
    if (!note) {
        showPassingStatus(QStringLiteral("Open failed: %1").arg(error));
        return;
    }
    if (!m_notes.restoreNote(noteId, &error)) {
        showStatus(QStringLiteral("Restore failed"),
                   QStringLiteral("Restore failed: %1").arg(error));
        return;
    }
    clearEditor();
    selectView(note->isArchived ? NoteView::Archived : NoteView::Active);
    // Keep the restored note in front of the user rather than whatever heads the list.
    loadNote(noteId);
    refreshNotes();
}

void MainWindow::togglePinned() {
    if (m_security.isLocked() || m_currentNoteId == 0 || m_currentInTrash ||
        m_currentIsScratchpad || !saveCurrent()) {
        return;
    }
    QString error;
    if (!m_notes.togglePinned(m_currentNoteId, &error)) {
        showStatus(QStringLiteral("Pin failed"), QStringLiteral("Pin failed: %1").arg(error));
        return;
    }
    // On success the local flag is flipped to match the store rather than re-reading the note;
    // toggleArchived below does the same.
    m_currentPinned = !m_currentPinned;
    updateActionState();
    refreshNotes();
}

void MainWindow::toggleArchived() {
    if (m_security.isLocked() || m_currentNoteId == 0 || m_currentInTrash ||
        m_currentIsScratchpad || !saveCurrent()) {
        return;
    }
    QString error;
    if (!m_notes.toggleArchived(m_currentNoteId, &error)) {
        showStatus(QStringLiteral("Archive failed"),
                   QStringLiteral("Archive failed: %1").arg(error));
        return;
    }
    m_currentArchived = !m_currentArchived;
    updateActionState();
    refreshNotes();
}

// Saves, moves to the Scratchpad view and opens the scratchpad note that the store returns.
void MainWindow::openScratchpad() {
    if (m_security.isLocked() || !saveCurrent()) {
        return;
    }
    {
        const QSignalBlocker blocker(m_searchBox);
        m_searchBox->clear();
    }
    selectView(NoteView::Scratchpad);
    QString error;
    const std::optional<Note> scratchpad = m_notes.scratchpad(&error);
    if (!scratchpad) {
        showStatus(QStringLiteral("Scratchpad failed"),
                   QStringLiteral("Scratchpad failed: %1").arg(error));
        return;
    }
    // The list is refreshed before loadNote, which then selects the scratchpad's row in it.
    refreshNotes();
    loadNote(scratchpad->id);
}

void MainWindow::clearScratchpadContent() {
    if (m_security.isLocked() || m_currentNoteId == 0 || !m_currentIsScratchpad ||
        m_currentInTrash) {
        return;
    }
    // Pending edits are thrown away, not saved.
    m_saveTimer->stop();
    QString error;
    if (!m_notes.clearScratchpad(m_currentNoteId, &error)) {
        showStatus(QStringLiteral("Clear failed"), QStringLiteral("Clear failed: %1").arg(error));
        return;
    }
    // m_loading keeps the resets below from marking the scratchpad dirty again.
    m_loading = true;
    m_dirty = false;
    m_titleEdit->setText(QStringLiteral("Scratchpad"));
    m_editor->setHtml(QStringLiteral("<p></p>"));
    m_loading = false;
    updateCurrentTabTitle();
    showStatus(QStringLiteral("Scratchpad cleared"), SuccessTimeoutMs);
    refreshNotes();
}

// Saves, converts the scratchpad into an ordinary note and reopens it in the Active view.
void MainWindow::convertScratchpad() {
    if (m_security.isLocked() || m_currentNoteId == 0 || !m_currentIsScratchpad ||
        m_currentInTrash || !saveCurrent()) {
        return;
    }
    const qint64 noteId = m_currentNoteId;
    QString error;
    if (!m_notes.convertScratchpadToNote(noteId, &error)) {
        showStatus(QStringLiteral("Convert failed"),
                   QStringLiteral("Convert failed: %1").arg(error));
        return;
    }
    m_currentIsScratchpad = false;
    clearEditor();
    {
        const QSignalBlocker blocker(m_searchBox);
        m_searchBox->clear();
    }
    selectView(NoteView::Active);
    // The converted note stays in front of the user, now as an ordinary note.
    loadNote(noteId);
    refreshNotes();
    showStatus(QStringLiteral("Converted to note"), SuccessTimeoutMs);
}

// Sets the empty read-only state shown before any note is loaded and creates the window-wide
// paste-as-plain-text and tab actions that the Edit and Note menus later add.
void MainWindow::installEditorActions() {
    // Nothing is open until a note is loaded.
    m_titleEdit->setReadOnly(true);
    m_editor->setReadOnly(true);
    m_editor->setPlaceholderText(emptyPaneHint());
    updateFormatState();

    const auto makeAction = [this](const QString& text, const QList<QKeySequence>& keys) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // Added to the window with WindowShortcut, each action's keys work from any widget in it,
        // whether or not a menu shows the action.
        addAction(action);
        return action;
    };
    m_pastePlainTextAction =
        makeAction(QStringLiteral("Paste as Plain Text"), {portableKeys("Ctrl+Shift+V")});
    connect(m_pastePlainTextAction, &QAction::triggered, this, [this] {
        if (m_security.isLocked()) {
            return;
        }
        // A line edit pastes plain text anyway; the key works there as well.
        // Anywhere else (the note list, a button) there is nothing to paste into.
        QWidget* focus = QApplication::focusWidget();
        // A read-only line edit is left alone; the note editor pastes plain text through
        // pasteAsPlainText.
        if (auto* field = qobject_cast<QLineEdit*>(focus)) {
            if (!field->isReadOnly()) {
                field->paste();
            }
        } else if (focus == m_editor) {
            m_editor->pasteAsPlainText();
        }
    });
    m_closeTabAction = makeAction(QStringLiteral("Close Tab"), {portableKeys("Ctrl+W")});
    connect(m_closeTabAction, &QAction::triggered, this, [this] {
        // currentIndex is -1 when no tab is current, as after clearEditor, and nothing is closed
        // then.
        if (!m_security.isLocked() && m_tabBar->currentIndex() >= 0) {
            noteTabCloseRequested(m_tabBar->currentIndex());
        }
    });
    m_nextTabAction = makeAction(QStringLiteral("Next Tab"),
                                 {portableKeys("Ctrl+Tab"), portableKeys("Ctrl+PgDown")});
    // +1 and -1 pick the next and the previous tab.
    connect(m_nextTabAction, &QAction::triggered, this, [this] { activateNeighbourTab(1); });
    m_previousTabAction = makeAction(QStringLiteral("Previous Tab"),
                                     {portableKeys("Ctrl+Shift+Tab"), portableKeys("Ctrl+PgUp")});
    connect(m_previousTabAction, &QAction::triggered, this, [this] { activateNeighbourTab(-1); });
}

void MainWindow::showEditorMessage(const QString& message) {
    showPassingStatus(message);
}

void MainWindow::returnFocusToEditor() {
    // Focus returns only to an editor that accepts typing; with nothing open it stays where it is.
    if (m_editor != nullptr && !m_editor->isReadOnly()) {
        m_editor->setFocus(Qt::OtherFocusReason);
    }
}

// Enables the panel's controls from the lock and the current-note fields, sets the Pin and Archive
// labels, then refreshes the menus and context controls so buttons and menus agree.
void MainWindow::updateActionState() {
    const bool locked = m_security.isLocked();
    const bool noteOpen = m_currentNoteId != 0;
    const bool inTrash = m_currentInTrash;
    const bool scratchpad = m_currentIsScratchpad;
    const bool clipboardEntry = m_showingClipboardEntry;
    const bool entryId = m_currentClipboardEntryId != 0;
    const bool clipboardView = m_currentView == NoteView::Clipboard;
    // A folder counts as chosen only when the filter's current data is 1 or more; items with 0 or
    // negative data disable rename and delete.
    const bool folderChosen =
        m_folderFilter->currentIndex() >= 0 && m_folderFilter->currentData().toLongLong() >= 1;

    for (QWidget* control :
         {static_cast<QWidget*>(m_viewSelector), static_cast<QWidget*>(m_searchBox),
          static_cast<QWidget*>(m_monitorCheck), static_cast<QWidget*>(m_retentionSelector),
          static_cast<QWidget*>(m_autoLockSelector), static_cast<QWidget*>(m_clearClipsCheck),
          static_cast<QWidget*>(m_newNoteButton), static_cast<QWidget*>(m_newFolderButton),
          static_cast<QWidget*>(m_importButton)}) {
        control->setEnabled(!locked);
    }
    m_scratchpadShortcut->setEnabled(!locked);
    m_clipboardShortcut->setEnabled(!locked);

    m_renameFolderButton->setEnabled(folderChosen && !locked);
    m_deleteFolderButton->setEnabled(folderChosen && !locked);

    // Folder, pin, archive and trash need an open note that is neither trashed nor the scratchpad,
    // with the window unlocked.
    const bool editableNote = noteOpen && !inTrash && !scratchpad && !locked;
    m_noteFolderSelector->setEnabled(editableNote);
    // Export needs a note and neither a clipboard entry nor the clipboard view; Export All only
    // excludes the clipboard view.
    m_exportButton->setEnabled(noteOpen && !clipboardEntry && !clipboardView && !locked);
    m_exportAllButton->setEnabled(!clipboardView && !locked);
    m_pinButton->setEnabled(editableNote);
    m_archiveButton->setEnabled(editableNote);
    m_trashButton->setEnabled(editableNote);
    m_restoreButton->setEnabled(noteOpen && inTrash && !locked);
    m_clearScratchpadButton->setEnabled(scratchpad && !inTrash && !locked);
    m_convertScratchpadButton->setEnabled(scratchpad && !inTrash && !locked);
    // The clipboard entry buttons need a shown entry with a nonzero id.
    m_copyClipButton->setEnabled(clipboardEntry && entryId && !locked);
    m_deleteClipButton->setEnabled(clipboardEntry && entryId && !locked);
    m_clearHistoryButton->setEnabled(clipboardView && !locked);

    m_pinButton->setText(m_currentPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    m_archiveButton->setText(m_currentArchived ? QStringLiteral("Unarchive")
                                               : QStringLiteral("Archive"));
    updateMenuState();
    showContextControls();
}

} // namespace quillarium::ui::windows
