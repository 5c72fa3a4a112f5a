#pragma once

#include "core/models/NoteView.h"
#include "core/services/BackgroundSearch.h"
#include "core/services/BackupService.h"
#include "core/services/ClipboardService.h"
#include "core/services/DesktopService.h"
#include "core/services/FolderService.h"
#include "core/services/ImportExportService.h"
#include "core/services/NoteService.h"
#include "core/services/SecurityService.h"
#include "platform/SessionLockMonitor.h"
#include "ui/windows/NoteEditor.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTabBar;
class QTextDocument;
class QTextEdit;
class QTimer;
class QToolButton;

namespace quillarium::core::services {
class BackgroundNoteSaver;
}

namespace quillarium::ui::windows {

class TrashedNoteBar;
class NoteListView;
struct NoteListRow;
class FindReplaceBar;
class WordCountLabel;

// The one top-level window. Its implementation is split by feature area:
//   MainWindow.cpp            construction, widget tree and wiring
//   MainWindow_NoteList.cpp   note list, views and search
//   MainWindow_Editor.cpp     editor, saving and note actions
//   MainWindow_Tabs.cpp       the open notes' tabs
//   MainWindow_Format.cpp     formatting toolbar
//   MainWindow_Menus.cpp      menus, tray and window lifecycle
//   MainWindow_Lock.cpp       app lock overlay and auto-lock
//   MainWindow_Clipboard.cpp  clipboard history panel
//   MainWindow_Folders.cpp    folder management
//   MainWindow_Files.cpp      import, export, backup and maintenance commands
//   MainWindow_Settings.cpp   the settings dialog
//   MainWindow_SessionLock.cpp  locking when the desktop locks or sleeps
//   MainWindow_Trash.cpp      deleting notes for good
//   MainWindow_State.cpp      what the window remembers between runs
//   MainWindow_Find.cpp       find and replace in the open note, word count
//   MainWindow_Appearance.cpp  icons and the sizes that keep the window readable
//   MainWindow_Print.cpp      printing and exporting the open note as PDF
// Every connection goes to a function object bound to the window; the window
// has no signals or slots of its own.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(core::services::NoteService notes, core::services::FolderService folders,
               core::services::ClipboardService clipboard,
               core::services::ImportExportService importExport,
               core::services::SecurityService security, core::services::DesktopService desktop,
               core::services::BackupService backups, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Command-line imports after the window is shown (MainWindow_Menus.cpp).
    void openFiles(const QList<QString>& paths);

    // Construction (MainWindow.cpp).
    void buildUi();

    // Note list, views and search (MainWindow_NoteList.cpp).
    void refreshNotes();
    void selectView(core::models::NoteView view);
    void viewChanged();
    void selectionChanged();
    void focusSearch();
    void highlightSearchMatchesInEditor();

    // Editor and saving (MainWindow_Editor.cpp).
    void loadNote(qint64 noteId);
    bool saveCurrent();
    void markDirty();
    void clearEditor();
    // The open notes' tabs (MainWindow_Tabs.cpp).
    int noteTabIndex(qint64 noteId) const;
    void syncCurrentNoteTab();
    void updateCurrentTabTitle();
    void noteTabActivated(int index);
    void closeNoteTab(qint64 noteId, bool activateNeighbour);
    // Editor and note actions (MainWindow_Editor.cpp).
    void createNote();
    void deleteCurrent();
    void restoreCurrent();
    void togglePinned();
    void toggleArchived();
    void openScratchpad();
    void clearScratchpadContent();
    void convertScratchpad();
    void updateActionState();

    // Formatting toolbar (MainWindow_Format.cpp).
    QWidget* buildFormatToolbar(QWidget* parent);
    void updateFormatState();
    void applyBold();
    void applyItalic();
    void applyUnderline();
    void applyStrikethrough();
    void applyStrikeoutToCursor(bool strikeOut);
    void applyHeading(int level);
    void applyBulletList();
    void applyNumberedList();
    void toggleChecklist();
    void applyAlignment(Qt::Alignment alignment);
    void increaseIndent();
    void decreaseIndent();
    void applyLink();

    // Menus, tray and window lifecycle (MainWindow_Menus.cpp).
    void buildMenuBar();
    void setupSystemTray();
    void notify(const QString& title, const QString& message);
    void bringToFront();
    void syncSettingsChrome();
    void applyEditorFont();
    void showAbout();

