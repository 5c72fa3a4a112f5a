/*
 * Tests ImportExportService over a NoteService backed by a fresh test database, with a temporary
 * directory for files in every test. It checks the static helpers first: format tables, format
 * from suffix, titles from file names, unique file paths and export base names. It then covers
 * importing one or several files, with refusals and size bounds, and exporting notes to a file or
 * into a directory. The export tests include sanitising titles, leaving symbolic links alone and
 * stopping at the first failure. Imported bodies are compared through their block structure from
 * blocks(), and failures are checked to leave no half-created note or stray file.
 */
#include "core/services/ImportExportService.h"
#include "core/services/NoteLimits.h"
#include "core/services/NoteService.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>
#include <optional>

using quillarium::core::models::Folder;
using quillarium::core::models::Note;
using quillarium::core::services::ImportExportService;
using quillarium::core::services::MaxNoteTextLength;
using quillarium::core::services::MaxParagraphLength;
using quillarium::core::services::NoteService;
using quillarium::tests::fileBytes;
using quillarium::tests::TestDatabase;
using Format = ImportExportService::Format;

// Lets Format serve as a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(Format)

namespace {

// Headings, list items and paragraphs of a note body as "h1:T|li:x|p:y".
QString blocks(const QString& html) {
    // Lays the HTML out in a QTextDocument and walks its blocks in order, skipping empty ones so
    // blank separators do not show. A heading level above zero is checked before list membership;
    // for example "<h2>T</h2><ul><li>x</li></ul>" gives "h2:T|li:x".
    QTextDocument document;
    document.setHtml(html);
    QStringList parts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        const int level = block.blockFormat().headingLevel();
        const QString kind = level > 0          ? QStringLiteral("h%1").arg(level)
                             : block.textList() ? QStringLiteral("li")
                                                : QStringLiteral("p");
        parts.append(kind + u':' + block.text());
    }
    return parts.join(u'|');
}

// True only when the file opened and every byte was written. Opening with WriteOnly truncates any
// existing file first.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lists every entry, hidden and system ones and dangling links included, without . and .., then
// sorts the names so comparisons do not depend on directory order.
QStringList entries(const QString& directory) {
    QStringList names = QDir(directory).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Unsorted);
    names.sort();
    return names;
}

} // namespace

class ImportExportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void formatTables();
    void formatFromPath_data();
    void formatFromPath();
    void titleFromFileName_data();
    void titleFromFileName();
    void uniqueFilePathCountsUp();
    void exportBaseName_data();
    void exportBaseName();

    void importFile_data();
    void importFile();
    void importFileRefuses_data();
    void importFileRefuses();
    void importFilePassesServiceMessages();
    void importHoldsNotesToTheSizeBound_data();
    void importHoldsNotesToTheSizeBound();
    void importFilesStopsAtFirstFailure();

    void exportNoteWritesEachFormat_data();
    void exportNoteWritesEachFormat();
    void exportNoteFailures();
    void exportNotesNamesFilesAfterTitles();
    void exportNotesKeepsHostileTitlesInside();
    void exportNotesNeverFollowsLinks();
    void exportNotesDirectories();
    void exportNotesStopsAtFirstFailure();
    void markdownFilesRoundTrip();

private:
    qint64 makeNote(const QString& title, const QString& html);
    QString path(const QString& name) const { return m_files->filePath(name); }
    int noteCount();

    std::unique_ptr<TestDatabase> m_db;
    std::shared_ptr<NoteService> m_notes;
    // Built in init after the NoteService it takes, and reset first in cleanup.
    std::optional<ImportExportService> m_service;
    // The scratch directory for this test's files; removing it deletes its contents.
    std::unique_ptr<QTemporaryDir> m_files;
};

void ImportExportTest::init() {
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->open(), qPrintable(m_db->lastError()));
    // NoteService is shared because ImportExportService takes it as a shared pointer. The tests
    // also call it directly to create and read notes.
    m_notes = std::make_shared<NoteService>(m_db->shared());
    m_service.emplace(m_notes);
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

void ImportExportTest::cleanup() {
    m_service.reset();
    m_notes.reset();
    m_db.reset();
    m_files.reset();
}

// Creates an empty note and then sets its title and body in a second call. On either failure it
// logs the message and returns 0.
qint64 ImportExportTest::makeNote(const QString& title, const QString& html) {
    QString error;
    const auto note = m_notes->createNote(&error);
    if (!note || !m_notes->updateNote(note->id, title, html, &error)) {
        qWarning("%s", qPrintable(error));
        return 0;
    }
    return note->id;
}

