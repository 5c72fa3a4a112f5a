/*
 * Keeps the window's two folder combo boxes in step with storage and carries out the folder
 * commands. m_folderFilter narrows the note list and holds -1 for "All folders", 0 for
 * "Unassigned" and otherwise folder ids; m_noteFolderSelector assigns the open note and holds 0
 * and folder ids. m_appliedFolderFilter is the filter last applied, so a change that cannot go
 * ahead can put the combo back. refreshFolders rebuilds both boxes with signals blocked and passes
 * the folder names to the note list model; create, rename and delete call it and then
 * refreshNotes.
 */
#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListModel.h"
#include "ui/windows/NoteListView.h"

#include <QComboBox>
#include <QHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QVariant>

#include <algorithm>

namespace quillarium::ui::windows {

namespace {

// Both folder combo boxes carry ints for their fixed items and qint64 ids for
// the folders; findData compares them by value, so one lookup finds either.
int indexOfFolderData(const QComboBox* combo, qint64 value) {
    return combo->findData(QVariant::fromValue<qint64>(value));
}

} // namespace

// Returns no filter for a missing or empty combo and for "All folders" (-1); "Unassigned" gives 0,
// and a folder gives its id.
std::optional<qint64> MainWindow::selectedFolderFilter() const {
    if (m_folderFilter == nullptr || m_folderFilter->currentIndex() < 0) {
        return std::nullopt;
    }
    const qint64 value = m_folderFilter->currentData().toLongLong();
    if (value < 0) {
        return std::nullopt;
    }
    return value;
}

qint64 MainWindow::selectedFolderForNewNotes() const {
    // "All folders" and "Unassigned" both give 0, so new notes then get no folder.
    return selectedFolderFilter().value_or(0);
}

void MainWindow::refreshFolders() {
    QString error;
    const std::vector<core::models::Folder> folders = m_folders.folders(&error);
    if (!error.isEmpty()) {
        showPassingStatus(QStringLiteral("Folder load failed: %1").arg(error));
        return;
    }

    // "Unassigned" and a folder that is gone both fall back to "All folders".
    qint64 keep = selectedFolderFilter().value_or(-1);
    // For "Unassigned" keep is 0, and since no folder has id 0 it also becomes -1.
    if (keep >= 0) {
        const bool exists = std::any_of(folders.begin(), folders.end(),
                                        [keep](const auto& folder) { return folder.id == keep; });
        if (!exists) {
            keep = -1;
        }
    }
    // Recorded before the rebuild so that it matches the index selected below.
    m_appliedFolderFilter = keep;

    {
        // Both boxes are blocked so that clearing and refilling them reports no index changes.
        const QSignalBlocker filterBlocker(m_folderFilter);
        const QSignalBlocker assignmentBlocker(m_noteFolderSelector);

        m_folderFilter->clear();
        m_folderFilter->addItem(QStringLiteral("All folders"), -1);
        m_folderFilter->addItem(QStringLiteral("Unassigned"), 0);
        m_noteFolderSelector->clear();
        m_noteFolderSelector->addItem(QStringLiteral("Unassigned"), 0);
        for (const auto& folder : folders) {
            m_folderFilter->addItem(folder.name, QVariant::fromValue<qint64>(folder.id));
            m_noteFolderSelector->addItem(folder.name, QVariant::fromValue<qint64>(folder.id));
        }

        // A value that is not found makes findData return -1, and max turns that into index 0:
        // "All folders" or "Unassigned".
        m_folderFilter->setCurrentIndex(std::max(indexOfFolderData(m_folderFilter, keep), 0));
        m_noteFolderSelector->setCurrentIndex(
            std::max(indexOfFolderData(m_noteFolderSelector, m_currentFolderId), 0));

        updateActionState();
    }

    // The note list's rows name their folders.
    QHash<qint64, QString> names;
    for (const auto& folder : folders) {
        names.insert(folder.id, folder.name);
    }
    m_noteList->noteModel()->setFolderNames(std::move(names));
}

void MainWindow::folderFilterChanged() {
    if (m_security.isLocked()) {
        return;
    }
    const qint64 previous = m_appliedFolderFilter;
    if (!saveCurrent()) {
        const QSignalBlocker blocker(m_folderFilter);
        // If the save fails the filter goes back to the previous value; any negative value is
        // looked up as -1.
        const int index = indexOfFolderData(m_folderFilter, previous < 0 ? -1 : previous);
        if (index >= 0) {
            m_folderFilter->setCurrentIndex(index);
        }
        return;
    }

    qint64 filter = -1;
    if (m_folderFilter->currentIndex() >= 0) {
        // Values below -1 are clamped to -1, so the stored filter is -1, 0 or a folder id.
        filter = std::max<qint64>(m_folderFilter->currentData().toLongLong(), -1);
    }
    m_appliedFolderFilter = filter;
    updateActionState();
    refreshNotes();
}

void MainWindow::createFolder() {
    if (!saveCurrent()) {
        return;
    }
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("New Folder"), QStringLiteral("Folder name"),
                              QLineEdit::Normal, QString(), &ok);
    if (!ok || m_security.isLocked()) {
        return;
    }

