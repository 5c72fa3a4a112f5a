#include "ui/windows/MainWindow.h"

#include <QCloseEvent>

namespace quillarium::ui::windows {

// Not built yet.
void MainWindow::loadNote(qint64 noteId) {
    (void)noteId;
}

// Not built yet.
bool MainWindow::saveCurrent() {
    return {};
}

// Not built yet.
void MainWindow::markDirty() {}

// Not built yet.
void MainWindow::clearEditor() {}

// Not built yet.
int MainWindow::noteTabIndex(qint64 noteId) const {
    (void)noteId;
    return {};
}

// Not built yet.
void MainWindow::syncCurrentNoteTab() {}

// Not built yet.
void MainWindow::updateCurrentTabTitle() {}

// Not built yet.
void MainWindow::noteTabActivated(int index) {
    (void)index;
}

// Not built yet.
void MainWindow::closeNoteTab(qint64 noteId, bool saveFirst) {
    (void)noteId;
    (void)saveFirst;
}

// Not built yet.
void MainWindow::createNote() {}

// Not built yet.
void MainWindow::deleteCurrent() {}

// Not built yet.
void MainWindow::restoreCurrent() {}

// Not built yet.
void MainWindow::togglePinned() {}

// Not built yet.
void MainWindow::toggleArchived() {}

// Not built yet.
void MainWindow::openScratchpad() {}

// Not built yet.
void MainWindow::clearScratchpadContent() {}

// Not built yet.
void MainWindow::convertScratchpad() {}

// Not built yet.
void MainWindow::updateActionState() {}

} // namespace quillarium::ui::windows
