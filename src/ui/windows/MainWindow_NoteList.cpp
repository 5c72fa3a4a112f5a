#include "ui/windows/MainWindow.h"

#include <QCloseEvent>

namespace quillarium::ui::windows {

// Not built yet.
void MainWindow::refreshNotes() {}

// Not built yet.
void MainWindow::selectView(core::models::NoteView view) {
    (void)view;
}

// Not built yet.
void MainWindow::viewChanged() {}

// Not built yet.
void MainWindow::selectionChanged() {}

// Not built yet.
void MainWindow::focusSearch() {}

// Not built yet.
void MainWindow::highlightSearchMatchesInEditor() {}

} // namespace quillarium::ui::windows
