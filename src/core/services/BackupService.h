#pragma once

#include "core/repositories/BackupRepository.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace quillarium::core::services {

// Manual backup, restore and integrity check for the window, plus the
// automatic backups: written when due into a folder chosen by the caller,
// keeping the newest five there.
class BackupService {
public:
    explicit BackupService(std::shared_ptr<repositories::BackupRepository> repository);

    bool backupTo(const QString& path, QString* error) const;
    bool restoreFrom(const QString& path, QString* error) const;
    bool checkIntegrity(QString* error) const;
    QString databaseFilePath() const;
    bool isDatabaseReadOnly() const;

    bool autoBackupEnabled() const;
    bool setAutoBackupEnabled(bool enabled, QString* error);
    int autoBackupIntervalDays() const;
    bool setAutoBackupIntervalDays(int days, QString* error);
    QDateTime lastAutoBackupAt() const;

    // "quillarium-<local time>.db" in `directory`; the file may exist.
    QString suggestedBackupPath(const QString& directory) const;
    // "quillarium-auto-<local time with milliseconds>.db" in `directory`.
    QString suggestedAutoBackupPath(const QString& directory) const;
    // Deletes all but the five automatic backups with the greatest names.
    bool pruneAutoBackups(const QString& directory, QString* error) const;
    // Writes an automatic backup when they are on and one is due. True when
    // nothing was due or the backup, its time record and the pruning all
    // succeeded; `createdPath` (may be null) is the new file, empty when none.
    bool maybeAutoBackup(const QString& directory, QString* error, QString* createdPath);

    static constexpr int KeptAutoBackups = 5;

private:
    std::shared_ptr<repositories::BackupRepository> m_repository;
};

} // namespace quillarium::core::services
