// Notes written as Markdown and read back: the export must be stable through
// the program's own reader, keep the note's blocks, and mean the same to the
// CommonMark reference implementation (cmark).

#include "core/services/ImportExportService.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QXmlStreamReader>

#include <vector>

using quillarium::core::services::ImportExportService;

namespace {

// Inline text as runs of one set of marks: "{b}" bold, "{i}" italic, "{c}"
// code, "{a=href}" link; "{}" plain. A line break is "\n".
struct Marked {
    // The characters of the run; marks holds one entry per UTF-16 unit of this string, so the two
    // stay the same length and index i of one matches index i of the other.
    QString text;
    std::vector<QString> marks;

    // Appends the piece and repeats its mark once for each of the piece's UTF-16 units, which
    // keeps text and marks in step.
    void add(const QString& piece, const QString& mark) {
        text += piece;
        marks.insert(marks.end(), static_cast<size_t>(piece.size()), mark);
    }
    // Whether a blank is bold or italic does not show, and Markdown does not
    // always keep it.
    QString render() const {
        // Writes "{mark}" before the first character and again wherever the mark changes. For
        // example, text "a b" all marked "b" gives "{b}a{} {b}b", because the blank's mark is
        // cleared.
        QString out;
        QString previous;
        for (size_t i = 0; i < marks.size(); ++i) {
            const QChar c = text[static_cast<qsizetype>(i)];
            QString mark = marks[i];
            // Blanks inside code spans and links keep their mark, since there the blank belongs to
            // the span. Any other blank drops its mark so that it cannot split or join runs.
            if (c.isSpace() && !mark.contains(u'c') && !mark.startsWith(u'a'))
                mark.clear();
            if (i == 0 || mark != previous)
                out += u'{' + mark + u'}';
            out += c;
            previous = mark;
        }
        return out;
    }
};

// A format counts as code only if the literal family name "monospace" is among its font families.
bool isMonospace(const QTextCharFormat& format) {
    return format.fontFamilies().toStringList().contains(QStringLiteral("monospace"));
}

// A block flagged with non-breakable lines counts as code even when it is empty. An unflagged
// block counts as code only if it has text and every fragment is monospace, so a paragraph made
// wholly of inline code is also treated as a code block.
bool isCodeBlock(const QTextBlock& block) {
    if (block.blockFormat().nonBreakableLines())
        return true;
    if (block.text().trimmed().isEmpty())
        return false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (!isMonospace(it.fragment().charFormat()))
            return false;
    }
    return true;
}

// Gives each fragment a mark in the order "a=", "b", "c", "i", the same order the cmark side
// builds, so the two renderings can be compared as strings. A link takes the place of bold, and
// bold is ignored in headings.
QString blockInline(const QTextBlock& block, bool heading) {
    Marked marked;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        QString mark;
        if (format.isAnchor() && !format.anchorHref().isEmpty())
            mark += QStringLiteral("a=") + format.anchorHref();
        else if (!heading && format.fontWeight() >= 700)
            mark += u'b';
        if (isMonospace(format))
            mark += u'c';
        if (format.fontItalic())
            mark += u'i';
        QString text = fragment.text();
        // Line breaks inside a block arrive as the Unicode line separator and are compared as
        // "\n", the same character the cmark side adds for a hard break.
        text.replace(QChar::LineSeparator, u'\n');
        // Blanks carry no marks in Markdown.
        marked.add(text, text.trimmed().isEmpty() ? QString() : mark);
    }
    // Trimmed, as Markdown trims every line.
    qsizetype start = 0;
    // Finds the first and last non-blank characters so that the marks can be cut to the same range
    // as the text.
    qsizetype end = marked.text.size();
    while (start < end && marked.text[start].isSpace())
        ++start;
    while (end > start && marked.text[end - 1].isSpace())
        --end;
    // Rebuilds the run from the kept range only, so render never sees the dropped blanks at either
    // end.
    Marked trimmed;
    for (qsizetype i = start; i < end; ++i)
        trimmed.add(QString(marked.text[i]), marked.marks[static_cast<size_t>(i)]);
    return trimmed.render();
}

