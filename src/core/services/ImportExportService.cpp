#include "core/services/ImportExportService.h"

#include "core/services/DocumentCodec.h"
#include "core/services/NoteLimits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringView>
#include <QTextDocument>

#include <utility>

namespace quillarium::core::services {

namespace {

// A file of more bytes cannot decode to a note within the bound (UTF-8 takes
// at most three bytes for each UTF-16 unit), so it is refused before reading.
constexpr qint64 MaxImportBytes = qint64(3) * MaxNoteTextLength;

// Longest file name most file systems accept, in bytes of UTF-8.
constexpr qsizetype MaxFileNameBytes = 255;
// Room for the counter that uniqueFilePath may add: " (" ten digits ")".
constexpr qsizetype CounterBytes = 13;

// A name is taken by anything at the path, a dangling symbolic link included:
// a link planted there must never be followed.
bool pathTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

qsizetype utf8Length(char32_t codePoint) {
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    return codePoint < 0x10000 ? 3 : 4;
}

// Windows reserves these names whatever suffix follows them, in any case and
// with blanks or dots after them.
bool isReservedDeviceName(QStringView baseName) {
    QStringView stem = baseName.left(baseName.indexOf(u'.')); // -1 keeps everything
    while (!stem.isEmpty() && (stem.back() == u' ' || stem.back() == u'.'))
        stem.chop(1);
    for (const QStringView name : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
        if (stem.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    // COM and LPT followed by one digit, superscript digits included.
    if (stem.size() != 4 || !(stem.startsWith(u"COM", Qt::CaseInsensitive) ||
                              stem.startsWith(u"LPT", Qt::CaseInsensitive)))
        return false;
    const QChar digit = stem.back();
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' ||
           digit == u'\u00b3';
}

// Writes `bytes` to `path` in text mode, so "\n" becomes the platform's line
// end. With `createOnly` the file must not exist yet (nor a link in its place)
// and is removed again when the write fails.
bool writeFile(const QString& path, const QByteArray& bytes, bool createOnly, QString* error) {
    QFile file(path);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text |
                                     (createOnly ? QIODevice::NewOnly : QIODevice::Truncate);
    if (!file.open(mode)) {
        if (error)
            *error = QStringLiteral("Cannot write file: %1").arg(path);
        return false;
    }
    const qint64 written = file.write(bytes);
    // A full disk often shows only when the buffer is flushed.
    if (written < bytes.size() || !file.flush()) {
        if (createOnly)
            file.remove();
        if (error)
            *error = QStringLiteral("Incomplete write: %1").arg(path);
        return false;
    }
    file.close();
    return true;
}

// A Markdown file that starts with a level-1 heading is titled by it: the
// heading's text is returned and its line taken out of `text`.
QString takeMarkdownTitle(QString& text) {
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype lineEnd = end < 0 ? text.size() : end;
        const QStringView line = QStringView(text).sliced(start, lineEnd - start).trimmed();
        if (line.isEmpty()) {
            start = lineEnd + 1;
            continue;
        }
        if (line.size() < 3 || line[0] != u'#' || !line[1].isSpace())
            return {};
        const QString title =
            DocumentCodec::plainTextFromHtml(ImportExportService::htmlFromMarkdown(line.toString()))
                .simplified();
        if (title.isEmpty())
            return {};
        text.remove(0, qMin(text.size(), lineEnd + 1));
        return title;
    }
    return {};
}

// The text of an HTML file's <title>, if it has one.
QString htmlTitle(const QString& html) {
    const qsizetype open = html.indexOf(QStringLiteral("<title"), 0, Qt::CaseInsensitive);
    if (open < 0)
        return {};
    const qsizetype textStart = html.indexOf(u'>', open);
    if (textStart < 0)
        return {};
    const qsizetype close = html.indexOf(QStringLiteral("</title"), textStart, Qt::CaseInsensitive);
    if (close < 0)
        return {};
    // Through the rich-text reader for its character references.
    QString title = QStringView(html).sliced(textStart + 1, close - textStart - 1).toString();
    if (title.contains(u'&'))
        title = DocumentCodec::plainTextFromHtml(title.replace(u'<', QStringLiteral("&lt;")));
    return title.simplified();
}

} // namespace

ImportExportService::ImportExportService(std::shared_ptr<NoteService> notes)
    : m_notes(std::move(notes)) {}

QString ImportExportService::fileExtension(Format format) {
    switch (format) {
    case Format::Markdown:
        return QStringLiteral("md");
    case Format::Html:
        return QStringLiteral("html");
    case Format::PlainText:
        break;
    }
    return QStringLiteral("txt");
}

QString ImportExportService::exportFilter(Format format) {
    switch (format) {
    case Format::Markdown:
        return QStringLiteral("Markdown (*.md)");
    case Format::Html:
        return QStringLiteral("HTML (*.html)");
    case Format::PlainText:
        break;
    }
    return QStringLiteral("Text (*.txt)");
}

QString ImportExportService::importFilter() {
    return QStringLiteral("Notes (*.txt *.md *.markdown *.html *.htm)");
}

ImportExportService::Format ImportExportService::formatFromPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"md" || suffix == u"markdown")
        return Format::Markdown;
    if (suffix == u"html" || suffix == u"htm")
        return Format::Html;
    return Format::PlainText;
}

