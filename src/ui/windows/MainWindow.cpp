#include "ui/windows/MainWindow.h"

#include "ui/style/Icons.h"
#include "ui/windows/NoteEditor.h"
#include "ui/windows/NoteListView.h"
#include "ui/windows/OverflowToolRow.h"
#include "ui/windows/TrashedNoteBar.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace quillarium::ui::windows {

using core::models::NoteView;

namespace {

QPushButton* makeButton(const QString& text, QWidget* parent, const QString& toolTip = {}) {
    auto* button = new QPushButton(text, parent);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    return button;
}

// Selects the item carrying `value`; `fallback` when none does. The selector
// is not connected yet, so no handler runs.
void selectItemWithData(QComboBox* box, int value, int fallback) {
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : fallback);
}

} // namespace

MainWindow::MainWindow(core::services::NoteService notes, core::services::FolderService folders,
                       core::services::ClipboardService clipboard,
                       core::services::ImportExportService importExport,
                       core::services::SecurityService security,
                       core::services::DesktopService desktop,
                       core::services::BackupService backups, QWidget* parent)
    : QMainWindow(parent)
    , m_notes(std::move(notes))
    , m_folders(std::move(folders))
    , m_clipboard(std::move(clipboard))
    , m_desktop(std::move(desktop))
    , m_importExport(std::move(importExport))
    , m_security(std::move(security))
    , m_backups(std::move(backups)) {
    m_saveTimer = new QTimer(this);
    m_autoLockTimer = new QTimer(this);
    m_zoomSteps = storedZoomSteps();

    buildUi();
    installFindBar();
    buildMenuBar();
    setupSystemTray();
    applyAppearance();

    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(500);
    connect(m_saveTimer, &QTimer::timeout, this, [this] { autosaveCurrent(); });

    m_autoLockTimer->setSingleShot(true);
    connect(m_autoLockTimer, &QTimer::timeout, this, [this] { lockNow(); });

    // Already connected: with monitoring stored on, its handler runs once here.
    m_monitorCheck->setChecked(m_clipboard.monitoringEnabled());

    announceReadOnlyDatabase();
    // Before anything is listed, so that expired notes never show.
    purgeExpiredTrash();

    // A password means the window always starts locked.
    if (m_security.hasLock())
        m_security.lock();

    updateActionState();

    if (m_security.isLocked()) {
        showLockOverlay();
        m_workStatePending = true;
    } else {
        restoreWorkState();
        restartAutoLockTimer();
    }
    restoreWindowGeometry();

    // Sees the events of every object, for inactivity tracking.
    QCoreApplication::instance()->installEventFilter(this);

    QTimer::singleShot(0, this, [this] { runAutoBackupIfDue(); });
}

MainWindow::~MainWindow() {
    // The children are destroyed after this body, while the window's members
    // are already gone: cut every connection into the window first so that no
    // signal emitted during their destruction reaches a handler.
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (auto* clipboard = QGuiApplication::clipboard())
        disconnect(clipboard, nullptr, this, nullptr);
    const auto children = findChildren<QObject*>();
    for (QObject* child : children) {
        disconnect(child, nullptr, this, nullptr);
        child->removeEventFilter(this);
    }
}

