// The search box's text through searchNotes and searchClipboardEntries on a
// small real database. Whatever is typed, a search must answer: a failure
// (an FTS5 syntax error above all) would reach the user as a message, so any
// failure is a finding. Highlighted titles must be the titles with markers
// added, and nothing trashed may be found.

#include "FuzzSupport.h"

#include "database/SQLiteNoteRepository.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using quillarium::core::models::Note;
using quillarium::database::SQLiteNoteRepository;
using quillarium::fuzz::require;

namespace {

// Lives until the process ends; the folder goes with it.
QTemporaryDir* folder = nullptr;
// Like the folder, it is never deleted and lives until the process ends.
SQLiteNoteRepository* repository = nullptr;
// Counts the seeded notes that were not trashed, archived ones included; it bounds how many notes
// a search may return.
qsizetype ordinaryNotes = 0;
// Counts the recorded clipboard entries; it bounds how many entries a search may return.
qsizetype clipboardEntries = 0;

void removeFolder() {
    if (folder != nullptr) {
        QDir(folder->path()).removeRecursively();
    }
}

// The body HTML escapes the text, so "&" in a seed becomes an entity in contentHtml while
// plainText keeps it raw.
void addNote(const QString& title, const QString& text, bool trash, bool archive) {
    Note note;
    note.title = title;
    note.plainText = text;
    note.contentHtml = QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
    QString error;
    require(repository->createNote(note, &error), "seeding a note failed", error);
    // Trashed notes stay out of ordinaryNotes because no search may return them; archived notes
    // are still counted.
    if (trash) {
        require(repository->softDeleteNote(note.id, &error), "trashing failed", error);
    } else {
        ++ordinaryNotes;
    }
    if (archive) {
        require(repository->toggleArchived(note.id, &error), "archiving failed", error);
    }
}

// Strips U+0002 and U+0003, the highlight markers. If highlighting only inserted markers, the
// result equals the stored title or content.
QString withoutMarkers(QString text) {
    text.remove(QChar(0x0002));
    text.remove(QChar(0x0003));
    return text;
}

void search(const QString& query) {
    const QString untouched = QStringLiteral("untouched");
    // Preset to a sentinel: any change means the call reported a failure, even if it also returned
    // results.
    QString error = untouched;
    const auto notes = repository->searchNotes(query, &error);
    require(error == untouched, "searchNotes failed", query + QStringLiteral(" -> ") + error);
    for (const auto& result : notes) {
        require(!result.note.deletedAt.isValid(), "a trashed note was found", query);
        require(withoutMarkers(result.highlightedTitle) == result.note.title,
                "highlighted title differs from the title", query);
    }
    // Every untrashed note, the scratchpad included, at most.
    require(notes.size() <= static_cast<size_t>(ordinaryNotes + 1), "more notes found than stored",
            query);

    error = untouched;
    // The same sentinel is reset first, so a message left by searchNotes is not taken for one from
    // this call.
    const auto clips = repository->searchClipboardEntries(query, &error);
    require(error == untouched, "searchClipboardEntries failed",
            query + QStringLiteral(" -> ") + error);
    require(clips.size() <= static_cast<size_t>(clipboardEntries),
            "more clipboard entries found than stored", query);
    for (const auto& result : clips) {
        require(withoutMarkers(result.highlightedContent) == result.entry.content,
                "highlighted content differs from the content", query);
    }
}

} // namespace

// The seeds hold FTS operator words, quotes, an asterisk, underscores, non-Latin text and an empty
// title, so typed queries meet them. Five seeds are counted, and the scratchpad makes the note
// limit six.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillarium::fuzz::startGuiApplication();
    folder = new QTemporaryDir;
    require(folder->isValid(), "no temporary folder");
    std::atexit(removeFolder);
    repository = new SQLiteNoteRepository(folder->filePath(QStringLiteral("search.db")));
    QString error;
    require(repository->open(&error), "opening the database failed", error);

    addNote(QStringLiteral("Hello World"), QStringLiteral("first note about the world"), false,
            false);
    addNote(QStringLiteral("Groceries"), QStringLiteral("milk, eggs & bread; AND OR NOT NEAR"),
            false, false);
    addNote(QStringLiteral("Ünïcödé café"), QStringLiteral("naïve façade Straße 東京 данные"),
            false, false);
    addNote(QStringLiteral("Snake_case title"), QStringLiteral("foo_bar baz_qux \"quoted\" *"),
            false, true);
    addNote(QStringLiteral("Trashed hello"), QStringLiteral("world gone"), true, false);
    addNote(QString(), QStringLiteral("untitled 2024 numbers 12345"), false, false);
    // The scratchpad is created after the seeds and is not counted in ordinaryNotes, which is why
    // the note bound in search adds one.
    const auto scratchpad = repository->ensureScratchpad(&error);
    require(scratchpad.has_value(), "scratchpad failed", error);

    // Four entries, with a tab, a newline and an emoji among them, so clipboardEntries ends at 4.
    for (const QString& content :
         {QStringLiteral("copied hello text"), QStringLiteral("password: hunter2"),
          QStringLiteral("東京 world 😀"), QStringLiteral("col1\tcol2\nrow2")}) {
        require(repository->recordClipboardEntry(content, QStringLiteral("fuzz"), 0, &error)
                    .has_value(),
                "recording a clipboard entry failed", error);
        ++clipboardEntries;
    }
    return 0;
}

// Each input is searched twice: as UTF-8, where invalid sequences become U+FFFD, and as UTF-16
// units, lone surrogates included, with an odd last byte dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    search(quillarium::fuzz::utf8Text(data, size));
    search(quillarium::fuzz::utf16Text(data, size));
    return 0;
}
