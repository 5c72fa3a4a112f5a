#include "ui/windows/MainWindow.h"

#include <QCloseEvent>

namespace quillarium::ui::windows {

// Not built yet.
void MainWindow::lockNow() {}

// Not built yet.
void MainWindow::showLockOverlay() {}

// Not built yet.
void MainWindow::hideLockOverlay() {}

// Not built yet.
void MainWindow::unlockWithPassword() {}

// Not built yet.
void MainWindow::restartAutoLockTimer() {}

// Not built yet.
void MainWindow::promptSetLockPassword() {}

// Not built yet.
void MainWindow::changeLockPassword() {}

// Not built yet.
void MainWindow::removeLockPassword() {}

// Not built yet.
void MainWindow::autoLockChanged() {}

// Not built yet.
void MainWindow::clearClipboardOnLockToggled() {}

// Not built yet.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    return QMainWindow::eventFilter(watched, event);
}

} // namespace quillarium::ui::windows
