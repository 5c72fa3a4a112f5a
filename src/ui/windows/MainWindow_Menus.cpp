/*
 * Builds the main window's menu bar, tray icon and tray menu, and handles opening files, closing
 * the window, tray notifications, the editor font and the About box. The Edit, View, Format and
 * Note menus are filled by their own builders; this code adds the File, Tools, Settings and Help
 * menus and wires each action to a MainWindow method. The Exit and Quit actions set m_quitting
 * before calling close(), and closeEvent reads that flag to choose between hiding to the tray and
 * quitting. setupSystemTray creates m_trayIcon, which notify and closeEvent check before using.
 * The Settings toggles are kept in members so syncSettingsChrome can later reset their check marks
 * to the stored values without running their handlers.
 */
#include "ui/windows/MainWindow.h"

#include "core/services/CredentialService.h"
#include "ui/dialogs/CredentialDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextEdit>

#include <algorithm>
#include <functional>

namespace quillarium::ui::windows {
namespace {

// Display time in milliseconds for success messages in the status bar.
constexpr int SuccessTimeoutMs = 2500;
// How long a tray balloon stays up, in milliseconds, passed to QSystemTrayIcon::showMessage.
constexpr int BalloonTimeoutMs = 4000;

// PortableText parses the shortcut text the same way under any locale, so "Ctrl+N" is read
// identically everywhere.
QKeySequence portableKeys(const char* text) {
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

// What one checkable Settings-menu entry writes and reports.
struct DesktopToggle {
    // Stores the new checked state; on failure it returns false and fills the error text.
    std::function<bool(bool, QString*)> write;
    // Reads the stored state back; used to correct the check mark after a failed write.
    std::function<bool()> read;
    QString checkedMessage;
    QString uncheckedMessage;
    // Holds %1, which is filled with the error text from write.
    QString failureMessage;
};

// Blocks a control's signals and gives the previous state back on leaving;
// unlike QSignalBlocker it accepts a null control.
class OptionalSignalBlocker {
public:
    // blockSignals returns the previous blocked state. For a null object the && short-circuits, so
    // m_previous is false and nothing is called.
    explicit OptionalSignalBlocker(QObject* object)
        : m_object(object)
        , m_previous(object != nullptr && object->blockSignals(true)) {}
    // Restores the earlier state instead of unblocking, so a blocker nested inside another leaves
    // the outer block in force.
    ~OptionalSignalBlocker() {
        if (m_object != nullptr) {
            m_object->blockSignals(m_previous);
        }
    }
    // A copy would restore the state a second time.
    OptionalSignalBlocker(const OptionalSignalBlocker&) = delete;
    OptionalSignalBlocker& operator=(const OptionalSignalBlocker&) = delete;

private:
    QObject* m_object;
    bool m_previous;
};

// Setting the check mark with signals blocked keeps toggled from firing, so a corrected mark does
// not call the write handler again.
void setCheckedQuietly(QAction* action, bool checked) {
    if (action != nullptr) {
        const OptionalSignalBlocker blocker(action);
        action->setChecked(checked);
    }
}

} // namespace

// Only non-empty requests are refused while locked. The open note must save before importing,
// because loadNote below replaces what the editor shows.
void MainWindow::openFiles(const QList<QString>& paths) {
    if (!paths.isEmpty() && m_security.isLocked()) {
        // Files handed over while locked are not imported behind the lock.
        showPassingStatus(QStringLiteral("Unlock Quillarium, then open the files again."));
        return;
    }
    if (paths.isEmpty() || !saveCurrent()) {
        return;
    }
    // With no folder filter selected, 0 is passed as the folder id.
    const qint64 folderId = selectedFolderFilter().value_or(0);

    QString error;
    const std::vector<core::models::Note> imported =
        m_importExport.importFiles(paths, folderId, &error);
    // An empty result with no error text returns silently, with no status or balloon.
    if (imported.empty()) {
        if (!error.isEmpty()) {
            showPassingStatus(QStringLiteral("Import failed: %1").arg(error));
            notify(QStringLiteral("Quillarium"), QStringLiteral("Import failed"));
        }
        return;
    }

    // The search box is cleared with its signals blocked, so its handlers do not run here; the
    // list is refreshed once below.
    if (m_searchBox != nullptr) {
        const QSignalBlocker blocker(m_searchBox);
        m_searchBox->clear();
    }
    // Switch to Active, rebuild the list, then open the first imported note, in that order, so the
    // note's row is listed when it loads.
    selectView(core::models::NoteView::Active);
    refreshNotes();
    loadNote(imported.front().id);

    // For example, three imported notes give "Imported 3 notes", and one gives the singular form.
    const QString message = imported.size() == 1
                                ? QStringLiteral("Imported 1 note")
                                : QStringLiteral("Imported %1 notes").arg(imported.size());
    showStatus(message, SuccessTimeoutMs);
    notify(QStringLiteral("Quillarium"), message);
}

void MainWindow::buildMenuBar() {
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_newNoteAction = fileMenu->addAction(QStringLiteral("&New Note"), portableKeys("Ctrl+N"));
    connect(m_newNoteAction, &QAction::triggered, this, [this] { createNote(); });
    connect(fileMenu->addAction(QStringLiteral("&Import…"), portableKeys("Ctrl+I")),
            &QAction::triggered, this, [this] { importNotes(); });
    connect(fileMenu->addAction(QStringLiteral("&Export…"), portableKeys("Ctrl+E")),
            &QAction::triggered, this, [this] { exportCurrentNote(); });
    connect(fileMenu->addAction(QStringLiteral("Export &All…")), &QAction::triggered, this,
            [this] { exportAllNotes(); });
    m_printAction = fileMenu->addAction(QStringLiteral("&Print…"), portableKeys("Ctrl+P"));
    connect(m_printAction, &QAction::triggered, this, [this] { printCurrentNote(); });
    m_exportPdfAction = fileMenu->addAction(QStringLiteral("Export as P&DF…"));
    connect(m_exportPdfAction, &QAction::triggered, this, [this] { exportCurrentNoteAsPdf(); });
    fileMenu->addSeparator();
    connect(fileMenu->addAction(QStringLiteral("&Backup Database…")), &QAction::triggered, this,
            [this] { backupDatabase(); });
    connect(fileMenu->addAction(QStringLiteral("R&estore Database…")), &QAction::triggered, this,
            [this] { restoreDatabase(); });
    QAction* integrityAction = fileMenu->addAction(QStringLiteral("Check Database &Integrity"));
    // Passed to markAvailableWhileLocked, as are Exit, About, and the tray's Open and Quit
    // actions.
    markAvailableWhileLocked(integrityAction);
    connect(integrityAction, &QAction::triggered, this, [this] { checkDatabaseIntegrity(); });
    fileMenu->addSeparator();
    QAction* exitAction = fileMenu->addAction(QStringLiteral("E&xit"), portableKeys("Ctrl+Q"));
    markAvailableWhileLocked(exitAction);
    // The flag makes closeEvent skip the close-to-tray path and end the event loop.
    connect(exitAction, &QAction::triggered, this, [this] {
        m_quitting = true;
        close();
    });

    buildEditMenu(menuBar()->addMenu(QStringLiteral("&Edit")));
    buildViewMenu(menuBar()->addMenu(QStringLiteral("&View")));
    buildFormatMenu(menuBar()->addMenu(QStringLiteral("F&ormat")));
    buildNoteMenu(menuBar()->addMenu(QStringLiteral("&Note")), m_newNoteAction);
    QMenu* toolsMenu = menuBar()->addMenu(QStringLiteral("&Tools"));
    m_credentialsAction = toolsMenu->addAction(QStringLiteral("&Credentials…"));
    connect(m_credentialsAction, &QAction::triggered, this, [this] {
        // Returns when locked, even if the action was triggered.
        if (m_security.isLocked()) {
            return;
        }
        // Modal: exec() blocks until the dialog closes, and the dialog is destroyed at the end of
        // the lambda.
        dialogs::CredentialDialog dialog(core::services::CredentialService(), this);
        dialog.exec();
    });

    QMenu* settingsMenu = menuBar()->addMenu(QStringLiteral("&Settings"));
    connect(settingsMenu->addAction(QStringLiteral("&Settings…"), portableKeys("Ctrl+,")),
            &QAction::triggered, this, [this] { showSettings(); });
    settingsMenu->addSeparator();

    // Each toggle writes at once; a failed write puts the check mark back to
    // what is really stored, without running the handler again.
    const auto addToggle = [this, settingsMenu](const QString& text, bool initiallyChecked,
                                                const DesktopToggle& toggle) {
        QAction* action = settingsMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(initiallyChecked);
        // The lambda captures toggle by value, so its functions and messages outlive the temporary
        // DesktopToggle passed in.
        connect(action, &QAction::toggled, this, [this, action, toggle](bool checked) {
            QString error;
            if (toggle.write(checked, &error)) {
                showPassingStatus(checked ? toggle.checkedMessage : toggle.uncheckedMessage,
                                  SuccessTimeoutMs);
                return;
            }
            // Example: the user checks Start at Login and the write fails with error E. read()
            // returns false, the mark is unchecked quietly, and the status shows "Start at login
            // failed: E".
            setCheckedQuietly(action, toggle.read());
            showPassingStatus(toggle.failureMessage.arg(error));
        });
        return action;
    };

    // The initial check mark is read once here; syncSettingsChrome refreshes it later.
    m_startAtLoginAction = addToggle(
        QStringLiteral("Start at Login"), m_desktop.startAtLoginEnabled(),
        {[this](bool on, QString* error) { return m_desktop.setStartAtLogin(on, error); },
         [this] { return m_desktop.startAtLoginEnabled(); }, QStringLiteral("Will start at login"),
         QStringLiteral("Removed from login items"), QStringLiteral("Start at login failed: %1")});
    m_closeToTrayAction = addToggle(
        QStringLiteral("Close to Tray"), m_desktop.closeToTrayEnabled(),
        {[this](bool on, QString* error) { return m_desktop.setCloseToTrayEnabled(on, error); },
         [this] { return m_desktop.closeToTrayEnabled(); },
         QStringLiteral("Closing will minimize to tray"), QStringLiteral("Closing will quit"),
         QStringLiteral("Close to tray setting failed: %1")});
    m_notificationsAction = addToggle(
        QStringLiteral("Notifications"), m_desktop.notificationsEnabled(),
        {[this](bool on, QString* error) { return m_desktop.setNotificationsEnabled(on, error); },
         [this] { return m_desktop.notificationsEnabled(); }, QStringLiteral("Notifications on"),
         QStringLiteral("Notifications off"), QStringLiteral("Notification setting failed: %1")});
    m_fileAssociationAction = addToggle(
        QStringLiteral("Register File Associations"), m_desktop.fileAssociationRegistered(),
        {[this](bool on, QString* error) {
             // The one checkable entry maps onto two separate calls, register or unregister,
             // depending on the new state.
             return on ? m_desktop.registerFileAssociations(error)
                       : m_desktop.unregisterFileAssociations(error);
         },
         [this] { return m_desktop.fileAssociationRegistered(); },
         QStringLiteral("File associations registered"),
         QStringLiteral("File associations removed"),
         QStringLiteral("File association failed: %1")});

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* aboutAction = helpMenu->addAction(QStringLiteral("&About Quillarium"));
    markAvailableWhileLocked(aboutAction);
    connect(aboutAction, &QAction::triggered, this, [this] { showAbout(); });
}

void MainWindow::setupSystemTray() {
    // Without a tray no icon is created; notify and closeEvent both check m_trayIcon before using
    // it.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    m_trayIcon = new QSystemTrayIcon(this);
    QIcon icon = windowIcon();
    // Falls back to a standard style icon so the tray entry is not blank.
    if (icon.isNull()) {
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    }
    m_trayIcon->setIcon(icon);
    m_trayIcon->setToolTip(QStringLiteral("Quillarium"));

    // The menu is parented to the window, which owns and deletes it; setContextMenu does not take
    // ownership.
    auto* menu = new QMenu(this);
    QAction* openAction = menu->addAction(QStringLiteral("Open Quillarium"));
    markAvailableWhileLocked(openAction);
    connect(openAction, &QAction::triggered, this, [this] { bringToFront(); });
    connect(menu->addAction(QStringLiteral("New Note")), &QAction::triggered, this, [this] {
        bringToFront();
        createNote();
    });
    menu->addSeparator();
    QAction* quitAction = menu->addAction(QStringLiteral("Quit"));
    markAvailableWhileLocked(quitAction);
    connect(quitAction, &QAction::triggered, this, [this] {
        m_quitting = true;
        close();
    });
    m_trayIcon->setContextMenu(menu);

    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is a single click, so both a single click and a double click restore the
                // window.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
                    bringToFront();
                }
            });
    m_trayIcon->setVisible(true);
}

