/*
 * Exercises the settings getters and setters of SQLiteNoteRepository against a TestDatabase, one
 * settings key at a time. Two lookup tables map each key string to a lambda that calls the
 * matching typed getter or setter, so data-driven slots can name a row by its key and reach the
 * method through getters() or setters(). Helpers write raw text into the settings table, read one
 * value back, snapshot the whole table and install SQLite triggers that abort writes. With these,
 * the tests check stored text, fallback defaults, validation messages, and that a failed write
 * leaves the table exactly as it was. Each slot builds its own TestDatabase, so no state is
 * carried from one row to the next.
 */
#include "support/TestDatabase.h"

#include <QTest>
#include <QTimeZone>

#include <functional>
#include <map>

using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::TestDatabase;

namespace {

using Getter = std::function<QVariant(const SQLiteNoteRepository&)>;
using Setter = std::function<bool(SQLiteNoteRepository&, const QVariant&, QString*)>;

// Maps an empty optional to an invalid QVariant, so an absent salt or hash compares equal to
// QVariant() in the data tables. A present but empty QByteArray stays a valid QVariant of another
// type and compares unequal to QVariant(), which keeps the two cases apart.
QVariant optionalBytes(const std::optional<QByteArray>& bytes) {
    return bytes ? QVariant(*bytes) : QVariant();
}

// Every typed getter by its key, the optional salt and hash as a null QVariant when absent.
const std::map<QString, Getter>& getters() {
    // Built once, on the first call, as a function-local static, and shared by every test row;
    // callers look keys up with std::map::at, which throws std::out_of_range for a key that has no
    // entry here.
    static const std::map<QString, Getter> table = {
        {"clipboard_monitoring",
         [](auto& r) {
             return QVariant(r.isClipboardMonitoringEnabled());
         }},
        {"clipboard_retention_days",
         [](auto& r) {
             return QVariant(r.clipboardRetentionDays());
         }},
        {"auto_lock_minutes",
         [](auto& r) {
             return QVariant(r.autoLockMinutes());
         }},
        {"clear_clipboard_on_lock",
         [](auto& r) {
             return QVariant(r.clearClipboardOnLockEnabled());
         }},
        {"lock_on_screen_lock",
         [](auto& r) {
             return QVariant(r.lockOnScreenLockEnabled());
         }},
        {"lock_before_sleep",
         [](auto& r) {
             return QVariant(r.lockBeforeSleepEnabled());
         }},
        {"close_to_tray",
         [](auto& r) {
             return QVariant(r.closeToTrayEnabled());
         }},
        {"notifications_enabled",
         [](auto& r) {
             return QVariant(r.notificationsEnabled());
         }},
        {"editor_font_family",
         [](auto& r) {
             return QVariant(r.editorFontFamily());
         }},
        {"editor_font_size",
         [](auto& r) {
             return QVariant(r.editorFontSize());
         }},
        {"auto_backup_enabled",
         [](auto& r) {
             return QVariant(r.autoBackupEnabled());
         }},
        {"auto_backup_interval_days",
         [](auto& r) {
             return QVariant(r.autoBackupIntervalDays());
         }},
        {"last_auto_backup_at",
         [](auto& r) {
             // Returned as a QDateTime, where an invalid QDateTime stands for no stored time;
             // storedText checks the time spec separately, because QDateTime equality alone does
             // not.
             return QVariant(r.lastAutoBackupAt());
         }},
        {"app_lock_salt",
         [](auto& r) {
             // Salt and hash go through optionalBytes so that absence shows as an invalid QVariant
             // rather than as an empty array.
             return optionalBytes(r.appLockSalt());
         }},
        {"app_lock_hash",
         [](auto& r) {
             return optionalBytes(r.appLockHash());
         }},
    };
    return table;
}

// Every single-key setter by the key it writes.
const std::map<QString, Setter>& setters() {
    // Only keys with a one-value setter appear: editor font family and size share setEditorFont,
    // the salt and hash share setAppLockCredential, and clipboard monitoring and retention have no
    // entry, so the tests that touch those keys make their own calls.
    static const std::map<QString, Setter> table = {
        {"auto_lock_minutes",
         [](auto& r, const QVariant& v, QString* e) {
             // Each lambda converts the QVariant itself, so a data row must carry a value that
             // converts to the setter's parameter type; QVariant::toInt gives 0 when conversion
             // fails.
             return r.setAutoLockMinutes(v.toInt(), e);
         }},
        {"clear_clipboard_on_lock",
         [](auto& r, const QVariant& v, QString* e) {
             return r.setClearClipboardOnLockEnabled(v.toBool(), e);
         }},
        {"lock_on_screen_lock",
         [](auto& r, const QVariant& v, QString* e) {
             return r.setLockOnScreenLockEnabled(v.toBool(), e);
         }},
        {"lock_before_sleep",
         [](auto& r, const QVariant& v, QString* e) {
             return r.setLockBeforeSleepEnabled(v.toBool(), e);
         }},
        {"close_to_tray",
         [](auto& r, const QVariant& v, QString* e) {
             return r.setCloseToTrayEnabled(v.toBool(), e);
         }},
        {"notifications_enabled",
         [](auto& r, const QVariant& v, QString* e) {
             return r.setNotificationsEnabled(v.toBool(), e);
         }},
        {"auto_backup_enabled",
         [](auto& r, const QVariant& v, QString* e) {
             return r.setAutoBackupEnabled(v.toBool(), e);
         }},
        {"auto_backup_interval_days",
         [](auto& r, const QVariant& v, QString* e) {
             return r.setAutoBackupIntervalDays(v.toInt(), e);
         }},
        {"last_auto_backup_at",
         [](auto& r, const QVariant& v, QString* e) {
             // A default-constructed QVariant converts to an invalid QDateTime, which is how
             // settersValidate feeds this setter a time it must reject.
             return r.setLastAutoBackupAt(v.toDateTime(), e);
         }},
    };
    return table;
}

// Writes raw text straight into the settings table, bypassing the repository's setters and their
// validation, so tests can plant malformed values. The upsert replaces any existing row for the
// key instead of failing on the key conflict, so a key can be planted over a value written
// earlier.
void plantSetting(TestDatabase& db, const QString& key, const QString& value) {
    db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO "
                           "UPDATE SET value = excluded.value"),
            {key, value});
}