void MainWindow::buildUi() {
    setWindowTitle(QStringLiteral("Quillarium"));
    resize(860, 560);
    setMinimumSize(640, 400);

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(6, 6, 6, 6);
    centralLayout->setSpacing(4);

    // Tabs of the open notes; long labels are elided instead of widening the window.
    m_tabBar = new QTabBar(central);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setTabsClosable(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setElideMode(Qt::ElideRight);
    m_tabBar->setMinimumWidth(0);
    m_tabBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_tabBar->setAccessibleName(QStringLiteral("Open notes"));
    m_tabBar->setAccessibleDescription(QStringLiteral("Tabs of currently open notes"));
    m_tabBar->hide();
    centralLayout->addWidget(m_tabBar);

    // Top bar: one line; the controls that do not fit move into its "»" menu,
    // the settings-like ones first, so that no control is squeezed below the
    // width its text needs.
    auto* topBar = new OverflowToolRow(central);
    topBar->setObjectName(QStringLiteral("topBar"));
    topBar->overflowButton()->setObjectName(QStringLiteral("topBarOverflow"));

    m_newNoteButton = makeButton(QStringLiteral("New Note"), topBar);
    m_newNoteButton->setAccessibleName(QStringLiteral("New note"));
    m_importButton = makeButton(QStringLiteral("Import…"), topBar,
                                QStringLiteral("Import notes from TXT, Markdown, or HTML files"));
    m_exportButton =
        makeButton(QStringLiteral("Export…"), topBar, QStringLiteral("Export the current note"));
    m_exportAllButton = makeButton(QStringLiteral("Export All…"), topBar,
                                   QStringLiteral("Export all active notes to a folder"));

    // An item's index is the NoteView it stands for.
    m_viewSelector = new QComboBox(topBar);
    m_viewSelector->setAccessibleName(QStringLiteral("Note view"));
    m_viewSelector->addItems({QStringLiteral("Active"), QStringLiteral("Pinned"),
                              QStringLiteral("Archived"), QStringLiteral("Trash"),
                              QStringLiteral("Scratchpad"), QStringLiteral("Clipboard")});

    m_searchBox = new QLineEdit(topBar);
    m_searchBox->setClearButtonEnabled(true);
    m_searchBox->setPlaceholderText(QStringLiteral("Search all notes"));
    m_searchBox->setAccessibleName(QStringLiteral("Search notes"));
    m_searchBox->setAccessibleDescription(QStringLiteral("Search all notes by title and content"));
    // Room for a few words of a query even when the row is crowded.
    m_searchBox->setMinimumWidth(160);

    m_monitorCheck = new QCheckBox(QStringLiteral("Monitor"), topBar);
    m_monitorCheck->setToolTip(QStringLiteral("Record copied text into clipboard history"));
    m_monitorCheck->setAccessibleName(QStringLiteral("Monitor clipboard"));

    m_retentionSelector = new QComboBox(topBar);
    m_retentionSelector->setToolTip(QStringLiteral("Clipboard retention period"));
    m_retentionSelector->setAccessibleName(QStringLiteral("Clipboard retention"));
    m_retentionSelector->addItem(QStringLiteral("Keep 1 day"), 1);
    m_retentionSelector->addItem(QStringLiteral("Keep 7 days"), 7);
    m_retentionSelector->addItem(QStringLiteral("Keep 30 days"), 30);
    m_retentionSelector->addItem(QStringLiteral("Keep 90 days"), 90);
    m_retentionSelector->addItem(QStringLiteral("Keep forever"), 0);
    selectItemWithData(m_retentionSelector, m_clipboard.retentionDays(), 2);

    m_lockButton = new QToolButton(topBar);
    m_lockButton->setText(QStringLiteral("Lock"));
    m_lockButton->setToolTip(QStringLiteral("Lock the application"));
    m_lockButton->setAccessibleName(QStringLiteral("Lock"));
    m_lockButton->setPopupMode(QToolButton::InstantPopup);
    auto* lockMenu = new QMenu(m_lockButton);
    m_lockNowAction = lockMenu->addAction(QStringLiteral("Lock Now"));
    m_setPasswordAction = lockMenu->addAction(QStringLiteral("Set/Change Password…"));
    m_removePasswordAction = lockMenu->addAction(QStringLiteral("Remove Password…"));
    m_lockButton->setMenu(lockMenu);

    m_autoLockSelector = new QComboBox(topBar);
    m_autoLockSelector->setToolTip(QStringLiteral("Lock automatically after inactivity"));
    m_autoLockSelector->setAccessibleName(QStringLiteral("Auto-lock interval"));
    m_autoLockSelector->addItem(QStringLiteral("Auto-lock: Never"), 0);
    m_autoLockSelector->addItem(QStringLiteral("Auto-lock: 1 min"), 1);
    m_autoLockSelector->addItem(QStringLiteral("Auto-lock: 5 min"), 5);
    m_autoLockSelector->addItem(QStringLiteral("Auto-lock: 15 min"), 15);
    m_autoLockSelector->addItem(QStringLiteral("Auto-lock: 30 min"), 30);
    selectItemWithData(m_autoLockSelector, m_security.autoLockMinutes(), 0);

    m_clearClipsCheck = new QCheckBox(QStringLiteral("Clear clips"), topBar);
    m_clearClipsCheck->setToolTip(QStringLiteral("Clear clipboard history when locking"));
    m_clearClipsCheck->setAccessibleName(QStringLiteral("Clear clipboard on lock"));
    m_clearClipsCheck->setChecked(m_security.clearClipboardOnLockEnabled());

    topBar->addControl(m_newNoteButton, 95);
    topBar->addControl(m_importButton, 70);
    topBar->addControl(m_exportButton, 70);
    topBar->addControl(m_exportAllButton, 70);
    topBar->addControl(m_viewSelector, 90);
    // Wide enough for a long query, never a field across a whole 4K screen.
    m_searchBox->setMaximumWidth(420);
    // The settings-like controls make way for a comfortable search field.
    topBar->addStretchingControl(m_searchBox, 300, 50);
    topBar->addControl(m_monitorCheck, 20);
    topBar->addControl(m_retentionSelector, 20);
    topBar->addControl(m_lockButton, 85);
    topBar->addControl(m_autoLockSelector, 25);
    topBar->addControl(m_clearClipsCheck, 25);

    // The folder controls continue the same line.
    auto* folderLabel = new QLabel(QStringLiteral("Folder:"), topBar);
    m_folderFilter = new QComboBox(topBar);
    m_folderFilter->setAccessibleName(QStringLiteral("Folder filter"));
    m_folderFilter->addItem(QStringLiteral("All folders"), -1);
    m_folderFilter->addItem(QStringLiteral("Unassigned"), 0);
    m_newFolderButton = makeButton(QStringLiteral("New Folder"), topBar);
    m_renameFolderButton = makeButton(QStringLiteral("Rename Folder"), topBar);
    m_deleteFolderButton = makeButton(QStringLiteral("Delete Folder"), topBar);
    topBar->addLabel(folderLabel);
    topBar->addControl(m_folderFilter, 60);
    topBar->addControl(m_newFolderButton, 50);
    topBar->addControl(m_renameFolderButton, 45);
    topBar->addControl(m_deleteFolderButton, 45);

    centralLayout->addWidget(topBar);

    // Note list | editor pane.
    auto* splitter = new QSplitter(Qt::Horizontal, central);

    m_noteList = new NoteListView(splitter);
    m_noteList->setMinimumWidth(160);
    m_noteList->setAccessibleName(QStringLiteral("Note list"));
    m_noteList->setAccessibleDescription(QStringLiteral("List of notes in the current view"));
    installNoteListDelegate();

    auto* editorPane = new QWidget(splitter);
    auto* editorLayout = new QVBoxLayout(editorPane);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(4);

    m_titleEdit = new QLineEdit(editorPane);
    m_titleEdit->setPlaceholderText(QStringLiteral("Title"));
    m_titleEdit->setAccessibleName(QStringLiteral("Note title"));

    // The editor exists before the formatting row, whose shortcuts and
    // undo/redo buttons are attached to it; it is laid out below the row.
    m_editor = new NoteEditor(editorPane);
    m_editor->setAccessibleName(QStringLiteral("Note body"));
    m_editor->setAccessibleDescription(QStringLiteral("Rich text note editor"));
    // In the smallest window, with tabs open and the rows above and below it
    // wrapped, the editor has about 36 px left; its default minimum of 70 px
    // would make the layout squeeze those rows into each other instead.
    m_editor->setMinimumHeight(30);
    applyEditorFont();

    QWidget* formatToolbar = buildFormatToolbar(editorPane);

    // One line like the top bar; "Move to Trash" stays at its right end.
    auto* actionRow = new OverflowToolRow(editorPane);
    actionRow->setObjectName(QStringLiteral("actionRow"));
    actionRow->overflowButton()->setObjectName(QStringLiteral("actionRowOverflow"));
    auto* noteFolderLabel = new QLabel(QStringLiteral("Note folder:"), editorPane);
    m_noteFolderSelector = new QComboBox(editorPane);
    m_noteFolderSelector->setAccessibleName(QStringLiteral("Note folder"));
    m_noteFolderSelector->addItem(QStringLiteral("Unassigned"), 0);
    m_pinButton = makeButton(QStringLiteral("Pin"), editorPane);
    m_archiveButton = makeButton(QStringLiteral("Archive"), editorPane);
    // Shown above the editor while the open note is in the trash, with the
    // buttons that act on it.
    m_trashedNoteBar = new TrashedNoteBar(editorPane);
    m_trashedNoteBar->hide();
    m_restoreButton = makeButton(QStringLiteral("Restore"), m_trashedNoteBar);
    m_trashedNoteBar->addButton(m_restoreButton);
    m_clearScratchpadButton = makeButton(QStringLiteral("Clear Scratchpad"), editorPane);
    m_convertScratchpadButton = makeButton(QStringLiteral("Convert to Note"), editorPane);
    m_copyClipButton =
        makeButton(QStringLiteral("Copy"), editorPane,
                   QStringLiteral("Copy this clipboard item back to the system clipboard"));
    m_deleteClipButton = makeButton(QStringLiteral("Delete Item"), editorPane);
    m_clearHistoryButton = makeButton(QStringLiteral("Clear History"), editorPane);
    m_trashButton = makeButton(QStringLiteral("Move to Trash"), editorPane);
    actionRow->addLabel(noteFolderLabel);
    m_noteFolderSelector->setMaximumWidth(260);
    actionRow->addStretchingControl(m_noteFolderSelector);
    actionRow->addControl(m_pinButton, 80);
    actionRow->addControl(m_archiveButton, 70);
    actionRow->addControl(m_clearScratchpadButton, 60);
    actionRow->addControl(m_convertScratchpadButton, 60);
    actionRow->addControl(m_copyClipButton, 80);
    actionRow->addControl(m_deleteClipButton, 70);
    actionRow->addControl(m_clearHistoryButton, 60);
    actionRow->addStretch();
    actionRow->addControl(m_trashButton, OverflowToolRow::Always);

    // The outcome of the last operation, on the one status line: the status
    // bar shows it whenever no passing message covers it.
    m_statusLabel = new QLabel(this);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    editorLayout->addWidget(m_trashedNoteBar);
    editorLayout->addWidget(m_titleEdit);
    if (formatToolbar)
        editorLayout->addWidget(formatToolbar);
    editorLayout->addWidget(m_editor, 1);
    editorLayout->addWidget(actionRow);
    statusBar()->addWidget(m_statusLabel, 1);
    // A message of the status bar is drawn where the label sits: the label
    // steps aside while one shows, so the two never overlap.
    connect(statusBar(), &QStatusBar::messageChanged, m_statusLabel,
            [this](const QString& message) { m_statusLabel->setVisible(message.isEmpty()); });

    splitter->addWidget(m_noteList);
    splitter->addWidget(editorPane);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 630});
    centralLayout->addWidget(splitter, 1);

    // Lock overlay: outside every layout, sized over the central widget when shown.
    m_lockOverlay = new QWidget(central);
    m_lockOverlay->setObjectName(QStringLiteral("lockOverlay"));
    m_lockOverlay->setAutoFillBackground(true);
    m_lockOverlay->hide();
    auto* overlayLayout = new QVBoxLayout(m_lockOverlay);
    overlayLayout->setAlignment(Qt::AlignCenter);
    // A card of fixed width in the middle, however large the window.
    auto* lockPanel = new QFrame(m_lockOverlay);
    lockPanel->setObjectName(QStringLiteral("lockCard"));
    lockPanel->setFrameShape(QFrame::StyledPanel);
    lockPanel->setBackgroundRole(QPalette::Base);
    lockPanel->setAutoFillBackground(true);
    lockPanel->setFixedWidth(320);
    auto* panelLayout = new QVBoxLayout(lockPanel);
    panelLayout->setContentsMargins(24, 24, 24, 24);
    panelLayout->setSpacing(10);
    auto* lockTitle = new QLabel(QStringLiteral("Quillarium is locked"), lockPanel);
    lockTitle->setAlignment(Qt::AlignCenter);
    lockTitle->setWordWrap(true);
    QFont lockTitleFont = lockTitle->font();
    lockTitleFont.setBold(true);
    lockTitleFont.setPointSizeF(lockTitleFont.pointSizeF() * 1.25);
    lockTitle->setFont(lockTitleFont);
    // Created after the title, which stays the overlay's first label.
    auto* lockIcon = new QLabel(lockPanel);
    lockIcon->setObjectName(QStringLiteral("lockIcon"));
    lockIcon->setAlignment(Qt::AlignCenter);
    lockIcon->setPixmap(style::Icons::program().pixmap(64, 64));
    m_unlockPasswordEdit = new QLineEdit(lockPanel);
    m_unlockPasswordEdit->setEchoMode(QLineEdit::Password);
    m_unlockPasswordEdit->setPlaceholderText(QStringLiteral("Password"));
    m_unlockPasswordEdit->setClearButtonEnabled(true);
    m_unlockPasswordEdit->setAccessibleName(QStringLiteral("Unlock password"));
    m_unlockButton = makeButton(QStringLiteral("Unlock"), lockPanel);
    m_unlockButton->setAccessibleName(QStringLiteral("Unlock"));
    auto* lockHint = new QLabel(QStringLiteral("Enter your password to unlock"), lockPanel);
    lockHint->setAlignment(Qt::AlignCenter);
    lockHint->setWordWrap(true);
    panelLayout->addWidget(lockIcon);
    panelLayout->addWidget(lockTitle);
    panelLayout->addWidget(m_unlockPasswordEdit);
    panelLayout->addWidget(m_unlockButton);
    panelLayout->addWidget(lockHint);
    overlayLayout->addWidget(lockPanel);

    setCentralWidget(central);
    m_editor->installEventFilter(this);
    central->installEventFilter(this);
    m_titleEdit->installEventFilter(this);

    // Connections.
    connect(m_tabBar, &QTabBar::currentChanged, this,
            [this](int index) { noteTabActivated(index); });
    // A click on the tab that is already current emits no currentChanged (the bar
    // cannot be left without a current tab while the pane is empty or shows a
    // clipboard entry), so clicks also activate; the open note's tab ignores it.
    connect(m_tabBar, &QTabBar::tabBarClicked, this,
            [this](int index) { noteTabActivated(index); });
    connect(m_tabBar, &QTabBar::tabCloseRequested, this,
            [this](int index) { noteTabCloseRequested(index); });
    connect(m_newNoteButton, &QPushButton::clicked, this, [this] { createNote(); });
    connect(m_importButton, &QPushButton::clicked, this, [this] { importNotes(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportCurrentNote(); });
    connect(m_exportAllButton, &QPushButton::clicked, this, [this] { exportAllNotes(); });
    connect(m_viewSelector, &QComboBox::currentIndexChanged, this, [this] { viewChanged(); });
    connect(m_folderFilter, &QComboBox::currentIndexChanged, this,
            [this] { folderFilterChanged(); });
    connect(m_noteFolderSelector, &QComboBox::currentIndexChanged, this,
            [this] { assignmentChanged(); });
    connect(m_newFolderButton, &QPushButton::clicked, this, [this] { createFolder(); });
    connect(m_renameFolderButton, &QPushButton::clicked, this, [this] { renameFolder(); });
    connect(m_deleteFolderButton, &QPushButton::clicked, this, [this] { deleteFolder(); });
    connect(m_pinButton, &QPushButton::clicked, this, [this] { togglePinned(); });
    connect(m_archiveButton, &QPushButton::clicked, this, [this] { toggleArchived(); });
    connect(m_restoreButton, &QPushButton::clicked, this, [this] { restoreCurrent(); });
    connect(m_trashButton, &QPushButton::clicked, this, [this] { deleteCurrent(); });
    connect(m_clearScratchpadButton, &QPushButton::clicked, this,
            [this] { clearScratchpadContent(); });
    connect(m_convertScratchpadButton, &QPushButton::clicked, this,
            [this] { convertScratchpad(); });
    connect(m_copyClipButton, &QPushButton::clicked, this, [this] { copyClipboardEntry(); });
    connect(m_deleteClipButton, &QPushButton::clicked, this, [this] { deleteClipboardEntry(); });
    connect(m_clearHistoryButton, &QPushButton::clicked, this, [this] { clearClipboardHistory(); });
    connect(m_monitorCheck, &QCheckBox::toggled, this, [this] { monitoringToggled(); });
    connect(m_retentionSelector, &QComboBox::currentIndexChanged, this,
            [this] { retentionChanged(); });
    connect(m_autoLockSelector, &QComboBox::currentIndexChanged, this,
            [this] { autoLockChanged(); });
    connect(m_clearClipsCheck, &QCheckBox::toggled, this,
            [this] { clearClipboardOnLockToggled(); });
    connect(m_lockNowAction, &QAction::triggered, this, [this] { lockNow(); });
    connect(m_setPasswordAction, &QAction::triggered, this, [this] { changeLockPassword(); });
    connect(m_removePasswordAction, &QAction::triggered, this, [this] { removeLockPassword(); });
    connect(m_unlockButton, &QPushButton::clicked, this, [this] { unlockWithPassword(); });
    connect(m_unlockPasswordEdit, &QLineEdit::returnPressed, this,
            [this] { unlockWithPassword(); });
    connect(m_searchBox, &QLineEdit::textChanged, this, [this] { refreshNotes(); });
    connect(m_titleEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { titleEdited(text); });
    connect(m_titleEdit, &QLineEdit::editingFinished, this, [this] { saveCurrent(); });
    // Return in the title goes on to the text.
    connect(m_titleEdit, &QLineEdit::returnPressed, this, [this] { m_editor->setFocus(); });
    connect(m_editor, &NoteEditor::statusMessage, this,
            [this](const QString& message) { showEditorMessage(message); });
    connect(m_editor, &QTextEdit::textChanged, this, [this] { markDirty(); });
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] { updateFormatState(); });
    // The heading selector is connected inside buildFormatToolbar with the toolbar's
    // other controls (applyHeading unless the loading guard is set).
    connect(m_noteList, &NoteListView::currentRowChanged, this, [this] { selectionChanged(); });

    // Window-wide shortcuts. They exist before the folder selectors are filled:
    // filling them updates the enabled state of every control, these included.
    const auto makeShortcut = [this](const QString& keys) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence::fromString(keys, QKeySequence::PortableText));
        action->setShortcutContext(Qt::ApplicationShortcut);
        addAction(action);
        return action;
    };
    m_scratchpadShortcut = makeShortcut(QStringLiteral("Ctrl+Shift+P"));
    connect(m_scratchpadShortcut, &QAction::triggered, this, [this] { openScratchpad(); });
    m_clipboardShortcut = makeShortcut(QStringLiteral("Ctrl+Shift+H"));
    connect(m_clipboardShortcut, &QAction::triggered, this, [this] {
        if (!saveCurrent())
            return;
        {
            const QSignalBlocker blocker(m_searchBox);
            m_searchBox->clear();
        }
        selectView(NoteView::Clipboard);
        applyClipboardChrome();
        refreshNotes();
    });
    m_searchShortcut = makeShortcut(QStringLiteral("Ctrl+F"));
    connect(m_searchShortcut, &QAction::triggered, this, [this] { focusSearch(); });
    installEditorActions();
    installNoteListActions();

    refreshFolders();

    const QList<QWidget*> tabChain{m_newNoteButton,
                                   m_importButton,
                                   m_exportButton,
                                   m_exportAllButton,
                                   m_viewSelector,
                                   m_searchBox,
                                   m_monitorCheck,
                                   m_retentionSelector,
                                   m_lockButton,
                                   m_autoLockSelector,
                                   m_clearClipsCheck,
                                   m_folderFilter,
                                   m_newFolderButton,
                                   m_renameFolderButton,
                                   m_deleteFolderButton,
                                   m_noteList,
                                   m_tabBar,
                                   m_titleEdit,
                                   m_editor,
                                   m_noteFolderSelector,
                                   m_pinButton,
                                   m_archiveButton,
                                   m_restoreButton,
                                   m_trashButton};
    for (qsizetype i = 1; i < tabChain.size(); ++i)
        setTabOrder(tabChain[i - 1], tabChain[i]);

    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { clipboardDataChanged(); });

    applyClipboardChrome();
}

} // namespace quillarium::ui::windows
