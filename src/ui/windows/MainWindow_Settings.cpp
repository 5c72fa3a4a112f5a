#include "ui/dialogs/SettingsDialog.h"
#include "ui/windows/MainWindow.h"

#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

namespace quillarium::ui::windows {

void MainWindow::showSettings() {
    if (m_security.isLocked()) {
        return;
    }
    dialogs::SettingsDialog dialog(m_desktop, m_security, m_clipboard, m_backups, this);
    if (dialog.exec() != QDialog::Accepted || m_security.isLocked()) {
        return;
    }
    QString error;
    if (!dialog.apply(&error)) {
        // The controls of the window keep what they showed; whatever was
        // written before the failing step stays stored.
        showPassingStatus(QStringLiteral("Settings save failed: %1").arg(error));
        QMessageBox::warning(this, QStringLiteral("Settings save failed"), error);
        return;
    }
    syncSettingsChrome();
    applyEditorFont();
    restartAutoLockTimer();
    const QString saved = QStringLiteral("Settings saved");
    showStatus(saved, 2500);
    // A newly enabled or shortened schedule may make a backup due right now.
    runAutoBackupIfDue();
}

} // namespace quillarium::ui::windows
