/*
 * Handles the clipboard history. clipboardDataChanged records new system clipboard text through
 * m_clipboard unless it is the window's own write, marked secret, blank, or monitoring is off.
 * loadClipboardEntry shows a stored entry read-only in the editor in place of a note.
 * copyClipboardEntry, deleteClipboardEntry and clearClipboardHistory act on the shown entry or the
 * whole history, while retentionChanged and monitoringToggled save settings and put the widgets
 * back when saving fails. m_showingClipboardEntry, m_currentClipboardEntryId, m_ownClipboardData
 * and m_ignoreNextClipboardChange are shared by these methods.
 */
#include "ui/windows/MainWindow.h"

#include <QByteArray>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStringList>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>

namespace quillarium::ui::windows {

using core::models::NoteView;

namespace {

// Milliseconds a success message stays in the status bar, here 2.5 seconds.
constexpr int SuccessTimeoutMs = 2500;

// The clipboard format of `data` called `name`, either under its own name or
// in the form Qt gives the formats registered on Windows; empty when absent.
QString findFormat(const QMimeData& data, const QString& name) {
    // For the name "CanIncludeInClipboardHistory" this is
    // application/x-qt-windows-mime;value="CanIncludeInClipboardHistory", matched as a whole
    // string.
    const QString windowsName =
        QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(name);
    const QStringList formats = data.formats();
    for (const QString& format : formats) {
        if (format == name || format == windowsName) {
            // Returns the spelling actually present, so the caller can pass it to data() to read
            // the bytes.
            return format;
        }
    }
    return {};
}

// Password managers mark what they copy so that clipboard histories leave it
// alone: KDE's hint "secret", and on Windows the exclusion format or a history
// permission of 0. Such text never reaches the history.
bool isMarkedSecret(const QMimeData& data) {
    const QString kdeHint = findFormat(data, QStringLiteral("x-kde-passwordManagerHint"));
    // Trimmed so that trailing whitespace or a newline after the word still counts as the hint.
    if (!kdeHint.isEmpty() && data.data(kdeHint).trimmed() == QByteArrayLiteral("secret")) {
        return true;
    }
    if (!findFormat(data, QStringLiteral("ExcludeClipboardContentFromMonitorProcessing"))
             .isEmpty()) {
        return true;
    }
    const QString permission = findFormat(data, QStringLiteral("CanIncludeInClipboardHistory"));
    if (!permission.isEmpty()) {
        // A DWORD: 0 forbids keeping the data in a history.
        const QByteArray value = data.data(permission);
        // Four zero bytes count as 0 and mark the text secret, while bytes 01 00 00 00 do not; an
        // empty value is not treated as 0.
        if (!value.isEmpty() && value.count('\0') == value.size()) {
            return true;
        }
    }
    return false;
}

} // namespace

void MainWindow::clipboardDataChanged() {
    // Set only while copyClipboardEntry calls setMimeData, so this drops a notification that
    // arrives during that call.
    if (m_ignoreNextClipboardChange) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With no mime data the secret and own-data checks are skipped and the plain text is still
    // read below.
    if (const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard)) {
        // Some platforms report the window's own write only later, after the
        // suppression flag is reset: the data object still tells it apart.
        if (m_ownClipboardData != nullptr && data == m_ownClipboardData) {
            return;
        }
        if (isMarkedSecret(*data)) {
            return;
        }
    }
    // Checked after the secret test; either way nothing is recorded.
    if (!m_clipboard.monitoringEnabled()) {
        return;
    }
    const QString text = clipboard->text(QClipboard::Clipboard);
    // Whitespace-only text is skipped, but text that passes is recorded untrimmed.
    if (text.trimmed().isEmpty()) {
        return;
    }
    QString error;
    const auto entry = m_clipboard.record(text, QCoreApplication::applicationName(), &error);
    // A non-empty error means failure; an empty entry with no error records nothing and leaves the
    // list as it is.
    if (!error.isEmpty()) {
        showPassingStatus(QStringLiteral("Clipboard record failed: %1").arg(error));
        return;
    }
    // While locked the list stays empty behind the overlay.
    if (entry && m_currentView == NoteView::Clipboard && !m_security.isLocked()) {
        // Only the clipboard view lists entries, so other views need no reload.
        refreshNotes();
    }
}

