#pragma once

#include "database/SQLiteNoteRepository.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace quillarium::tests {

// A fresh database file in a temporary folder, opened through the repository,
// plus a second, independent connection for looking at (or damaging) the file
// the way another program would.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();

    // Opens the repository on the file; false with the message in lastError().
    bool open();
    database::SQLiteNoteRepository& repository() { return *m_repository; }
    std::shared_ptr<database::SQLiteNoteRepository> shared() { return m_repository; }
    QString path() const { return m_path; }
    QString dirPath() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString lastError() const { return m_lastError; }

    // Runs one statement on the side connection; fails the test on error.
    void exec(const QString& sql, const QVariantList& values = {});
    // First column of the first row of a query on the side connection.
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    // Closes the side connection (it is reopened on the next use).
    void closeSide();

    // FTS5's own consistency check of an external-content index table.
    bool ftsIntegrityOk(const QString& table);

private:
    QSqlDatabase side();

    QTemporaryDir m_dir;
    QString m_path;
    QString m_sideName;
    QString m_lastError;
    std::shared_ptr<database::SQLiteNoteRepository> m_repository;
};

// Reads a whole file, for byte-for-byte comparisons.
QByteArray fileBytes(const QString& path);

// Builds an SQLite file at `path` with the given statements, through a
// connection of its own, and closes it again.
bool buildDatabaseFile(const QString& path, const QStringList& statements, QString* error);

} // namespace quillarium::tests