int ImportExportTest::noteCount() {
    return static_cast<int>(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM notes")).toInt());
}

// Out-of-range enum values, 7 and -1, fall back to the plain-text extension and filter. The
// numeric values of the three formats are pinned at 0, 1 and 2.
void ImportExportTest::formatTables() {
    QCOMPARE(ImportExportService::fileExtension(Format::PlainText), QStringLiteral("txt"));
    QCOMPARE(ImportExportService::fileExtension(Format::Markdown), QStringLiteral("md"));
    QCOMPARE(ImportExportService::fileExtension(Format::Html), QStringLiteral("html"));
    QCOMPARE(ImportExportService::fileExtension(static_cast<Format>(7)), QStringLiteral("txt"));
    QCOMPARE(ImportExportService::exportFilter(Format::PlainText), QStringLiteral("Text (*.txt)"));
    QCOMPARE(ImportExportService::exportFilter(Format::Markdown),
             QStringLiteral("Markdown (*.md)"));
    QCOMPARE(ImportExportService::exportFilter(Format::Html), QStringLiteral("HTML (*.html)"));
    QCOMPARE(ImportExportService::exportFilter(static_cast<Format>(-1)),
             QStringLiteral("Text (*.txt)"));
    QCOMPARE(ImportExportService::importFilter(),
             QStringLiteral("Notes (*.txt *.md *.markdown *.html *.htm)"));
    QCOMPARE(static_cast<int>(Format::PlainText), 0);
    QCOMPARE(static_cast<int>(Format::Markdown), 1);
    QCOMPARE(static_cast<int>(Format::Html), 2);
}

// Only the last suffix of the file name decides, and case is ignored. md and markdown mean
// Markdown, html and htm mean HTML, and anything else, or no suffix at all, means plain text. A
// suffix on a directory in the path does not count.
void ImportExportTest::formatFromPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Format>("expected");
    QTest::newRow("MD") << "/x/notes.MD" << Format::Markdown;
    QTest::newRow("markdown") << "a.markdown" << Format::Markdown;
    QTest::newRow("HTM") << "page.HTM" << Format::Html;
    QTest::newRow("html") << "C:/docs/page.html" << Format::Html;
    QTest::newRow("no suffix") << "readme" << Format::PlainText;
    QTest::newRow("csv") << "data.csv" << Format::PlainText;
    QTest::newRow("last suffix only") << "archive.tar.gz" << Format::PlainText;
    QTest::newRow("md before last") << "notes.md.txt" << Format::PlainText;
    QTest::newRow("folder suffix ignored") << "/x/dir.md/file" << Format::PlainText;
}

void ImportExportTest::formatFromPath() {
    QFETCH(QString, path);
    QFETCH(Format, expected);
    QCOMPARE(ImportExportService::formatFromPath(path), expected);
}

// Only the last suffix is removed and the rest is trimmed. A name that is nothing but a suffix,
// such as ".md", gives Untitled, and "%1" is kept literally.
void ImportExportTest::titleFromFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inner full stop") << "/x/report.final.md"
                                     << "report.final";
    QTest::newRow("blanks around") << "/x/  spaced name  .txt"
                                   << "spaced name";
    QTest::newRow("only suffix") << "/x/.md"
                                 << "Untitled";
    QTest::newRow("no suffix") << "notes"
                               << "notes";
    QTest::newRow("percent") << "100%1 done.md"
                             << "100%1 done";
}

void ImportExportTest::titleFromFileName() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(ImportExportService::titleFromFileName(path), expected);
}

// uniqueFilePath only computes a path and creates nothing. If Title.md is taken it tries Title
// (2).md, then (3) and so on. Any existing entry counts as taken, a directory or a link to a
// missing target included, so with (2) and (3) occupied the answer is Title (4).md.
void ImportExportTest::uniqueFilePathCountsUp() {
    const QString dir = m_files->path();
    QCOMPARE(
        ImportExportService::uniqueFilePath(dir, QStringLiteral("Title"), QStringLiteral("md")),
        path(QStringLiteral("Title.md")));
    QVERIFY(entries(dir).isEmpty()); // nothing is created

    QVERIFY(writeBytes(path(QStringLiteral("Title.md")), "x"));
    QCOMPARE(
        ImportExportService::uniqueFilePath(dir, QStringLiteral("Title"), QStringLiteral("md")),
        path(QStringLiteral("Title (2).md")));
    // A directory and a dangling link take a name too.
    QVERIFY(QDir(dir).mkdir(QStringLiteral("Title (2).md")));
    QVERIFY(QFile::link(path(QStringLiteral("missing")), path(QStringLiteral("Title (3).md"))));
    QCOMPARE(
        ImportExportService::uniqueFilePath(dir, QStringLiteral("Title"), QStringLiteral("md")),
        path(QStringLiteral("Title (4).md")));

    // Percent signs and digits are taken literally.
    QVERIFY(writeBytes(path(QStringLiteral("100%1 %2.txt")), "x"));
    QCOMPARE(
        ImportExportService::uniqueFilePath(dir, QStringLiteral("100%1 %2"), QStringLiteral("txt")),
        path(QStringLiteral("100%1 %2 (2).txt")));
}