void MainWindow::loadClipboardEntry(qint64 entryId) {
    QString error;
    const auto entry = m_clipboard.entry(entryId, &error);
    if (!entry) {
        showStatus(QStringLiteral("Unable to open clipboard item."),
                   QStringLiteral("Open failed: %1").arg(error));
        return;
    }

    m_saveTimer->stop();
    // m_loading stays true while the title and editor are filled, and m_dirty is then cleared, so
    // the entry opens unmodified.
    m_loading = true;
    m_showingClipboardEntry = true;
    m_currentClipboardEntryId = entry->id;
    // A note id of 0 together with m_showingClipboardEntry tells showContextControls that no note
    // is open.
    m_currentNoteId = 0;
    m_currentInTrash = false;
    m_currentPinned = false;
    m_currentArchived = false;
    m_currentIsScratchpad = false;
    m_currentFolderId = 0;

    if (m_tabBar->currentIndex() >= 0) {
        // Signals are blocked so that deselecting the tab does not report a tab change.
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(-1);
    }
    {
        const QSignalBlocker blocker(m_noteFolderSelector);
        m_noteFolderSelector->setCurrentIndex(0);
    }

    m_titleEdit->setText(QStringLiteral("Clipboard"));
    m_editor->setPlainText(entry->content);
    // Entries are only viewed here: both fields refuse edits until another load makes them
    // editable.
    m_titleEdit->setReadOnly(true);
    m_editor->setReadOnly(true);

    m_dirty = false;
    m_loading = false;
    updateActionState();
    updateFormatState();
    // Removes highlights the editor still carries from the previous content.
    m_editor->setExtraSelections({});

    showStatus(QStringLiteral("Loaded"), QStringLiteral("Ready"));
}

void MainWindow::copyClipboardEntry() {
    // Acts only when an entry is shown and has a non-zero id.
    if (!m_showingClipboardEntry || m_currentClipboardEntryId == 0) {
        return;
    }
    const qint64 entryId = m_currentClipboardEntryId;
    QString error;
    const auto entry = m_clipboard.entry(entryId, &error);
    if (!entry) {
        showPassingStatus(QStringLiteral("Copy failed: %1").arg(error));
        return;
    }

    // Written as our own data object so that a late change notification for
    // it is still recognised (see clipboardDataChanged).
    auto* data = new QMimeData;
    data->setText(entry->content);
    m_ownClipboardData = data;
    // The pointer is cleared once the clipboard deletes this object, so a later object that
    // happens to get the same address is not mistaken for ours.
    connect(data, &QObject::destroyed, this, [this, data] {
        if (m_ownClipboardData == data) {
            m_ownClipboardData = nullptr;
        }
    });
    // Covers only a notification sent during setMimeData; a later one is caught by the pointer
    // comparison.
    m_ignoreNextClipboardChange = true;
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    m_ignoreNextClipboardChange = false;

    // The text is already on the clipboard when touch fails; only the failure is reported.
    if (!m_clipboard.touch(entryId, &error)) {
        showPassingStatus(QStringLiteral("Copy failed: %1").arg(error));
        return;
    }
    showStatus(QStringLiteral("Copied"), QStringLiteral("Copied to clipboard"), SuccessTimeoutMs);
    // Reloads the list so that it shows the entry after touch.
    refreshNotes();
}

