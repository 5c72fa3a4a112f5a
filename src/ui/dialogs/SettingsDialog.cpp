/*
 * Builds one modal page of preferences from four service objects and writes them back on request.
 * buildUi() reads each control's starting value from its service as soon as the constructor runs,
 * so the dialog shows what was stored at that moment and never re-reads it. The OK and Cancel
 * buttons only close the dialog. The caller must call apply() afterwards, which passes every
 * control's value back to the service that supplied it. The groups sit in a scroll area sized to
 * show them whole where the screen allows, with the buttons kept outside it.
 */
#include "ui/dialogs/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include <utility>

namespace quillarium::ui::dialogs {

namespace {

// The item carrying `value` as its data, else `fallback`.
void selectItemWithData(QComboBox* box, int value, int fallback) {
    // findData() gives -1 when no item carries the value, for example a stored auto-lock of 10
    // minutes, which the list lacks; the fallback item is then shown, and apply() writes the
    // fallback's data, so an unlisted stored value is replaced once apply() runs.
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : fallback);
}

// A wrapped label trades width for height, which makes the page's layout height-for-width; that is
// why buildUi() asks the layout for its height at a given width.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The services are moved in before buildUi() runs, because buildUi() reads every control's
// starting value from these members.
SettingsDialog::SettingsDialog(core::services::DesktopService desktop,
                               core::services::SecurityService security,
                               core::services::ClipboardService clipboard,
                               core::services::BackupService backups, QWidget* parent)
    : QDialog(parent)
    , m_desktop(std::move(desktop))
    , m_security(std::move(security))
    , m_clipboard(std::move(clipboard))
    , m_backups(std::move(backups)) {
    buildUi();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::buildUi() {
    setWindowTitle(QStringLiteral("Quillarium Settings"));
    setModal(true);
    // This least width also serves as the lower bound of the width used to work out the page
    // height further down.
    setMinimumWidth(420);

    // The groups scroll when large fonts make them taller than the screen;
    // the buttons stay in view below them.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // A resizable widget keeps the page as wide as the viewport. With the horizontal bar off,
    // wrapped labels wrap at that width instead of the page scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page is built first and handed to the scroll area only after every group is added to its
    // layout.
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    // Each group box is created with the dialog as parent, but addWidget() on the page's layout
    // reparents it to the page.
    auto* desktopGroup = new QGroupBox(QStringLiteral("Desktop"), this);
    auto* desktopForm = new QFormLayout(desktopGroup);
    m_startAtLoginCheck = new QCheckBox(QStringLiteral("Start at login"), desktopGroup);
    m_startAtLoginCheck->setChecked(m_desktop.startAtLoginEnabled());
    desktopForm->addRow(m_startAtLoginCheck);
    m_closeToTrayCheck =
        new QCheckBox(QStringLiteral("Close to tray instead of quitting"), desktopGroup);
    m_closeToTrayCheck->setChecked(m_desktop.closeToTrayEnabled());
    desktopForm->addRow(m_closeToTrayCheck);
    m_notificationsCheck = new QCheckBox(QStringLiteral("Show tray notifications"), desktopGroup);
    m_notificationsCheck->setChecked(m_desktop.notificationsEnabled());
    desktopForm->addRow(m_notificationsCheck);
    m_fileAssociationCheck = new QCheckBox(
        QStringLiteral("Register .txt, .md, and .html file associations"), desktopGroup);
    m_fileAssociationCheck->setChecked(m_desktop.fileAssociationRegistered());
    desktopForm->addRow(m_fileAssociationCheck);
    layout->addWidget(desktopGroup);

    auto* editorGroup = new QGroupBox(QStringLiteral("Editor"), this);
    auto* editorForm = new QFormLayout(editorGroup);
    m_fontCombo = new QFontComboBox(editorGroup);
    const QString family = m_desktop.editorFontFamily();
    // An empty stored family falls back to the system's fixed-pitch font. apply() then writes that
    // family back, so the stored family stays empty only until apply() runs.
    m_fontCombo->setCurrentFont(
        family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(family));
    editorForm->addRow(QStringLiteral("Font:"), m_fontCombo);
    m_fontSizeSpin = new QSpinBox(editorGroup);
    // A stored size outside 8 to 72 is clamped by setValue(), and apply() then writes the clamped
    // size.
    m_fontSizeSpin->setRange(8, 72);
    m_fontSizeSpin->setSuffix(QStringLiteral(" pt"));
    m_fontSizeSpin->setValue(m_desktop.editorFontSize());
    editorForm->addRow(QStringLiteral("Size:"), m_fontSizeSpin);
    layout->addWidget(editorGroup);

    auto* securityGroup = new QGroupBox(QStringLiteral("Security"), this);
    auto* securityForm = new QFormLayout(securityGroup);
    m_autoLockCombo = new QComboBox(securityGroup);
    // The item data is the number of minutes that apply() passes to the security service; 0 stands
    // for "Never".
    m_autoLockCombo->addItem(QStringLiteral("Never"), 0);
    m_autoLockCombo->addItem(QStringLiteral("1 minute"), 1);
    m_autoLockCombo->addItem(QStringLiteral("5 minutes"), 5);
    m_autoLockCombo->addItem(QStringLiteral("15 minutes"), 15);
    m_autoLockCombo->addItem(QStringLiteral("30 minutes"), 30);
    selectItemWithData(m_autoLockCombo, m_security.autoLockMinutes(), 0);
    securityForm->addRow(QStringLiteral("Auto-lock after inactivity:"), m_autoLockCombo);
    m_clearClipboardOnLockCheck =
        new QCheckBox(QStringLiteral("Clear clipboard history when locking"), securityGroup);
    m_clearClipboardOnLockCheck->setChecked(m_security.clearClipboardOnLockEnabled());
    securityForm->addRow(m_clearClipboardOnLockCheck);
    m_lockOnScreenLockCheck =
        new QCheckBox(QStringLiteral("Lock when the screen locks"), securityGroup);
    m_lockOnScreenLockCheck->setChecked(m_security.lockOnScreenLockEnabled());
    securityForm->addRow(m_lockOnScreenLockCheck);
    m_lockBeforeSleepCheck =
        new QCheckBox(QStringLiteral("Lock before the computer sleeps"), securityGroup);
    m_lockBeforeSleepCheck->setChecked(m_security.lockBeforeSleepEnabled());
    securityForm->addRow(m_lockBeforeSleepCheck);
    layout->addWidget(securityGroup);

    auto* clipboardGroup = new QGroupBox(QStringLiteral("Clipboard history"), this);
    auto* clipboardForm = new QFormLayout(clipboardGroup);
    m_monitoringCheck =
        new QCheckBox(QStringLiteral("Monitor the system clipboard"), clipboardGroup);
    m_monitoringCheck->setChecked(m_clipboard.monitoringEnabled());
    clipboardForm->addRow(m_monitoringCheck);
    m_retentionCombo = new QComboBox(clipboardGroup);
    // The item data is the number of days; "Keep forever" carries 0. An unlisted stored value
    // falls back to index 2, "Keep 30 days".
    m_retentionCombo->addItem(QStringLiteral("Keep 1 day"), 1);
    m_retentionCombo->addItem(QStringLiteral("Keep 7 days"), 7);
    m_retentionCombo->addItem(QStringLiteral("Keep 30 days"), 30);
    m_retentionCombo->addItem(QStringLiteral("Keep 90 days"), 90);
    m_retentionCombo->addItem(QStringLiteral("Keep forever"), 0);
    selectItemWithData(m_retentionCombo, m_clipboard.retentionDays(), 2);
    clipboardForm->addRow(QStringLiteral("Retention:"), m_retentionCombo);
    layout->addWidget(clipboardGroup);

    auto* backupGroup = new QGroupBox(QStringLiteral("Backup"), this);
    auto* backupForm = new QFormLayout(backupGroup);
    m_autoBackupCheck = new QCheckBox(QStringLiteral("Automatic periodic backup"), backupGroup);
    m_autoBackupCheck->setChecked(m_backups.autoBackupEnabled());
    backupForm->addRow(m_autoBackupCheck);
    m_backupIntervalSpin = new QSpinBox(backupGroup);
    // A stored interval outside 1 to 365 days is clamped here and written back clamped by apply().
    m_backupIntervalSpin->setRange(1, 365);
    m_backupIntervalSpin->setSuffix(QStringLiteral(" days"));
    m_backupIntervalSpin->setValue(m_backups.autoBackupIntervalDays());
    backupForm->addRow(QStringLiteral("Interval:"), m_backupIntervalSpin);
    // An invalid time is shown as "Never". The label is built once, so a backup that runs while
    // the dialog is open does not change it.
    const QDateTime lastBackup = m_backups.lastAutoBackupAt();
    const QString lastBackupText =
        lastBackup.isValid() ? lastBackup.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                             : QStringLiteral("Never");
    backupForm->addRow(
        new QLabel(QStringLiteral("Last automatic backup: %1").arg(lastBackupText), backupGroup));
    backupForm->addRow(wrappedLabel(QStringLiteral("Automatic backups are written under the "
                                                   "Quillarium data folder and keep the newest "
                                                   "five files."),
                                    backupGroup));
    layout->addWidget(backupGroup);

    auto* trashGroup = new QGroupBox(QStringLiteral("Trash"), this);
    auto* trashRow = new QHBoxLayout(trashGroup);
    m_emptyTrashCheck =
        new QCheckBox(QStringLiteral("Empty trash automatically after"), trashGroup);
    // A stored retention of 0 or less means the trash is never emptied automatically. For example,
    // 0 gives an unchecked box and a disabled spin box showing 30, so that ticking the box offers
    // 30 days. apply() writes 0 while the box is unchecked.
    m_trashDaysSpin = new QSpinBox(trashGroup);
    m_trashDaysSpin->setRange(1, 3650);
    m_trashDaysSpin->setSuffix(QStringLiteral(" days"));
    m_trashDaysSpin->setAccessibleName(QStringLiteral("Trash retention days"));
    const int trashDays = m_desktop.trashRetentionDays();
    m_emptyTrashCheck->setChecked(trashDays > 0);
    m_trashDaysSpin->setValue(trashDays > 0 ? trashDays : 30);
    m_trashDaysSpin->setEnabled(trashDays > 0);
    // The spin box is enabled only while the box is ticked, both at start and after every toggle.
    connect(m_emptyTrashCheck, &QCheckBox::toggled, m_trashDaysSpin, &QWidget::setEnabled);
    trashRow->addWidget(m_emptyTrashCheck);
    trashRow->addWidget(m_trashDaysSpin);
    trashRow->addStretch();
    layout->addWidget(trashGroup);

    layout->addWidget(wrappedLabel(
        QStringLiteral("Privacy: Quillarium stores notes, settings, and optional clipboard "
                       "history only on this computer. There is no telemetry and no network "
                       "connection is required. Note and clipboard contents are never written "
                       "to logs."),
        this));

    scroll->setWidget(page);
    // Tall enough for every group and its wrapped texts at the dialog's least
    // width, unless the screen is smaller: then the groups scroll.
    const int contentWidth = std::max(page->sizeHint().width(), minimumWidth());
    int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(contentWidth)
                                             : page->sizeHint().height();
    if (const QScreen* screen = this->screen())
        wanted = std::min(wanted, screen->availableGeometry().height() * 4 / 5);
    // A minimum height, not a fixed one, so the dialog opens showing every group and can still
    // grow taller.
    scroll->setMinimumHeight(wanted);
    // Stretch 1 gives the scroll area all extra height, so the button box keeps its natural height
    // below it.
    outer->addWidget(scroll, 1);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    // Both buttons only close the dialog; nothing is stored until the caller runs apply().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

// Each setter receives the same `error` pointer; what it holds after a failure is up to the
// failing service. The desktop settings come first, so when one of them fails, no security,
// clipboard, backup or trash setting is written.
bool SettingsDialog::apply(QString* error) {
    // Start at login is written even when unchanged, so a stale entry gets
    // repaired; file associations are touched only when the choice changed.
    if (!m_desktop.setStartAtLogin(m_startAtLoginCheck->isChecked(), error) ||
        !m_desktop.setCloseToTrayEnabled(m_closeToTrayCheck->isChecked(), error) ||
        !m_desktop.setNotificationsEnabled(m_notificationsCheck->isChecked(), error) ||
        !m_desktop.setEditorFont(m_fontCombo->currentFont().family(), m_fontSizeSpin->value(),
                                 error)) {
        return false;
    }
    const bool associate = m_fileAssociationCheck->isChecked();
    // The choice is compared with the registration as reported now, not when the dialog was built,
    // so a change made elsewhere in between is respected.
    if (associate != m_desktop.fileAssociationRegistered()) {
        const bool associated = associate ? m_desktop.registerFileAssociations(error)
                                          : m_desktop.unregisterFileAssociations(error);
        if (!associated) {
            return false;
        }
    }
    // The && chain runs left to right and stops at the first setter that returns false. The trash
    // retention is written last, as 0 when automatic emptying is off.
    return m_security.setAutoLockMinutes(m_autoLockCombo->currentData().toInt(), error) &&
           m_security.setClearClipboardOnLockEnabled(m_clearClipboardOnLockCheck->isChecked(),
                                                     error) &&
           m_security.setLockOnScreenLockEnabled(m_lockOnScreenLockCheck->isChecked(), error) &&
           m_security.setLockBeforeSleepEnabled(m_lockBeforeSleepCheck->isChecked(), error) &&
           m_clipboard.setMonitoringEnabled(m_monitoringCheck->isChecked(), error) &&
           m_clipboard.setRetentionDays(m_retentionCombo->currentData().toInt(), error) &&
           m_backups.setAutoBackupEnabled(m_autoBackupCheck->isChecked(), error) &&
           m_backups.setAutoBackupIntervalDays(m_backupIntervalSpin->value(), error) &&
           m_desktop.setTrashRetentionDays(
               m_emptyTrashCheck->isChecked() ? m_trashDaysSpin->value() : 0, error);
}

} // namespace quillarium::ui::dialogs