// Titles are trimmed and blank ones become Untitled. Each slash, backslash, colon, angle bracket,
// double quote, bar, question mark, asterisk and control character, DEL included, becomes an
// underscore, while dots are kept, so "../../x" gives ".._.._x". A device name (CON, AUX, LPT1,
// COM with a superscript digit), alone or followed by a dot or blank, gets a leading underscore;
// CONSOLE and COM10 do not. A lone surrogate is replaced like a forbidden character.
void ImportExportTest::exportBaseName_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ordinary") << "Meeting notes, 3 June"
                              << "Meeting notes, 3 June";
    QTest::newRow("trimmed") << "  Title \t"
                             << "Title";
    QTest::newRow("empty") << ""
                           << "Untitled";
    QTest::newRow("blank") << " \t\n"
                           << "Untitled";
    QTest::newRow("percent and dots") << "100%1 done..."
                                      << "100%1 done...";
    QTest::newRow("unicode") << "Café – 日本 😀"
                             << "Café – 日本 😀";
    QTest::newRow("parent path") << "../../x"
                                 << ".._.._x";
    QTest::newRow("absolute path") << "/etc/passwd"
                                   << "_etc_passwd";
    QTest::newRow("slash") << "a/b"
                           << "a_b";
    QTest::newRow("backslash") << "a\\b"
                               << "a_b";
    QTest::newRow("dot dot") << ".."
                             << "..";
    QTest::newRow("windows drive") << "C:\\Windows"
                                   << "C__Windows";
    QTest::newRow("forbidden") << "<a>:\"|?*"
                               << "_a______";
    QTest::newRow("control characters") << "tab\there\nnew\x7f"
                                        << "tab_here_new_";
    QTest::newRow("device CON") << "CON"
                                << "_CON";
    QTest::newRow("device with suffix") << "con.txt"
                                        << "_con.txt";
    QTest::newRow("device with blank") << "aux .notes"
                                       << "_aux .notes";
    QTest::newRow("device LPT1") << "Lpt1"
                                 << "_Lpt1";
    QTest::newRow("device COM superscript") << "COM\u00b9"
                                            << "_COM\u00b9";
    QTest::newRow("not a device") << "CONSOLE"
                                  << "CONSOLE";
    QTest::newRow("not a device COM10") << "COM10"
                                        << "COM10";
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + QStringLiteral("x") << "_x";
}

void ImportExportTest::exportBaseName() {
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(ImportExportService::exportBaseName(title, QStringLiteral("md")), expected);
}

// Columns hold the file name, its raw bytes and the expected title, plain text and block
// structure. CR LF and lone CR become LF, a UTF-8 byte order mark is dropped, and markup in a text
// file stays literal. In Markdown, a level-one heading that is first after blank lines becomes the
// title, without its inline marks, and leaves the body; one appearing later stays in the body.
// HTML takes its title from the title element, trimmed and with entities decoded. Otherwise the
// title comes from the file name.
void ImportExportTest::importFile_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<QString>("structure");

    QTest::newRow("plain text") << "Shopping list.txt" << QByteArray("milk\nbread\n")
                                << "Shopping list"
                                << "milk\nbread\n"
                                << "p:milk|p:bread";
    QTest::newRow("CR LF") << "dos.txt" << QByteArray("a\r\nb\r\n") << "dos"
                           << "a\nb\n"
                           << "p:a|p:b";
    QTest::newRow("lone CR") << "mac.txt" << QByteArray("a\rb") << "mac"
                             << "a\nb"
                             << "p:a|p:b";
    QTest::newRow("byte order mark") << "bom.txt" << QByteArray("\xef\xbb\xbfhello") << "bom"
                                     << "hello"
                                     << "p:hello";
    QTest::newRow("UTF-8") << "utf.txt" << QByteArray("gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80")
                           << "utf" << QStringLiteral("grüß 😀") << QStringLiteral("p:grüß 😀");
    QTest::newRow("markup in text stays text") << "raw.txt" << QByteArray("<b>x</b> # y") << "raw"
                                               << "<b>x</b> # y"
                                               << "p:<b>x</b> # y";
    QTest::newRow("Markdown") << "notes.MD" << QByteArray("## Head\r\n\r\n- x\r\n- y\r\ntext")
                              << "notes"
                              << "Head\nx\ny\ntext"
                              << "h2:Head|li:x|li:y|p:text";
    QTest::newRow("Markdown title")
        << "notes.md" << QByteArray("\n  # The *real* title \n\n# Next\nbody") << "The real title"
        << "Next\nbody"
        << "h1:Next|p:body";
    QTest::newRow("Markdown title alone") << "t.md" << QByteArray("# Only") << "Only"
                                          << ""
                                          << "";
    QTest::newRow("heading not first") << "n.md" << QByteArray("text\n# Late") << "n"
                                       << "text\nLate"
                                       << "p:text|h1:Late";
    QTest::newRow("HTML title") << "page.html"
                                << QByteArray("<html><head><TITLE> Tom &amp; Jerry </TITLE></head>"
                                              "<body><p>x</p></body></html>")
                                << "Tom & Jerry"
                                << "x"
                                << "p:x";
    QTest::newRow("markdown suffix") << "a.markdown" << QByteArray("**b**") << "a"
                                     << "b"
                                     << "p:b";
    QTest::newRow("HTML") << "page.htm" << QByteArray("<h2>T</h2><p><b>x</b> &amp; y</p>") << "page"
                          << "T\nx & y"
                          << "h2:T|p:x & y";
    QTest::newRow("other suffix is text") << "data.csv" << QByteArray("a,b") << "data"
                                          << "a,b"
                                          << "p:a,b";
}