// Joins every row as key=value, separated by ';', with the rows sorted by key, so two snapshots
// are equal only if no row was added, removed or changed. Sorting in the subquery keeps the text
// independent of the order in which rows were written.
QString settingsSnapshot(TestDatabase& db) {
    return db
        .scalar(QStringLiteral("SELECT group_concat(key || '=' || value, ';') FROM (SELECT * FROM "
                               "settings ORDER BY key)"))
        .toString();
}

// The outer SELECT yields exactly one row whatever the inner one finds, so a missing key comes
// back as NULL rather than as no row at all.
QVariant storedValue(TestDatabase& db, const QString& key) {
    return db.scalar(QStringLiteral("SELECT (SELECT value FROM settings WHERE key = ?)"), {key});
}

// Refuses every write to the settings table, or only writes of one key.
void blockSettingWrites(TestDatabase& db, const QString& key = QString()) {
    const QString when =
        key.isEmpty() ? QString() : QStringLiteral(" WHEN NEW.key = '%1'").arg(key);
    db.exec(QStringLiteral("CREATE TRIGGER block_insert BEFORE INSERT ON settings%1 BEGIN SELECT "
                           "RAISE(ABORT, 'blocked'); END")
                .arg(when));
    db.exec(QStringLiteral("CREATE TRIGGER block_update BEFORE UPDATE ON settings%1 BEGIN SELECT "
                           "RAISE(ABORT, 'blocked'); END")
                .arg(when));
}

// Accepts an error only if it starts with the given context followed by ': ' and mentions the
// trigger's 'blocked' text, so a validation message or a closed-database message fails the check.
// A failed check returns from this helper only; the calling test then goes on to its next check.
void verifyDatabaseError(const QString& error, const QString& context) {
    QVERIFY2(error.startsWith(context + QStringLiteral(": ")) && error.contains("blocked"),
             qPrintable(error));
}

// Builds a UTC time with whole seconds and no milliseconds, matching the precision that the stored
// backup time keeps.
QDateTime utc(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

} // namespace

