#pragma once

#include "core/models/Note.h"
#include "core/models/NoteSummary.h"
#include "core/models/NoteView.h"
#include "core/models/SearchResult.h"
#include "core/repositories/NoteRepository.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillarium::core::services {

// Notes and the scratchpad for the window and the import/export service. Adds
// the defaults of a new note, derives the stored HTML and plain text through
// DocumentCodec, and supplies the fallback titles; everything else, messages
// included, comes straight from the repository.
class NoteService {
public:
    // A body as it is stored: the normalised HTML and the plain text derived from it.
    struct EncodedBody {
        QString html;
        QString plainText;
    };

    explicit NoteService(std::shared_ptr<repositories::NoteRepository> repository);

    // A negative folder id creates an unassigned note.
    std::optional<models::Note> createNote(qint64 folderId, QString* error);
    std::optional<models::Note> createNote(QString* error);
    // A blank title is saved as "Untitled"; any other title as given.
    bool updateNote(qint64 noteId, const QString& title, const QString& html, QString* error);
    // The stored form of a body, derived as updateNote derives it. Touches no
    // storage, so it may run on any thread; its cost grows with the body.
    static EncodedBody encodeBody(const QString& html);
    // As updateNote (or updateScratchpad), with a body encodeBody made,
    // through a writer of another thread.
    static bool writeEncodedBody(repositories::NoteWriter& writer, qint64 noteId,
                                 const QString& title, bool scratchpad, const EncodedBody& body,
                                 QString* error);
    bool softDeleteNote(qint64 noteId, QString* error);
    bool restoreNote(qint64 noteId, QString* error);
    bool togglePinned(qint64 noteId, QString* error);
    bool toggleArchived(qint64 noteId, QString* error);
    // A negative folder id unassigns the note.
    bool assignFolder(qint64 noteId, qint64 folderId, QString* error);

    std::optional<models::Note> note(qint64 noteId, QString* error) const;
    std::vector<models::Note> notes(models::NoteView view, QString* error) const;
    std::vector<models::Note> notes(models::NoteView view, std::optional<qint64> folderId,
                                    QString* error) const;
    // The Active view without folder filter.
    std::vector<models::Note> notes(QString* error) const;
    std::vector<models::SearchResult> search(const QString& query, QString* error) const;
    // The list of a view in windows, without bodies (see NoteRepository).
    std::vector<models::NoteSummary> summaries(models::NoteView view,
                                               std::optional<qint64> folderId, int offset,
                                               int limit, QString* error) const;
    std::optional<qint64> count(models::NoteView view, std::optional<qint64> folderId,
                                QString* error) const;
    std::optional<models::NoteSummary> summary(qint64 noteId, QString* error) const;
    // Makes searchers for a background thread.
    std::function<std::unique_ptr<repositories::NoteSearcher>()> searcherFactory() const;
    // Makes writers of note bodies for a background thread.
    std::function<std::unique_ptr<repositories::NoteWriter>()> writerFactory() const;

    // Finds the scratchpad, creating it when there is none.
    std::optional<models::Note> scratchpad(QString* error);
    // As updateNote, with "Scratchpad" as the fallback title.
    bool updateScratchpad(qint64 noteId, const QString& title, const QString& html, QString* error);
    bool clearScratchpad(qint64 noteId, QString* error);
    bool convertScratchpadToNote(qint64 noteId, QString* error);

    // Deleting for good: rows and index entries go, and cannot be restored.
    bool deleteNotePermanently(qint64 noteId, QString* error);
    // Every note in the trash; the number removed.
    std::optional<int> emptyTrash(QString* error);
    // The notes trashed more than `days` days before `now`; 0 days removes none.
    std::optional<int> purgeTrash(int days, const QDateTime& now, QString* error);

private:
    static models::Note noteToStore(qint64 noteId, const QString& title,
                                    const QString& fallbackTitle, const EncodedBody& body);

    std::shared_ptr<repositories::NoteRepository> m_repository;
};

} // namespace quillarium::core::services
