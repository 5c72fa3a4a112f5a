/*
 * Stores application preferences as text rows in a key/value settings table, behind typed getters
 * and validating setters. Each getter reads through settingValue, which returns the caller's
 * fallback when the connection is closed, the query fails or the key has no row. The text is then
 * parsed: flags as "1" or "0", bounded decimals, hex for the lock credential, and ISO dates.
 * Single-key setters check the connection, pass an optional rejection message to storeSetting, and
 * upsert one row. The lock salt and hash are written or deleted together in one transaction.
 * Window-state keys share a common prefix.
 */
#include "database/SQLiteNoteRepository.h"

#include "database/StorageSupport.h"

#include <QSqlQuery>

namespace quillarium::database {

namespace {

// Row keys in the settings table. The delete in clearAppLockCredential spells the two app-lock
// keys out literally, so renaming them means changing that SQL as well.
const QString kClipboardMonitoring = QStringLiteral("clipboard_monitoring");
const QString kClipboardRetentionDays = QStringLiteral("clipboard_retention_days");
const QString kAutoLockMinutes = QStringLiteral("auto_lock_minutes");
const QString kClearClipboardOnLock = QStringLiteral("clear_clipboard_on_lock");
const QString kLockOnScreenLock = QStringLiteral("lock_on_screen_lock");
const QString kLockBeforeSleep = QStringLiteral("lock_before_sleep");
const QString kCloseToTray = QStringLiteral("close_to_tray");
const QString kNotificationsEnabled = QStringLiteral("notifications_enabled");
const QString kEditorFontFamily = QStringLiteral("editor_font_family");
const QString kEditorFontSize = QStringLiteral("editor_font_size");
const QString kAutoBackupEnabled = QStringLiteral("auto_backup_enabled");
const QString kAutoBackupIntervalDays = QStringLiteral("auto_backup_interval_days");
const QString kLastAutoBackupAt = QStringLiteral("last_auto_backup_at");
const QString kAppLockSalt = QStringLiteral("app_lock_salt");
const QString kAppLockHash = QStringLiteral("app_lock_hash");
const QString kTrashRetentionDays = QStringLiteral("trash_retention_days");
// Prefix of the keys the window remembers its state under.
const QString kWindowStatePrefix = QStringLiteral("window_state.");

// The only forms flag setters write, which flagFromText reads back as on and off.
QString flagText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Only the exact text "1" is on; anything else stored there reads as off.
bool flagFromText(const QString& text) {
    return text == QLatin1String("1");
}

// A stored decimal, or `fallback` when it does not parse, does not fit an int
// or lies below `minimum`.
int numberFromText(const QString& text, int minimum, int fallback) {
    // Base 10, so "0x1E" fails to parse instead of reading as 30.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // For example, with minimum 0 and fallback 30: "45" gives 45, while "-5", "abc", "" and
    // "99999999999" all give 30.
    return ok && value >= minimum ? value : fallback;
}

// Salt and hash: an empty or missing row means no credential; otherwise the
// text is decoded leniently, skipping anything that is not a hex digit.
std::optional<QByteArray> bytesFromHexText(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Text with no hex digits, such as "zz", still returns a value, holding an empty byte array
    // rather than nullopt.
    return QByteArray::fromHex(text.toLatin1());
}

// What a single-key setter does once the connection is known to be open:
// refuse with `rejection` when it is not empty, else write the one row.
bool storeSetting(QSqlDatabase& database, const QString& rejection, const QString& key,
                  const QString& value, const QString& failureContext, QString* error) {
    // Validation happens inside the call, so a rejected value never reaches the table.
    if (!rejection.isEmpty()) {
        setError(error, rejection);
        return false;
    }
    return upsertSetting(database, key, value, error, failureContext);
}

} // namespace

// Read failures are not reported: a broken query looks the same as a missing key, and both return
// the fallback.
QString SQLiteNoteRepository::settingValue(const QString& key, const QString& fallback) const {
    if (!isOpen()) {
        return fallback;
    }
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT value FROM settings WHERE key = ?"))) {
        return fallback;
    }
    query.addBindValue(key);
    if (!query.exec() || !query.next()) {
        return fallback;
    }
    return query.value(0).toString();
}

// Clipboard getters; their setters live with the clipboard history.

bool SQLiteNoteRepository::isClipboardMonitoringEnabled() const {
    // Off unless it has been turned on.
    return flagFromText(settingValue(kClipboardMonitoring, QStringLiteral("0")));
}

int SQLiteNoteRepository::clipboardRetentionDays() const {
    // Defaults to 30 days. Zero is accepted as a stored value, and negative or unreadable text
    // reads as 30.
    return numberFromText(settingValue(kClipboardRetentionDays, QStringLiteral("30")), 0, 30);
}

// Security.