    // App lock (MainWindow_Lock.cpp).
    void lockNow();
    void showLockOverlay();
    void hideLockOverlay();
    void unlockWithPassword();
    void restartAutoLockTimer();
    void promptSetLockPassword();
    void changeLockPassword();
    void removeLockPassword();
    void autoLockChanged();
    void clearClipboardOnLockToggled();

    // Clipboard history panel (MainWindow_Clipboard.cpp).
    void loadClipboardEntry(qint64 entryId);
    void clipboardDataChanged();
    void copyClipboardEntry();
    void deleteClipboardEntry();
    void clearClipboardHistory();
    void retentionChanged();
    void monitoringToggled();
    void applyClipboardChrome();

    // Folder management (MainWindow_Folders.cpp).
    void refreshFolders();
    std::optional<qint64> selectedFolderFilter() const;
    qint64 selectedFolderForNewNotes() const;
    void createFolder();
    void renameFolder();
    void deleteFolder();
    void folderFilterChanged();
    void assignmentChanged();

    // File, backup and maintenance commands (MainWindow_Files.cpp).
    void exportCurrentNote();
    void exportAllNotes();
    void importNotes();
    void backupDatabase();
    void restoreDatabase();
    void checkDatabaseIntegrity();
    void runAutoBackupIfDue();

    // Settings dialog (MainWindow_Settings.cpp).
    void showSettings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // MainWindow_Lock.cpp
    void closeEvent(QCloseEvent* event) override;               // MainWindow_Menus.cpp

private:
    // Services, each a small handle over the one shared repository.
    core::services::NoteService m_notes;
    core::services::FolderService m_folders;
    core::services::ClipboardService m_clipboard;
    core::services::DesktopService m_desktop;
    core::services::ImportExportService m_importExport;
    core::services::SecurityService m_security;
    core::services::BackupService m_backups;

    // Tray and the menu actions that mirror desktop settings (MainWindow_Menus.cpp).
    QSystemTrayIcon* m_trayIcon = nullptr;
    QAction* m_closeToTrayAction = nullptr;
    QAction* m_notificationsAction = nullptr;
    QAction* m_startAtLoginAction = nullptr;
    QAction* m_fileAssociationAction = nullptr;
    bool m_quitting = false;

    // Timers.
    QTimer* m_saveTimer = nullptr;
    QTimer* m_autoLockTimer = nullptr;

    // Widgets built by buildUi.
    QTabBar* m_tabBar = nullptr;
    QPushButton* m_newNoteButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_exportAllButton = nullptr;
    QComboBox* m_viewSelector = nullptr;
    QLineEdit* m_searchBox = nullptr;
    QCheckBox* m_monitorCheck = nullptr;
    QComboBox* m_retentionSelector = nullptr;
    QToolButton* m_lockButton = nullptr;
    QAction* m_lockNowAction = nullptr;
    QAction* m_setPasswordAction = nullptr;
    QAction* m_removePasswordAction = nullptr;
    QComboBox* m_autoLockSelector = nullptr;
    QCheckBox* m_clearClipsCheck = nullptr;
    QComboBox* m_folderFilter = nullptr;
    QPushButton* m_newFolderButton = nullptr;
    QPushButton* m_renameFolderButton = nullptr;
    QPushButton* m_deleteFolderButton = nullptr;
    NoteListView* m_noteList = nullptr;
    QLineEdit* m_titleEdit = nullptr;
    NoteEditor* m_editor = nullptr;
    QComboBox* m_noteFolderSelector = nullptr;
    QPushButton* m_pinButton = nullptr;
    QPushButton* m_archiveButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QPushButton* m_clearScratchpadButton = nullptr;
    QPushButton* m_convertScratchpadButton = nullptr;
    QPushButton* m_copyClipButton = nullptr;
    QPushButton* m_deleteClipButton = nullptr;
    QPushButton* m_clearHistoryButton = nullptr;
    QPushButton* m_trashButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_lockOverlay = nullptr;
    QLineEdit* m_unlockPasswordEdit = nullptr;
    QPushButton* m_unlockButton = nullptr;
    QAction* m_scratchpadShortcut = nullptr;
    QAction* m_clipboardShortcut = nullptr;
    QAction* m_searchShortcut = nullptr;