// The blocks of a note as "kind:text" joined with "|": "h<level>", "ul", "ol",
// "check" / "done" (checklist lines, without the mark), "q" (quoted), "pre"
// and "p". Empty blocks are left out.
QString noteStructure(const QString& html) {
    // Builds the structure from the document the HTML loads into, so notes are judged by their
    // blocks and formats, not by the markup they were written in.
    QTextDocument document;
    document.setHtml(html);
    QStringList parts;
    // A code block with several lines loads as several blocks. inPre joins each following code
    // block onto the last "pre:" part, with a newline in between.
    bool inPre = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // An empty monospace block right after code is a blank line inside the same code block, as
        // in the "code block" row, so it continues the part instead of ending it.
        if (isCodeBlock(block) ||
            (inPre && block.text().isEmpty() && isMonospace(block.charFormat()))) {
            QString line = block.text();
            // Non-breaking spaces in code compare as plain spaces, which is what the cmark text
            // and the exported Markdown contain.
            line.replace(QChar::Nbsp, u' ');
            if (inPre)
                parts.last() += u'\n' + line;
            else
                parts.append(QStringLiteral("pre:") + line);
            inPre = true;
            continue;
        }
        // Blank lines at the end of a code block are removed, because the cmark side also drops
        // the code's trailing newline.
        if (inPre) {
            while (parts.last().endsWith(u'\n'))
                parts.last().chop(1);
        }
        inPre = false;
        const QString text = block.text().trimmed();
        if (text.isEmpty())
            continue;
        const QTextBlockFormat format = block.blockFormat();
        QString kind = QStringLiteral("p");
        // Bold is ignored in headings, so a heading's own weight does not show as a mark.
        QString inlineText = blockInline(block, format.headingLevel() > 0);
        if (format.headingLevel() > 0) {
            kind = QStringLiteral("h%1").arg(format.headingLevel());
        } else if (const QTextList* list = block.textList()) {
            // A decimal list is "ol"; a list of any other style is "ul".
            kind = list->format().style() == QTextListFormat::ListDecimal ? QStringLiteral("ol")
                                                                          : QStringLiteral("ul");
        } else if (text.startsWith(u'\u2610') || text.startsWith(u'\u2611')) {
            kind = text.startsWith(u'\u2610') ? QStringLiteral("check") : QStringLiteral("done");
            // Past the mark and the blank after it.
            const qsizetype mark = inlineText.indexOf(text.front());
            inlineText.remove(mark, 1);
            if (inlineText.size() > mark && inlineText[mark] == u' ')
                inlineText.remove(mark, 1);
            if (inlineText.startsWith(QStringLiteral("{}{")))
                inlineText.remove(0, 2);
        } else if (format.leftMargin() >= 40 && format.rightMargin() >= 40) {
            kind = QStringLiteral("q");
        }
        parts.append(kind + u':' + inlineText);
    }
    return parts.join(u'|');
}

