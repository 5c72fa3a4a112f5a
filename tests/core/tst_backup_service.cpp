/*
 * Exercises the backup service against a temporary database, covering manual backup and restore,
 * argument checks, suggested file names, the auto-backup schedule and the pruning of old
 * auto-backups. Each test gets a fresh TestDatabase and a service built on its shared connection
 * in init(). cleanup() destroys the service before the database, the reverse of their construction
 * order. Tests that change TZ rely on init() saving the earlier value and cleanup() putting it
 * back, so a zone set by one data row does not carry into later tests. Auto-backups are recognised
 * by the file-name pattern in kAutoName.
 */
#include "core/services/BackupService.h"
#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <ctime>
#include <memory>
#include <optional>
#include <unistd.h>

using quillarium::core::models::Note;
using quillarium::core::services::BackupService;
using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::TestDatabase;

namespace {

// Auto-backup names are the prefix, an 8-digit date, a dash and 9 time digits that include
// milliseconds. The manual pattern checked in suggestedNames has only 6 time digits.
const QRegularExpression kAutoName(QStringLiteral(R"(^quillarium-auto-\d{8}-\d{9}\.db$)"));

// An empty zone unsets TZ rather than setting it to an empty string, so cleanup can return to
// having no TZ at all. tzset() makes the C library reread TZ, so local-time conversions in this
// process follow the change.
void setTimeZone(const QByteArray& zone) {
    if (zone.isEmpty()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", zone);
    }
    tzset();
}

// Only regular files matching the glob are listed, case-sensitively and sorted by name. The names
// embed a timestamp, so name order is age order, oldest first.
QStringList autoBackups(const QString& directory) {
    return QDir(directory).entryList({QStringLiteral("quillarium-auto-*.db")},
                                     QDir::Files | QDir::CaseSensitive, QDir::Name);
}

// QVERIFY inside a void helper only returns from the helper. The calling test keeps running, and
// the failure shows in the log.
void touchFile(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a backup");
}

} // namespace

class BackupServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void manualBackupAndRestore();
    void argumentChecks();
    void suggestedNames();
    void nothingWhenOff();
    void firstRunWritesAtOnce();
    void dueByCalendarDays_data();
    void dueByCalendarDays();
    void keepsNewestFive();
    void pruneLeavesFiveOrFewer();
    void autoBackupFailures();
    void pruneFailureStops();

private:
    qint64 addNote(const QString& title);
    void makeDue();

    // The optional lets the service be emplaced only after the database has opened, and reset
    // before the database goes.
    std::unique_ptr<TestDatabase> m_db;
    std::optional<BackupService> m_service;
    // Whether TZ existed and its value, captured in init() so cleanup() can restore it.
    QByteArray m_savedZone;
    bool m_hadZone = false;
};

void BackupServiceTest::init() {
    m_hadZone = qEnvironmentVariableIsSet("TZ");
    m_savedZone = qgetenv("TZ");
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->open(), qPrintable(m_db->lastError()));
    m_service.emplace(m_db->shared());
}

void BackupServiceTest::cleanup() {
    m_service.reset();
    m_db.reset();
    setTimeZone(m_hadZone ? m_savedZone : QByteArray());
}

// Returns the repository-assigned id, or 0 when creation fails. Callers check for a value above 0
// because a QVERIFY here could not return a value.
qint64 BackupServiceTest::addNote(const QString& title) {
    Note note;
    note.title = title;
    QString error;
    if (!m_db->repository().createNote(note, &error)) {
        qWarning("createNote: %s", qPrintable(error));
        return 0;
    }
    return note.id;
}

// Backdates the stored last auto-backup by 30 days, beyond the default 7-day interval, so the next
// maybeAutoBackup call writes a backup.
void BackupServiceTest::makeDue() {
    QString error;
    QVERIFY2(
        m_db->repository().setLastAutoBackupAt(QDateTime::currentDateTime().addDays(-30), &error),
        qPrintable(error));
}