std::optional<QByteArray> SQLiteNoteRepository::appLockSalt() const {
    // A missing row gives an empty string, which reads as no credential.
    return bytesFromHexText(settingValue(kAppLockSalt, QString()));
}

std::optional<QByteArray> SQLiteNoteRepository::appLockHash() const {
    return bytesFromHexText(settingValue(kAppLockHash, QString()));
}

// Salt and hash are stored as lowercase hex text, which appLockSalt and appLockHash decode.
bool SQLiteNoteRepository::setAppLockCredential(const QByteArray& salt, const QByteArray& hash,
                                                QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    // Salt and hash only mean something together: a salt without its hash
    // would lock the user out, so both are written or neither.
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    // The hash write is skipped when the salt write fails. Returning here without a commit leaves
    // neither row changed.
    if (!upsertSettingRow(m_database, kAppLockSalt, QString::fromLatin1(salt.toHex()),
                          QStringLiteral("App lock salt setting failed"), error) ||
        !upsertSettingRow(m_database, kAppLockHash, QString::fromLatin1(hash.toHex()),
                          QStringLiteral("App lock hash setting failed"), error)) {
        return false;
    }
    return transaction.commit(error);
}

bool SQLiteNoteRepository::clearAppLockCredential(QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    Transaction transaction(m_database);
    if (!transaction.begin(error)) {
        return false;
    }
    QSqlQuery query(m_database);
    // Removing no rows still counts as success, so clearing an absent credential is not an error.
    if (!prepareAndExec(
            query,
            QStringLiteral("DELETE FROM settings WHERE key IN ('app_lock_salt', 'app_lock_hash')"),
            {}, QStringLiteral("Cannot prepare app lock clear"),
            QStringLiteral("App lock clear failed"), error)) {
        return false;
    }
    query.finish();
    return transaction.commit(error);
}

int SQLiteNoteRepository::autoLockMinutes() const {
    // Defaults to 0, and negative or unreadable text also reads as 0.
    return numberFromText(settingValue(kAutoLockMinutes, QStringLiteral("0")), 0, 0);
}

bool SQLiteNoteRepository::setAutoLockMinutes(int minutes, QString* error) {
    // Zero is accepted, and only negative values are rejected before anything is written.
    return requireOpen(error) &&
           storeSetting(m_database,
                        minutes < 0 ? QStringLiteral("Auto-lock minutes cannot be negative.")
                                    : QString(),
                        kAutoLockMinutes, QString::number(minutes),
                        QStringLiteral("Auto-lock setting failed"), error);
}

bool SQLiteNoteRepository::clearClipboardOnLockEnabled() const {
    return flagFromText(settingValue(kClearClipboardOnLock, QStringLiteral("0")));
}

bool SQLiteNoteRepository::setClearClipboardOnLockEnabled(bool enabled, QString* error) {
    return requireOpen(error) &&
           storeSetting(m_database, QString(), kClearClipboardOnLock, flagText(enabled),
                        QStringLiteral("Clear clipboard on lock setting failed"), error);
}

bool SQLiteNoteRepository::lockOnScreenLockEnabled() const {
    // On unless it has been turned off. The same holds for lock before sleep and notifications.
    return flagFromText(settingValue(kLockOnScreenLock, QStringLiteral("1")));
}

bool SQLiteNoteRepository::setLockOnScreenLockEnabled(bool enabled, QString* error) {
    return requireOpen(error) &&
           storeSetting(m_database, QString(), kLockOnScreenLock, flagText(enabled),
                        QStringLiteral("Lock on screen lock setting failed"), error);
}

bool SQLiteNoteRepository::lockBeforeSleepEnabled() const {
    return flagFromText(settingValue(kLockBeforeSleep, QStringLiteral("1")));
}

bool SQLiteNoteRepository::setLockBeforeSleepEnabled(bool enabled, QString* error) {
    return requireOpen(error) &&
           storeSetting(m_database, QString(), kLockBeforeSleep, flagText(enabled),
                        QStringLiteral("Lock before sleep setting failed"), error);
}

// Desktop.

bool SQLiteNoteRepository::closeToTrayEnabled() const {
    return flagFromText(settingValue(kCloseToTray, QStringLiteral("0")));
}

bool SQLiteNoteRepository::setCloseToTrayEnabled(bool enabled, QString* error) {
    return requireOpen(error) &&
           storeSetting(m_database, QString(), kCloseToTray, flagText(enabled),
                        QStringLiteral("Close to tray setting failed"), error);
}

bool SQLiteNoteRepository::notificationsEnabled() const {
    return flagFromText(settingValue(kNotificationsEnabled, QStringLiteral("1")));
}

bool SQLiteNoteRepository::setNotificationsEnabled(bool enabled, QString* error) {
    return requireOpen(error) &&
           storeSetting(m_database, QString(), kNotificationsEnabled, flagText(enabled),
                        QStringLiteral("Notifications setting failed"), error);
}