// The same description of what cmark reads in `markdown`, from its XML.
QString cmarkStructure(const QString& markdown, QString* error) {
    // Pipes the Markdown into cmark as UTF-8 and reads its XML. Its output uses the "kind:text"
    // format of noteStructure, so the two results can be compared directly.
    QProcess cmark;
    cmark.start(QStringLiteral("cmark"), {QStringLiteral("--to"), QStringLiteral("xml")});
    if (!cmark.waitForStarted()) {
        *error = QStringLiteral("cmark does not start");
        return {};
    }
    cmark.write(markdown.toUtf8());
    cmark.closeWriteChannel();
    cmark.waitForFinished();
    // The XML is read only after cmark has finished and all of its output has been collected.
    QXmlStreamReader xml(cmark.readAllStandardOutput());

    QStringList parts;
    // A stack of the inline marks that are open; an end element pops the most recent one.
    QStringList marks;  // the open inline marks
    // A stack of the list and quote elements that enclose the current paragraph.
    QStringList blocks; // the open blocks
    // The text of the heading or paragraph being read. It is reset when each block starts.
    Marked current;
    QString kind;
    // Because it tests membership, a nested repeat of the same mark (strong inside strong) adds
    // that mark only once.
    const auto mark = [&] {
        // In the order "a=", "b", "c", "i".
        QString ordered;
        for (const QString& m : std::as_const(marks))
            if (m.startsWith(u'a'))
                ordered += m;
        for (const QChar c : {u'b', u'c', u'i'})
            if (marks.contains(QString(c)))
                ordered += c;
        return ordered;
    };
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.name().toString();
        if (xml.isStartElement()) {
            if (name == u"heading") {
                // The level comes straight from cmark's attribute, so a level-2 heading gives
                // "h2".
                kind = u'h' + xml.attributes().value(QStringLiteral("level")).toString();
                current = Marked();
            } else if (name == u"paragraph") {
                // A paragraph in a list item takes the list's kind even if the list is inside a
                // quote. "ordered" anywhere on the stack makes it "ol".
                if (blocks.contains(QStringLiteral("item")))
                    kind = blocks.contains(QStringLiteral("ordered")) ? QStringLiteral("ol")
                                                                      : QStringLiteral("ul");
                else if (blocks.contains(QStringLiteral("block_quote")))
                    kind = QStringLiteral("q");
                else
                    kind = QStringLiteral("p");
                current = Marked();
            } else if (name == u"list") {
                blocks.append(xml.attributes().value(QStringLiteral("type")) == u"ordered"
                                  ? QStringLiteral("ordered")
                                  : QStringLiteral("bullet"));
            } else if (name == u"item" || name == u"block_quote") {
                blocks.append(name);
            } else if (name == u"code_block") {
                // readElementText reads through the end tag, so a code block never reaches the
                // end-element branch. Its single trailing newline is removed here.
                QString code = xml.readElementText();
                if (code.endsWith(u'\n'))
                    code.chop(1);
                parts.append(QStringLiteral("pre:") + code);
            } else if (name == u"text") {
                // Reading the text also consumes its end tag, and the text takes whatever marks
                // are open at that point.
                current.add(xml.readElementText(), mark());
            } else if (name == u"code") {
                // Code has no child elements, so its "c" mark is pushed only for its own text and
                // popped straight away.
                marks.append(QStringLiteral("c"));
                current.add(xml.readElementText(), mark());
                marks.removeLast();
            } else if (name == u"strong") {
                marks.append(QStringLiteral("b"));
            } else if (name == u"emph") {
                marks.append(QStringLiteral("i"));
            } else if (name == u"link") {
                marks.append(QStringLiteral("a=") +
                             xml.attributes().value(QStringLiteral("destination")).toString());
            } else if (name == u"softbreak") {
                // A soft break joins the lines with a plain blank, so "> one\n> two" reads as "one
                // two".
                current.add(QStringLiteral(" "), QString());
            } else if (name == u"linebreak") {
                // A hard break becomes an unmarked "\n", matching the line separator that
                // noteStructure converts.
                current.add(QStringLiteral("\n"), QString());
            } else if (name != u"document") {
                *error = QStringLiteral("cmark reads an element the note cannot hold: ") + name;
                return {};
            }
        } else if (xml.isEndElement()) {
            if (name == u"heading" || name == u"paragraph") {
                QString text = current.render();
                // cmark has no task lists, so a bullet paragraph that begins with "[ ] " or "[x] "
                // is treated as a checklist line. Its first four characters are cut off before
                // rendering, so their marks cannot leak into the result.
                if (kind == u"ul" && (current.text.startsWith(QStringLiteral("[ ] ")) ||
                                      current.text.startsWith(QStringLiteral("[x] ")))) {
                    kind = current.text.startsWith(QStringLiteral("[ ]")) ? QStringLiteral("check")
                                                                          : QStringLiteral("done");
                    Marked rest;
                    for (qsizetype i = 4; i < current.text.size(); ++i)
                        rest.add(QString(current.text[i]), current.marks[static_cast<size_t>(i)]);
                    text = rest.render();
                }
                // Each heading or paragraph becomes one part when its element ends, after all of
                // its inline text has been added.
                parts.append(kind + u':' + text);
            } else if (name == u"strong" || name == u"emph" || name == u"link") {
                // Ends of inline elements are matched to their starts by nesting, so popping the
                // last mark closes the right one.
                marks.removeLast();
            } else if (name == u"list" || name == u"item" || name == u"block_quote") {
                blocks.removeLast();
            }
        }
    }
    return parts.join(u'|');
}

