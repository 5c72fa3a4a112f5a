#include "ui/windows/MainWindow.h"

#include <utility>

namespace quillarium::ui::windows {

// Not built yet.
MainWindow::MainWindow(core::services::NoteService notes, core::services::FolderService folders,
                       core::services::ClipboardService clipboard,
                       core::services::ImportExportService importExport,
                       core::services::SecurityService security,
                       core::services::DesktopService desktop,
                       core::services::BackupService backups, QWidget* parent)
    : QMainWindow(parent)
    , m_notes(std::move(notes))
    , m_folders(std::move(folders))
    , m_clipboard(std::move(clipboard))
    , m_desktop(std::move(desktop))
    , m_importExport(std::move(importExport))
    , m_security(std::move(security))
    , m_backups(std::move(backups)) {}

MainWindow::~MainWindow() = default;

// Not built yet.
void MainWindow::buildUi() {}

} // namespace quillarium::ui::windows
