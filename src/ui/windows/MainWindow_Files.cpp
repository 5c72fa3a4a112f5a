/*
 * Provides MainWindow's file commands: importing notes, exporting one note or all notes, backing
 * up, restoring and checking the database, and the automatic backup. Most commands return at once
 * when the window is locked and save the open note first, stopping if that save fails. Each Qt
 * dialog runs its own event loop, so the lock is checked again after it closes. The folder chosen
 * in a dialog is remembered per purpose ("import", "export", "backup") and offered the next time.
 * The work itself goes to the import/export and backup services, which report failure through an
 * error string; imports and exports also drive a FileProgress dialog through a progress callback
 * and read its cancel state afterwards.
 */
#include "ui/windows/MainWindow.h"

#include "ui/windows/FileProgress.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStringList>
#include <QTabBar>

namespace quillarium::ui::windows {

namespace {

using core::services::ImportExportService;

// Qt's own dialogs look the same everywhere and can be driven offscreen.
constexpr QFileDialog::Options FileDialogOptions = QFileDialog::DontUseNativeDialog;

// Status-bar display times in milliseconds: for file commands, for successful imports, and the
// longest one for a failed automatic backup.
constexpr int FileCommandTimeoutMs = 3000;
constexpr int SuccessTimeoutMs = 2500;
constexpr int AutoBackupFailureTimeoutMs = 5000;

const QString DatabaseFilter = QStringLiteral("Database (*.db)");

// Builds the count message with the right plural, e.g. verb "Imported" and count 1 gives "Imported
// 1 note", and count 3 gives "Imported 3 notes".
QString notesMessage(const QString& verb, qsizetype count) {
    return count == 1 ? QStringLiteral("%1 1 note").arg(verb)
                      : QStringLiteral("%1 %2 notes").arg(verb).arg(count);
}

} // namespace

void MainWindow::importNotes() {
    // The open note is saved before anything else, so an import cannot lose edits when the new
    // note is loaded in its place.
    if (m_security.isLocked() || !saveCurrent()) {
        return;
    }
    // Several files can be picked at once; the dialog starts in the folder last remembered for
    // imports.
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Import Notes"), fileDialogFolder(QStringLiteral("import")),
        ImportExportService::importFilter(), nullptr, FileDialogOptions);
    // The lock is checked again because the window may have locked while the modal dialog was
    // open.
    if (files.isEmpty() || m_security.isLocked()) {
        return;
    }
    // Only the folder of the first chosen file is remembered.
    rememberFileDialogFolder(QStringLiteral("import"), files.first());

    QString error;
    // Takes one step per file. The callback passes the done count to the dialog and hands the
    // result of step back to the service.
    FileProgress progress(this, QStringLiteral("Import Notes"), QStringLiteral("Importing"),
                          int(files.size()), m_fileProgressDelayMs);
    const std::vector<core::models::Note> notes =
        m_importExport.importFiles(files, selectedFolderForNewNotes(), &error,
                                   [&progress](int done, int) { return progress.step(done); });
    // A cancel that came before any note was made is not treated as a failure; it only gets a
    // status message.
    if (progress.cancelled() && notes.empty()) {
        const QString message = QStringLiteral("Import cancelled; no notes were imported");
        showStatus(message, SuccessTimeoutMs);
        return;
    }
    // No notes and no cancel counts as failure; the warning box appears only when the service gave
    // a message.
    if (notes.empty()) {
        showStatus(QStringLiteral("Import failed"), QStringLiteral("Import failed: %1").arg(error));
        if (!error.isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("Import failed"), error);
        }
        return;
    }

    // At least one note was imported: any errors go to the status bar, and the imported notes are
    // still shown.
    if (!error.isEmpty()) {
        showPassingStatus(QStringLiteral("Import finished with errors: %1").arg(error));
    }
    {
        // The search text is cleared with its signals blocked, so the clear reports no change; the
        // list is refreshed once, further down.
        const QSignalBlocker blocker(m_searchBox);
        m_searchBox->clear();
    }
    selectView(core::models::NoteView::Active);
    // The first imported note becomes current before the list refresh, and is then loaded into the
    // editor.
    m_currentNoteId = notes.front().id;
    refreshNotes();
    loadNote(notes.front().id);

    QString message = notesMessage(QStringLiteral("Imported"), qsizetype(notes.size()));
    // A cancel after some notes keeps the count, e.g. "Imported 2 notes before the import was
    // cancelled".
    if (progress.cancelled()) {
        message += QStringLiteral(" before the import was cancelled");
    }
    showStatus(message, SuccessTimeoutMs);
}