void MainWindow::notify(const QString& title, const QString& message) {
    // Balloons are skipped when there is no tray icon or when notifications are turned off in
    // settings.
    if (m_trayIcon == nullptr || !m_desktop.notificationsEnabled()) {
        return;
    }
    m_trayIcon->showMessage(title, message, m_trayIcon->icon(), BalloonTimeoutMs);
}

void MainWindow::bringToFront() {
    // showNormal restores the window from hidden or minimized; raise and activateWindow put it on
    // top and give it focus.
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close goes ahead only if the current note saved or its unsaved changes were resolved;
    // otherwise ignore() keeps the window open.
    if (!saveCurrent() && !resolveUnsavedChanges()) {
        event->ignore();
        return;
    }
    // The window state is saved before both hiding and quitting.
    saveWindowState();
    // Hiding needs a tray icon the user can see and click to come back;
    // without one, closing quits whatever the setting says.
    if (!m_quitting && m_trayIcon != nullptr && m_trayIcon->isVisible() &&
        m_desktop.closeToTrayEnabled()) {
        // Ignoring the event keeps the window alive while hidden.
        event->ignore();
        hide();
        notify(QStringLiteral("Quillarium"), QStringLiteral("Still running in the system tray"));
        return;
    }
    event->accept();
    // Closing a window that already sits hidden in the tray does not count as
    // closing the last window, so a quit request ends the event loop itself.
    if (m_quitting) {
        QCoreApplication::quit();
    }
}

