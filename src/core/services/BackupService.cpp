/*
 * Checks inputs before passing backup, restore and setting calls to a shared backup repository,
 * and runs the automatic backups. In maybeAutoBackup, control goes through these steps in order:
 * the enabled flag, a due check against the stored last time and interval, creating the folder,
 * writing a file named by suggestedAutoBackupPath, recording the new time, and then
 * pruneAutoBackups. The first step that fails ends the run, and its message goes to the caller's
 * optional error string.
 */
#include "core/services/BackupService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace quillarium::core::services {

namespace {

// Lets every method accept a null error pointer: the message is then dropped, and the bool result
// alone reports the failure.
void setError(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
}

} // namespace

BackupService::BackupService(std::shared_ptr<repositories::BackupRepository> repository)
    : m_repository(std::move(repository)) {}

bool BackupService::backupTo(const QString& path, QString* error) const {
    // A path of only whitespace, such as "  ", is turned down here and never reaches the
    // repository.
    if (path.trimmed().isEmpty()) {
        setError(error, QStringLiteral("Backup path is required."));
        return false;
    }
    return m_repository->backupTo(path, error);
}

bool BackupService::restoreFrom(const QString& path, QString* error) const {
    // The file must exist when this is called; an empty path also fails this check.
    if (!QFileInfo::exists(path)) {
        setError(error, QStringLiteral("Backup file does not exist."));
        return false;
    }
    return m_repository->restoreFrom(path, error);
}

bool BackupService::checkIntegrity(QString* error) const {
    return m_repository->checkIntegrity(error);
}

bool BackupService::isDatabaseReadOnly() const {
    return m_repository->isReadOnly();
}

QString BackupService::databaseFilePath() const {
    return m_repository->databaseFilePath();
}

bool BackupService::autoBackupEnabled() const {
    return m_repository->autoBackupEnabled();
}

bool BackupService::setAutoBackupEnabled(bool enabled, QString* error) {
    return m_repository->setAutoBackupEnabled(enabled, error);
}

int BackupService::autoBackupIntervalDays() const {
    return m_repository->autoBackupIntervalDays();
}

bool BackupService::setAutoBackupIntervalDays(int days, QString* error) {
    // Zero and negative values are turned down, so 1 is the smallest interval stored.
    if (days < 1) {
        setError(error, QStringLiteral("Auto-backup interval must be at least 1 day."));
        return false;
    }
    return m_repository->setAutoBackupIntervalDays(days, error);
}

QDateTime BackupService::lastAutoBackupAt() const {
    return m_repository->lastAutoBackupAt();
}

QString BackupService::suggestedBackupPath(const QString& directory) const {
    // The name is exact only to the second, so two calls within one second give the same path.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(directory).filePath(QStringLiteral("quillarium-%1.db").arg(stamp));
}

QString BackupService::suggestedAutoBackupPath(const QString& directory) const {
    // The milliseconds keep backups made in the same second apart. The fixed-width fields make
    // name order follow time order, which pruneAutoBackups relies on.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    return QDir(directory).filePath(QStringLiteral("quillarium-auto-%1.db").arg(stamp));
}

bool BackupService::pruneAutoBackups(const QString& directory, QString* error) const {
    const QDir dir(directory);
    // The names lead with the time stamp, so name order is age order. Only
    // names written exactly so are ours: where the file system tells case
    // apart, a "Quillarium-Auto-..." file belongs to someone else.
    const QStringList names = dir.entryList({QStringLiteral("quillarium-auto-*.db")},
                                            QDir::Files | QDir::CaseSensitive, QDir::Name);
    // With five or fewer matching files, nothing is deleted.
    if (names.size() <= KeptAutoBackups) {
        return true;
    }
    // With 8 names, surplus is 3, so indices 0 to 2 (the oldest) are removed and the last five
    // stay.
    const qsizetype surplus = names.size() - KeptAutoBackups;
    for (qsizetype i = 0; i < surplus; ++i) {
        const QString path = dir.filePath(names.at(i));
        // A file that vanished after the listing is not an error. A failed removal stops the loop
        // and leaves any later surplus files in place.
        if (QFile::exists(path) && !QFile::remove(path)) {
            setError(error, QStringLiteral("Cannot remove old auto-backup '%1'.").arg(path));
            return false;
        }
    }
    return true;
}

bool BackupService::maybeAutoBackup(const QString& directory, QString* error,
                                    QString* createdPath) {
    // Cleared first, so every early return, whether not due, disabled or failed, leaves it empty.
    if (createdPath != nullptr) {
        createdPath->clear();
    }
    if (!autoBackupEnabled()) {
        return true;
    }
    // An invalid time (no auto-backup recorded yet) makes one due at once. daysTo counts local
    // midnights crossed, so a backup at 23:50 is one day old at 00:10, and an interval of 1 fires
    // then.
    const QDateTime last = lastAutoBackupAt();
    // Whole calendar days on the user's own calendar: the record is kept in
    // UTC, whose date differs from the local one for part of every day.
    const bool due = !last.isValid() || last.toLocalTime().daysTo(QDateTime::currentDateTime()) >=
                                            autoBackupIntervalDays();
    if (!due) {
        return true;
    }
    if (directory.trimmed().isEmpty()) {
        setError(error, QStringLiteral("Auto-backup directory is required."));
        return false;
    }
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(directory)) {
        setError(error, QStringLiteral("Cannot create auto-backup directory '%1'.").arg(directory));
        return false;
    }
    const QString path = suggestedAutoBackupPath(directory);
    if (!m_repository->backupTo(path, error)) {
        return false;
    }
    // The time is recorded only after the file is written, so a failed backup is tried again on
    // the next call. If recording fails, the file stays on disk but createdPath stays empty.
    if (!m_repository->setLastAutoBackupAt(QDateTime::currentDateTime(), error)) {
        return false;
    }
    // Pruning runs after writing, so the new file counts among the five kept. A failure here
    // returns false even though the backup succeeded.
    if (!pruneAutoBackups(directory, error)) {
        return false;
    }
    if (createdPath != nullptr) {
        *createdPath = path;
    }
    return true;
}

} // namespace quillarium::core::services
