#include "ui/windows/MainWindow.h"

#include <QCloseEvent>

namespace quillarium::ui::windows {

// Not built yet.
void MainWindow::exportCurrentNote() {}

// Not built yet.
void MainWindow::exportAllNotes() {}

// Not built yet.
void MainWindow::importNotes() {}

// Not built yet.
void MainWindow::backupDatabase() {}

// Not built yet.
void MainWindow::restoreDatabase() {}

// Not built yet.
void MainWindow::checkDatabaseIntegrity() {}

// Not built yet.
void MainWindow::runAutoBackupIfDue() {}

// Not built yet.
void MainWindow::showSettings() {}

} // namespace quillarium::ui::windows
