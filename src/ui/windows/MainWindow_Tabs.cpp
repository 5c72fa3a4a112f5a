/*
 * Keeps the tab bar in step with the notes opened in the editor, with one tab per note and the
 * note's id stored as the tab's data. Tabs are added, relabelled and selected with the bar's
 * signals blocked, so only a user's choice reaches noteTabActivated. That method saves the current
 * note before loading another and reselects the old tab if the save fails. Closing the current tab
 * loads a neighbour or clears the editor.
 */
#include "ui/windows/MainWindow.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabBar>

// The open notes' tabs: one per open note, the current one for the note in
// the editor.
namespace quillarium::ui::windows {

// The label of a note's tab: the first line of its title, trimmed. The tab bar
// elides long labels itself. Also used when the tabs come back after unlocking.
QString MainWindow::tabLabelFor(const QString& title) {
    // Only the part before the first newline is kept, so "  Plan\nmore" gives "Plan".
    const QString firstLine = title.section(QLatin1Char('\n'), 0, 0).trimmed();
    return firstLine.isEmpty() ? QStringLiteral("Untitled") : firstLine;
}

// A linear search over the tabs' data; it returns -1 when no tab holds the id.
int MainWindow::noteTabIndex(qint64 noteId) const {
    for (int i = 0; i < m_tabBar->count(); ++i) {
        if (m_tabBar->tabData(i).toLongLong() == noteId) {
            return i;
        }
    }
    return -1;
}

void MainWindow::syncCurrentNoteTab() {
    if (m_currentNoteId == 0 || m_security.isLocked()) {
        return;
    }
    // Blocked so that adding or selecting the tab does not call noteTabActivated.
    const QSignalBlocker blocker(m_tabBar);
    const QString label = tabLabelFor(m_titleEdit->text());
    int index = noteTabIndex(m_currentNoteId);
    if (index >= 0) {
        m_tabBar->setTabText(index, label);
    } else {
        index = m_tabBar->addTab(label);
        m_tabBar->setTabData(index, QVariant::fromValue<qint64>(m_currentNoteId));
    }
    if (m_tabBar->currentIndex() != index) {
        m_tabBar->setCurrentIndex(index);
    }
    m_tabBar->setVisible(true);
}

void MainWindow::updateCurrentTabTitle() {
    const int index = noteTabIndex(m_currentNoteId);
    if (m_currentNoteId == 0 || index < 0) {
        return;
    }
    const QString label = tabLabelFor(m_titleEdit->text());
    if (m_tabBar->tabText(index) != label) {
        m_tabBar->setTabText(index, label);
    }
}

void MainWindow::noteTabActivated(int index) {
    if (index < 0) {
        return;
    }
    const qint64 noteId = m_tabBar->tabData(index).toLongLong();
    // A tab with no id, or the tab of the note already open, loads nothing.
    if (noteId == 0 || noteId == m_currentNoteId) {
        return;
    }

    // Reselects the tab of the note still open; with no such tab the index is -1 and no tab is
    // selected.
    const auto restoreOpenTab = [this] {
        const QSignalBlocker blocker(m_tabBar);
        const int openIndex = noteTabIndex(m_currentNoteId);
        m_tabBar->setCurrentIndex(openIndex);
    };

    bool leftClipboardView = false;
    // A clipboard entry is saved and its view left first; the list is refreshed only after the new
    // note has loaded.
    if (m_showingClipboardEntry) {
        if (!saveCurrent()) {
            restoreOpenTab();
            return;
        }
        selectView(m_lastNoteView);
        leftClipboardView = true;
    }

    if (!saveCurrent()) {
        restoreOpenTab();
        return;
    }
    loadNote(noteId);
    if (leftClipboardView) {
        refreshNotes();
    }
}

void MainWindow::noteTabCloseRequested(int index) {
    const qint64 noteId = m_tabBar->tabData(index).toLongLong();
    // Only the note in the editor needs saving; if the save fails, its tab stays open.
    if (noteId == m_currentNoteId && !saveCurrent()) {
        return;
    }
    closeNoteTab(noteId, true);
}

void MainWindow::closeNoteTab(qint64 noteId, bool activateNeighbour) {
    const int index = noteTabIndex(noteId);
    if (index < 0) {
        return;
    }
    {
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->removeTab(index);
        m_tabBar->setVisible(m_tabBar->count() > 0 && !m_security.isLocked());
    }
    // Closing another note's tab leaves the editor as it is.
    if (noteId != m_currentNoteId || m_currentNoteId == 0) {
        return;
    }
    if (!activateNeighbour || m_tabBar->count() == 0) {
        clearEditor();
        return;
    }
    // The tab that followed the closed one now has its index; if the closed tab was last, the new
    // last tab is used. For example, closing index 2 of 3 tabs picks index 1.
    const int neighbour = index < m_tabBar->count() ? index : m_tabBar->count() - 1;
    loadNote(m_tabBar->tabData(neighbour).toLongLong());
}

void MainWindow::activateNeighbourTab(int step) {
    const int count = m_tabBar->count();
    if (m_security.isLocked() || count == 0) {
        return;
    }
    const int current = m_tabBar->currentIndex();
    // The double modulo wraps negative steps: with current 0, step -1 and count 4, ((-1 % 4) + 4)
    // % 4 = 3. With no tab selected, a forward step picks the first tab and a backward step picks
    // the last.
    const int target =
        current < 0 ? (step > 0 ? 0 : count - 1) : ((current + step) % count + count) % count;
    if (target == current) {
        return;
    }
    // Through the tab bar, so that a failed save puts the open tab back.
    m_tabBar->setCurrentIndex(target);
}

} // namespace quillarium::ui::windows
