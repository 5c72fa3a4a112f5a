#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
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

} // namespace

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
        m_ignoreNextClipboardChange = true;
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        m_ignoreNextClipboardChange = false;
    }
    m_security.lock();
    m_autoLockTimer->stop();
    m_saveTimer->stop();
    showLockOverlay();
    statusBar()->showMessage(QStringLiteral("Application locked"), SuccessTimeoutMs);
}

void MainWindow::showLockOverlay() {
    m_saveTimer->stop();
    m_autoLockTimer->stop();

    // Forget what was open without saving; the guard keeps the clearing below
    // from counting as an edit.
    m_loading = true;
    m_dirty = false;
    m_currentNoteId = 0;
    m_currentClipboardEntryId = 0;
    m_currentIsScratchpad = false;
    m_showingClipboardEntry = false;

    m_titleEdit->clear();
    m_editor->clear();
    m_editor->setExtraSelections({});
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
    refreshFolders();
    updateActionState();
    refreshNotes();
    restartAutoLockTimer();
    statusBar()->showMessage(QStringLiteral("Unlocked"), SuccessTimeoutMs);
}

void MainWindow::promptSetLockPassword() {
    const QString title = QStringLiteral("Set App Lock Password");
    bool accepted = false;
    const QString password =
        QInputDialog::getText(this, title, QStringLiteral("Choose a password:"),
                              QLineEdit::Password, QString(), &accepted);
    if (!accepted) {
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
    if (!accepted) {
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
    statusBar()->showMessage(QStringLiteral("App lock password set"), SuccessTimeoutMs);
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
    if (!accepted) {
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
    if (answer != QMessageBox::Yes) {
        return;
    }
    QString error;
    if (!m_security.removeLock(&error)) {
        QMessageBox::critical(this, QStringLiteral("Quillarium"),
                              QStringLiteral("Could not remove password: %1").arg(error));
        return;
    }
    m_autoLockTimer->stop();
    statusBar()->showMessage(QStringLiteral("App lock password removed"), SuccessTimeoutMs);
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
        statusBar()->showMessage(QStringLiteral("Auto-lock setting failed: %1").arg(error));
        return;
    }
    restartAutoLockTimer();
    statusBar()->showMessage(minutes < 1 ? QStringLiteral("Auto-lock disabled")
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
        statusBar()->showMessage(QStringLiteral("Clear clipboard setting failed: %1").arg(error));
        return;
    }
    statusBar()->showMessage(enabled ? QStringLiteral("Clipboard will clear on lock")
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