// Each private slot is one test; a slot named X_data supplies rows that QTest runs X with, one row
// at a time, and QFETCH in X reads that row's columns by name.
class SettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults_data();
    void defaults();
    void storedText_data();
    void storedText();
    void settersStoreTheirText_data();
    void settersStoreTheirText();
    void settersValidate_data();
    void settersValidate();
    void editorFont();
    void lastAutoBackupKeepsSecondsInUtc();
    void appLockCredentialRoundTrip();
    void appLockCredentialIsAllOrNothing_data();
    void appLockCredentialIsAllOrNothing();
    void editorFontFamilyStaysWhenSizeFails();
    void failedWriteKeepsOldValue_data();
    void failedWriteKeepsOldValue();
    void clearAppLockFailureKeepsCredential();
    void closedRepository();
};

// One row per getter key, with the value the getter must return when it has no usable stored
// setting: booleans and integers hold their defaults, the font family an empty string, the backup
// time an invalid QDateTime, and the salt and hash an invalid QVariant.
void SettingsTest::defaults_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("clipboard_monitoring") << "clipboard_monitoring" << QVariant(false);
    QTest::newRow("clipboard_retention_days") << "clipboard_retention_days" << QVariant(30);
    QTest::newRow("auto_lock_minutes") << "auto_lock_minutes" << QVariant(0);
    QTest::newRow("clear_clipboard_on_lock") << "clear_clipboard_on_lock" << QVariant(false);
    QTest::newRow("lock_on_screen_lock") << "lock_on_screen_lock" << QVariant(true);
    QTest::newRow("lock_before_sleep") << "lock_before_sleep" << QVariant(true);
    QTest::newRow("close_to_tray") << "close_to_tray" << QVariant(false);
    QTest::newRow("notifications_enabled") << "notifications_enabled" << QVariant(true);
    QTest::newRow("editor_font_family") << "editor_font_family" << QVariant(QString());
    QTest::newRow("editor_font_size") << "editor_font_size" << QVariant(12);
    QTest::newRow("auto_backup_enabled") << "auto_backup_enabled" << QVariant(false);
    QTest::newRow("auto_backup_interval_days") << "auto_backup_interval_days" << QVariant(7);
    QTest::newRow("last_auto_backup_at") << "last_auto_backup_at" << QVariant(QDateTime());
    QTest::newRow("app_lock_salt") << "app_lock_salt" << QVariant();
    QTest::newRow("app_lock_hash") << "app_lock_hash" << QVariant();
}

void SettingsTest::defaults() {
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const Getter& get = getters().at(key);

    // The same default is checked three ways: before the database is opened, after opening, and
    // after the table is renamed away so that the getter's own query fails.
    TestDatabase db;
    // Not opened yet: the getters fall back all the same.
    QCOMPARE(get(db.repository()), expected);
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    QCOMPARE(get(db.repository()), expected);
    // Without the table the lookup fails, and still gives the default.
    db.exec(QStringLiteral("ALTER TABLE settings RENAME TO settings_gone"));
    QCOMPARE(get(db.repository()), expected);
}

