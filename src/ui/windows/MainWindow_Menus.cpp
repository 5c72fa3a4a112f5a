#include "ui/windows/MainWindow.h"

#include <QCloseEvent>

namespace quillarium::ui::windows {

// Not built yet.
void MainWindow::openFiles(const QList<QString>& paths) {
    (void)paths;
}

// Not built yet.
void MainWindow::buildMenuBar() {}

// Not built yet.
void MainWindow::setupSystemTray() {}

// Not built yet.
void MainWindow::notify(const QString& title, const QString& message) {
    (void)title;
    (void)message;
}

// Not built yet.
void MainWindow::bringToFront() {}

// Not built yet.
void MainWindow::syncSettingsChrome() {}

// Not built yet.
void MainWindow::applyEditorFont() {}

// Not built yet.
void MainWindow::showAbout() {}

// Not built yet.
void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
}

} // namespace quillarium::ui::windows
