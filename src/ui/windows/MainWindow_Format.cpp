#include "ui/windows/MainWindow.h"

#include <QCloseEvent>

namespace quillarium::ui::windows {

// Not built yet.
QWidget* MainWindow::buildFormatToolbar(QWidget* parent) {
    (void)parent;
    return {};
}

// Not built yet.
void MainWindow::updateFormatState() {}

// Not built yet.
void MainWindow::applyBold() {}

// Not built yet.
void MainWindow::applyItalic() {}

// Not built yet.
void MainWindow::applyUnderline() {}

// Not built yet.
void MainWindow::applyStrikethrough() {}

// Not built yet.
void MainWindow::applyStrikeoutToCursor(bool strikeOut) {
    (void)strikeOut;
}

// Not built yet.
void MainWindow::applyHeading(int level) {
    (void)level;
}

// Not built yet.
void MainWindow::applyBulletList() {}

// Not built yet.
void MainWindow::applyNumberedList() {}

// Not built yet.
void MainWindow::toggleChecklist() {}

// Not built yet.
void MainWindow::applyAlignment(Qt::Alignment alignment) {
    (void)alignment;
}

// Not built yet.
void MainWindow::increaseIndent() {}

// Not built yet.
void MainWindow::decreaseIndent() {}

// Not built yet.
void MainWindow::applyLink() {}

} // namespace quillarium::ui::windows