    // The new folder goes under the folder shown in the filter, if any.
    const qint64 parentId = selectedFolderFilter().value_or(0);
    core::models::Folder folder;
    QString error;
    // On success, folder holds the created record, and its id is used below.
    if (!m_folders.createFolder(name, parentId, folder, &error)) {
        showPassingStatus(QStringLiteral("Folder create failed: %1").arg(error));
        return;
    }

    refreshFolders();
    {
        const QSignalBlocker blocker(m_folderFilter);
        // The filter moves to the new folder without a signal, so m_appliedFolderFilter is set
        // here by hand.
        const int index = indexOfFolderData(m_folderFilter, folder.id);
        if (index >= 0) {
            m_folderFilter->setCurrentIndex(index);
            m_appliedFolderFilter = folder.id;
        }
    }
    // Rename and Delete follow the filter, which now names the new folder.
    updateActionState();
    refreshNotes();
}

void MainWindow::renameFolder() {
    if (!saveCurrent()) {
        return;
    }
    const qint64 folderId = selectedFolderFilter().value_or(0);
    // Both "All folders" and "Unassigned" give 0 here and stop the rename.
    if (folderId <= 0) {
        showPassingStatus(QStringLiteral("Select a folder to rename."));
        return;
    }

    // The folders are read again so the dialog starts with the folder's current name.
    const std::vector<core::models::Folder> folders = m_folders.folders(nullptr);
    const auto found = std::find_if(folders.begin(), folders.end(), [folderId](const auto& folder) {
        return folder.id == folderId;
    });
    if (found == folders.end()) {
        showPassingStatus(QStringLiteral("Folder %1 does not exist.").arg(folderId));
        return;
    }

    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Rename Folder"), QStringLiteral("Folder name"),
                              QLineEdit::Normal, found->name, &ok);
    if (!ok || m_security.isLocked()) {
        return;
    }

    QString error;
    if (!m_folders.renameFolder(folderId, name, &error)) {
        showPassingStatus(QStringLiteral("Folder rename failed: %1").arg(error));
        return;
    }
    refreshFolders();
    refreshNotes();
}

void MainWindow::deleteFolder() {
    if (!saveCurrent()) {
        return;
    }
    const qint64 folderId =
        m_folderFilter->currentIndex() >= 0 ? m_folderFilter->currentData().toLongLong() : 0;
    if (folderId <= 0) {
        showPassingStatus(QStringLiteral("Select a folder to delete."));
        return;
    }

    QString error;
    if (!m_folders.deleteFolder(folderId, &error)) {
        showPassingStatus(QStringLiteral("Folder delete failed: %1").arg(error));
        return;
    }
    // Storage has made the folder's notes unassigned, the open one included.
    if (m_currentFolderId == folderId) {
        // Cleared before refreshFolders, so the rebuilt selector shows "Unassigned".
        m_currentFolderId = 0;
    }
    refreshFolders();
    refreshNotes();
}

void MainWindow::assignmentChanged() {
    // Nothing happens without an open note or when the note is in the trash.
    if (m_currentNoteId == 0 || m_currentInTrash) {
        return;
    }
    const qint64 target = m_noteFolderSelector->currentData().toLongLong();
    // Also returns when the box was only set back to the note's own folder.
    if (target == m_currentFolderId) {
        return;
    }

    // Puts the selector back on the note's folder without a change signal; used when the save or
    // the assignment fails.
    const auto showCurrentFolder = [this] {
        const QSignalBlocker blocker(m_noteFolderSelector);
        const int index = indexOfFolderData(m_noteFolderSelector, m_currentFolderId);
        if (index >= 0) {
            m_noteFolderSelector->setCurrentIndex(index);
        }
    };

    if (!saveCurrent()) {
        showCurrentFolder();
        return;
    }
    QString error;
    if (!m_notes.assignFolder(m_currentNoteId, target, &error)) {
        showPassingStatus(QStringLiteral("Folder assignment failed: %1").arg(error));
        showCurrentFolder();
        return;
    }
    // Updated only after storage has accepted the new folder.
    m_currentFolderId = target;
    refreshNotes();
}

} // namespace quillarium::ui::windows
