#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QChildEvent>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVariant>

#include <limits>
#include <utility>

namespace quillarium::ui::windows {

namespace {

const QString LockedTitle = QStringLiteral("Quillarium is locked");
const QString UnlockHint = QStringLiteral("Enter your password to unlock");
constexpr int SuccessTimeoutMs = 2500;
constexpr int MillisecondsPerMinute = 60000;

// The overlay's title label: the one of its labels that is not the fixed hint
// below the Unlock button (the title's own text changes after a wrong password).
QLabel* lockTitleLabel(QWidget* overlay) {
    if (overlay == nullptr) {
        return nullptr;
    }
    const auto labels = overlay->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->text() != UnlockHint) {
            return label;
        }
    }
    return nullptr;
}

void setLockTitle(QWidget* overlay, const QString& text) {
    if (QLabel* label = lockTitleLabel(overlay)) {
        label->setText(text);
    }
}

// Input that counts as the user being at the computer; releases do not.
bool isActivityEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// The timer's interval for a stored number of minutes; a value too large for
// the timer (only a hand-edited database holds one) waits as long as it can.
int autoLockIntervalMs(int minutes) {
    return minutes > std::numeric_limits<int>::max() / MillisecondsPerMinute
               ? std::numeric_limits<int>::max()
               : minutes * MillisecondsPerMinute;
}

// Marks the widgets the lock disabled, so that unlocking enables exactly those
// and leaves alone one that was disabled for a reason of its own.
const char* const SealedByLock = "quillariumSealedByLock";

// Disables a widget under the overlay and everything inside it: a disabled
// widget takes no focus, no keys, no mouse and no shortcut of its own.
void seal(QWidget* widget) {
    if (widget->isWindow() || widget->property(SealedByLock).toBool() ||
        widget->testAttribute(Qt::WA_ForceDisabled)) {
        return;
    }
    widget->setProperty(SealedByLock, true);
    widget->setEnabled(false);
}

void unseal(QWidget* widget) {
    if (!widget->property(SealedByLock).toBool()) {
        return;
    }
    widget->setProperty(SealedByLock, QVariant());
    widget->setEnabled(true);
}

// Everything in the central widget except the overlay itself: the content as a
// whole, so that a control added to it later is covered without being named.
QList<QWidget*> contentUnderOverlay(QWidget* central, QWidget* overlay) {
    QList<QWidget*> content;
    if (central == nullptr) {
        return content;
    }
    const auto children = central->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child != overlay && !child->isWindow()) {
            content.append(child);
        }
    }
    return content;
}

const char* const AvailableWhileLocked = "quillariumAvailableWhileLocked";

// True when `widget` belongs to `window`, or to no window at all.
bool openedBy(const QWidget* widget, const QWidget* window) {
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr) {
        return true;
    }
    for (; parent != nullptr; parent = parent->parentWidget()) {
        if (parent == window) {
            return true;
        }
    }
    return false;
}

// Closes, as cancelled, every popup and dialog open over `window`: file
// choosers, questions, input boxes and the window's own dialogs alike, so
// that whatever opened them gets "cancelled" back and goes no further.
void cancelOpenDialogs(QWidget* window) {
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) {
            break;
        }
        popup->close();
    }
    // Innermost first: a dialog opened from another one returns to it.
    for (int guard = 0; guard < 64; ++guard) {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr || !modal->isVisible() || !openedBy(modal, window)) {
            break;
        }
        modal->reject();
    }
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* candidate : windows) {
        auto* dialog = qobject_cast<QDialog*>(candidate);
        if (dialog != nullptr && dialog->isVisible() && openedBy(dialog, window)) {
            dialog->reject();
        }
    }
}

} // namespace

void MainWindow::markAvailableWhileLocked(QAction* action) {
    action->setProperty(AvailableWhileLocked, true);
}

void MainWindow::sealActions() {
    // Every action the window owns: menu entries, menu-bar mnemonics lead only
    // to these, window-wide shortcuts and the editor's formatting shortcuts.
    const auto actions = findChildren<QAction*>();
    for (QAction* action : actions) {
        if (action->menu() != nullptr || action->isSeparator() || !action->isEnabled() ||
            action->property(AvailableWhileLocked).toBool()) {
            continue;
        }
        action->setProperty(SealedByLock, true);
        action->setEnabled(false);
    }
}

