/*
 * Most calls pass straight through to the shared repository; the service adds only what surrounds
 * writes. A body goes through encodeBody, which normalises the HTML with DocumentCodec and derives
 * the plain text from that normalised HTML. noteToStore then joins the body with an id and a title
 * into a Note. That Note is stored either through the repository or through a NoteWriter handed in
 * from another thread. Negative folder ids are turned into 0 before they reach the repository, and
 * both ways of emptying the trash call the same deleteTrashedNotes with different cutoffs.
 */
#include "core/services/NoteService.h"

#include "core/services/DocumentCodec.h"

#include <utility>

namespace quillarium::core::services {

namespace {

// The plain_text column is NOT NULL; a null string would be bound as NULL.
QString nonNull(QString text) {
    // Only a null string is replaced; an empty but non-null string passes through as it is.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

NoteService::NoteService(std::shared_ptr<repositories::NoteRepository> repository)
    : m_repository(std::move(repository)) {}

std::optional<models::Note> NoteService::createNote(qint64 folderId, QString* error) {
    models::Note note;
    note.title = QStringLiteral("Untitled");
    note.noteType = QStringLiteral("note");
    note.isPinned = false;
    note.isArchived = false;
    // 0 is the unassigned value here: -1 or any other negative id becomes 0, and 0 itself passes
    // unchanged.
    note.folderId = folderId < 0 ? 0 : folderId;
    // The empty body goes through the same codec as a saved body, so the stored plain text is
    // whatever the codec derives from that HTML, not an assumed empty string.
    note.contentHtml = DocumentCodec::htmlFromPlainText(QString());
    note.plainText = nonNull(DocumentCodec::plainTextFromHtml(note.contentHtml));
    if (!m_repository->createNote(note, error)) {
        return std::nullopt;
    }
    return note;
}

std::optional<models::Note> NoteService::createNote(QString* error) {
    return createNote(0, error);
}

bool NoteService::updateNote(qint64 noteId, const QString& title, const QString& html,
                             QString* error) {
    // The body is encoded on the calling thread before the repository is reached, so a large html
    // costs time here even when the update then fails.
    return m_repository->updateNote(
        noteToStore(noteId, title, QStringLiteral("Untitled"), encodeBody(html)), error);
}

NoteService::EncodedBody NoteService::encodeBody(const QString& html) {
    EncodedBody body;
    body.html = DocumentCodec::normalizeHtml(html);
    // Plain text comes from the normalised HTML rather than the input, so the two stored columns
    // always describe the same body.
    body.plainText = nonNull(DocumentCodec::plainTextFromHtml(body.html));
    return body;
}

bool NoteService::writeEncodedBody(repositories::NoteWriter& writer, qint64 noteId,
                                   const QString& title, bool scratchpad, const EncodedBody& body,
                                   QString* error) {
    // Static and never touches m_repository; the writer comes from writerFactory, so this can run
    // off the thread that owns the service. The scratchpad flag only chooses the fallback title.
    return writer.updateNote(
        noteToStore(noteId, title,
                    scratchpad ? QStringLiteral("Scratchpad") : QStringLiteral("Untitled"), body),
        error);
}

bool NoteService::softDeleteNote(qint64 noteId, QString* error) {
    return m_repository->softDeleteNote(noteId, error);
}

bool NoteService::restoreNote(qint64 noteId, QString* error) {
    return m_repository->restoreNote(noteId, error);
}

bool NoteService::togglePinned(qint64 noteId, QString* error) {
    return m_repository->togglePinned(noteId, error);
}

bool NoteService::toggleArchived(qint64 noteId, QString* error) {
    return m_repository->toggleArchived(noteId, error);
}

bool NoteService::assignFolder(qint64 noteId, qint64 folderId, QString* error) {
    return m_repository->assignFolder(noteId, folderId < 0 ? 0 : folderId, error);
}

std::optional<models::Note> NoteService::note(qint64 noteId, QString* error) const {
    return m_repository->findNote(noteId, error);
}

std::vector<models::Note> NoteService::notes(models::NoteView view, QString* error) const {
    return m_repository->listNotes(view, error);
}

std::vector<models::Note> NoteService::notes(models::NoteView view, std::optional<qint64> folderId,
                                             QString* error) const {
    return m_repository->listNotes(view, folderId, error);
}

std::vector<models::Note> NoteService::notes(QString* error) const {
    return m_repository->listNotes(models::NoteView::Active, error);
}

std::vector<models::SearchResult> NoteService::search(const QString& query, QString* error) const {
    return m_repository->searchNotes(query, error);
}

std::vector<models::NoteSummary> NoteService::summaries(models::NoteView view,
                                                        std::optional<qint64> folderId, int offset,
                                                        int limit, QString* error) const {
    return m_repository->listNoteSummaries(view, folderId, offset, limit, error);
}

std::optional<qint64> NoteService::count(models::NoteView view, std::optional<qint64> folderId,
                                         QString* error) const {
    return m_repository->countNotes(view, folderId, error);
}

std::optional<models::NoteSummary> NoteService::summary(qint64 noteId, QString* error) const {
    return m_repository->findNoteSummary(noteId, error);
}

std::function<std::unique_ptr<repositories::NoteSearcher>()> NoteService::searcherFactory() const {
    return m_repository->searcherFactory();
}

std::function<std::unique_ptr<repositories::NoteWriter>()> NoteService::writerFactory() const {
    return m_repository->writerFactory();
}

std::optional<models::Note> NoteService::scratchpad(QString* error) {
    return m_repository->ensureScratchpad(error);
}

bool NoteService::updateScratchpad(qint64 noteId, const QString& title, const QString& html,
                                   QString* error) {
    return m_repository->updateNote(
        noteToStore(noteId, title, QStringLiteral("Scratchpad"), encodeBody(html)), error);
}

bool NoteService::clearScratchpad(qint64 noteId, QString* error) {
    return m_repository->clearScratchpad(noteId, error);
}

bool NoteService::convertScratchpadToNote(qint64 noteId, QString* error) {
    return m_repository->convertScratchpadToNote(noteId, error);
}

bool NoteService::deleteNotePermanently(qint64 noteId, QString* error) {
    return m_repository->deleteNotePermanently(noteId, error);
}

std::optional<int> NoteService::emptyTrash(QString* error) {
    // Shares deleteTrashedNotes with purgeTrash; this call passes a null QDateTime where
    // purgeTrash passes a real cutoff.
    return m_repository->deleteTrashedNotes(QDateTime(), error);
}

std::optional<int> NoteService::purgeTrash(int days, const QDateTime& now, QString* error) {
    // Zero or negative days return 0 without calling the repository, so nothing is removed and
    // error is left untouched.
    if (days <= 0) {
        return 0;
    }
    // With days 30, the cutoff is now.addDays(-30), thirty days before now.
    return m_repository->deleteTrashedNotes(now.addDays(-days), error);
}

models::Note NoteService::noteToStore(qint64 noteId, const QString& title,
                                      const QString& fallbackTitle, const EncodedBody& body) {
    models::Note note;
    note.id = noteId;
    // A whitespace-only title such as "   " gets the fallback, but any other title is stored
    // untrimmed, so " Plan " keeps its spaces.
    note.title = title.trimmed().isEmpty() ? fallbackTitle : title;
    note.contentHtml = body.html;
    // A body that was built without encodeBody may hold a null plainText, so the check is repeated
    // here before the value reaches the NOT NULL column.
    note.plainText = nonNull(body.plainText);
    return note;
}

} // namespace quillarium::core::services
