#pragma once

#include "core/models/Note.h"
#include "core/services/NoteService.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillarium::core::services {

// Reads note files (plain text, Markdown, HTML) into new notes and writes notes
// out as files, always through NoteService. Files are UTF-8; line ends become
// "\n" on reading and the platform's line end on writing.
class ImportExportService {
public:
    enum class Format { PlainText = 0, Markdown = 1, Html = 2 };
    // Told before each file how many of how many are done; false stops the
    // work there (what was done stays done).
    using Progress = std::function<bool(int done, int total)>;

    explicit ImportExportService(std::shared_ptr<NoteService> notes);

    // "txt", "md" or "html"; anything unknown is plain text.
    static QString fileExtension(Format format);
    static QString exportFilter(Format format);
    static QString importFilter();
    // By the last suffix of the file name, in any case.
    static Format formatFromPath(const QString& path);
    // The file name without its last suffix, trimmed; "Untitled" when blank.
    static QString titleFromFileName(const QString& path);
    // "<base>.<ext>" in `directory`, or "<base> (2).<ext>", "<base> (3).<ext>",
    // ... when taken. Creates nothing.
    static QString uniqueFilePath(const QString& directory, const QString& baseName,
                                  const QString& extension);
    // The file name a note title gets in exportNotes: the trimmed title with
    // everything replaced that could leave the directory or that Linux or
    // Windows would refuse in a file name; "Untitled" when nothing is left.
    static QString exportBaseName(const QString& title, const QString& extension);

    // The Markdown dialect of the program, in both directions. Never fail.
    static QString htmlFromMarkdown(const QString& markdown);
    static QString markdownFromHtml(const QString& html);
    // HTML from outside made safe to hand to QTextDocument, whose reader slows
    // down with the square of nesting depth, images per paragraph and items
    // per list: start tags nested too deep and images in overlong paragraphs
    // are left out, and very long lists are split. Ordinary documents come
    // back as they are.
    static QString shallowHtml(const QString& html);

    // One file into one new note in folder `folderId` (0: no folder). The
    // title is the file's leading "# " heading (Markdown, taken out of the
    // body) or its <title> (HTML), else titleFromFileName.
    std::optional<models::Note> importFile(const QString& path, qint64 folderId, QString* error);
    // Stops at the first file that fails; the notes imported before it stay
    // and are returned.
    std::vector<models::Note> importFiles(const QList<QString>& paths, qint64 folderId,
                                          QString* error, const Progress& progress = {});
    // Writes to `path`, replacing an existing file.
    bool exportNote(qint64 noteId, const QString& path, Format format, QString* error) const;
    // One new file per note in `directory`, named after the title, never
    // replacing a file; stops at the first failure. Returns the files written.
    int exportNotes(const std::vector<models::Note>& notes, const QString& directory, Format format,
                    QString* error, const Progress& progress = {}) const;

private:
    // What a note is written as in `format`, UTF-8 encoded.
    std::optional<QByteArray> noteContent(qint64 noteId, Format format, QString* error) const;
    // Creates a new file for `content` under the first free name that
    // uniqueFilePath gives; never replaces a file or follows a link.
    static bool writeNewFile(const QString& directory, const QString& baseName,
                             const QString& extension, const QByteArray& content, QString* error);

    std::shared_ptr<NoteService> m_notes;
};

} // namespace quillarium::core::services