void BackupServiceTest::manualBackupAndRestore() {
    const qint64 kept = addNote(QStringLiteral("before backup"));
    QVERIFY(kept > 0);
    // The target sits in a "manual" subfolder and its name holds an apostrophe, which must not
    // break the backup.
    const QString path = m_db->filePath(QStringLiteral("manual/it's here.db"));
    QString error;
    QVERIFY2(m_service->backupTo(path, &error), qPrintable(error));
    QVERIFY(QFileInfo(path).isFile());
    // A note added after the backup must vanish on restore, which shows the database content was
    // replaced rather than merged.
    const qint64 later = addNote(QStringLiteral("after backup"));
    QVERIFY(later > 0);

    QVERIFY2(m_service->checkIntegrity(&error), qPrintable(error));
    QVERIFY2(m_service->restoreFrom(path, &error), qPrintable(error));
    // The restored database must itself pass the integrity check.
    QVERIFY(m_service->checkIntegrity(&error));
    QVERIFY(m_db->repository().findNote(kept, &error).has_value());
    QVERIFY(!m_db->repository().findNote(later, &error).has_value());
    // After a restore the service must still point at the same database file. Canonical paths are
    // compared so differences in how either path is spelled do not cause a false mismatch.
    QCOMPARE(QFileInfo(m_service->databaseFilePath()).canonicalFilePath(),
             QFileInfo(m_db->path()).canonicalFilePath());
}

void BackupServiceTest::argumentChecks() {
    QString error;
    // A whitespace-only path counts as missing.
    QVERIFY(!m_service->backupTo(QStringLiteral("  "), &error));
    QCOMPARE(error, QStringLiteral("Backup path is required."));

    const QString existing = m_db->filePath(QStringLiteral("existing.db"));
    touchFile(existing);
    // An existing target is refused with its absolute path in the message, and the fileBytes check
    // confirms its content is left untouched.
    QVERIFY(!m_service->backupTo(existing, &error));
    QCOMPARE(error, QStringLiteral("Backup path already exists: %1")
                        .arg(QFileInfo(existing).absoluteFilePath()));
    QCOMPARE(quillarium::tests::fileBytes(existing), QByteArray("not a backup"));

    // A missing file gives the short message. A directory at the path gives the message that
    // carries the path.
    QVERIFY(!m_service->restoreFrom(m_db->filePath(QStringLiteral("missing.db")), &error));
    QCOMPARE(error, QStringLiteral("Backup file does not exist."));
    // Something exists there, but it is no file: the storage says so.
    QVERIFY(!m_service->restoreFrom(m_db->dirPath(), &error));
    QCOMPARE(error, QStringLiteral("Backup file does not exist: %1").arg(m_db->dirPath()));
    // A failed restore must leave the live repository open.
    QVERIFY(m_db->repository().isOpen());

    // Zero and negative intervals are both refused. The settings query below confirms that nothing
    // was written.
    for (const int days : {0, -5}) {
        error.clear();
        QVERIFY(!m_service->setAutoBackupIntervalDays(days, &error));
        QCOMPARE(error, QStringLiteral("Auto-backup interval must be at least 1 day."));
    }
    QVERIFY(
        !m_db->scalar(QStringLiteral(
                          "SELECT COUNT(*) FROM settings WHERE key = 'auto_backup_interval_days'"))
             .toBool());
    // With no stored setting the interval reads as the default of 7. The value 1 is accepted as
    // the smallest legal interval.
    QCOMPARE(m_service->autoBackupIntervalDays(), 7);
    QVERIFY2(m_service->setAutoBackupIntervalDays(1, &error), qPrintable(error));
    QCOMPARE(m_service->autoBackupIntervalDays(), 1);
}

void BackupServiceTest::suggestedNames() {
    const QString directory = m_db->filePath(QStringLiteral("b"));
    const QFileInfo manual(m_service->suggestedBackupPath(directory));
    QCOMPARE(manual.dir().path(), directory);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^quillarium-\d{8}-\d{6}\.db$)"))
                 .match(manual.fileName())
                 .hasMatch(),
             qPrintable(manual.fileName()));
    const QFileInfo automatic(m_service->suggestedAutoBackupPath(directory));
    QCOMPARE(automatic.dir().path(), directory);
    QVERIFY2(kAutoName.match(automatic.fileName()).hasMatch(), qPrintable(automatic.fileName()));
    // The 8 characters after the 16-character auto prefix are the date. They must equal today's
    // local date, not the UTC one.
    QVERIFY(automatic.fileName().mid(16, 8) ==
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd")));
}

