#include "ui/windows/MainWindow.h"

#include <QCloseEvent>

namespace quillarium::ui::windows {

// Not built yet.
void MainWindow::loadClipboardEntry(qint64 entryId) {
    (void)entryId;
}

// Not built yet.
void MainWindow::clipboardDataChanged() {}

// Not built yet.
void MainWindow::copyClipboardEntry() {}

// Not built yet.
void MainWindow::deleteClipboardEntry() {}

// Not built yet.
void MainWindow::clearClipboardHistory() {}

// Not built yet.
void MainWindow::retentionChanged() {}

// Not built yet.
void MainWindow::monitoringToggled() {}

// Not built yet.
void MainWindow::applyClipboardChrome() {}

} // namespace quillarium::ui::windows