void ImportExportTest::importFile() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QString, plainText);
    QFETCH(QString, structure);

    // Made straight through the repository so the import can be shown to put the note into an
    // existing folder.
    Folder folder;
    folder.name = QStringLiteral("Inbox");
    QString error;
    QVERIFY2(m_db->repository().createFolder(folder, &error), qPrintable(error));

    QVERIFY(writeBytes(path(fileName), bytes));
    const auto note = m_service->importFile(path(fileName), folder.id, &error);
    QVERIFY2(note, qPrintable(error));
    QVERIFY(note->id > 0);
    QCOMPARE(note->title, title);
    QCOMPARE(note->folderId, folder.id);
    QCOMPARE(note->plainText, plainText);
    QCOMPARE(blocks(note->contentHtml), structure);

    // What was returned is what is stored.
    const auto stored = m_notes->note(note->id, &error);
    QVERIFY(stored);
    QCOMPARE(stored->contentHtml, note->contentHtml);
    QCOMPARE(stored->title, title);
}

// A null bytes value means no file is written. For folder.md a directory of that name is made
// instead, and missing.txt simply does not exist. Messages hold %1 for the full path. Content that
// is only blanks and line breaks counts as empty, invalid or cut-off UTF-8 is refused, and binary
// bytes are refused as not text even with an html suffix.
void ImportExportTest::importFileRefuses_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes"); // a directory when null
    QTest::addColumn<QString>("message");

    QTest::newRow("missing") << "missing.txt" << QByteArray() << "Cannot open file: %1";
    QTest::newRow("directory") << "folder.md" << QByteArray() << "Cannot open file: %1";
    QTest::newRow("empty") << "empty.txt" << QByteArray("") << "File is empty: %1";
    QTest::newRow("blank lines") << "blank.md" << QByteArray("\n  \r\n\t\n") << "File is empty: %1";
    QTest::newRow("invalid UTF-8")
        << "latin1.txt" << QByteArray("caf\xe9") << "File is not valid UTF-8 text: %1";
    QTest::newRow("cut UTF-8") << "cut.txt" << QByteArray("ab\xe2\x82")
                               << "File is not valid UTF-8 text: %1";
    QTest::newRow("binary") << "image.html" << QByteArray("GIF89a\0\0\x01", 9)
                            << "File is not a text file: %1";
}

void ImportExportTest::importFileRefuses() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    // QByteArray("") is empty but not null, so the empty row still writes a zero-length file.
    if (!bytes.isNull())
        QVERIFY(writeBytes(path(fileName), bytes));
    else if (fileName == u"folder.md")
        QVERIFY(QDir(m_files->path()).mkdir(fileName));

    QString error;
    QVERIFY(!m_service->importFile(path(fileName), 0, &error));
    QCOMPARE(error, message.arg(path(fileName)));
    QCOMPARE(noteCount(), 0); // no half-filled note
    // A null error pointer is allowed.
    QVERIFY(!m_service->importFile(path(fileName), 0, nullptr));
}