// Auto-backup is off by default. In that state maybeAutoBackup still returns true, clears the
// out-parameter, reports no error, creates no directory and records no time.
void BackupServiceTest::nothingWhenOff() {
    const QString directory = m_db->filePath(QStringLiteral("backups"));
    QString error;
    // Pre-filled so the test can see that the call clears it.
    QString created = QStringLiteral("left over");
    QVERIFY(m_service->maybeAutoBackup(directory, &error, &created));
    QVERIFY(created.isEmpty());
    QVERIFY(error.isEmpty());
    QVERIFY(!QFileInfo::exists(directory));
    QVERIFY(!m_service->lastAutoBackupAt().isValid());
}

void BackupServiceTest::firstRunWritesAtOnce() {
    const qint64 noteId = addNote(QStringLiteral("backed up"));
    QString error;
    QVERIFY2(m_service->setAutoBackupEnabled(true, &error), qPrintable(error));
    // A 30-day interval still writes at once, because no earlier backup time is stored.
    QVERIFY2(m_service->setAutoBackupIntervalDays(30, &error), qPrintable(error));
    // A nested path that does not exist yet; the service must create all of it.
    const QString directory = m_db->filePath(QStringLiteral("data/Quillarium/backups"));

    QString created;
    QVERIFY2(m_service->maybeAutoBackup(directory, &error, &created), qPrintable(error));
    QVERIFY(!created.isEmpty());
    QCOMPARE(QFileInfo(created).dir().path(), directory);
    QVERIFY2(kAutoName.match(QFileInfo(created).fileName()).hasMatch(), qPrintable(created));
    QVERIFY(QFileInfo(created).isFile());
    const QDateTime last = m_service->lastAutoBackupAt();
    QVERIFY(last.isValid());
    // The recorded time must fall within 10 seconds of now, compared in UTC.
    QVERIFY(qAbs(last.secsTo(QDateTime::currentDateTimeUtc())) < 10);

    // The backup is a database of its own holding the notes.
    {
        // Scoped so the copy's connection closes before the test goes on.
        SQLiteNoteRepository copy(created);
        QVERIFY2(copy.open(&error), qPrintable(error));
        const std::optional<Note> note = copy.findNote(noteId, &error);
        QVERIFY2(note.has_value(), qPrintable(error));
        QCOMPARE(note->title, QStringLiteral("backed up"));
    }

    // Just done: not due again.
    QString again = QStringLiteral("left over");
    QVERIFY(m_service->maybeAutoBackup(directory, &error, &again));
    QVERIFY(again.isEmpty());
    QCOMPARE(autoBackups(directory).size(), 1);
    // Null error and path out-parameters are accepted.
    QVERIFY(m_service->maybeAutoBackup(directory, nullptr, nullptr));
}

// Each row stores a last-backup time daysAgo local calendar days back at the given local hour,
// using a 7-day interval. A backup is due only when the local date difference reaches 7, whatever
// the hour.
void BackupServiceTest::dueByCalendarDays_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<int>("hour");
    QTest::addColumn<bool>("due");
    QTest::newRow("UTC, 6 days") << QByteArray("UTC") << 6 << 12 << false;
    QTest::newRow("UTC, 7 days") << QByteArray("UTC") << 7 << 12 << true;
    QTest::newRow("UTC, 40 days") << QByteArray("UTC") << 40 << 12 << true;
    // Today at midnight means zero days have passed, so it is never due.
    QTest::newRow("UTC, today") << QByteArray("UTC") << 0 << 0 << false;
    // Far from UTC the stored UTC date is a day off the local one for most of
    // the day; the count is still the user's own calendar days.
    QTest::newRow("UTC+14, 6 days, early") << QByteArray("Pacific/Kiritimati") << 6 << 1 << false;
    // At UTC+14, 23:00 local is 09:00 UTC on the same date, so both counts give 7. In the early
    // row above, 01:00 local is 11:00 UTC on the previous day, so counting UTC dates could reach 7
    // where the expected result is not due.
    QTest::newRow("UTC+14, 7 days, late") << QByteArray("Pacific/Kiritimati") << 7 << 23 << true;
    // At UTC-10, 20:00 local is 06:00 UTC the next day, so counting UTC dates can give only 6
    // while the local count is 7. The row still expects a backup.
    QTest::newRow("UTC-10, 7 days, evening") << QByteArray("Pacific/Honolulu") << 7 << 20 << true;
    QTest::newRow("UTC-10, 6 days, evening") << QByteArray("Pacific/Honolulu") << 6 << 20 << false;
}