QString ImportExportService::titleFromFileName(const QString& path) {
    const QString title = QFileInfo(path).completeBaseName().trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled") : title;
}

QString ImportExportService::uniqueFilePath(const QString& directory, const QString& baseName,
                                            const QString& extension) {
    const QDir dir(directory);
    // Concatenated rather than formatted, so a "%1" in the base name stays.
    QString candidate = dir.filePath(baseName + u'.' + extension);
    for (qint64 counter = 2; pathTaken(candidate); ++counter)
        candidate = dir.filePath(baseName + QStringLiteral(" (") + QString::number(counter) +
                                 QStringLiteral(").") + extension);
    return candidate;
}

QString ImportExportService::exportBaseName(const QString& title, const QString& extension) {
    static constexpr QStringView forbidden = u"<>:\"/\\|?*";
    const QString trimmed = title.trimmed();
    QString name;
    name.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c.isHighSurrogate() && i + 1 < trimmed.size() && trimmed[i + 1].isLowSurrogate()) {
            name += c;
            name += trimmed[++i];
        } else if (c.isSurrogate() || c.category() == QChar::Other_Control ||
                   forbidden.contains(c)) {
            name += u'_';
        } else {
            name += c;
        }
    }
    if (name.isEmpty())
        return QStringLiteral("Untitled");
    if (isReservedDeviceName(name))
        name.prepend(u'_');

    // Cut at a whole character so that the longest name uniqueFilePath can
    // build still fits.
    const qsizetype limit =
        qMax<qsizetype>(16, MaxFileNameBytes - 1 - extension.toUtf8().size() - CounterBytes);
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        const bool pair = name[end].isHighSurrogate() && end + 1 < name.size();
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(name[end], name[end + 1]) : name[end].unicode();
        bytes += utf8Length(codePoint);
        if (bytes > limit)
            break;
        end += pair ? 2 : 1;
    }
    name.truncate(end);
    return name;
}

std::optional<models::Note> ImportExportService::importFile(const QString& path, qint64 folderId,
                                                            QString* error) {
    const auto fail = [error, &path](const char* message) {
        if (error)
            *error = QString::fromUtf8(message).arg(path);
        return std::nullopt;
    };

    // Only regular files: a directory cannot be read, and a pipe or device
    // could block or never end.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fail("Cannot open file: %1");
    const auto tooLarge = [error, &path] {
        if (error)
            *error = QStringLiteral("File is too large to import: %1 (a note holds at most %2 "
                                    "characters).")
                         .arg(path)
                         .arg(MaxNoteTextLength);
        return std::nullopt;
    };
    if (file.size() > MaxImportBytes)
        return tooLarge();
    const QByteArray bytes = file.read(MaxImportBytes + 1);
    if (bytes.size() > MaxImportBytes)
        return tooLarge();
    if (file.error() != QFileDevice::NoError)
        return fail("Cannot read file: %1");
    file.close();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return fail("File is not valid UTF-8 text: %1");
    // CR LF and a lone CR both end a line (Qt's text mode would drop a lone
    // CR and join the lines).
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.size() > MaxNoteTextLength)
        return tooLarge();
    if (text.trimmed().isEmpty())
        return fail("File is empty: %1");
    if (text.contains(QChar(u'\0')))
        return fail("File is not a text file: %1");

    QString html;
    QString title;
    switch (formatFromPath(path)) {
    case Format::Markdown:
        title = takeMarkdownTitle(text);
        html = DocumentCodec::normalizeHtml(htmlFromMarkdown(text));
        break;
    case Format::Html:
        title = htmlTitle(text);
        html = DocumentCodec::normalizeHtml(shallowHtml(text));
        break;
    case Format::PlainText:
        html = DocumentCodec::htmlFromPlainText(text);
        break;
    }
    // The editor lays out each paragraph of the note as one piece: a Markdown
    // paragraph joins its lines, and a line break (<br>) stays inside its
    // paragraph, so the bound applies to the converted text, line breaks kept.
    qsizetype paragraph = 0;
    if (formatFromPath(path) == Format::PlainText) {
        paragraph = longestParagraphLength(text);
    } else {
        QTextDocument document;
        document.setHtml(html);
        paragraph = longestParagraphLength(document.toRawText());
    }
    if (paragraph > MaxParagraphLength) {
        if (error)
            *error = QStringLiteral("File has a paragraph too long to import: %1 (a paragraph "
                                    "holds at most %2 characters).")
                         .arg(path)
                         .arg(MaxParagraphLength);
        return std::nullopt;
    }

    const auto created = m_notes->createNote(folderId, error);
    if (!created)
        return std::nullopt;
    if (title.isEmpty())
        title = titleFromFileName(path);
    if (!m_notes->updateNote(created->id, title, html, error))
        return std::nullopt;
    return m_notes->note(created->id, error);
}