    // Formatting controls built by buildFormatToolbar (MainWindow_Format.cpp).
    QToolButton* m_boldButton = nullptr;
    QToolButton* m_italicButton = nullptr;
    QToolButton* m_underlineButton = nullptr;
    QToolButton* m_strikeButton = nullptr;
    QComboBox* m_headingSelector = nullptr;
    QToolButton* m_bulletButton = nullptr;
    QToolButton* m_numberedButton = nullptr;
    QToolButton* m_checklistButton = nullptr;
    QToolButton* m_alignLeftButton = nullptr;
    QToolButton* m_alignCenterButton = nullptr;
    QToolButton* m_alignRightButton = nullptr;
    QToolButton* m_indentButton = nullptr;
    QToolButton* m_outdentButton = nullptr;
    QToolButton* m_linkButton = nullptr;

    // What the window shows.
    core::models::NoteView m_currentView = core::models::NoteView::Active;
    core::models::NoteView m_lastNoteView = core::models::NoteView::Active;
    qint64 m_currentNoteId = 0;
    qint64 m_currentClipboardEntryId = 0;
    bool m_currentInTrash = false;
    bool m_currentPinned = false;
    bool m_currentArchived = false;
    bool m_currentIsScratchpad = false;
    bool m_showingClipboardEntry = false;
    qint64 m_currentFolderId = 0;
    qint64 m_appliedFolderFilter = -1; // -1 all folders, 0 unassigned, else that folder
    bool m_dirty = false;
    bool m_loading = false;
    QList<qint64> m_tabsBeforeLock;
    bool m_ignoreNextClipboardChange = false;

    // Helpers of the feature areas are declared below, one block per source
    // file; each area adds only to its own block.

