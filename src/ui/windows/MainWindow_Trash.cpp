/*
 * Permanently removes notes that are in the trash, in three ways: the note open from the trash,
 * the whole trash, and notes older than the retention period. Both deletions the user starts ask
 * through confirmLoss, where Escape and the default button both mean No. After a successful
 * deletion they run the same steps in order. dropTabsOfDeletedNotes closes tabs and clears the
 * editor for notes that no longer load. refreshNotes then rebuilds the list, and
 * updateTrashActions sets Empty Trash by whether anything is left.
 */
#include "ui/windows/MainWindow.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>

namespace quillarium::ui::windows {

using core::models::Note;
using core::models::NoteView;

namespace {

// Passed as the timeout of every success message in this file.
constexpr int SuccessTimeoutMs = 2500;
// How many titles the Empty Trash confirmation lists before "and N more".
constexpr int ListedTitles = 10;

// Asks Yes/No with No as the default; true only for an explicit Yes.
bool confirmLoss(QWidget* parent, const QString& title, const QString& text,
                 const QString& details) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    // Escape or closing the box counts as No, so only a click on Yes returns true.
    box.setEscapeButton(QMessageBox::No);
    if (!details.isEmpty()) {
        box.setInformativeText(details);
    }
    return box.exec() == QMessageBox::Yes;
}

// Keeps only the first line of the title, trimmed, inside curly quotes: a title "Groceries\nmilk,
// eggs" becomes “Groceries”.
QString quotedTitle(const QString& title) {
    return QStringLiteral("\u201c%1\u201d").arg(title.section(QLatin1Char('\n'), 0, 0).trimmed());
}

} // namespace

void MainWindow::deleteCurrentPermanently() {
    // Only for a note opened from the trash, and only while unlocked; an id of 0 means no note is
    // open.
    if (m_security.isLocked() || m_currentNoteId == 0 || !m_currentInTrash) {
        return;
    }
    // The id is read before the modal dialog runs its event loop, and that value is what gets
    // deleted.
    const qint64 noteId = m_currentNoteId;
    if (!confirmLoss(this, QStringLiteral("Delete Permanently"),
                     QStringLiteral("Delete %1 permanently?").arg(quotedTitle(m_titleEdit->text())),
                     QStringLiteral("The note and all its text are removed from the database. "
                                    "This cannot be undone."))) {
        return;
    }
    QString error;
    if (!m_notes.deleteNotePermanently(noteId, &error)) {
        showStatus(QStringLiteral("Delete failed"), QStringLiteral("Delete failed: %1").arg(error));
        return;
    }
    // Tabs and the editor must drop the deleted note before the list is rebuilt and the action
    // state is checked.
    dropTabsOfDeletedNotes();
    refreshNotes();
    updateTrashActions();
    const QString message = QStringLiteral("Note deleted permanently");
    showStatus(message, SuccessTimeoutMs);
}

void MainWindow::emptyTrash() {
    // The open note is saved first; a failed save cancels the whole operation.
    if (m_security.isLocked() || !saveCurrent()) {
        return;
    }
    QString error;
    const std::vector<Note> trashed = m_notes.notes(NoteView::Trash, &error);
    // Failure of the query shows only as a non-empty error string.
    if (!error.isEmpty()) {
        showPassingStatus(QStringLiteral("Empty trash failed: %1").arg(error));
        return;
    }
    if (trashed.empty()) {
        showPassingStatus(QStringLiteral("The trash is empty"), SuccessTimeoutMs);
        // Nothing to delete, but the action may still be enabled from earlier, so its state is
        // checked again.
        updateTrashActions();
        return;
    }
    // With 13 trashed notes the first 10 titles are listed, then "and 3 more". With exactly 10 the
    // loop ends before the check fires, so no "more" line appears.
    QStringList titles;
    for (const Note& note : trashed) {
        if (titles.size() == ListedTitles) {
            titles << QStringLiteral("and %1 more").arg(trashed.size() - ListedTitles);
            break;
        }
        titles << quotedTitle(note.title);
    }
    const QString question =
        trashed.size() == 1
            ? QStringLiteral("Permanently delete the note in the trash?")
            : QStringLiteral("Permanently delete the %1 notes in the trash?").arg(trashed.size());
    if (!confirmLoss(this, QStringLiteral("Empty Trash"), question,
                     QStringLiteral("%1\n\nTheir text is removed from the database. This cannot "
                                    "be undone.")
                         .arg(titles.join(QLatin1Char('\n'))))) {
        return;
    }
    const std::optional<int> removed = m_notes.emptyTrash(&error);
    // An empty optional means failure, with the reason in error.
    if (!removed) {
        showStatus(QStringLiteral("Empty trash failed"),
                   QStringLiteral("Empty trash failed: %1").arg(error));
        return;
    }
    // Any tab of a note that was in the trash closes here.
    dropTabsOfDeletedNotes();
    refreshNotes();
    updateTrashActions();
    const QString message = QStringLiteral("Trash emptied");
    showStatus(message, SuccessTimeoutMs);
}

void MainWindow::purgeExpiredTrash() {
    const int days = m_desktop.trashRetentionDays();
    // Zero or a negative number of days turns purging off.
    if (days <= 0) {
        return;
    }
    QString error;
    const std::optional<int> removed =
        m_notes.purgeTrash(days, QDateTime::currentDateTimeUtc(), &error);
    if (!removed) {
        showPassingStatus(QStringLiteral("Emptying the trash failed: %1").arg(error));
        return;
    }
    // Runs before the window lists anything, so there is nothing to refresh.
}

void MainWindow::updateTrashActions() {
    // While locked the action is disabled without querying the notes.
    const bool locked = m_security.isLocked();
    // Until the action exists this does nothing.
    if (m_emptyTrashAction != nullptr) {
        bool anyTrashed = false;
        if (!locked) {
            QString error;
            anyTrashed = !m_notes.notes(NoteView::Trash, &error).empty();
        }
        m_emptyTrashAction->setEnabled(anyTrashed);
    }
}

void MainWindow::dropTabsOfDeletedNotes() {
    // Goes backwards so that closing a tab does not shift the indices still to visit.
    for (int index = m_tabBar->count() - 1; index >= 0; --index) {
        const qint64 noteId = m_tabBar->tabData(index).toLongLong();
        QString error;
        // A note that no longer loads counts as deleted.
        if (!m_notes.note(noteId, &error)) {
            closeNoteTab(noteId, false);
        }
    }
    // The current note is checked apart from the tabs, and the editor is cleared when it is gone.
    if (m_currentNoteId != 0) {
        QString error;
        if (!m_notes.note(m_currentNoteId, &error)) {
            clearEditor();
        }
    }
}

} // namespace quillarium::ui::windows