void MainWindow::unsealActions() {
    const auto actions = findChildren<QAction*>();
    for (QAction* action : actions) {
        if (action->property(SealedByLock).toBool()) {
            action->setProperty(SealedByLock, QVariant());
            action->setEnabled(true);
        }
    }
}

void MainWindow::restartAutoLockTimer() {
    m_autoLockTimer->stop();
    if (m_security.isLocked() || !m_security.hasLock()) {
        return;
    }
    const int minutes = m_security.autoLockMinutes();
    if (minutes > 0) {
        m_autoLockIntervalMs = autoLockIntervalMs(minutes);
        m_autoLockTimer->start(m_autoLockIntervalMs);
    }
}

void MainWindow::lockNow() {
    if (m_security.isLocked()) {
        return;
    }
    if (!m_security.hasLock()) {
        promptSetLockPassword();
        // Cancelled or failed: there is still nothing to lock with.
        if (!m_security.hasLock()) {
            return;
        }
    }
    if (!saveCurrent()) {
        return;
    }
    if (m_security.clearClipboardOnLockEnabled()) {
        // A history that cannot be cleared must not keep the window unlocked.
        m_clipboard.clear(nullptr);
        QClipboard* clipboard = QGuiApplication::clipboard();
        m_ignoreNextClipboardChange = true;
        clipboard->clear(QClipboard::Clipboard);
        m_ignoreNextClipboardChange = false;
        // The primary selection (middle-click) is the other place copied text waits.
        if (clipboard->supportsSelection()) {
            clipboard->clear(QClipboard::Selection);
        }
    }
    m_security.lock();
    m_autoLockTimer->stop();
    m_saveTimer->stop();
    showLockOverlay();
    // Whatever was asked before the lock is answered "cancel"; each command
    // that asked sees the lock when its dialog returns and stops there.
    cancelOpenDialogs(this);
    showPassingStatus(QStringLiteral("Application locked"), SuccessTimeoutMs);
}

void MainWindow::showLockOverlay() {
    m_saveTimer->stop();
    m_autoLockTimer->stop();

    // Forget what was open without saving; the guard keeps the clearing below
    // from counting as an edit.
    m_loading = true;
    m_dirty = false;
    m_currentClipboardEntryId = 0;
    m_currentIsScratchpad = false;
    m_showingClipboardEntry = false;

    // A note whose tab is current comes back into the editor after unlocking.
    m_currentTabBeforeLock = noteTabIndex(m_currentNoteId) >= 0 ? m_currentNoteId : 0;
    m_currentNoteId = 0;

    // No selection is left to serve to other programs, and no undo step can
    // bring the cleared text back.
    m_titleEdit->deselect();
    {
        QTextCursor cursor = m_editor->textCursor();
        cursor.clearSelection();
        m_editor->setTextCursor(cursor);
    }
    m_titleEdit->setText(QString());
    m_editor->clear();
    m_editor->document()->clearUndoRedoStacks();
    m_editor->setExtraSelections({});
    if (QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->supportsSelection() && clipboard->ownsSelection()) {
        clipboard->clear(QClipboard::Selection);
    }
    m_statusLabel->clear();
    {
        const QSignalBlocker blocker(m_noteList);
        m_noteList->clear();
    }

    m_tabsBeforeLock.clear();
    {
        const QSignalBlocker blocker(m_tabBar);
        for (int index = 0; index < m_tabBar->count(); ++index) {
            m_tabsBeforeLock.append(m_tabBar->tabData(index).toLongLong());
        }
        for (int index = m_tabBar->count() - 1; index >= 0; --index) {
            m_tabBar->removeTab(index);
        }
    }
    m_tabBar->hide();

    {
        const QSignalBlocker blocker(m_searchBox);
        m_searchBox->clear();
    }
    m_loading = false;

    // The content under the overlay is disabled as a whole: nothing in it can
    // take the focus, a key or a click while locked, whatever it is.
    for (QWidget* widget : contentUnderOverlay(centralWidget(), m_lockOverlay)) {
        seal(widget);
    }
    sealActions();
    statusBar()->clearMessage();

    m_lockOverlay->setGeometry(centralWidget()->rect());
    m_lockOverlay->show();
    m_lockOverlay->raise();

    setLockTitle(m_lockOverlay, LockedTitle);
    m_unlockPasswordEdit->clear();
    m_unlockPasswordEdit->setFocus(Qt::OtherFocusReason);

    updateActionState();
}