void BackupServiceTest::dueByCalendarDays() {
    QFETCH(QByteArray, zone);
    QFETCH(int, daysAgo);
    QFETCH(int, hour);
    QFETCH(bool, due);
    setTimeZone(zone);
    QString error;
    QVERIFY2(m_service->setAutoBackupEnabled(true, &error), qPrintable(error));
    QVERIFY2(m_service->setAutoBackupIntervalDays(7, &error), qPrintable(error));
    // Built in local time so the day count follows the user's calendar. lastAutoBackupAt hands it
    // back in UTC, which is why the not-due case compares against last.toUTC().
    const QDateTime last(QDate::currentDate().addDays(-daysAgo), QTime(hour, 0), Qt::LocalTime);
    QVERIFY2(m_db->repository().setLastAutoBackupAt(last, &error), qPrintable(error));

    const QString directory = m_db->filePath(QStringLiteral("backups"));
    QString created;
    QVERIFY2(m_service->maybeAutoBackup(directory, &error, &created), qPrintable(error));
    QCOMPARE(!created.isEmpty(), due);
    QCOMPARE(autoBackups(directory).size(), due ? 1 : 0);
    // When no backup was due, the stored time must be left exactly as it was.
    if (!due) {
        QCOMPARE(m_service->lastAutoBackupAt(), last.toUTC());
    }
}

void BackupServiceTest::keepsNewestFive() {
    const QString directory = m_db->filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(directory));
    // These names resemble auto-backups but differ in one way each: manual naming, an unrelated
    // name, the wrong extension, or the wrong letter case. Pruning must leave all of them in
    // place.
    const QStringList bystanders = {QStringLiteral("quillarium-20200101-000000.db"),
                                    QStringLiteral("notes.db"),
                                    QStringLiteral("quillarium-auto-notes.txt"),
                                    QStringLiteral("Quillarium-Auto-20000101-000000000.db")};
    for (const QString& name : bystanders) {
        touchFile(QDir(directory).filePath(name));
    }
    // A directory with a valid auto-backup name and the oldest possible stamp. It must survive
    // pruning, and autoBackups ignores it because it lists files only.
    QVERIFY(QDir(directory).mkdir(QStringLiteral("quillarium-auto-00000000-000000000.db")));

    QString error;
    QVERIFY2(m_service->setAutoBackupEnabled(true, &error), qPrintable(error));
    QStringList created;
    // Seven runs against a cap of five, so the count goes 1, 2, 3, 4, 5, 5, 5 and the two oldest
    // created backups are removed.
    for (int run = 0; run < 7; ++run) {
        makeDue();
        QString path;
        QVERIFY2(m_service->maybeAutoBackup(directory, &error, &path), qPrintable(error));
        QVERIFY(!path.isEmpty());
        created << QFileInfo(path).fileName();
        QCOMPARE(autoBackups(directory).size(), qMin(run + 1, 5));
        QTest::qSleep(3); // names carry milliseconds
    }
    // Name order equals creation order, so the survivors are exactly the last five created.
    QCOMPARE(autoBackups(directory), created.mid(2));
    for (const QString& name : bystanders) {
        QVERIFY2(QFileInfo::exists(QDir(directory).filePath(name)), qPrintable(name));
    }
    QVERIFY(
        QFileInfo(QDir(directory).filePath(QStringLiteral("quillarium-auto-00000000-000000000.db")))
            .isDir());
}