// length is the number of fill characters. When lineLength is not zero, every lineLength-th
// character is replaced by lineEnd, so each line is lineLength minus one characters plus its end.
// Rows with an empty message must import; the others must fail with that message.
void ImportExportTest::importHoldsNotesToTheSizeBound_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QChar>("fill");
    QTest::addColumn<QChar>("lineEnd");
    QTest::addColumn<qsizetype>("lineLength"); // 0: one line
    QTest::addColumn<QString>("message");      // empty: imported
    // %1: the file, %2: the bound.
    const QString tooLarge = QStringLiteral("File is too large to import: %1 (a note holds at most "
                                            "%2 characters).")
                                 .replace(QStringLiteral("%2"), QString::number(MaxNoteTextLength));
    // The bound goes in through replace, leaving only %1 for the test to fill with the path
    // through arg.
    const QString paragraphTooLong =
        QStringLiteral("File has a paragraph too long to import: %1 (a paragraph holds at most %2 "
                       "characters).")
            .replace(QStringLiteral("%2"), QString::number(MaxParagraphLength));
    const QChar w(u'w');
    const QChar newline(u'\n');
    // Text of exactly MaxNoteTextLength characters imports, and one character more is refused as
    // too large, Markdown included.
    QTest::newRow("text at the bound")
        << "at.txt" << MaxNoteTextLength << w << newline << qsizetype(80) << QString();
    QTest::newRow("text over the bound")
        << "over.txt" << MaxNoteTextLength + 1 << w << newline << qsizetype(80) << tooLarge;
    QTest::newRow("markdown over the bound")
        << "over.md" << MaxNoteTextLength + 1 << w << newline << qsizetype(80) << tooLarge;
    // With lineLength 0 the whole file is one paragraph. Exactly MaxParagraphLength characters
    // import; one more is refused.
    QTest::newRow("paragraph at the bound")
        << "line.txt" << MaxParagraphLength << w << newline << qsizetype(0) << QString();
    QTest::newRow("paragraph over the bound")
        << "line.txt" << MaxParagraphLength + 1 << w << newline << qsizetype(0) << paragraphTooLong;
    // Multi-byte characters count once each.
    QTest::newRow("accented paragraph at the bound")
        << "accents.txt" << MaxParagraphLength << QChar(0x00E9) << newline << qsizetype(0)
        << QString();
    // A line separator breaks a line inside its paragraph; a paragraph
    // separator ends one.
    QTest::newRow("line separators do not end a paragraph")
        << "lines.txt" << MaxParagraphLength + 1 << w << QChar(0x2028) << qsizetype(80)
        << paragraphTooLong;
    // With a paragraph separator every 80 characters, no paragraph comes near the bound, so
    // MaxParagraphLength + 1 characters import.
    QTest::newRow("paragraph separators end one") << "paragraphs.txt" << MaxParagraphLength + 1 << w
                                                  << QChar(0x2029) << qsizetype(80) << QString();
    // In the HTML file the newlines become <br> inside a single <p>, so the whole text stays one
    // paragraph.
    QTest::newRow("html line breaks do not end a paragraph")
        << "breaks.html" << MaxParagraphLength + 1 << w << newline << qsizetype(80)
        << paragraphTooLong;
    // Lines without a blank line between them make one Markdown paragraph.
    QTest::newRow("markdown paragraph over the bound")
        << "joined.md" << MaxParagraphLength + 1 << w << newline << qsizetype(80)
        << paragraphTooLong;
}

void ImportExportTest::importHoldsNotesToTheSizeBound() {
    QFETCH(QString, fileName);
    QFETCH(qsizetype, length);
    QFETCH(QChar, fill);
    QFETCH(QChar, lineEnd);
    QFETCH(qsizetype, lineLength);
    QFETCH(QString, message);
    QString text(length, fill);
    // With lineLength 80 the line ends fall at indices 79, 159 and so on. The lineLength > 0 test
    // skips the loop for rows that are one line.
    for (qsizetype end = lineLength - 1; lineLength > 0 && end < length; end += lineLength) {
        text[end] = lineEnd;
    }
    if (fileName.endsWith(QLatin1String(".html"))) {
        text = QStringLiteral("<p>") + text.replace(u'\n', QStringLiteral("<br>")) +
               QStringLiteral("</p>");
    }
    QVERIFY(writeBytes(path(fileName), text.toUtf8()));
    QString error;
    const auto note = m_service->importFile(path(fileName), 0, &error);
    QCOMPARE(note.has_value(), message.isEmpty());
    if (note) {
        // Line ends stay single characters in the plain text, so an imported note is exactly
        // length characters long.
        QCOMPARE(note->plainText.size(), length);
    } else {
        QCOMPARE(error, message.arg(path(fileName)));
        QCOMPARE(noteCount(), 0);
    }
}

void ImportExportTest::importFilePassesServiceMessages() {
    // Too large: refused before anything is read or created.
    const QString large = path(QStringLiteral("large.txt"));
    {
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 32 MiB plus one byte is more than a note may hold.
        QVERIFY(file.resize(qint64(32) * 1024 * 1024 + 1)); // sparse
    }
    QString error;
    QVERIFY(!m_service->importFile(large, 0, &error));
    // This is the same message given when the decoded text is over MaxNoteTextLength.
    QCOMPARE(error, QStringLiteral("File is too large to import: %1 (a note holds at most %2 "
                                   "characters).")
                        .arg(large)
                        .arg(MaxNoteTextLength));

    // Storage failure: its message comes through unchanged.
    QVERIFY(writeBytes(path(QStringLiteral("ok.txt")), "text"));
    // The file is valid and written before the disconnect, so only storage can fail, and its
    // message must arrive as it is.
    m_db->repository().disconnect();
    error.clear();
    QVERIFY(!m_service->importFile(path(QStringLiteral("ok.txt")), 0, &error));
    QCOMPARE(error, QStringLiteral("Database is not open."));
}