void MainWindow::deleteClipboardEntry() {
    if (!m_showingClipboardEntry || m_currentClipboardEntryId == 0) {
        return;
    }
    const qint64 entryId = m_currentClipboardEntryId;
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Delete clipboard item"),
                              QStringLiteral("Delete this clipboard item?"),
                              QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    // The lock is checked again after the modal question, since it may have engaged while the
    // dialog was open.
    if (answer != QMessageBox::Yes || m_security.isLocked()) {
        return;
    }
    QString error;
    if (!m_clipboard.remove(entryId, &error)) {
        showStatus(QStringLiteral("Delete failed"), QStringLiteral("Delete failed: %1").arg(error));
        return;
    }
    // The shown entry no longer exists, so the editor is cleared before the list is reloaded.
    clearEditor();
    refreshNotes();
    showStatus(QStringLiteral("Clipboard item deleted"), SuccessTimeoutMs);
}

void MainWindow::clearClipboardHistory() {
    // Only the clipboard view offers clearing.
    if (m_currentView != NoteView::Clipboard) {
        return;
    }
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Clear clipboard history"),
                              QStringLiteral("Delete all clipboard history?"),
                              QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    if (answer != QMessageBox::Yes || m_security.isLocked()) {
        return;
    }
    QString error;
    if (!m_clipboard.clear(&error)) {
        showStatus(QStringLiteral("Clear failed"), QStringLiteral("Clear failed: %1").arg(error));
        return;
    }
    clearEditor();
    refreshNotes();
    showStatus(QStringLiteral("Clipboard history cleared"), SuccessTimeoutMs);
}

void MainWindow::retentionChanged() {
    const int days = m_retentionSelector->currentData().toInt();
    // Choosing the value already stored writes nothing.
    if (days == m_clipboard.retentionDays()) {
        return;
    }
    QString error;
    if (!m_clipboard.setRetentionDays(days, &error)) {
        // The selector is set back to the stored value with its signals blocked so this slot does
        // not run again; if no option holds that value, the failed choice stays selected.
        const int index = m_retentionSelector->findData(m_clipboard.retentionDays());
        if (index >= 0) {
            const QSignalBlocker blocker(m_retentionSelector);
            m_retentionSelector->setCurrentIndex(index);
        }
        showPassingStatus(QStringLiteral("Retention setting failed: %1").arg(error));
        return;
    }
    showPassingStatus(QStringLiteral("Clipboard retention updated"), SuccessTimeoutMs);
    if (m_currentView == NoteView::Clipboard) {
        // Reloads the list to show the store as it stands after the change.
        refreshNotes();
    }
}

void MainWindow::monitoringToggled() {
    const bool enabled = m_monitorCheck->isChecked();
    QString error;
    if (!m_clipboard.setMonitoringEnabled(enabled, &error)) {
        {
            const QSignalBlocker blocker(m_monitorCheck);
            // Signals are blocked so that reverting the box does not call this slot again.
            m_monitorCheck->setChecked(m_clipboard.monitoringEnabled());
        }
        showPassingStatus(QStringLiteral("Monitoring setting failed: %1").arg(error));
        return;
    }
    showPassingStatus(enabled ? QStringLiteral("Clipboard monitoring on")
                              : QStringLiteral("Clipboard monitoring off"),
                      SuccessTimeoutMs);
}

void MainWindow::applyClipboardChrome() {
    const bool clipboardView = m_currentView == NoteView::Clipboard;
    // The clipboard buttons show only in the clipboard view, and the note buttons below only
    // outside it; action states are then recomputed for the view.
    for (QPushButton* button : {m_copyClipButton, m_deleteClipButton, m_clearHistoryButton}) {
        button->setVisible(clipboardView);
    }
    for (QPushButton* button : {m_pinButton, m_archiveButton, m_restoreButton,
                                m_clearScratchpadButton, m_convertScratchpadButton, m_trashButton,
                                m_importButton, m_exportButton, m_exportAllButton}) {
        button->setVisible(!clipboardView);
    }
    updateActionState();
}

} // namespace quillarium::ui::windows