void SettingsTest::storedText_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("expected");

    for (const char* key : {"notifications_enabled", "close_to_tray", "clipboard_monitoring",
                            "clear_clipboard_on_lock", "auto_backup_enabled", "lock_on_screen_lock",
                            "lock_before_sleep"}) {
        // Every boolean key reads '1' as on and '0' as off, whatever its default is.
        QTest::addRow("%s '1'", key) << key << "1" << QVariant(true);
        QTest::addRow("%s '0'", key) << key << "0" << QVariant(false);
    }
    // Only the exact text "1" is on, even where the default is on.
    QTest::newRow("notifications 'true'") << "notifications_enabled"
                                          << "true" << QVariant(false);
    QTest::newRow("notifications empty") << "notifications_enabled"
                                         << "" << QVariant(false);
    QTest::newRow("notifications ' 1'") << "notifications_enabled"
                                        << " 1" << QVariant(false);
    QTest::newRow("lock_on_screen_lock 'yes'") << "lock_on_screen_lock"
                                               << "yes" << QVariant(false);
    QTest::newRow("lock_before_sleep empty") << "lock_before_sleep"
                                             << "" << QVariant(false);
    QTest::newRow("close_to_tray '01'") << "close_to_tray"
                                        << "01" << QVariant(false);

    // Retention accepts zero, so '0' is kept while '-5' falls back to the default 30; '2147483648'
    // is one past the largest 32-bit int, so it fails to parse and also gives 30.
    QTest::newRow("retention 0") << "clipboard_retention_days"
                                 << "0" << QVariant(0);
    QTest::newRow("retention 14") << "clipboard_retention_days"
                                  << "14" << QVariant(14);
    QTest::newRow("retention -5") << "clipboard_retention_days"
                                  << "-5" << QVariant(30);
    QTest::newRow("retention letters") << "clipboard_retention_days"
                                       << "abc" << QVariant(30);
    QTest::newRow("retention too big") << "clipboard_retention_days"
                                       << "2147483648" << QVariant(30);
    // Auto-lock accepts zero as well; '-1' and the non-integer '1.5' both give the default, which
    // is itself 0.
    QTest::newRow("auto-lock 0") << "auto_lock_minutes"
                                 << "0" << QVariant(0);
    QTest::newRow("auto-lock 15") << "auto_lock_minutes"
                                  << "15" << QVariant(15);
    QTest::newRow("auto-lock -1") << "auto_lock_minutes"
                                  << "-1" << QVariant(0);
    QTest::newRow("auto-lock 1.5") << "auto_lock_minutes"
                                   << "1.5" << QVariant(0);
    // Font size must be above zero: '0' and '-3' give the default 12, and '0x10' is not read as a
    // hexadecimal number.
    QTest::newRow("font size 20") << "editor_font_size"
                                  << "20" << QVariant(20);
    QTest::newRow("font size 0") << "editor_font_size"
                                 << "0" << QVariant(12);
    QTest::newRow("font size -3") << "editor_font_size"
                                  << "-3" << QVariant(12);
    QTest::newRow("font size hex") << "editor_font_size"
                                   << "0x10" << QVariant(12);
    // The interval must be above zero too: '0' and the empty text both give the default 7.
    QTest::newRow("interval 3") << "auto_backup_interval_days"
                                << "3" << QVariant(3);
    QTest::newRow("interval 0") << "auto_backup_interval_days"
                                << "0" << QVariant(7);
    QTest::newRow("interval empty") << "auto_backup_interval_days"
                                    << "" << QVariant(7);
    // The family text is returned verbatim, surrounding spaces included; setEditorFont also stores
    // it as given and only treats a whitespace-only family as missing.
    QTest::newRow("font family as stored")
        << "editor_font_family"
        << "  Fira Mono  " << QVariant(QStringLiteral("  Fira Mono  "));

    // A stored offset is converted on read: 10:00 at +02:00 comes back as 08:00 UTC, the same
    // instant as the 'Z' row, while unparseable or empty text gives an invalid QDateTime.
    QTest::newRow("backup time utc")
        << "last_auto_backup_at"
        << "2024-03-01T08:00:00Z" << QVariant(utc(2024, 3, 1, 8, 0, 0));
    QTest::newRow("backup time with offset")
        << "last_auto_backup_at"
        << "2024-03-01T10:00:00+02:00" << QVariant(utc(2024, 3, 1, 8, 0, 0));
    QTest::newRow("backup time garbage") << "last_auto_backup_at"
                                         << "yesterday" << QVariant(QDateTime());
    QTest::newRow("backup time empty") << "last_auto_backup_at"
                                       << "" << QVariant(QDateTime());

    // Salt and hash are stored as hex text and decoded in either letter case; an empty stored
    // value reads as no credential at all.
    QTest::newRow("salt hex") << "app_lock_salt"
                              << "0aff10" << QVariant(QByteArray("\x0a\xff\x10"));
    QTest::newRow("salt upper-case hex") << "app_lock_salt"
                                         << "0AFF" << QVariant(QByteArray("\x0a\xff"));
    QTest::newRow("salt empty") << "app_lock_salt"
                                << "" << QVariant();
    // Lenient decoding: a row with text is a present credential, even if nothing decodes.
    QTest::newRow("hash no hex digits") << "app_lock_hash"
                                        << "zz" << QVariant(QByteArray());
}

void SettingsTest::storedText() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QVariant, expected);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    plantSetting(db, key, stored);
    const QVariant actual = getters().at(key)(db.repository());
    QCOMPARE(actual, expected);
    // QDateTime equality compares only the instant, so a non-UTC time at the same instant would
    // pass the QCOMPARE above; this extra check requires valid times to come back in UTC, and
    // invalid times are skipped.
    if (expected.typeId() == QMetaType::QDateTime && expected.toDateTime().isValid()) {
        QCOMPARE(actual.toDateTime().timeSpec(), Qt::UTC);
    }
}