void MainWindow::hideLockOverlay() {
    m_lockOverlay->hide();
    if (!m_security.isLocked()) {
        for (QWidget* widget : contentUnderOverlay(centralWidget(), m_lockOverlay)) {
            unseal(widget);
        }
        unsealActions();
    }
    if (!m_security.isLocked() && !m_tabsBeforeLock.isEmpty()) {
        {
            const QSignalBlocker blocker(m_tabBar);
            while (m_tabBar->count() > 0) {
                m_tabBar->removeTab(m_tabBar->count() - 1);
            }
            for (const qint64 noteId : std::as_const(m_tabsBeforeLock)) {
                QString error;
                const auto note = m_notes.note(noteId, &error);
                if (!note) {
                    continue; // deleted meanwhile: no tab, no message
                }
                const int index = m_tabBar->addTab(tabLabelFor(note->title));
                m_tabBar->setTabData(index, QVariant::fromValue(noteId));
            }
            const int current = noteTabIndex(m_currentTabBeforeLock);
            if (current >= 0) {
                m_tabBar->setCurrentIndex(current);
            }
        }
        m_tabBar->setVisible(m_tabBar->count() > 0);
        m_tabsBeforeLock.clear();
    }
    updateActionState();
}

void MainWindow::unlockWithPassword() {
    if (!m_security.isLocked()) {
        hideLockOverlay();
        return;
    }
    // The service's message is not shown: the title says what went wrong.
    if (!m_security.unlock(m_unlockPasswordEdit->text(), nullptr)) {
        setLockTitle(m_lockOverlay, QStringLiteral("Incorrect password."));
        m_unlockPasswordEdit->selectAll();
        m_unlockPasswordEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_unlockPasswordEdit->clear();
    setLockTitle(m_lockOverlay, LockedTitle);
    hideLockOverlay();
    const qint64 reopenedNoteId = std::exchange(m_currentTabBeforeLock, 0);
    refreshFolders();
    updateActionState();
    // A window that started locked opens the tabs of the last run now.
    if (std::exchange(m_workStatePending, false)) {
        restoreWorkState();
    }
    // The note of the tab that was current when the window locked is open
    // again; the list then keeps it selected instead of opening its first row.
    if (reopenedNoteId != 0 && noteTabIndex(reopenedNoteId) >= 0) {
        loadNote(reopenedNoteId);
    }
    refreshNotes();
    restartAutoLockTimer();
    showPassingStatus(QStringLiteral("Unlocked"), SuccessTimeoutMs);
}

void MainWindow::promptSetLockPassword() {
    const QString title = QStringLiteral("Set App Lock Password");
    bool accepted = false;
    const QString password =
        QInputDialog::getText(this, title, QStringLiteral("Choose a password:"),
                              QLineEdit::Password, QString(), &accepted);
    if (!accepted || m_security.isLocked()) {
        return;
    }
    if (password.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Quillarium"),
                             QStringLiteral("Password cannot be empty."));
        return;
    }
    const QString confirmation =
        QInputDialog::getText(this, title, QStringLiteral("Confirm password:"), QLineEdit::Password,
                              QString(), &accepted);
    if (!accepted || m_security.isLocked()) {
        return;
    }
    if (confirmation != password) {
        QMessageBox::warning(this, QStringLiteral("Quillarium"),
                             QStringLiteral("Passwords do not match."));
        return;
    }
    QString error;
    if (!m_security.setLockPassword(password, &error)) {
        QMessageBox::critical(this, QStringLiteral("Quillarium"),
                              QStringLiteral("Could not set password: %1").arg(error));
        return;
    }
    restartAutoLockTimer();
    showPassingStatus(QStringLiteral("App lock password set"), SuccessTimeoutMs);
}