// The second file is never written, so the first is imported and kept, the error names the second
// path, and the third is never attempted. Once the gap is filled, all three import in list order.
// A fully successful run leaves the error string as it was, and an empty list gives an empty
// result.
void ImportExportTest::importFilesStopsAtFirstFailure() {
    const QStringList files = {path(QStringLiteral("one.txt")), path(QStringLiteral("two.txt")),
                               path(QStringLiteral("three.md"))};
    QVERIFY(writeBytes(files[0], "1"));
    QVERIFY(writeBytes(files[2], "## 3"));

    QString error;
    auto imported = m_service->importFiles(files, 0, &error);
    QCOMPARE(imported.size(), size_t(1));
    QCOMPARE(imported[0].title, QStringLiteral("one"));
    QCOMPARE(error, QStringLiteral("Cannot open file: %1").arg(files[1]));
    QCOMPARE(noteCount(), 1); // the third file was not tried

    QVERIFY(writeBytes(files[1], "2"));
    error = QStringLiteral("untouched");
    imported = m_service->importFiles(files, 0, &error);
    QCOMPARE(imported.size(), size_t(3));
    QCOMPARE(imported[0].title, QStringLiteral("one"));
    QCOMPARE(imported[1].title, QStringLiteral("two"));
    QCOMPARE(imported[2].title, QStringLiteral("three"));
    QCOMPARE(blocks(imported[2].contentHtml), QStringLiteral("h2:3"));
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(m_service->importFiles({}, 0, &error).empty());
}

// The expected file content for each format; the HTML row is filled with the stored HTML in the
// test. Plain text has no trailing newline, while Markdown puts a blank line after the heading and
// ends with a newline.
void ImportExportTest::exportNoteWritesEachFormat_data() {
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("expected"); // empty: the stored HTML
    QTest::newRow("text") << Format::PlainText << "T\na b \u00fc\U0001F600";
    QTest::newRow("Markdown") << Format::Markdown << "# T\n\na **b** \u00fc\U0001F600\n";
    QTest::newRow("HTML") << Format::Html << "";
}