    // MainWindow.cpp
    // MainWindow_NoteList.cpp
    void installNoteListDelegate();
    // Delete on the list and its context menu.
    void installNoteListActions();
    // The note actions that apply to the open note, as menu entries that click
    // the matching buttons; the caller owns the menu.
    QMenu* createNoteListContextMenu();

public:
    // Whether a search has been started whose results have not arrived yet.
    bool isSearching() const;
    // After a save of `noteId`: its row takes its new title, preview, date and
    // place, and the counts are shown again, without reading the list anew.
    void noteSaved(qint64 noteId);

private:
    // Search runs on a thread of its own; its results come to searchDelivered.
    void startSearch(const QString& searchText);
    void searchDelivered(const core::services::BackgroundSearch::Batch& batch);
    void fetchMoreSearchResults();
    // A window of the current note view's list from `offset`, as rows (200
    // unless `limit` says otherwise).
    std::optional<std::vector<NoteListRow>> noteViewRows(int offset, QString* error, int limit = 0);
    void fetchMoreNoteViewRows();
    // Selection, counts and editor highlights once the list holds new rows.
    void finishListing(int rowToSelect, qint64 rememberedNoteId, bool searching);
    void showListCounts(bool searching);
    void showLoadFailure(const QString& error, bool clipboardView);
    core::services::BackgroundSearch* m_search = nullptr;
    std::vector<qint64> m_searchRanking; // every hit of the search shown
    std::size_t m_searchRequested = 0;   // hits of m_searchRanking asked for so far
    QString m_searchQuery;               // the search shown, or being made
    bool m_searchPending = false;
    std::optional<qint64> m_listedFolderFilter; // the folder filter of the rows shown
    // MainWindow_Tabs.cpp
    // The tab bar's tabCloseRequested: saves the open note before closing its tab.
    void noteTabCloseRequested(int index);
    // The label of a note's tab: the first line of its title, or "Untitled".
    static QString tabLabelFor(const QString& title);
    // Makes the tab `step` places to the right (negative: left) current, wrapping around.
    void activateNeighbourTab(int step);
    // MainWindow_Editor.cpp
    // The title field's textEdited: marks the note dirty and re-labels its tab at once.
    void titleEdited(const QString& text);
    // The editor's own commands and the tab keys: window-wide actions, so that
    // a menu can show them too.
    QAction* m_pastePlainTextAction = nullptr;
    QAction* m_closeTabAction = nullptr;
    QAction* m_nextTabAction = nullptr;
    QAction* m_previousTabAction = nullptr;
    void installEditorActions();
    // Shows what the editor reports (a refused paste, a link it will not open).
    void showEditorMessage(const QString& message);
    // The editor takes the focus back after a formatting control was used.
    void returnFocusToEditor();
    // The autosave: saveCurrent() for a note of ordinary length; a long note's
    // body is encoded and written off this thread (the note stays dirty until
    // then, and when it was changed meanwhile).
    void autosaveCurrent();
    void backgroundSaveDelivered(quint64 ticket, bool saved, const QString& error);
    // Forgets the saves under way off this thread: nothing more of them is
    // written (a write under way is waited for) or reported.
    void cancelBackgroundSaves();
    struct BackgroundSave {
        quint64 ticket = 0;
        qint64 noteId = 0;
        quint64 edits = 0; // m_edits when the body was taken
    };
    std::vector<BackgroundSave> m_backgroundSaves;              // oldest first
    core::services::BackgroundNoteSaver* m_noteSaver = nullptr; // made on first use
    quint64 m_edits = 0; // changes to open notes, counted by markDirty

public:
    // Whether an autosave runs off this thread and has not been written yet.
    bool isSavingInBackground() const { return !m_backgroundSaves.empty(); }

private:
    // MainWindow_Format.cpp
    QToolButton* m_justifyButton = nullptr;
    QToolButton* m_undoButton = nullptr;
    QToolButton* m_redoButton = nullptr;
    QAction* m_checklistShortcut = nullptr;
    // Puts the formatting shortcuts on the editor once it exists.
    void installFormatShortcuts();
    // MainWindow_Menus.cpp
    QAction* m_newNoteAction = nullptr;
    QAction* m_credentialsAction = nullptr;
    // MainWindow_Lock.cpp
    // The auto-lock interval last applied by restartAutoLockTimer; activity
    // restarts the running timer with it without reading the settings again.
    int m_autoLockIntervalMs = 0;
    // The note whose tab was current when the window locked; it is open again
    // after unlocking. 0 when none was.
    qint64 m_currentTabBeforeLock = 0;
    // Disables, while locked, every action of the window (menus, shortcuts)
    // except those marked with markAvailableWhileLocked; unsealActions gives
    // back exactly what it took.
    void sealActions();
    void unsealActions();
    static void markAvailableWhileLocked(QAction* action);
    // MainWindow_Clipboard.cpp
    // The data object the window itself last put on the system clipboard, so
    // that a change reported late by the platform is still known as its own.
    const QObject* m_ownClipboardData = nullptr;
    // MainWindow_Folders.cpp
    // MainWindow_Files.cpp
    // How long an import or Export All runs before it shows its progress.
    int m_fileProgressDelayMs = 500;

public:
    // Tests shorten the wait for the progress dialog.
    void setFileProgressDelay(int ms) { m_fileProgressDelayMs = ms; }

private:
    // MainWindow_SessionLock.cpp
public:
    // Locks the window, as "Lock Now" does, whenever `monitor` reports that
    // the desktop session locks or the computer is about to sleep, if a
    // password is set and the matching setting is on. The window takes
    // ownership; a later call replaces the monitor (null: follow nothing).
    void followSessionLock(platform::SessionLockMonitor* monitor);

private:
    void sessionLockRequested(platform::SessionLockReason reason);
    platform::SessionLockMonitor* m_sessionLockMonitor = nullptr;
    // MainWindow_Safety.cpp
    // Opens the editor read-only for good when the database can only be read,
    // and says so in the status bar and once in a message.
    void announceReadOnlyDatabase();
    // Asks what to do with changes that could not be saved as the window
    // closes; true when closing may go on (written to a file, or discarded).
    bool resolveUnsavedChanges();
    // Shows a note over the size bound as plain text, read-only, saying why;
    // false (showing nothing) for a note within the bound.
    bool showOversizedNote(const core::models::Note& note);
    bool m_readOnlyDatabase = false;
    // The open note cannot be changed here (read-only database, too large).
    bool m_currentReadOnly = false;
    // The reason the last save failed.
    QString m_lastSaveError;
    // MainWindow_Commands.cpp
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_cutAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_pasteAction = nullptr;
    QAction* m_selectAllAction = nullptr;
    QList<QAction*> m_viewActions;
    QList<QAction*> m_formatActions;
    QAction* m_zoomInAction = nullptr;
    QAction* m_zoomOutAction = nullptr;
    QAction* m_resetZoomAction = nullptr;
    QAction* m_pinAction = nullptr;
    QAction* m_archiveAction = nullptr;
    QAction* m_moveToTrashAction = nullptr;
    QAction* m_restoreAction = nullptr;
    // Editor zoom in font points over the font of the settings; display only.
    int m_zoomSteps = 0;
    void buildEditMenu(QMenu* menu);
    void buildViewMenu(QMenu* menu);
    void buildFormatMenu(QMenu* menu);
    void buildNoteMenu(QMenu* menu, QAction* newNote);
    // Enables every menu entry for what the window shows; runs with
    // updateActionState, so it reads no storage.
    void updateMenuState();
    // Sets, applies and remembers the zoom of the editor.
    void zoomEditor(int steps);
    int storedZoomSteps() const;
    // MainWindow_Find.cpp
    FindReplaceBar* m_findBar = nullptr;
    WordCountLabel* m_wordCount = nullptr;
    // The note (or clipboard entry) the word count last counted.
    std::pair<qint64, bool> m_shownText{-1, false};
    QAction* m_findInNoteAction = nullptr;
    QAction* m_replaceInNoteAction = nullptr;
    QAction* m_findNextAction = nullptr;
    QAction* m_findPreviousAction = nullptr;
    // Puts the find and replace bar under the editor, with its four actions.
    void installFindBar();
    // Enables the find actions for what the editor shows; closes the bar
    // when it shows nothing.
    void updateFindState();
    // MainWindow_State.cpp
    // Remembers geometry, splitter, view, folder filter and tabs for the next start.
    void saveWindowState();
    void restoreWindowGeometry();
    // The view, folder filter and tabs, listing the notes once; only while unlocked.
    void restoreWorkState();
    // Set when the window started locked: the first unlock restores the work state.
    bool m_workStatePending = false;
    // The folder a file dialog of this kind ("import", "export", "backup",
    // "pdf") starts in: the one last picked, else the user's Documents folder.
    QString fileDialogFolder(const QString& kind) const;
    // Remembers the folder of the file (or the folder) picked in a dialog of this kind.
    void rememberFileDialogFolder(const QString& kind, const QString& picked);
    // The folders picked in this run by kind, stored with the rest on closing.
    QHash<QString, QString> m_dialogFolders;
    // MainWindow_Trash.cpp
    QAction* m_deletePermanentlyAction = nullptr;
    QAction* m_emptyTrashAction = nullptr;
    // Deletes the open trashed note for good after the user confirmed it.
    void deleteCurrentPermanently();
    // Deletes every note in the trash for good after the user confirmed it.
    void emptyTrash();
    // Removes the notes trashed longer ago than the stored number of days.
    void purgeExpiredTrash();
    // Enables the two trash actions; Empty Trash asks the database whether
    // anything is in the trash, so it runs when a menu opens, not per key.
    void updateTrashActions();
    // Closes the tabs (and the editor) of notes that no longer exist.
    void dropTabsOfDeletedNotes();