void MainWindow::changeLockPassword() {
    if (m_security.isLocked()) {
        return;
    }
    if (!m_security.hasLock()) {
        promptSetLockPassword();
        return;
    }
    bool accepted = false;
    const QString current = QInputDialog::getText(this, QStringLiteral("Change App Lock Password"),
                                                  QStringLiteral("Current password:"),
                                                  QLineEdit::Password, QString(), &accepted);
    if (!accepted || m_security.isLocked()) {
        return;
    }
    if (!m_security.verifyPassword(current)) {
        QMessageBox::warning(this, QStringLiteral("Quillarium"),
                             QStringLiteral("Incorrect password."));
        return;
    }
    promptSetLockPassword();
}

void MainWindow::removeLockPassword() {
    if (m_security.isLocked() || !m_security.hasLock()) {
        return;
    }
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Remove App Lock"),
                              QStringLiteral("Remove the application lock password?"),
                              QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    if (answer != QMessageBox::Yes || m_security.isLocked()) {
        return;
    }
    QString error;
    if (!m_security.removeLock(&error)) {
        QMessageBox::critical(this, QStringLiteral("Quillarium"),
                              QStringLiteral("Could not remove password: %1").arg(error));
        return;
    }
    m_autoLockTimer->stop();
    showPassingStatus(QStringLiteral("App lock password removed"), SuccessTimeoutMs);
}

void MainWindow::autoLockChanged() {
    const int minutes = m_autoLockSelector->currentData().toInt();
    if (minutes == m_security.autoLockMinutes()) {
        return;
    }
    QString error;
    if (!m_security.setAutoLockMinutes(minutes, &error)) {
        const int stored = m_security.autoLockMinutes();
        const int index = m_autoLockSelector->findData(stored);
        if (index >= 0) {
            const QSignalBlocker blocker(m_autoLockSelector);
            m_autoLockSelector->setCurrentIndex(index);
        }
        showPassingStatus(QStringLiteral("Auto-lock setting failed: %1").arg(error));
        return;
    }
    restartAutoLockTimer();
    showPassingStatus(minutes < 1 ? QStringLiteral("Auto-lock disabled")
                                  : QStringLiteral("Auto-lock updated"),
                      SuccessTimeoutMs);
}

void MainWindow::clearClipboardOnLockToggled() {
    const bool enabled = m_clearClipsCheck->isChecked();
    QString error;
    if (!m_security.setClearClipboardOnLockEnabled(enabled, &error)) {
        {
            const QSignalBlocker blocker(m_clearClipsCheck);
            m_clearClipsCheck->setChecked(m_security.clearClipboardOnLockEnabled());
        }
        showPassingStatus(QStringLiteral("Clear clipboard setting failed: %1").arg(error));
        return;
    }
    showPassingStatus(enabled ? QStringLiteral("Clipboard will clear on lock")
                              : QStringLiteral("Clipboard kept on lock"),
                      SuccessTimeoutMs);
}

// Installed on the application object, so it sees every event of the program,
// and on the title field, the editor and the central widget. It never swallows
// an event.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();

    // Leaving the note's fields saves at once instead of waiting for the timer.
    if (type == QEvent::FocusOut && watched != nullptr &&
        (watched == m_titleEdit || watched == m_editor)) {
        saveCurrent();
    }

    // Shown, not visible: a window that starts locked shows the overlay before
    // the window itself is shown and gets its first real size.
    if (type == QEvent::Resize && watched != nullptr && watched == centralWidget() &&
        m_lockOverlay != nullptr && !m_lockOverlay->isHidden()) {
        m_lockOverlay->setGeometry(centralWidget()->rect());
    }

    // A widget added to the content while locked is sealed like the rest.
    if (type == QEvent::ChildPolished && watched != nullptr && watched == centralWidget() &&
        m_security.isLocked()) {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (child != nullptr && child != m_lockOverlay) {
            seal(child);
        }
    }

    // Only the type is looked at first: this runs for every event of the program.
    // The timer runs exactly while auto-lock applies (restartAutoLockTimer decides
    // that whenever the lock, the password or the interval changes), so activity
    // only restarts a running timer and never waits on the database: another
    // program holding the file locked must not freeze every key press.
    if (isActivityEvent(type) && m_autoLockTimer != nullptr && m_autoLockTimer->isActive() &&
        !m_security.isLocked()) {
        m_autoLockTimer->start(m_autoLockIntervalMs);
    }

    return QMainWindow::eventFilter(watched, event);
}

} // namespace quillarium::ui::windows