// Loads the HTML into a document and writes it back, so test input takes the form the document
// itself produces before the service sees it.
QString normalized(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toHtml();
}

} // namespace

class MarkdownRoundTripTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void notes_data();
    void notes();
    void exportedText_data();
    void exportedText();
    void importedMarkdown_data();
    void importedMarkdown();

private:
    // Set in initTestCase; the run stops there if cmark cannot be found.
    bool m_haveCmark = false;
};

void MarkdownRoundTripTest::initTestCase() {
    m_haveCmark = !QStandardPaths::findExecutable(QStringLiteral("cmark")).isEmpty();
    // A failure in initTestCase stops the whole run, so no row is tried without cmark.
    if (!m_haveCmark)
        QFAIL("cmark is needed (scripts/install-deps.sh installs it)");
}

// Notes as the editor stores them: each alone and mixed.
void MarkdownRoundTripTest::notes_data() {
    QTest::addColumn<QString>("html");
    // When false, the row checks stability and structure against the program's own reader, but not
    // against cmark.
    QTest::addColumn<bool>("likeCmark");
    QTest::newRow("paragraphs") << "<p>first</p><p>second</p><p>third</p>" << true;
    QTest::newRow("headings") << "<h1>One</h1><h2>Two</h2><h3>Three <b>b</b></h3><h6>Six</h6>"
                              << true;
    QTest::newRow("bullets") << "<ul><li>a</li><li>b</li></ul><p>after</p>" << true;
    QTest::newRow("numbers") << "<ol><li>a</li><li>b</li><li>c</li></ol><p>after the list</p>"
                             << true;
    QTest::newRow("two kinds of list")
        << "<ul><li>a</li></ul><ol><li>b</li></ol><ul><li>c</li></ul>" << true;
    QTest::newRow("inline") << "<p>a <b>bold</b> <i>it</i> <b><i>both</i></b> "
                               "<code>code</code> <a href=\"http://e.org/a_b?c=1\">link</a></p>"
                            << true;
    QTest::newRow("adjacent formats")
        << "<p><b>a</b> <i>b</i> <b><i>c</i></b> <i>d <b>e</b></i> <b>f <i>g</i></b></p>" << true;
    // Inside a word, CommonMark's rules for runs of asterisks decide
    // differently; the program's own reader still reads it back.
    QTest::newRow("formats inside a word")
        << "<p><b>a</b><i>b</i><b><i>c</i></b><i>d</i>e<b>f</b></p>" << false;
    QTest::newRow("italic around bold") << "<p><i>a <b>b</b> c</i></p>" << true;
    QTest::newRow("code with backticks")
        << "<p>x <code>a`b``c</code> <code>`edge`</code></p>" << true;
    QTest::newRow("code block") << "<p>before</p><pre>int a = 1;\n  if (a) {\n\n    "
                                   "b(\"*x*\");\n  }</pre><p>after</p>"
                                << true;
    QTest::newRow("code block with fences") << "<pre>```\nnot a fence\n````</pre><p>x</p>" << true;
    QTest::newRow("checklist") << "<p>\u2610 buy milk</p><p>\u2611 <b>done</b> thing</p>"
                                  "<p>plain</p>"
                               << true;
    QTest::newRow("quote") << "<blockquote><p>quoted <i>words</i></p><p>more</p></blockquote>"
                              "<p>after</p>"
                           << true;
    QTest::newRow("special characters")
        << "<p>a*b_c`d[e]f\\g 2 * 3 snake_case_name *star _under a_ [x](y) &lt;b&gt; "
           "AT&amp;T &amp;amp; a\\*b \\\\ back\\</p>"
        << true;
    QTest::newRow("block starts")
        << "<p># not a heading</p><p>- not a list</p><p>+ plus</p><p>1. not a number</p>"
           "<p>2) nor this</p><p>&gt; not a quote</p><p>---</p><p>***</p><p>___</p>"
           "<p>```</p><p>~~~</p><p>=</p><p>[ref]: http://x</p><p>    indented</p>"
        << true;
    QTest::newRow("markers in items") << "<ul><li># h</li><li>- d</li><li>1. n</li>"
                                         "</ul>"
                                      << true;
    QTest::newRow("line breaks") << "<p>one<br>two<br># three</p><blockquote><p>q1<br>q2</p>"
                                    "</blockquote>"
                                 << true;
    QTest::newRow("empty lines at the ends") << "<p></p><p></p><p>middle</p><p></p><p></p>" << true;
    QTest::newRow("link text with brackets")
        << "<p><a href=\"http://e.org/x\">a [b] c</a> <a href=\"u\"><i>it</i></a></p>" << true;
    QTest::newRow("asterisk inside emphasis") << "<p><i>a * b</i> <b>c * d</b></p>" << true;
    QTest::newRow("bracket before a link") << "<p>[x <a href=\"u\">l</a>]</p>" << true;
    QTest::newRow("backslashes in an address")
        << "<p><a href=\"https://e.org/a\\\\\\b\">l</a></p>" << true;
    QTest::newRow("wide code span first") << "<p><code>a``b</code> c</p>" << true;
    QTest::newRow("item starting with a link")
        << "<ul><li><a href=\"u\">x</a> y</li><li><a href=\"v\"> </a>z</li></ul>" << true;
    QTest::newRow("blank between links in emphasis")
        << "<p><i><a href=\"u\">a</a><a href=\"v\"> b</a></i></p>" << true;
    QTest::newRow("backtick in an address") << "<p><a href=\"u`v\">l</a> x`</p>" << true;
    QTest::newRow("asterisks in addresses")
        << "<p><a href=\"u*\">a</a> b<a href=\"*v\">c</a></p>" << true;
    QTest::newRow("underscores in addresses")
        << "<p><a href=\"u/_x\">a</a> <a href=\"v/_\">b</a></p>" << true;
    QTest::newRow("asterisk after a blank of emphasis") << "<p><i>a </i>* b</p>" << true;
    QTest::newRow("asterisk before a blank of emphasis") << "<p>x *<i> y</i></p>" << true;
    QTest::newRow("everything")
        << "<h1>Plan</h1><p>Intro with <b>bold</b>, <i>italic</i> and <code>x*y</code>.</p>"
           "<ul><li>one</li><li>two <a href=\"http://e.org\">link</a></li></ul>"
           "<p>\u2610 task</p><ol><li>first</li><li>second</li></ol>"
           "<blockquote><p>quote</p></blockquote><pre>code</pre><h2>End</h2><p>bye</p>"
        << true;
}