void MainWindow::syncSettingsChrome() {
    // All eight blockers are in place before any setter runs, so updating a control never calls
    // its write handler; they release at the end of the scope. Each pointer may be null, and
    // OptionalSignalBlocker accepts that.
    const OptionalSignalBlocker startBlocker(m_startAtLoginAction);
    const OptionalSignalBlocker trayBlocker(m_closeToTrayAction);
    const OptionalSignalBlocker notificationsBlocker(m_notificationsAction);
    const OptionalSignalBlocker associationBlocker(m_fileAssociationAction);
    const OptionalSignalBlocker monitorBlocker(m_monitorCheck);
    const OptionalSignalBlocker retentionBlocker(m_retentionSelector);
    const OptionalSignalBlocker autoLockBlocker(m_autoLockSelector);
    const OptionalSignalBlocker clearClipsBlocker(m_clearClipsCheck);

    if (m_startAtLoginAction != nullptr) {
        m_startAtLoginAction->setChecked(m_desktop.startAtLoginEnabled());
    }
    if (m_closeToTrayAction != nullptr) {
        m_closeToTrayAction->setChecked(m_desktop.closeToTrayEnabled());
    }
    if (m_notificationsAction != nullptr) {
        m_notificationsAction->setChecked(m_desktop.notificationsEnabled());
    }
    if (m_fileAssociationAction != nullptr) {
        m_fileAssociationAction->setChecked(m_desktop.fileAssociationRegistered());
    }
    if (m_monitorCheck != nullptr) {
        m_monitorCheck->setChecked(m_clipboard.monitoringEnabled());
    }
    if (m_retentionSelector != nullptr) {
        // The stored number is looked up in each item's UserRole data. When no item holds it,
        // findData returns -1 and the third item (index 2) is selected instead.
        const int index = m_retentionSelector->findData(m_clipboard.retentionDays(), Qt::UserRole);
        m_retentionSelector->setCurrentIndex(index >= 0 ? index : 2);
    }
    if (m_autoLockSelector != nullptr) {
        const int index = m_autoLockSelector->findData(m_security.autoLockMinutes(), Qt::UserRole);
        // An unmatched minutes value falls back to the first item.
        m_autoLockSelector->setCurrentIndex(index >= 0 ? index : 0);
    }
    if (m_clearClipsCheck != nullptr) {
        m_clearClipsCheck->setChecked(m_security.clearClipboardOnLockEnabled());
    }
}

void MainWindow::applyEditorFont() {
    if (m_editor == nullptr) {
        return;
    }
    QString family = m_desktop.editorFontFamily();
    // An empty stored family means the system's fixed-width font is used.
    if (family.isEmpty()) {
        family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }
    QFont font(family);
    // The zoom changes only what is shown, never the stored font or text.
    font.setPointSize(std::max(4, m_desktop.editorFontSize() + m_zoomSteps));
    m_editor->setFont(font);
}

void MainWindow::showAbout() {
    // %1 is filled with the application version set on QCoreApplication.
    QMessageBox::about(
        this, QStringLiteral("About Quillarium"),
        QStringLiteral(
            "<b>Quillarium</b> %1<br><br>A lightweight, local-first desktop notes "
            "application.<br><br>Notes, settings, and optional clipboard history stay on this "
            "computer. There is no telemetry and no network connection is required for core "
            "features. Note and clipboard contents are never written to logs.<br><br>Use File "
            "&gt; Backup Database… for manual backups, and Settings for automatic periodic "
            "backups.")
            .arg(QCoreApplication::applicationVersion()));
}

} // namespace quillarium::ui::windows
