#pragma once

#include <QDateTime>
#include <QString>

namespace quillarium::core::repositories {

class BackupRepository {
public:
    virtual ~BackupRepository() = default;

    virtual bool backupTo(const QString& path, QString* error) const = 0;
    virtual bool restoreFrom(const QString& path, QString* error) = 0;
    virtual bool checkIntegrity(QString* error) const = 0;
    virtual QString databaseFilePath() const = 0;
    // Whether the open database can only be read (a read-only file or folder).
    virtual bool isReadOnly() const = 0;
    virtual bool autoBackupEnabled() const = 0;
    virtual bool setAutoBackupEnabled(bool enabled, QString* error) = 0;
    virtual int autoBackupIntervalDays() const = 0;
    virtual bool setAutoBackupIntervalDays(int days, QString* error) = 0;
    virtual QDateTime lastAutoBackupAt() const = 0; // invalid when never
    virtual bool setLastAutoBackupAt(const QDateTime& when, QString* error) = 0;
};

} // namespace quillarium::core::repositories