// Each row gives the value passed to the setter, the exact text it must leave in the table, and
// what the getter then reads back: booleans become '1' or '0', integers decimal text, and times
// ISO text ending in 'Z'.
void SettingsTest::settersStoreTheirText_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("readBack");
    for (const char* key : {"clear_clipboard_on_lock", "close_to_tray", "notifications_enabled",
                            "auto_backup_enabled", "lock_on_screen_lock", "lock_before_sleep"}) {
        QTest::addRow("%s on", key) << key << QVariant(true) << "1" << QVariant(true);
        QTest::addRow("%s off", key) << key << QVariant(false) << "0" << QVariant(false);
    }
    QTest::newRow("auto-lock 0") << "auto_lock_minutes" << QVariant(0) << "0" << QVariant(0);
    QTest::newRow("auto-lock 45") << "auto_lock_minutes" << QVariant(45) << "45" << QVariant(45);
    QTest::newRow("interval 1") << "auto_backup_interval_days" << QVariant(1) << "1" << QVariant(1);
    QTest::newRow("interval 30") << "auto_backup_interval_days" << QVariant(30) << "30"
                                 << QVariant(30);
    QTest::newRow("backup time") << "last_auto_backup_at" << QVariant(utc(2024, 5, 6, 7, 8, 9))
                                 << "2024-05-06T07:08:09Z" << QVariant(utc(2024, 5, 6, 7, 8, 9));
}

void SettingsTest::settersStoreTheirText() {
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    QFETCH(QVariant, readBack);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // Written over an older value, to cover the update side of the upsert.
    plantSetting(db, key, QStringLiteral("old"));
    // Preset to a marker, so the test can tell that a successful setter leaves the error string
    // alone rather than clearing it.
    QString error = QStringLiteral("untouched");
    QVERIFY(setters().at(key)(db.repository(), value, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    // Reads the raw row rather than the getter, so a setter that wrote some other text the getter
    // happened to accept would still fail here.
    QCOMPARE(storedValue(db, key).toString(), stored);
    QCOMPARE(getters().at(key)(db.repository()), readBack);
}

// Arguments each setter must reject, with its exact message: auto-lock below 0, an interval below
// 1, and an invalid time. Zero auto-lock minutes is accepted, as settersStoreTheirText shows.
void SettingsTest::settersValidate_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("auto-lock -1") << "auto_lock_minutes" << QVariant(-1)
                                  << "Auto-lock minutes cannot be negative.";
    QTest::newRow("interval 0") << "auto_backup_interval_days" << QVariant(0)
                                << "Auto-backup interval days cannot be less than 1.";
    QTest::newRow("interval -4") << "auto_backup_interval_days" << QVariant(-4)
                                 << "Auto-backup interval days cannot be less than 1.";
    QTest::newRow("invalid time") << "last_auto_backup_at" << QVariant(QDateTime())
                                  << "Auto-backup timestamp must be valid.";
}

void SettingsTest::settersValidate() {
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // Snapshot of the whole table, so the check after the call also catches a stray write to some
    // other key.
    const QString before = settingsSnapshot(db);
    QString error;
    QVERIFY(!setters().at(key)(db.repository(), value, &error));
    QCOMPARE(error, message);
    QCOMPARE(settingsSnapshot(db), before);
}

void SettingsTest::editorFont() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    QString error;

    // 8 is the smallest accepted size and 72 the largest, so both calls here succeed; the family
    // keeps its surrounding spaces.
    QVERIFY2(repository.setEditorFont(QStringLiteral("  Fira Mono "), 8, &error),
             qPrintable(error));
    QCOMPARE(repository.editorFontFamily(), QStringLiteral("  Fira Mono "));
    // The size is stored as plain decimal text.
    QCOMPARE(storedValue(db, QStringLiteral("editor_font_size")), QVariant(QStringLiteral("8")));
    QVERIFY2(repository.setEditorFont(QStringLiteral("Serif"), 72, &error), qPrintable(error));
    QCOMPARE(repository.editorFontFamily(), QStringLiteral("Serif"));
    QCOMPARE(repository.editorFontSize(), 72);

    // Every call below fails validation, so the table must end exactly as this snapshot shows.
    const QString before = settingsSnapshot(db);
    QVERIFY(!repository.setEditorFont(QStringLiteral(" \t"), 12, &error));
    QCOMPARE(error, QStringLiteral("Font family is required."));
    // The family is checked before the size.
    QVERIFY(!repository.setEditorFont(QString(), 7, &error));
    QCOMPARE(error, QStringLiteral("Font family is required."));
    QVERIFY(!repository.setEditorFont(QStringLiteral("Mono"), 7, &error));
    QCOMPARE(error, QStringLiteral("Font size must be between 8 and 72."));
    QVERIFY(!repository.setEditorFont(QStringLiteral("Mono"), 73, &error));
    QCOMPARE(error, QStringLiteral("Font size must be between 8 and 72."));
    QCOMPARE(settingsSnapshot(db), before);
}

