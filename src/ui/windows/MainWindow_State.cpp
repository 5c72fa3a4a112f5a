#include "ui/windows/MainWindow.h"

#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QStringList>
#include <QTabBar>

namespace quillarium::ui::windows {

using core::models::NoteView;

namespace {

const QString kGeometry = QStringLiteral("geometry");
const QString kSplitter = QStringLiteral("splitter");
const QString kView = QStringLiteral("view");
const QString kFolderFilter = QStringLiteral("folder_filter");
const QString kTabs = QStringLiteral("tabs");
const QString kCurrentTab = QStringLiteral("current_tab");
const QString kDialogFolder = QStringLiteral("dialog_folder_%1");

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

void MainWindow::saveWindowState() {
    // Failures are not worth a message while closing: the state only helps.
    QString ignored;
    m_desktop.setWindowStateValue(kGeometry, QString::fromLatin1(saveGeometry().toBase64()),
                                  &ignored);
    if (auto* splitter = findChild<QSplitter*>()) {
        m_desktop.setWindowStateValue(
            kSplitter, QString::fromLatin1(splitter->saveState().toBase64()), &ignored);
    }
    for (auto folder = m_dialogFolders.cbegin(); folder != m_dialogFolders.cend(); ++folder) {
        m_desktop.setWindowStateValue(kDialogFolder.arg(folder.key()), folder.value(), &ignored);
    }
    if (m_security.isLocked()) {
        return; // what the window shows while locked is not the user's state
    }
    m_desktop.setWindowStateValue(kView, QString::number(static_cast<int>(m_currentView)),
                                  &ignored);
    m_desktop.setWindowStateValue(kFolderFilter, QString::number(m_appliedFolderFilter), &ignored);
    QStringList tabs;
    for (int index = 0; index < m_tabBar->count(); ++index) {
        tabs << QString::number(m_tabBar->tabData(index).toLongLong());
    }
    m_desktop.setWindowStateValue(kTabs, tabs.join(QLatin1Char(',')), &ignored);
    m_desktop.setWindowStateValue(kCurrentTab, QString::number(m_currentNoteId), &ignored);
}

void MainWindow::restoreWindowGeometry() {
    const QByteArray geometry =
        QByteArray::fromBase64(m_desktop.windowStateValue(kGeometry).toLatin1());
    if (!geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
    const QByteArray splitterState =
        QByteArray::fromBase64(m_desktop.windowStateValue(kSplitter).toLatin1());
    if (auto* splitter = findChild<QSplitter*>(); splitter != nullptr && !splitterState.isEmpty()) {
        splitter->restoreState(splitterState);
    }
}

void MainWindow::restoreWorkState() {
    // The folder filter and the view are put back before the list is read, so
    // that a large database is listed once.
    bool ok = false;
    const qint64 folder = m_desktop.windowStateValue(kFolderFilter).toLongLong(&ok);
    if (ok) {
        const int index = m_folderFilter->findData(folder);
        if (index >= 0) {
            const QSignalBlocker blocker(m_folderFilter);
            m_folderFilter->setCurrentIndex(index);
            m_appliedFolderFilter = std::max<qint64>(folder, -1);
            updateActionState();
        }
    }
    const int view = m_desktop.windowStateValue(kView).toInt(&ok);
    if (ok && view >= static_cast<int>(NoteView::Active) &&
        view <= static_cast<int>(NoteView::Clipboard)) {
        selectView(static_cast<NoteView>(view));
    }
    refreshNotes();
    const QStringList tabs =
        m_desktop.windowStateValue(kTabs).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString error;
    for (const QString& tab : tabs) {
        const qint64 noteId = tab.toLongLong();
        if (noteId == m_currentNoteId) {
            continue; // the list opened it already, with its tab
        }
        // A note deleted since, or gone to the trash, is not reopened.
        const auto note = m_notes.summary(noteId, &error);
        if (note && !note->deletedAt.isValid()) {
            loadNote(noteId);
        }
    }
    // The note the list opened on its own at start-up keeps no tab of its own.
    if (!tabs.isEmpty()) {
        for (int index = m_tabBar->count() - 1; index >= 0; --index) {
            const qint64 noteId = m_tabBar->tabData(index).toLongLong();
            if (!tabs.contains(QString::number(noteId))) {
                closeNoteTab(noteId, false);
            }
        }
    }
    const qint64 current = m_desktop.windowStateValue(kCurrentTab).toLongLong();
    if (current != 0 && current != m_currentNoteId && noteTabIndex(current) >= 0) {
        loadNote(current);
    }
}

QString MainWindow::fileDialogFolder(const QString& kind) const {
    const QString folder = m_dialogFolders.contains(kind)
                               ? m_dialogFolders.value(kind)
                               : m_desktop.windowStateValue(kDialogFolder.arg(kind));
    // A folder removed or unmounted since is not offered again.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : documentsFolder();
}

void MainWindow::rememberFileDialogFolder(const QString& kind, const QString& picked) {
    if (picked.isEmpty()) {
        return;
    }
    const QFileInfo info(picked);
    // Kept in memory until closing: a cancelled command leaves the database as it was.
    m_dialogFolders.insert(kind, info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

} // namespace quillarium::ui::windows