void MarkdownRoundTripTest::notes() {
    QFETCH(QString, html);
    QFETCH(bool, likeCmark);
    // The note goes through three steps: normalized HTML, then Markdown, then HTML read back from
    // that Markdown and normalized the same way.
    const QString stored = normalized(html);
    const QString markdown = ImportExportService::markdownFromHtml(stored);
    const QString imported = normalized(ImportExportService::htmlFromMarkdown(markdown));

    // Stable: reading and writing again gives the same text.
    QCOMPARE(ImportExportService::markdownFromHtml(imported), markdown);
    // The blocks and their formatting come back.
    QCOMPARE(noteStructure(imported), noteStructure(stored));
    // And CommonMark reads the same.
    if (!likeCmark)
        return;
    QString error;
    // cmark reads the exported Markdown, and its result is compared with the stored note rather
    // than with the reimported one.
    const QString cmark = cmarkStructure(markdown, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(cmark, noteStructure(stored));
}

void MarkdownRoundTripTest::exportedText_data() {
    // Each row pairs stored HTML with the exact Markdown text the export must produce.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("markdown");
    QTest::newRow("blank line between blocks") << "<h1>T</h1><p>a</p><p>b</p>"
                                               << "# T\n\na\n\nb";
    QTest::newRow("tight lists") << "<ul><li>a</li><li>b</li></ul><ol><li>c</li><li>d</li></ol>"
                                    "<p>e</p>"
                                 << "- a\n- b\n\n1. c\n2. d\n\ne";
    QTest::newRow("checklist") << "<p>\u2610 a</p><p>\u2611 b</p>"
                               << "- [ ] a\n- [x] b";
    // The code span is fenced with two backticks because its content holds one. The code block
    // holds three backticks, so it gets a fence of four, and its non-breaking space is written as
    // a plain blank.
    QTest::newRow("code") << "<p>x <code>a`b</code></p><pre>``` \u00a0in</pre>"
                          << "x ``a`b``\n\n````\n```  in\n````";
    QTest::newRow("ordinary text stays readable")
        << "<p>It's 2 * 3 = 6, snake_case, C:\\Users, a &lt; b &amp; c (really) [sic]!</p>"
        << "It's 2 * 3 = 6, snake_case, C:\\Users, a < b & c (really) [sic]!";
    QTest::newRow("escapes where needed")
        << "<p>*a* _b_ `c` [d](e) &lt;b&gt; &amp;amp;</p><p># h</p><p>1. x</p>"
        << "\\*a\\* \\_b\\_ \\`c\\` [d\\](e) \\<b> \\&amp;\n\n\\# h\n\n1\\. x";
    QTest::newRow("quote") << "<blockquote><p>a</p><p>b</p></blockquote>"
                           << "> a\n>\n> b";
    // The blank and the parentheses in the address are percent-encoded, and the "]" in the link
    // text is escaped.
    QTest::newRow("link address") << "<p><a href=\"http://e.org/x y(1)\">a]b</a></p>"
                                  << "[a\\]b](http://e.org/x%20y%281%29)";
    QTest::newRow("backslash in a link address") << "<p><a href=\"http://e.org/a\\b\">l</a></p>"
                                                 << "[l](http://e.org/a\\\\b)";
    QTest::newRow("marks in a link address") << "<p><a href=\"http://e.org/a_b/_c*`\">l</a></p>"
                                             << "[l](http://e.org/a_b/\\_c\\*\\`)";
    QTest::newRow("blank after code in a link")
        << "<p><a href=\"u\"><code>b </code></a><a href=\"u\">c</a></p>"
        << "[`b`](u)[ c](u)";
    // The leading bracket is escaped so that the item is not read back as a checklist line.
    QTest::newRow("item like a task") << "<ul><li>[ ] not a task</li></ul>"
                                      << "- \\[ ] not a task";
}

void MarkdownRoundTripTest::exportedText() {
    QFETCH(QString, html);
    QFETCH(QString, markdown);
    QCOMPARE(ImportExportService::markdownFromHtml(normalized(html)), markdown);
}

// Markdown written elsewhere: what the reader makes of the constructs the
// writer uses, and the text around them.
void MarkdownRoundTripTest::importedMarkdown_data() {
    // Each expected structure is written in noteStructure's "kind:text" format with its "{mark}"
    // runs.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("structure");
    QTest::newRow("escapes") << "\\*a\\* \\_b\\_ \\` \\\\ \\q \\<b> \\&amp;"
                             << "p:{}*a* _b_ ` \\ \\q <b> &amp;";
    // Both lowercase and uppercase x mark a task as done; a bullet without a box stays "ul".
    QTest::newRow("tasks") << "- [ ] open\n- [x] done\n- [X] also\n- plain"
                           << "check:{}open|done:{}done|done:{}also|ul:{}plain";
    // Lines of a quote are joined with a blank, and a line with only ">" starts a new quoted
    // paragraph.
    QTest::newRow("quote") << "> one\n> two\n>\n> three\n\nafter"
                           << "q:{}one two|q:{}three|p:{}after";
    // A quote nested in a quote comes out as a single "q" block.
    QTest::newRow("nested quote") << ">> deep"
                                  << "q:{}deep";
    QTest::newRow("long fence") << "````\n```\ncode\n```\n````"
                                << "pre:```\ncode\n```";
    QTest::newRow("code span") << "a `` b`c `` d"
                               << "p:{}a {c}b`c{} d";
    QTest::newRow("hard break") << "one\\\ntwo"
                                << "p:{}one\ntwo";
}

void MarkdownRoundTripTest::importedMarkdown() {
    QFETCH(QString, markdown);
    QFETCH(QString, structure);
    // The reader's HTML is passed in without normalizing it, since noteStructure loads it into a
    // document anyway.
    QCOMPARE(noteStructure(ImportExportService::htmlFromMarkdown(markdown)), structure);
}

// Runs every slot of the class as a test, with each _data slot supplying rows to the slot of the
// same name.
QTEST_MAIN(MarkdownRoundTripTest)
#include "tst_markdown_roundtrip.moc"
