#pragma once

#include "core/repositories/NoteWriter.h"

#include <QSqlDatabase>
#include <QString>

namespace quillarium::database {

// Note bodies written on a connection of its own to the database file, opened
// on the thread of the first call and closed by the destructor, which must run
// on that thread too. It never creates the file.
class SQLiteNoteWriter : public core::repositories::NoteWriter {
public:
    explicit SQLiteNoteWriter(QString databasePath);
    ~SQLiteNoteWriter() override;

    SQLiteNoteWriter(const SQLiteNoteWriter&) = delete;
    SQLiteNoteWriter& operator=(const SQLiteNoteWriter&) = delete;

    bool updateNote(const core::models::Note& note, QString* error) override;

private:
    bool ensureOpen(QString* error);
    void close();

    QString m_databasePath;
    QString m_connectionName;
    QSqlDatabase m_database;
};

} // namespace quillarium::database
