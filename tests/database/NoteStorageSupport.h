#pragma once

// What the note storage tests share: notes written through the repository,
// and views of the rows and index entries behind them.
#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QList>
#include <QString>
#include <QTest>

#include <vector>

namespace quillarium::tests {

using core::models::Note;
using database::SQLiteNoteRepository;

inline const QString kOldTime = QStringLiteral("2000-01-01T00:00:00.000Z");

// Every column of a notes row as one text, to show that a refused change left it alone.
inline QString rowSnapshot(TestDatabase& db, qint64 id) {
    return db
        .scalar(QStringLiteral("SELECT quote(id) || '|' || quote(title) || '|' || "
                               "quote(content_html) || '|' || quote(plain_text) || '|' || "
                               "quote(created_at) || '|' || quote(updated_at) || '|' || "
                               "quote(deleted_at) || '|' || quote(is_pinned) || '|' || "
                               "quote(is_archived) || '|' || quote(folder_id) || '|' || "
                               "quote(note_type) FROM notes WHERE id = ?"),
                {id})
        .toString();
}

// The index rows a full-text query finds, read straight from notes_fts: "1,3".
inline QString indexMatches(TestDatabase& db, const QString& word) {
    return db
        .scalar(QStringLiteral("SELECT ifnull(group_concat(rowid, ','), '') FROM (SELECT rowid "
                               "FROM notes_fts WHERE notes_fts MATCH ? ORDER BY rowid)"),
                {word})
        .toString();
}

inline qint64 addNote(SQLiteNoteRepository& repository, const QString& title, const QString& text) {
    Note note;
    note.title = title;
    note.contentHtml = QStringLiteral("<p>%1</p>").arg(text);
    note.plainText = text;
    QString error;
    if (!repository.createNote(note, &error)) {
        QTest::qFail(qPrintable(QStringLiteral("createNote: ") + error), __FILE__, __LINE__);
        return 0;
    }
    return note.id;
}

inline QList<qint64> idsOf(const std::vector<Note>& notes) {
    QList<qint64> ids;
    for (const Note& note : notes) {
        ids.append(note.id);
    }
    return ids;
}

// Runs one of the single-row changes by name.
inline bool applyChange(SQLiteNoteRepository& repository, const QString& operation, qint64 noteId,
                        qint64 folderId, QString* error) {
    if (operation == QLatin1String("trash")) {
        return repository.softDeleteNote(noteId, error);
    }
    if (operation == QLatin1String("restore")) {
        return repository.restoreNote(noteId, error);
    }
    if (operation == QLatin1String("pin")) {
        return repository.togglePinned(noteId, error);
    }
    if (operation == QLatin1String("archive")) {
        return repository.toggleArchived(noteId, error);
    }
    if (operation == QLatin1String("assign")) {
        return repository.assignFolder(noteId, folderId, error);
    }
    if (operation == QLatin1String("clear")) {
        return repository.clearScratchpad(noteId, error);
    }
    if (operation == QLatin1String("convert")) {
        return repository.convertScratchpadToNote(noteId, error);
    }
    QTest::qFail(qPrintable(QStringLiteral("unknown operation ") + operation), __FILE__, __LINE__);
    return false;
}

} // namespace quillarium::tests