std::vector<models::Note> ImportExportService::importFiles(const QList<QString>& paths,
                                                           qint64 folderId, QString* error,
                                                           const Progress& progress) {
    std::vector<models::Note> imported;
    const int total = static_cast<int>(paths.size());
    for (int done = 0; done < total; ++done) {
        if (progress && !progress(done, total))
            break;
        const QString& path = paths[done];
        QString fileError;
        auto note = importFile(path, folderId, &fileError);
        if (!note) {
            if (error)
                *error = fileError;
            break;
        }
        imported.push_back(std::move(*note));
    }
    return imported;
}

std::optional<QByteArray> ImportExportService::noteContent(qint64 noteId, Format format,
                                                           QString* error) const {
    const auto note = m_notes->note(noteId, error);
    if (!note) {
        if (error && error->isEmpty())
            *error = QStringLiteral("Note not found.");
        return std::nullopt;
    }
    switch (format) {
    case Format::Markdown: {
        // A text file's last line ends with a line end too.
        QString markdown = markdownFromHtml(note->contentHtml);
        if (!markdown.isEmpty())
            markdown += u'\n';
        return markdown.toUtf8();
    }
    case Format::Html:
        return note->contentHtml.toUtf8();
    case Format::PlainText:
        break;
    }
    return note->plainText.toUtf8();
}

bool ImportExportService::exportNote(qint64 noteId, const QString& path, Format format,
                                     QString* error) const {
    const auto content = noteContent(noteId, format, error);
    return content && writeFile(path, *content, false, error);
}

int ImportExportService::exportNotes(const std::vector<models::Note>& notes,
                                     const QString& directory, Format format, QString* error,
                                     const Progress& progress) const {
    if (directory.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Export directory is required.");
        return 0;
    }
    if (!QDir().mkpath(directory)) {
        if (error)
            *error = QStringLiteral("Cannot create directory: %1").arg(directory);
        return 0;
    }

    const QString extension = fileExtension(format);
    int written = 0;
    const int total = static_cast<int>(notes.size());
    for (const models::Note& note : notes) {
        if (progress && !progress(written, total))
            break;
        QString noteError;
        const auto content = noteContent(note.id, format, &noteError);
        if (!content || !writeNewFile(directory, exportBaseName(note.title, extension), extension,
                                      *content, &noteError)) {
            if (error)
                *error = noteError;
            break;
        }
        ++written;
    }
    return written;
}

bool ImportExportService::writeNewFile(const QString& directory, const QString& baseName,
                                       const QString& extension, const QByteArray& content,
                                       QString* error) {
    // Another program may take the free name between the look and the
    // exclusive open; then the next free name is tried.
    for (int attempt = 0;; ++attempt) {
        const QString path = uniqueFilePath(directory, baseName, extension);
        QString fileError;
        if (writeFile(path, content, true, &fileError))
            return true;
        if (attempt == 99 || !pathTaken(path)) {
            if (error)
                *error = fileError;
            return false;
        }
    }
}

} // namespace quillarium::core::services