void ImportExportTest::exportNoteWritesEachFormat() {
    QFETCH(Format, format);
    QFETCH(QString, expected);
    const qint64 id = makeNote(QStringLiteral("T"),
                               QStringLiteral("<h1>T</h1><p>a <b>b</b> \u00fc\U0001F600</p>"));
    QVERIFY(id > 0);
    if (expected.isEmpty())
        expected = m_notes->note(id, nullptr)->contentHtml;

    // Over an existing, longer file: its content is replaced.
    const QString target = path(QStringLiteral("out.any"));
    QVERIFY(writeBytes(target, QByteArray(10000, 'x')));
    QString error;
    QVERIFY2(m_service->exportNote(id, target, format, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QByteArray written = fileBytes(target);
#ifdef Q_OS_WIN
    written.replace("\r\n", "\n");
#else
    QVERIFY(!written.contains('\r'));
#endif
    QCOMPARE(QString::fromUtf8(written), expected);
}

// A missing note gets storage's message and no file is created. The call with a null pointer shows
// the error may be ignored. A path under directories that do not exist fails with the write
// message rather than creating them.
void ImportExportTest::exportNoteFailures() {
    const qint64 id = makeNote(QStringLiteral("T"), QStringLiteral("<p>x</p>"));
    QString error;

    // A note that does not exist: storage's message.
    QVERIFY(!m_service->exportNote(9999, path(QStringLiteral("a.txt")), Format::PlainText, &error));
    QCOMPARE(error, QStringLiteral("Note 9999 does not exist."));
    QVERIFY(!QFile::exists(path(QStringLiteral("a.txt"))));
    QVERIFY(
        !m_service->exportNote(9999, path(QStringLiteral("a.txt")), Format::PlainText, nullptr));

    const QString unwritable = path(QStringLiteral("no/such/dir/a.md"));
    error.clear();
    QVERIFY(!m_service->exportNote(id, unwritable, Format::Markdown, &error));
    QCOMPARE(error, QStringLiteral("Cannot write file: %1").arg(unwritable));

    // A disk that is full.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        error.clear();
        QVERIFY(!m_service->exportNote(id, QStringLiteral("/dev/full"), Format::Html, &error));
        QCOMPARE(error, QStringLiteral("Incomplete write: /dev/full"));
    }

    // Storage's messages come through unchanged.
    m_db->repository().disconnect();
    error.clear();
    QVERIFY(!m_service->exportNote(id, path(QStringLiteral("b.txt")), Format::PlainText, &error));
    QCOMPARE(error, QStringLiteral("Database is not open."));
}

// Three notes share one title, so they become Title.md, Title (2).md and Title (3).md in list
// order. The Markdown for a single paragraph is its text plus a newline.
void ImportExportTest::exportNotesNamesFilesAfterTitles() {
    const QString dir = m_files->path();
    std::vector<Note> notes;
    for (const char* body : {"<p>one</p>", "<p>two</p>", "<p>three</p>"}) {
        notes.push_back(
            *m_notes->note(makeNote(QStringLiteral("Title"), QString::fromLatin1(body)), nullptr));
    }
    QString error;
    QCOMPARE(m_service->exportNotes(notes, dir, Format::Markdown, &error), 3);
    QVERIFY(error.isEmpty());
    QCOMPARE(entries(dir), QStringList({"Title (2).md", "Title (3).md", "Title.md"}));
    QCOMPARE(fileBytes(path(QStringLiteral("Title.md"))), QByteArray("one\n"));
    QCOMPARE(fileBytes(path(QStringLiteral("Title (3).md"))), QByteArray("three\n"));

    // Again: the numbering goes on and nothing is overwritten.
    QCOMPARE(m_service->exportNotes(notes, dir, Format::Markdown, &error), 3);
    QCOMPARE(entries(dir).size(), 6);
    QCOMPARE(fileBytes(path(QStringLiteral("Title.md"))), QByteArray("one\n"));
    QCOMPARE(fileBytes(path(QStringLiteral("Title (6).md"))), QByteArray("three\n"));

    // Blank titles, percent signs, other formats.
    Note blank = notes[0];
    blank.title = QStringLiteral("   ");
    Note percent = notes[1];
    percent.title = QStringLiteral("100%1 done");
    // A blank title gives Untitled, and the same note listed twice gets a numbered second file.
    QCOMPARE(m_service->exportNotes({blank, percent, percent}, dir, Format::PlainText, &error), 3);
    QVERIFY(QFile::exists(path(QStringLiteral("Untitled.txt"))));
    QVERIFY(QFile::exists(path(QStringLiteral("100%1 done.txt"))));
    QVERIFY(QFile::exists(path(QStringLiteral("100%1 done (2).txt"))));
    QCOMPARE(m_service->exportNotes({blank}, dir, Format::Html, &error), 1);
    QVERIFY(QFile::exists(path(QStringLiteral("Untitled.html"))));
    // An empty list writes nothing and returns 0.
    QVERIFY(m_service->exportNotes({}, dir, Format::Html, &error) == 0);
}

// Every file must land inside the export directory, which is created on demand, and nothing else
// may appear under root. "." and ".." keep their dots and only gain the suffix, giving "..md" and
// "...md". "a/b" and "a\b" become the same base name, so the second is numbered.
void ImportExportTest::exportNotesKeepsHostileTitlesInside() {
    QTemporaryDir root;
    const QString dir = QDir(root.path()).filePath(QStringLiteral("export"));
    const QStringList titles = {QStringLiteral("../../x"), QStringLiteral("/etc/passwd"),
                                QStringLiteral("a/b"),     QStringLiteral("a\\b"),
                                QStringLiteral(".."),      QStringLiteral("."),
                                QStringLiteral("CON"),     QStringLiteral("x:y*z?"),
                                QString(300, u'\u00e9'),   QString(300, u'/')};
    std::vector<Note> notes;
    for (const QString& title : titles)
        notes.push_back(*m_notes->note(makeNote(title, QStringLiteral("<p>x</p>")), nullptr));

    QString error;
    QCOMPARE(m_service->exportNotes(notes, dir, Format::Markdown, &error),
             static_cast<int>(titles.size()));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(entries(root.path()), QStringList{QStringLiteral("export")});
    const QStringList written = entries(dir);
    QCOMPARE(written.size(), titles.size());
    // Base names here end at 239 UTF-8 bytes: 300 é of two bytes each are cut to 239 / 2, which is
    // 119 characters, while 300 slashes become 239 one-byte underscores.
    const QString longName = QString(239 / 2, u'\u00e9') + QStringLiteral(".md");
    const QString slashes = QString(239, u'_');
    for (const QString& expected :
         {QStringLiteral(".._.._x.md"), QStringLiteral("_etc_passwd.md"), QStringLiteral("a_b.md"),
          QStringLiteral("a_b (2).md"), QStringLiteral("...md"), QStringLiteral("..md"),
          QStringLiteral("_CON.md"), QStringLiteral("x_y_z_.md"), longName,
          slashes + QStringLiteral(".md")}) {
        QVERIFY2(written.contains(expected), qPrintable(expected));
    }
    // Every written name, numbered ones included, must fit in 255 UTF-8 bytes.
    for (const QString& name : written)
        QVERIFY2(name.toUtf8().size() <= 255, qPrintable(name));
}

// Title.md links to a file outside the export directory, and Title (2).md is a link to a missing
// file. The export must not write through either: the linked file keeps its content, the missing
// target is not created, the note goes to Title (3).md, and Title.md stays a link.
void ImportExportTest::exportNotesNeverFollowsLinks() {
    const QString dir = m_files->path();
    QTemporaryDir outside;
    const QString victim = QDir(outside.path()).filePath(QStringLiteral("victim.txt"));
    QVERIFY(writeBytes(victim, "precious"));
    QVERIFY(QFile::link(victim, path(QStringLiteral("Title.md"))));
    const QString missing = QDir(outside.path()).filePath(QStringLiteral("created.txt"));
    QVERIFY(QFile::link(missing, path(QStringLiteral("Title (2).md"))));

    const Note note =
        *m_notes->note(makeNote(QStringLiteral("Title"), QStringLiteral("<p>new</p>")), nullptr);
    QString error;
    QCOMPARE(m_service->exportNotes({note}, dir, Format::Markdown, &error), 1);
    QCOMPARE(fileBytes(victim), QByteArray("precious"));
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(fileBytes(path(QStringLiteral("Title (3).md"))), QByteArray("new\n"));
    QVERIFY(QFileInfo(path(QStringLiteral("Title.md"))).isSymLink());
}

// A blank directory is refused with its own message. Nested directories that do not exist are
// created. A path below a regular file cannot be created, so nothing is exported and 0 is
// returned.
void ImportExportTest::exportNotesDirectories() {
    const Note note =
        *m_notes->note(makeNote(QStringLiteral("N"), QStringLiteral("<p>x</p>")), nullptr);
    QString error;
    QCOMPARE(m_service->exportNotes({note}, QStringLiteral("  "), Format::PlainText, &error), 0);
    QCOMPARE(error, QStringLiteral("Export directory is required."));

    const QString nested = path(QStringLiteral("a/b/c"));
    error.clear();
    QCOMPARE(m_service->exportNotes({note}, nested, Format::PlainText, &error), 1);
    QVERIFY(error.isEmpty());
    QCOMPARE(fileBytes(QDir(nested).filePath(QStringLiteral("N.txt"))), QByteArray("x"));

    QVERIFY(writeBytes(path(QStringLiteral("file")), "x"));
    const QString underFile = path(QStringLiteral("file/sub"));
    QCOMPARE(m_service->exportNotes({note}, underFile, Format::PlainText, &error), 0);
    QCOMPARE(error, QStringLiteral("Cannot create directory: %1").arg(underFile));
}

// gone keeps the first note's body but has an id that is not stored. exportNotes looks each note
// up by id, so only A.html is written, the storage message is returned, and C is never tried; the
// return value counts the files written.
void ImportExportTest::exportNotesStopsAtFirstFailure() {
    const QString dir = m_files->path();
    const Note first =
        *m_notes->note(makeNote(QStringLiteral("A"), QStringLiteral("<p>a</p>")), nullptr);
    Note gone = first;
    gone.id = 4242;
    gone.title = QStringLiteral("B");
    Note third = first;
    third.title = QStringLiteral("C");

    QString error;
    QCOMPARE(m_service->exportNotes({first, gone, third}, dir, Format::Html, &error), 1);
    QCOMPARE(error, QStringLiteral("Note 4242 does not exist."));
    QCOMPARE(entries(dir), QStringList{QStringLiteral("A.html")});
}

// Export turns the h2, bold, italic, link and both list kinds into Markdown, and the colon in the
// title becomes an underscore in the file name. Imported back, the note takes its title from the
// file name, since the file has no level-one heading, and keeps the same blocks. markdownFromHtml
// on that body gives the file's text without its final newline.
void ImportExportTest::markdownFilesRoundTrip() {
    const QString html = QStringLiteral("<h2>Plan</h2><p>Do <b>this</b> and <i>that</i> "
                                        "<a href=\"http://e.org\">here</a></p>"
                                        "<ul><li>one</li><li>two</li></ul><ol><li>first</li></ol>");
    const Note note = *m_notes->note(makeNote(QStringLiteral("Plan: Q3"), html), nullptr);
    const QString dir = m_files->path();
    QString error;
    QCOMPARE(m_service->exportNotes({note}, dir, Format::Markdown, &error), 1);
    const QString file = path(QStringLiteral("Plan_ Q3.md"));
    QCOMPARE(
        QString::fromUtf8(fileBytes(file)),
        QStringLiteral("## Plan\n\nDo **this** and *that* [here](http://e.org)\n\n- one\n- two\n"
                       "\n1. first\n"));

    const auto imported = m_service->importFile(file, 0, &error);
    QVERIFY2(imported, qPrintable(error));
    QCOMPARE(imported->title, QStringLiteral("Plan_ Q3"));
    QCOMPARE(blocks(imported->contentHtml),
             QStringLiteral("h2:Plan|p:Do this and that here|li:one|li:two|li:first"));
    QCOMPARE(ImportExportService::markdownFromHtml(imported->contentHtml) + u'\n',
             QString::fromUtf8(fileBytes(file)));
}

// QTEST_MAIN supplies main() for this test object. The .moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(ImportExportTest)
#include "tst_import_export.moc"
