#pragma once

#include "core/models/Note.h"
#include "core/models/NoteSummary.h"
#include "core/models/NoteView.h"
#include "core/models/SearchResult.h"
#include "core/repositories/NoteSearcher.h"
#include "core/repositories/NoteWriter.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillarium::core::repositories {

// Notes and the scratchpad. Every fallible operation takes a nullable
// `error` last and writes a message there on failure.
class NoteRepository {
public:
    virtual ~NoteRepository() = default;

    virtual bool createNote(models::Note& note, QString* error) = 0;
    virtual bool updateNote(const models::Note& note, QString* error) = 0;
    virtual bool softDeleteNote(qint64 noteId, QString* error) = 0;
    virtual bool restoreNote(qint64 noteId, QString* error) = 0;
    virtual bool togglePinned(qint64 noteId, QString* error) = 0;
    virtual bool toggleArchived(qint64 noteId, QString* error) = 0;
    // folderId 0 unassigns the note.
    virtual bool assignFolder(qint64 noteId, qint64 folderId, QString* error) = 0;
    virtual std::optional<models::Note> findNote(qint64 noteId, QString* error) const = 0;
    // No folderId: no folder filter; 0: unassigned notes only.
    virtual std::vector<models::Note>
    listNotes(models::NoteView view, std::optional<qint64> folderId, QString* error) const = 0;
    virtual std::vector<models::Note> listNotes(models::NoteView view, QString* error) const {
        return listNotes(view, std::nullopt, error);
    }
    virtual std::vector<models::Note> listNotes(QString* error) const = 0;
    // A window of listNotes without bodies: at most `limit` summaries from
    // position `offset` of the same list, in the same order.
    virtual std::vector<models::NoteSummary> listNoteSummaries(models::NoteView view,
                                                               std::optional<qint64> folderId,
                                                               int offset, int limit,
                                                               QString* error) const = 0;
    // The number of notes listNotes gives for the same arguments.
    virtual std::optional<qint64> countNotes(models::NoteView view, std::optional<qint64> folderId,
                                             QString* error) const = 0;
    // No value and no error when the note does not exist.
    virtual std::optional<models::NoteSummary> findNoteSummary(qint64 noteId,
                                                               QString* error) const = 0;
    // Makes searchers over the same database, callable from any thread.
    virtual std::function<std::unique_ptr<NoteSearcher>()> searcherFactory() const = 0;
    // Makes writers of note bodies over the same database, callable from any thread.
    virtual std::function<std::unique_ptr<NoteWriter>()> writerFactory() const = 0;
    virtual std::vector<models::SearchResult> searchNotes(const QString& query,
                                                          QString* error) const = 0;
    virtual std::optional<models::Note> ensureScratchpad(QString* error) = 0;
    virtual bool clearScratchpad(qint64 noteId, QString* error) = 0;
    virtual bool convertScratchpadToNote(qint64 noteId, QString* error) = 0;

    // Deleting for good. Both remove the notes rows and their full-text index
    // entries, and rebuild the file so that none of their bytes remain in it.
    // Only a note in the trash can be deleted permanently.
    virtual bool deleteNotePermanently(qint64 noteId, QString* error) = 0;
    // Every note in the trash (scratchpads included) trashed before
    // `trashedBefore`, or all of them when it is invalid; the number removed.
    virtual std::optional<int> deleteTrashedNotes(const QDateTime& trashedBefore,
                                                  QString* error) = 0;
};

} // namespace quillarium::core::repositories
