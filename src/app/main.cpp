#include "core/services/BackupService.h"
#include "core/services/ClipboardService.h"
#include "core/services/DesktopService.h"
#include "core/services/FolderService.h"
#include "core/services/ImportExportService.h"
#include "core/services/NoteService.h"
#include "core/services/SecurityService.h"
#include "database/SQLiteNoteRepository.h"
#include "platform/ApplicationIdentity.h"
#include "platform/CommandLine.h"
#include "platform/SessionLockMonitor.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationRequest.h"
#include "ui/style/ColorSchemes.h"
#include "ui/style/Icons.h"
#include "ui/windows/MainWindow.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>
#include <optional>

namespace {

using namespace quillarium;

// Builds the seven services over the one opened repository, lets the window
// follow the desktop's session lock and sleep, shows the window,
// hands it the note files named on the command line and runs the event loop.
int runApplication(const std::shared_ptr<database::SQLiteNoteRepository>& repository,
                   platform::SingleInstance& instance) {
    auto notes = std::make_shared<core::services::NoteService>(repository);
    core::services::FolderService folders(repository);
    core::services::ClipboardService clipboard(repository);
    core::services::ImportExportService importExport(notes);
    core::services::SecurityService security(repository);
    core::services::DesktopService desktop(repository);
    core::services::BackupService backups(repository);

    ui::windows::MainWindow window(*notes, folders, clipboard, importExport, security, desktop,
                                   backups);
    window.followSessionLock(platform::createSessionLockMonitor(&window));
    const QStringList imports = platform::importPathsFromArguments(QCoreApplication::arguments());
    window.show();
    if (!imports.isEmpty()) {
        window.openFiles(imports);
    }
    // A later start on this database comes here with its files instead.
    instance.setHandler([&window](const QStringList& files) {
        window.bringToFront();
        window.openFiles(files);
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = quillarium::platform::answerHelpOrVersion(argc, argv)) {
        return *answered;
    }
    QApplication application(argc, argv);
    QApplication::setWindowIcon(quillarium::ui::style::Icons::program());
    // For desktops without a dark palette of their own, and for checking both.
    quillarium::ui::style::ColorSchemes::apply(qEnvironmentVariable("QUILLARIUM_COLOR_SCHEME"));
    QApplication::setOrganizationName(QStringLiteral("Quillarium"));
    QApplication::setApplicationName(QStringLiteral("Quillarium"));
    QApplication::setApplicationVersion(quillarium::platform::applicationVersion());
    QApplication::setDesktopFileName(quillarium::platform::applicationId());
    // Asked to end from outside: save as on closing, then quit (even to the tray).
    quillarium::platform::onTerminationRequest([] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });

    QString error;
    const QString path =
        quillarium::platform::databasePathFromArguments(QCoreApplication::arguments(), &error);
    if (!error.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Quillarium"), error, QMessageBox::Ok);
        return 1;
    }

    quillarium::platform::SingleInstance instance(path);
    switch (instance.start(
        quillarium::platform::importPathsFromArguments(QCoreApplication::arguments()), &error)) {
    case quillarium::platform::SingleInstance::Role::HandedOver:
        return 0;
    case quillarium::platform::SingleInstance::Role::Failed:
        QMessageBox::critical(nullptr, QStringLiteral("Quillarium"), error, QMessageBox::Ok);
        return 1;
    case quillarium::platform::SingleInstance::Role::First:
        break;
    }

    auto repository = std::make_shared<quillarium::database::SQLiteNoteRepository>(path);
    if (!repository->open(&error)) {
        QMessageBox::critical(nullptr, QStringLiteral("Database error"), error, QMessageBox::Ok);
        return 1;
    }

    return runApplication(repository, instance);
}