void MainWindow::exportCurrentNote() {
    if (m_security.isLocked()) {
        return;
    }
    const QString selectHint = QStringLiteral("Select a note to export.");
    // With no note open, or with a clipboard entry shown, there is nothing to export; this is
    // checked before any save.
    if (m_currentNoteId == 0 || m_showingClipboardEntry ||
        m_currentView == core::models::NoteView::Clipboard) {
        showPassingStatus(selectHint);
        return;
    }
    if (!saveCurrent()) {
        return;
    }
    const qint64 noteId = m_currentNoteId;
    // The note is read back after the save so the suggested name uses the stored title; a missing
    // note gets the same hint.
    const std::optional<core::models::Note> note = m_notes.note(noteId, nullptr);
    if (!note) {
        showPassingStatus(selectHint);
        return;
    }

    // The suggested file name is the trimmed title plus ".md"; a blank title gives "Untitled.md".
    QString baseName = note->title.trimmed();
    if (baseName.isEmpty()) {
        baseName = QStringLiteral("Untitled");
    }
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export Note"),
        QDir(fileDialogFolder(QStringLiteral("export"))).filePath(baseName + QStringLiteral(".md")),
        QStringLiteral("Markdown (*.md);;Text (*.txt);;HTML (*.html)"), nullptr, FileDialogOptions);
    if (path.isEmpty() || m_security.isLocked()) {
        return;
    }
    rememberFileDialogFolder(QStringLiteral("export"), path);

    // The extension typed decides the format, whatever filter was picked.
    QString error;
    if (m_importExport.exportNote(noteId, path, ImportExportService::formatFromPath(path),
                                  &error)) {
        showStatus(QStringLiteral("Exported"), QStringLiteral("Exported to %1").arg(path),
                   FileCommandTimeoutMs);
        return;
    }
    showStatus(QStringLiteral("Export failed"), QStringLiteral("Export failed: %1").arg(error));
    QMessageBox::warning(this, QStringLiteral("Export failed"), error);
}

void MainWindow::exportAllNotes() {
    if (m_security.isLocked() || !saveCurrent()) {
        return;
    }
    bool ok = false;
    // A non-editable choice list whose first item, Markdown, is the default.
    const QString choice =
        QInputDialog::getItem(this, QStringLiteral("Export All Notes"), QStringLiteral("Format:"),
                              {QStringLiteral("Markdown (*.md)"), QStringLiteral("Text (*.txt)"),
                               QStringLiteral("HTML (*.html)")},
                              0, false, &ok);
    if (!ok || m_security.isLocked()) {
        return;
    }
    // The choice is mapped by its leading word; anything that does not start with "Text" or "HTML"
    // stays Markdown.
    auto format = ImportExportService::Format::Markdown;
    if (choice.startsWith(QStringLiteral("Text"))) {
        format = ImportExportService::Format::PlainText;
    } else if (choice.startsWith(QStringLiteral("HTML"))) {
        format = ImportExportService::Format::Html;
    }

    const QString directory = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Export All Notes"), fileDialogFolder(QStringLiteral("export")),
        QFileDialog::ShowDirsOnly | FileDialogOptions);
    if (directory.isEmpty() || m_security.isLocked()) {
        return;
    }
    rememberFileDialogFolder(QStringLiteral("export"), directory);

    // The Active notes under the folder filter, whichever view is shown.
    QString error;
    const std::vector<core::models::Note> notes =
        m_notes.notes(core::models::NoteView::Active, selectedFolderFilter(), &error);
    // A read error stops the export before any file is written.
    if (!error.isEmpty()) {
        showPassingStatus(QStringLiteral("Export failed: %1").arg(error));
        return;
    }
    if (notes.empty()) {
        showPassingStatus(QStringLiteral("No notes to export."));
        return;
    }

    // Archived notes are left out; the status says so when there are any.
    QString archivedError;
    // Only whether the list is empty matters here; its error goes to archivedError, which is not
    // read again.
    const bool archivedLeftOut =
        !m_notes.notes(core::models::NoteView::Archived, selectedFolderFilter(), &archivedError)
             .empty();
    const QString archivedNote =
        archivedLeftOut ? QStringLiteral("; archived notes are not exported") : QString();

    FileProgress progress(this, QStringLiteral("Export All Notes"), QStringLiteral("Exporting"),
                          int(notes.size()), m_fileProgressDelayMs);
    // count is the number of notes the service reports as exported; progress works as in
    // importNotes.
    const int count =
        m_importExport.exportNotes(notes, directory, format, &error,
                                   [&progress](int done, int) { return progress.step(done); });
    // A cancel takes priority over the other outcomes, and its message leaves out the remark about
    // archived notes.
    if (progress.cancelled()) {
        const QString message = count > 0
                                    ? notesMessage(QStringLiteral("Exported"), count) +
                                          QStringLiteral(" before the export was cancelled")
                                    : QStringLiteral("Export cancelled; no notes were exported");
        showStatus(message, FileCommandTimeoutMs);
        return;
    }
    if (count > 0) {
        const QString message = notesMessage(QStringLiteral("Exported"), count);
        // A short text plus a longer one that names the target, e.g. "Exported 3 notes to
        // <directory>; archived notes are not exported".
        showStatus(message + archivedNote,
                   QStringLiteral("%1 to %2%3").arg(message, directory, archivedNote),
                   FileCommandTimeoutMs);
        return;
    }
    // A count of 0 without a cancel is a failure; the warning box appears only when there is a
    // message.
    showStatus(QStringLiteral("Export failed"), QStringLiteral("Export failed: %1").arg(error));
    if (!error.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Export failed"), error);
    }
}