void SettingsTest::lastAutoBackupKeepsSecondsInUtc() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // 10:00:00.750 at UTC+2 must be stored as 08:00:00Z: the offset is removed and the 750 ms are
    // dropped, not rounded up to the next second.
    const QDateTime local(QDate(2024, 6, 1), QTime(10, 0, 0, 750), QTimeZone(2 * 3600));
    QString error;
    QVERIFY2(db.repository().setLastAutoBackupAt(local, &error), qPrintable(error));
    QCOMPARE(storedValue(db, QStringLiteral("last_auto_backup_at")),
             QVariant(QStringLiteral("2024-06-01T08:00:00Z")));
    const QDateTime read = db.repository().lastAutoBackupAt();
    QCOMPARE(read, utc(2024, 6, 1, 8, 0, 0));
    QCOMPARE(read.timeSpec(), Qt::UTC);
}

void SettingsTest::appLockCredentialRoundTrip() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    SQLiteNoteRepository& repository = db.repository();
    QString error = QStringLiteral("untouched");
    // Nothing to clear yet: still a success.
    QVERIFY(repository.clearAppLockCredential(&error));

    // The bytes include a zero and values above 0x7f; the explicit lengths keep the leading zero
    // byte, at which a plain C string would end.
    const QByteArray salt("\x00\x01\xab\xff", 4);
    const QByteArray hash("\xde\xad\xbe\xef\x10", 5);
    QVERIFY(repository.setAppLockCredential(salt, hash, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    // Stored as lowercase hex, two digits per byte, so the 4-byte salt becomes 8 characters.
    QCOMPARE(storedValue(db, QStringLiteral("app_lock_salt")),
             QVariant(QStringLiteral("0001abff")));
    QCOMPARE(storedValue(db, QStringLiteral("app_lock_hash")),
             QVariant(QStringLiteral("deadbeef10")));
    QCOMPARE(repository.appLockSalt(), std::optional<QByteArray>(salt));
    QCOMPARE(repository.appLockHash(), std::optional<QByteArray>(hash));

    plantSetting(db, QStringLiteral("editor_font_family"), QStringLiteral("Mono"));
    // Clearing after a set also returns true and leaves the error untouched, like the clear of
    // nothing above.
    QVERIFY(repository.clearAppLockCredential(&error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(!repository.appLockSalt().has_value());
    QVERIFY(!repository.appLockHash().has_value());
    // Only the credential goes.
    QCOMPARE(repository.editorFontFamily(), QStringLiteral("Mono"));
}

// Each row blocks writes to one of the two credential keys, with and without an earlier pair, and
// gives the context the error must start with; in every row neither key may change.
void SettingsTest::appLockCredentialIsAllOrNothing_data() {
    QTest::addColumn<bool>("hadCredential");
    QTest::addColumn<QString>("blockedKey");
    QTest::addColumn<QString>("context");
    QTest::newRow("salt fails, none before")
        << false << "app_lock_salt" << QStringLiteral("App lock salt setting failed");
    QTest::newRow("hash fails, none before")
        << false << "app_lock_hash" << QStringLiteral("App lock hash setting failed");
    QTest::newRow("hash fails over an old pair")
        << true << "app_lock_hash" << QStringLiteral("App lock hash setting failed");
}

void SettingsTest::appLockCredentialIsAllOrNothing() {
    QFETCH(bool, hadCredential);
    QFETCH(QString, blockedKey);
    QFETCH(QString, context);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // The earlier pair is set without an error pointer, so the setter must accept nullptr there.
    if (hadCredential) {
        QVERIFY(db.repository().setAppLockCredential("old-salt", "old-hash", nullptr));
    }
    const QString before = settingsSnapshot(db);
    // The triggers go in after the old pair is written and snapshotted, so only the call under
    // test is refused.
    blockSettingWrites(db, blockedKey);
    QString error;
    QVERIFY(!db.repository().setAppLockCredential("new-salt", "new-hash", &error));
    verifyDatabaseError(error, context);
    // A new salt beside an old hash would lock the user out for good.
    QCOMPARE(settingsSnapshot(db), before);
    if (hadCredential) {
        // The const char* literal converts to a QByteArray, so the salt read back is compared byte
        // for byte with the one set earlier.
        QCOMPARE(db.repository().appLockSalt(), std::optional<QByteArray>("old-salt"));
    } else {
        QVERIFY(!db.repository().appLockSalt().has_value());
    }
}

void SettingsTest::editorFontFamilyStaysWhenSizeFails() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // Sets the starting family and size that the failed calls below must not disturb.
    QVERIFY(db.repository().setEditorFont(QStringLiteral("Old"), 10, nullptr));
    QString error;

    // Blocking the family key makes that write fail, so neither the family nor the size changes.
    blockSettingWrites(db, QStringLiteral("editor_font_family"));
    QVERIFY(!db.repository().setEditorFont(QStringLiteral("New"), 20, &error));
    verifyDatabaseError(error, QStringLiteral("Editor font setting failed"));
    QCOMPARE(db.repository().editorFontFamily(), QStringLiteral("Old"));
    QCOMPARE(db.repository().editorFontSize(), 10);

    // The fixed trigger names must be dropped before blockSettingWrites can create them again for
    // the other key.
    db.exec(QStringLiteral("DROP TRIGGER block_insert"));
    db.exec(QStringLiteral("DROP TRIGGER block_update"));
    blockSettingWrites(db, QStringLiteral("editor_font_size"));
    QVERIFY(!db.repository().setEditorFont(QStringLiteral("New"), 20, &error));
    // The size failure carries its own context, distinct from the family's.
    verifyDatabaseError(error, QStringLiteral("Editor font size setting failed"));
    // Two independent preferences: the family written first stays.
    QCOMPARE(db.repository().editorFontFamily(), QStringLiteral("New"));
    QCOMPARE(db.repository().editorFontSize(), 10);
}

// Each single-key setter with a valid value, so that only the trigger can refuse it, together with
// the context its error must begin with.
void SettingsTest::failedWriteKeepsOldValue_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("context");
    QTest::newRow("auto-lock") << "auto_lock_minutes" << QVariant(5) << "Auto-lock setting failed";
    QTest::newRow("clear clipboard on lock")
        << "clear_clipboard_on_lock" << QVariant(true) << "Clear clipboard on lock setting failed";
    QTest::newRow("lock on screen lock")
        << "lock_on_screen_lock" << QVariant(false) << "Lock on screen lock setting failed";
    QTest::newRow("lock before sleep")
        << "lock_before_sleep" << QVariant(false) << "Lock before sleep setting failed";
    QTest::newRow("close to tray")
        << "close_to_tray" << QVariant(true) << "Close to tray setting failed";
    QTest::newRow("notifications")
        << "notifications_enabled" << QVariant(false) << "Notifications setting failed";
    QTest::newRow("auto-backup") << "auto_backup_enabled" << QVariant(true)
                                 << "Auto-backup setting failed";
    QTest::newRow("auto-backup interval")
        << "auto_backup_interval_days" << QVariant(3) << "Auto-backup interval setting failed";
    // The current time is taken when this row is built; any valid time would do, since every write
    // is refused.
    QTest::newRow("auto-backup time")
        << "last_auto_backup_at" << QVariant(QDateTime::currentDateTimeUtc())
        << "Auto-backup timestamp setting failed";
}

void SettingsTest::failedWriteKeepsOldValue() {
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, context);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    const QString before = settingsSnapshot(db);
    // No key is given, so every insert and update on the table is refused.
    blockSettingWrites(db);
    QString error;
    QVERIFY(!setters().at(key)(db.repository(), value, &error));
    verifyDatabaseError(error, context);
    QCOMPARE(settingsSnapshot(db), before);
}