    // MainWindow_Appearance.cpp
    // Shows the controls that fit what is open: the trash bar for a note in
    // the trash, the scratchpad's buttons for the scratchpad. Called by
    // updateActionState.
    void showContextControls();
    // What the empty note list says: what to do, or why it is empty.
    QString emptyListText() const;
    TrashedNoteBar* m_trashedNoteBar = nullptr;
    // Icons, the top rows' steady places and the editor's least height; run
    // once the window's widgets, menus and tray exist.
    void applyAppearance();
    // Icons on the buttons, formatting controls, menus and tray; "B", "I",
    // "U", "S" drawn in their own style.
    void applyIcons();
    // The one status line: the label in the status bar keeps the outcome of
    // the last operation; a passing message covers it while it shows.
    // `text` becomes the outcome and shows as a message for `timeoutMs`
    // (0: until the next message).
    void showStatus(const QString& text, int timeoutMs = 0);
    // `outcome` becomes the outcome; `message` (its details) shows over it.
    void showStatus(const QString& outcome, const QString& message, int timeoutMs = 0);
    // A message that leaves the outcome shown before it in place.
    void showPassingStatus(const QString& message, int timeoutMs = 0);

    // MainWindow_Print.cpp
    QAction* m_printAction = nullptr;
    QAction* m_exportPdfAction = nullptr;
    // Whether the window is unlocked and the editor shows a note, the
    // scratchpad or a clipboard entry.
    bool printableNoteShown() const;
    // The title field's text, or "Untitled".
    QString printableTitle() const;
    // The title as a heading, then what the editor holds now (saved or not).
    std::unique_ptr<QTextDocument> printableDocument() const;
    // Opens the system's print dialog for the open note.
    void printCurrentNote();
    // Asks for a file and writes the open note there as PDF.
    void exportCurrentNoteAsPdf();
};

} // namespace quillarium::ui::windows
