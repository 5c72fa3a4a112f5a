#pragma once

#include "core/services/BackupService.h"
#include "core/services/ClipboardService.h"
#include "core/services/DesktopService.h"
#include "core/services/SecurityService.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QSpinBox;

namespace quillarium::ui::dialogs {

// Every stored preference in one modal dialog. The controls show the values
// stored when the dialog was built; nothing is written until apply(), which
// the window calls after the user pressed OK.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    SettingsDialog(core::services::DesktopService desktop, core::services::SecurityService security,
                   core::services::ClipboardService clipboard,
                   core::services::BackupService backups, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Writes every control's value in a fixed order and stops at the first
    // failure; what was written before it stays written.
    bool apply(QString* error);

private:
    void buildUi();

    core::services::DesktopService m_desktop;
    core::services::SecurityService m_security;
    core::services::ClipboardService m_clipboard;
    core::services::BackupService m_backups;

    QCheckBox* m_startAtLoginCheck = nullptr;
    QCheckBox* m_closeToTrayCheck = nullptr;
    QCheckBox* m_notificationsCheck = nullptr;
    QCheckBox* m_fileAssociationCheck = nullptr;
    QFontComboBox* m_fontCombo = nullptr;
    QSpinBox* m_fontSizeSpin = nullptr;
    QComboBox* m_autoLockCombo = nullptr;
    QCheckBox* m_clearClipboardOnLockCheck = nullptr;
    QCheckBox* m_lockOnScreenLockCheck = nullptr;
    QCheckBox* m_lockBeforeSleepCheck = nullptr;
    QCheckBox* m_monitoringCheck = nullptr;
    QComboBox* m_retentionCombo = nullptr;
    QCheckBox* m_autoBackupCheck = nullptr;
    QSpinBox* m_backupIntervalSpin = nullptr;
    QCheckBox* m_emptyTrashCheck = nullptr;
    QSpinBox* m_trashDaysSpin = nullptr;
};

} // namespace quillarium::ui::dialogs