void SettingsTest::clearAppLockFailureKeepsCredential() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    QVERIFY(db.repository().setAppLockCredential("s", "h", nullptr));
    // Deletes are blocked here rather than writes, since clearing the credential fails once
    // deletes are refused.
    db.exec(QStringLiteral("CREATE TRIGGER block_delete BEFORE DELETE ON settings BEGIN SELECT "
                           "RAISE(ABORT, 'blocked'); END"));
    QString error;
    QVERIFY(!db.repository().clearAppLockCredential(&error));
    verifyDatabaseError(error, QStringLiteral("App lock clear failed"));
    QCOMPARE(db.repository().appLockSalt(), std::optional<QByteArray>("s"));
    QCOMPARE(db.repository().appLockHash(), std::optional<QByteArray>("h"));

    // With the table renamed, the clear statement no longer compiles, so the error must come from
    // the prepare step rather than from running it.
    db.exec(QStringLiteral("ALTER TABLE settings RENAME TO settings_gone"));
    // A statement that runs makes the repository's connection reload the changed
    // schema; until then a prepare still succeeds against the old one.
    QVERIFY(db.repository().notificationsEnabled());
    QVERIFY(!db.repository().clearAppLockCredential(&error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot prepare app lock clear: ")),
             qPrintable(error));
}