void MainWindow::backupDatabase() {
    // The open note is saved first so that the backup holds its latest text.
    if (m_security.isLocked() || !saveCurrent()) {
        return;
    }
    // The suggested path comes from the backup service, based on the remembered backup folder;
    // only *.db files are offered.
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Backup Database"),
        m_backups.suggestedBackupPath(fileDialogFolder(QStringLiteral("backup"))), DatabaseFilter,
        nullptr, FileDialogOptions);
    if (path.isEmpty() || m_security.isLocked()) {
        return;
    }
    rememberFileDialogFolder(QStringLiteral("backup"), path);
    QString error;
    if (m_backups.backupTo(path, &error)) {
        showPassingStatus(QStringLiteral("Database backed up to %1").arg(path),
                          FileCommandTimeoutMs);
        return;
    }
    showPassingStatus(QStringLiteral("Backup failed: %1").arg(error));
    QMessageBox::warning(this, QStringLiteral("Backup failed"), error);
}

void MainWindow::restoreDatabase() {
    if (m_security.isLocked()) {
        return;
    }
    // The open note is deliberately not saved: the restore replaces it.
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Restore Database"),
                                                      fileDialogFolder(QStringLiteral("backup")),
                                                      DatabaseFilter, nullptr, FileDialogOptions);
    if (path.isEmpty() || m_security.isLocked()) {
        return;
    }
    rememberFileDialogFolder(QStringLiteral("backup"), path);
    // No is the default answer, and the lock is checked again once the question closes.
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Restore Database"),
        QStringLiteral("Restore from this backup? The current database will be replaced after a "
                       "safety backup is created."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes || m_security.isLocked()) {
        return;
    }

    QString error;
    if (!m_backups.restoreFrom(path, &error)) {
        // Storage leaves the live database as it was; so does the window.
        showPassingStatus(QStringLiteral("Restore failed: %1").arg(error));
        QMessageBox::warning(this, QStringLiteral("Restore failed"), error);
        return;
    }

    // Everything shown came from the replaced database. The tabs name notes
    // of that database, so they go too, and the settings shown in the window
    // are read again.
    clearEditor();
    {
        // Tabs are removed from the last one down with the bar's signals blocked, so no tab-change
        // signal fires while they go; the empty bar is then hidden.
        const QSignalBlocker blocker(m_tabBar);
        while (m_tabBar->count() > 0) {
            m_tabBar->removeTab(m_tabBar->count() - 1);
        }
        m_tabBar->setVisible(false);
    }
    // Settings-driven chrome, the editor font and the auto-lock timer come first; refreshFolders
    // rebuilds the folder filter before refreshNotes reloads the list.
    syncSettingsChrome();
    applyEditorFont();
    restartAutoLockTimer();
    refreshFolders();
    m_search->reconnect();
    refreshNotes();
    showStatus(QStringLiteral("Restored"), QStringLiteral("Database restored from %1").arg(path),
               FileCommandTimeoutMs);
}

// Runs without a lock check or a save. A pass shows a short status; a failure shows a status and a
// warning box.
void MainWindow::checkDatabaseIntegrity() {
    QString error;
    if (m_backups.checkIntegrity(&error)) {
        showStatus(QStringLiteral("Integrity OK"),
                   QStringLiteral("Database integrity check passed"), FileCommandTimeoutMs);
        return;
    }
    showPassingStatus(QStringLiteral("Integrity check failed: %1").arg(error));
    QMessageBox::warning(this, QStringLiteral("Integrity check failed"), error);
}

void MainWindow::runAutoBackupIfDue() {
    // Whether a backup is actually due is left to maybeAutoBackup; this only gates on the setting
    // and the lock.
    if (!m_backups.autoBackupEnabled() || m_security.isLocked()) {
        return;
    }
    // Automatic backups go to Quillarium/backups under the platform's generic data location.
    const QString directory =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("Quillarium/backups"));
    QString error;
    QString createdPath;
    // A false return is a failure and stays on screen longer. A success with an empty createdPath
    // means no backup was made, and nothing is shown.
    if (!m_backups.maybeAutoBackup(directory, &error, &createdPath)) {
        showPassingStatus(QStringLiteral("Automatic backup failed: %1").arg(error),
                          AutoBackupFailureTimeoutMs);
        return;
    }
    if (!createdPath.isEmpty()) {
        showPassingStatus(QStringLiteral("Automatic backup created"), FileCommandTimeoutMs);
    }
}

} // namespace quillarium::ui::windows