QString SQLiteNoteRepository::editorFontFamily() const {
    // An empty string means no family has been chosen.
    return settingValue(kEditorFontFamily, QString());
}

int SQLiteNoteRepository::editorFontSize() const {
    // The reader only requires at least 1, falling back to 12. A stored 5 therefore reads back as
    // 5, even though the setter accepts only 8 to 72.
    return numberFromText(settingValue(kEditorFontSize, QStringLiteral("12")), 1, 12);
}

bool SQLiteNoteRepository::setEditorFont(const QString& family, int pointSize, QString* error) {
    if (!requireOpen(error)) {
        return false;
    }
    // Whitespace-only names are rejected, but the family is stored as given, untrimmed.
    if (family.trimmed().isEmpty()) {
        setError(error, QStringLiteral("Font family is required."));
        return false;
    }
    if (pointSize < 8 || pointSize > 72) {
        setError(error, QStringLiteral("Font size must be between 8 and 72."));
        return false;
    }
    // Two independent preferences, written one after the other: when the size
    // cannot be written the new family stays, which is still a usable font.
    if (!upsertSetting(m_database, kEditorFontFamily, family, error,
                       QStringLiteral("Editor font setting failed"))) {
        return false;
    }
    return upsertSetting(m_database, kEditorFontSize, QString::number(pointSize), error,
                         QStringLiteral("Editor font size setting failed"));
}

int SQLiteNoteRepository::trashRetentionDays() const {
    // Defaults to 0, and negative or unreadable text also reads as 0.
    return numberFromText(settingValue(kTrashRetentionDays, QStringLiteral("0")), 0, 0);
}

bool SQLiteNoteRepository::setTrashRetentionDays(int days, QString* error) {
    return requireOpen(error) &&
           storeSetting(m_database,
                        days < 0 ? QStringLiteral("Trash retention days cannot be negative.")
                                 : QString(),
                        kTrashRetentionDays, QString::number(days),
                        QStringLiteral("Trash retention setting failed"), error);
}

QString SQLiteNoteRepository::windowStateValue(const QString& key) const {
    // The caller's key is appended to the prefix, so "splitter" is stored under
    // "window_state.splitter".
    return settingValue(kWindowStatePrefix + key, QString());
}

bool SQLiteNoteRepository::setWindowStateValue(const QString& key, const QString& value,
                                               QString* error) {
    return requireOpen(error) &&
           storeSetting(m_database,
                        key.isEmpty() ? QStringLiteral("Window state key is required.") : QString(),
                        kWindowStatePrefix + key, value,
                        QStringLiteral("Window state setting failed"), error);
}

// Automatic backups.

bool SQLiteNoteRepository::autoBackupEnabled() const {
    return flagFromText(settingValue(kAutoBackupEnabled, QStringLiteral("0")));
}

bool SQLiteNoteRepository::setAutoBackupEnabled(bool enabled, QString* error) {
    return requireOpen(error) &&
           storeSetting(m_database, QString(), kAutoBackupEnabled, flagText(enabled),
                        QStringLiteral("Auto-backup setting failed"), error);
}

int SQLiteNoteRepository::autoBackupIntervalDays() const {
    // Defaults to 7 days. Stored values below 1 read as 7, matching the setter's lower bound.
    return numberFromText(settingValue(kAutoBackupIntervalDays, QStringLiteral("7")), 1, 7);
}

bool SQLiteNoteRepository::setAutoBackupIntervalDays(int days, QString* error) {
    return requireOpen(error) &&
           storeSetting(m_database,
                        days < 1
                            ? QStringLiteral("Auto-backup interval days cannot be less than 1.")
                            : QString(),
                        kAutoBackupIntervalDays, QString::number(days),
                        QStringLiteral("Auto-backup interval setting failed"), error);
}

QDateTime SQLiteNoteRepository::lastAutoBackupAt() const {
    const QString text = settingValue(kLastAutoBackupAt, QString());
    // No backup recorded yet: an invalid QDateTime tells the caller that none has happened.
    if (text.isEmpty()) {
        return {};
    }
    const QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    // Unparsable text also yields an invalid time. Valid times are returned in UTC whatever offset
    // was stored.
    return when.isValid() ? when.toUTC() : QDateTime();
}

bool SQLiteNoteRepository::setLastAutoBackupAt(const QDateTime& when, QString* error) {
    // Kept to the second, unlike the other stored times.
    return requireOpen(error) &&
           storeSetting(m_database,
                        when.isValid() ? QString()
                                       : QStringLiteral("Auto-backup timestamp must be valid."),
                        kLastAutoBackupAt, when.toUTC().toString(Qt::ISODate),
                        QStringLiteral("Auto-backup timestamp setting failed"), error);
}

} // namespace quillarium::database