void BackupServiceTest::pruneLeavesFiveOrFewer() {
    const QString directory = m_db->filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(directory));
    QStringList names;
    // Five files dated 1 to 5 January 2024, all at midnight.
    for (int i = 1; i <= 5; ++i) {
        names << QStringLiteral("quillarium-auto-2024010%1-000000000.db").arg(i);
        touchFile(QDir(directory).filePath(names.last()));
    }
    QString error;
    // Exactly five already exist, so nothing is removed.
    QVERIFY(m_service->pruneAutoBackups(directory, &error));
    QCOMPARE(autoBackups(directory), names);

    // A sixth file older than all five. Pruning removes it as the oldest, leaving the original
    // five.
    touchFile(QDir(directory).filePath(QStringLiteral("quillarium-auto-20231231-235959999.db")));
    QVERIFY(m_service->pruneAutoBackups(directory, &error));
    QCOMPARE(autoBackups(directory), names);
    // A directory that does not exist is not an error: pruning succeeds and leaves error empty.
    QVERIFY(m_service->pruneAutoBackups(m_db->filePath(QStringLiteral("nowhere")), &error));
    QVERIFY(error.isEmpty());
}

void BackupServiceTest::autoBackupFailures() {
    QString error;
    QVERIFY2(m_service->setAutoBackupEnabled(true, &error), qPrintable(error));

    QString created = QStringLiteral("left over");
    // A whitespace-only directory counts as missing, and the out path is cleared even though the
    // call fails.
    QVERIFY(!m_service->maybeAutoBackup(QStringLiteral(" \t"), &error, &created));
    QCOMPARE(error, QStringLiteral("Auto-backup directory is required."));
    QVERIFY(created.isEmpty());

    // A regular file where a parent folder should be makes the backup directory impossible to
    // create.
    const QString blocker = m_db->filePath(QStringLiteral("plain-file"));
    touchFile(blocker);
    const QString directory = blocker + QStringLiteral("/backups");
    QVERIFY(!m_service->maybeAutoBackup(directory, &error, &created));
    QCOMPARE(error, QStringLiteral("Cannot create auto-backup directory '%1'.").arg(directory));
    QVERIFY(created.isEmpty());

    // A failed run records no time, so the next one tries again.
    QVERIFY(!m_service->lastAutoBackupAt().isValid());
    const QString good = m_db->filePath(QStringLiteral("backups"));
    QVERIFY2(m_service->maybeAutoBackup(good, &error, &created), qPrintable(error));
    QVERIFY(QFileInfo(created).isFile());
}

void BackupServiceTest::pruneFailureStops() {
    const QString directory = m_db->filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(directory));
    QStringList names;
    // Seven files is two over the limit, so pruning deletes the two oldest in name order.
    for (int i = 1; i <= 7; ++i) {
        names << QStringLiteral("quillarium-auto-2024010%1-000000000.db").arg(i);
        touchFile(QDir(directory).filePath(names.last()));
    }
    // Make the second oldest undeletable: immutable where that is allowed
    // (file permissions do not stop the superuser), otherwise a read-only
    // folder, which stops the very first deletion instead.
    const QString second = QDir(directory).filePath(names.at(1));
    QStringList remaining = names;
    QString stuck;
    // With the immutable flag on the second file, the first deletion succeeds and the second
    // fails, so only the oldest drops out of the remaining list.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), second}) == 0) {
        stuck = second;
        remaining.removeFirst();
    } else if (::geteuid() != 0) {
        QVERIFY(QFile::setPermissions(directory, QFile::ReadOwner | QFile::ExeOwner));
        stuck = QDir(directory).filePath(names.at(0));
    } else {
        QSKIP("No way to make a file undeletable here.");
    }

    QString error;
    const bool pruned = m_service->pruneAutoBackups(directory, &error);
    // Both protections are undone before any check, because a failing QVERIFY returns early and
    // would leave the directory undeletable.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), second});
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!pruned);
    QCOMPARE(error, QStringLiteral("Cannot remove old auto-backup '%1'.").arg(stuck));
    // What went before the failure stays deleted; nothing after it is touched.
    QCOMPARE(autoBackups(directory), remaining);
}

QTEST_MAIN(BackupServiceTest)
#include "tst_backup_service.moc"
