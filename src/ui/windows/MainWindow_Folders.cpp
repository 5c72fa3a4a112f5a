#include "ui/windows/MainWindow.h"

#include <QCloseEvent>

namespace quillarium::ui::windows {

// Not built yet.
void MainWindow::refreshFolders() {}

// Not built yet.
std::optional<qint64> MainWindow::selectedFolderFilter() const {
    return {};
}

// Not built yet.
qint64 MainWindow::selectedFolderForNewNotes() const {
    return {};
}

// Not built yet.
void MainWindow::createFolder() {}

// Not built yet.
void MainWindow::renameFolder() {}

// Not built yet.
void MainWindow::deleteFolder() {}

// Not built yet.
void MainWindow::folderFilterChanged() {}

// Not built yet.
void MainWindow::assignmentChanged() {}

} // namespace quillarium::ui::windows