void SettingsTest::closedRepository() {
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    // A stored '1' that differs from the default false, so the getter check at the end can tell a
    // fallback from a value actually read.
    plantSetting(db, QStringLiteral("close_to_tray"), QStringLiteral("1"));
    const QString before = settingsSnapshot(db);
    SQLiteNoteRepository& repository = db.repository();
    // From here on, every setter must fail with the closed message and the getters must ignore
    // what is stored.
    repository.disconnect();
    const QString closed = QStringLiteral("Database is not open.");

    // Valid and invalid arguments alike: the guard comes first.
    const std::vector<std::pair<const char*, std::function<bool(QString*)>>> calls = {
        {"auto-lock",
         [&](QString* e) {
             // -1 would fail validation, so a validation message here would show the closed check
             // running too late.
             return repository.setAutoLockMinutes(-1, e);
         }},
        {"clear on lock",
         [&](QString* e) {
             return repository.setClearClipboardOnLockEnabled(true, e);
         }},
        {"lock on screen lock",
         [&](QString* e) {
             return repository.setLockOnScreenLockEnabled(false, e);
         }},
        {"lock before sleep",
         [&](QString* e) {
             return repository.setLockBeforeSleepEnabled(false, e);
         }},
        {"close to tray",
         [&](QString* e) {
             return repository.setCloseToTrayEnabled(false, e);
         }},
        {"notifications",
         [&](QString* e) {
             return repository.setNotificationsEnabled(true, e);
         }},
        {"font",
         [&](QString* e) {
             // An empty family and size 0 break both font checks, yet the closed message must
             // still win.
             return repository.setEditorFont(QString(), 0, e);
         }},
        {"auto-backup",
         [&](QString* e) {
             return repository.setAutoBackupEnabled(true, e);
         }},
        {"interval",
         [&](QString* e) {
             return repository.setAutoBackupIntervalDays(0, e);
         }},
        {"backup time",
         [&](QString* e) {
             // The braces give an invalid QDateTime, another argument the setter would otherwise
             // reject.
             return repository.setLastAutoBackupAt({}, e);
         }},
        {"set lock",
         [&](QString* e) {
             return repository.setAppLockCredential("s", "h", e);
         }},
        {"clear lock",
         [&](QString* e) {
             return repository.clearAppLockCredential(e);
         }},
    };
    for (const auto& [name, call] : calls) {
        QString error;
        // The call's name doubles as the failure message, so a failure shows which call broke.
        QVERIFY2(!call(&error), name);
        QVERIFY2(error == closed, name);
    }
    // Getters fall back to their defaults, not to what is stored.
    QVERIFY(!repository.closeToTrayEnabled());
    // Notifications default to on, so true here is the fallback rather than any stored value.
    QVERIFY(repository.notificationsEnabled());
    // Nothing any of the calls did reached the table while the repository was closed.
    QCOMPARE(settingsSnapshot(db), before);
}

// Runs the slots without creating a GUI application object; the .moc include supplies the
// meta-object code that Q_OBJECT needs for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
