/*
 * Tests ImportExportService's conversions from Markdown to HTML and from HTML to Markdown, and its
 * shallowHtml reducer, by reading results back through QTextDocument. The helpers in the anonymous
 * namespace turn converted HTML into short strings: structure lists the block kinds, fragments
 * lists the inline formats of the first non-empty block, and inlineByExpressions gives a
 * regular-expression reference for emphasis and links. Each data-driven slot pairs a _data table
 * with a test slot that QtTest runs once per row through QFETCH. The timing tests convert large
 * repeated inputs under a time bound, and the shallowHtml tests check that ordinary HTML passes
 * unchanged while deep nesting, crowded images and long lists are cut down.
 */
#include "core/services/ImportExportService.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <map>
#include <utility>

using quillarium::core::services::ImportExportService;

namespace {

// A code block line: set in a monospace font throughout. (Read back from the
// editor's HTML, a code block is no longer marked as one.)
bool isCode(const QTextBlock& block) {
    // A preformatted block counts as code even when it is empty, so blank lines inside a fence are
    // kept as code lines.
    if (block.blockFormat().nonBreakableLines())
        return true;
    // An empty block has no fragments, so without this check the loop below would not run and
    // every empty line would count as code.
    if (block.text().isEmpty())
        return false;
    // Every fragment must name monospace; a single other fragment makes the block a paragraph. For
    // example, in "a `c`" the fragment "a " is not monospace, so the result is false.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QStringList families = it.fragment().charFormat().fontFamilies().toStringList();
        if (!families.contains(QStringLiteral("monospace")))
            return false;
    }
    return true;
}

// The blocks of a document as "kind:text" joined with "|": "h<level>", "ul<n>"
// or "ol<n>" (n numbers the lists in order of appearance), "pre" (consecutive
// preformatted blocks joined with "\n") and "p". Empty blocks outside code are
// skipped.
QString structure(const QString& html) {
    // A fresh document for each call, so the list pointers used as keys below belong only to this
    // parse.
    QTextDocument document;
    document.setHtml(html);
    QStringList parts;
    // emplace does not overwrite an existing key, so the first block of a list assigns the next
    // number and later blocks of that list find it. For "- a\n# H\n- b", the two list objects get
    // 1 and 2, giving ul1 and ul2.
    std::map<const QTextList*, int> listNumbers;
    bool inPre = false;
    int blankInPre = 0; // empty blocks since the last code line
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (isCode(block)) {
            // Empty blocks between code lines come back as extra newlines. For "x", one empty
            // block and "y", the result is "x\n\ny", whether or not the empty block is itself
            // code.
            if (inPre)
                parts.last() += QString(blankInPre + 1, u'\n') + text;
            else
                parts.append(QStringLiteral("pre:") + text);
            inPre = true;
            blankInPre = 0;
            continue;
        }
        // Empty non-code blocks are dropped. A count left over from before a paragraph does no
        // harm, because the next code block after a paragraph starts a new part and resets it.
        if (text.isEmpty()) {
            ++blankInPre;
            continue;
        }
        // A non-empty non-code block ends the code run, so a later code block starts a new "pre:"
        // part.
        inPre = false;
        QString kind = QStringLiteral("p");
        // The heading level is checked first, so a heading inside a list still reports as
        // h<level>.
        if (const int level = block.blockFormat().headingLevel(); level > 0) {
            kind = QStringLiteral("h%1").arg(level);
        } else if (const QTextList* list = block.textList()) {
            const auto [it, added] =
                listNumbers.emplace(list, static_cast<int>(listNumbers.size()) + 1);
            // Only the decimal style counts as numbered; lettered or other ordered styles are
            // reported as ul.
            const bool numbered = list->format().style() == QTextListFormat::ListDecimal;
            kind = (numbered ? QStringLiteral("ol") : QStringLiteral("ul")) +
                   QString::number(it->second);
        }
        parts.append(kind + u':' + text);
    }
    return parts.join(u'|');
}

// The fragments of the first non-empty block as "text" with markers:
// [b] bold, [i] italic, [c] code, [a=href] link.
QString fragments(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    QTextBlock block = document.begin();
    // Leading empty blocks are skipped. If every block is empty, block ends up invalid, no
    // fragment is listed and the result is empty.
    while (block.isValid() && block.text().isEmpty())
        block = block.next();
    QStringList parts;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        QString marks;
        // QFont::Bold is 700, so heavier weights also count as bold and 600 does not.
        if (format.fontWeight() >= 700)
            marks += QStringLiteral("[b]");
        if (format.fontItalic())
            marks += QStringLiteral("[i]");
        if (format.fontFamilies().toStringList().contains(QStringLiteral("monospace")))
            marks += QStringLiteral("[c]");
        if (format.isAnchor())
            marks += QStringLiteral("[a=") + format.anchorHref() + u']';
        // Markers follow in the fixed order b, i, c, a; for example "***x***" gives "x"[b][i].
        parts.append(u'"' + fragment.text() + u'"' + marks);
    }
    return parts.join(u' ');
}

// The emphasis and link rules written as the regular expressions they stand
// for; the converter must give the same result on text without backslashes
// and backticks. (A link address never holds markup made by the rules
// before, hence the "<" in the last one.)
QString inlineByExpressions(QString text) {
    // The list is static, so the expressions are compiled once across the tens of thousands of
    // calls from inlineMatchesTheExpressions. Order matters: the strong rules run before the
    // emphasis rules, whose lookarounds refuse neighbouring asterisks or underscores, and the
    // underscore rules need non-letter, non-digit neighbours, so snake_case_name stays unchanged.
    static const std::pair<QRegularExpression, QString> rules[] = {
        {QRegularExpression(QStringLiteral("\\*\\*(?!\\s)([^*]+)(?<!\\s)\\*\\*")),
         QStringLiteral("<strong>\\1</strong>")},
        {QRegularExpression(QStringLiteral("(?<!\\*)\\*(?!\\s)([^*]+)(?<!\\s)\\*(?!\\*)")),
         QStringLiteral("<em>\\1</em>")},
        {QRegularExpression(
             QStringLiteral("(?<![\\p{L}\\p{N}])__(?!\\s)([^_]+)(?<!\\s)__(?![\\p{L}\\p{N}])")),
         QStringLiteral("<strong>\\1</strong>")},
        {QRegularExpression(
             QStringLiteral("(?<![_\\p{L}\\p{N}])_(?!\\s)([^_]+)(?<!\\s)_(?![_\\p{L}\\p{N}])")),
         QStringLiteral("<em>\\1</em>")},
        {QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\(([^)\\s<]+)\\)")),
         QStringLiteral("<a href=\"\\2\">\\1</a>")},
    };
    // Each rule runs over the whole output of the rule before it, so the link rule sees tags made
    // by the emphasis rules.
    for (const auto& [pattern, replacement] : rules)
        text.replace(pattern, replacement);
    return text;
}

// The reference HTML is written in QTextDocument::toHtml form, so it can be compared string for
// string with the converter's output.
QString normalized(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toHtml();
}

// Each line of the text becomes its own block, including empty and blank-space ones, which the
// Markdown writer must drop.
QString plainHtml(const QString& text) {
    QTextDocument document;
    document.setPlainText(text);
    return document.toHtml();
}

// Whole copies are appended until the length reaches size, so the result can exceed size by less
// than one pattern; the reserve covers that. For "<b>" and size 10 there are 4 copies, giving 12
// characters.
QString repeated(const QString& pattern, qsizetype size) {
    QString text;
    text.reserve(size + pattern.size());
    while (text.size() < size)
        text += pattern;
    return text;
}

} // namespace

// Each private slot runs as a test; a slot ending in _data fills the row table for the slot of the
// same name without the suffix.
class MarkdownTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blocks_data();
    void blocks();
    void inlineMarkup_data();
    void inlineMarkup();
    void inlineMatchesTheExpressions();
    void toMarkdown_data();
    void toMarkdown();
    void roundTrip();
    void hostileInput_data();
    void hostileInput();
    void shallowHtmlKeepsOrdinaryDocuments();
    void shallowHtmlLimitsNestingImagesAndLists();
};

void MarkdownTest::blocks_data() {
    // Each row gives Markdown input and the structure string expected from the converted HTML.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");

    QTest::newRow("heading 1") << "# Title"
                               << "h1:Title";
    QTest::newRow("heading 6") << "###### Six"
                               << "h6:Six";
    QTest::newRow("seven signs") << "####### Seven"
                                 << "p:####### Seven";
    QTest::newRow("sign before word") << "#Word"
                                      << "p:#Word";
    // An indented sign is not a heading, but the paragraph text is still trimmed.
    QTest::newRow("indented sign") << "  # Indented"
                                   << "p:# Indented";
    QTest::newRow("heading trims") << "##   Spaced   "
                                   << "h2:Spaced";
    QTest::newRow("heading closes list") << "- a\n# H\n- b"
                                         << "ul1:a|h1:H|ul2:b";

    QTest::newRow("three bullets one list") << "- a\n* b\n+ c"
                                            << "ul1:a|ul1:b|ul1:c";
    QTest::newRow("numbers one list") << "1. a\n2) b\n10. c"
                                      << "ol1:a|ol1:b|ol1:c";
    QTest::newRow("bullet after number") << "1. a\n- b"
                                         << "ol1:a|ul2:b";
    QTest::newRow("number after bullet") << "- a\n1. b"
                                         << "ul1:a|ol2:b";
    // Indentation, whether spaces or a tab, never nests a list.
    QTest::newRow("indent does not nest") << "- a\n    - b\n\t- c"
                                          << "ul1:a|ul1:b|ul1:c";
    QTest::newRow("blank line ends list") << "- a\n\n- b"
                                          << "ul1:a|ul2:b";
    // A marker with no blank after it is plain text, and the two lines join into one paragraph
    // with a space.
    QTest::newRow("no blank after marker") << "-a\n1.b"
                                           << "p:-a 1.b";
    QTest::newRow("item trims") << "-    spaced item   "
                                << "ul1:spaced item";

    QTest::newRow("lines join") << "one\n  two  \nthree"
                                << "p:one two three";
    QTest::newRow("blank separates") << "one\n\ntwo"
                                     << "p:one|p:two";
    QTest::newRow("white space line is blank") << "one\n \t \ntwo"
                                               << "p:one|p:two";
    // CR LF and a lone CR both end a line, so "b\r\rc" holds a blank line while "c\rd" joins into
    // one paragraph.
    QTest::newRow("CR LF and lone CR") << "a\r\n\r\nb\r\rc\rd"
                                       << "p:a|p:b|p:c d";
    QTest::newRow("paragraph closed by item") << "text\n- item"
                                              << "p:text|ul1:item";

    QTest::newRow("fence keeps markup literal") << "```\n<b>&amp;</b> *x*\n# not a heading\n```"
                                                << "pre:<b>&amp;</b> *x*\n# not a heading";
    QTest::newRow("fence keeps indentation") << "```cpp\n  int a;\n\tb();\n```"
                                             << "pre:  int a;\n\tb();";
    // Empty lines at the start of a fence are lost; empty lines between code lines are kept.
    QTest::newRow("leading blank code lines lost") << "```\n\n\nx\n\ny\n```"
                                                   << "pre:x\n\ny";
    QTest::newRow("unterminated fence") << "para\n```\ncode <i>"
                                        << "p:para|pre:code <i>";
    // An unterminated fence that holds only empty lines gives no pre part at all.
    QTest::newRow("unterminated empty fence") << "para\n```\n\n"
                                              << "p:para";
    QTest::newRow("fence closes list") << "- a\n```\nc\n```\n- b"
                                       << "ul1:a|pre:c|ul2:b";
    // Fences may be indented, and the closing fence may carry trailing blanks.
    QTest::newRow("indented fence") << "   ```\nc\n  ```  \nafter"
                                    << "pre:c|p:after";
}

void MarkdownTest::blocks() {
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    // The blocks are compared through structure, so the exact HTML the converter writes does not
    // matter here.
    QCOMPARE(structure(ImportExportService::htmlFromMarkdown(markdown)), expected);
}

void MarkdownTest::inlineMarkup_data() {
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");

    QTest::newRow("strong emphasis code") << "**bold** *it* `code`"
                                          << R"-("bold"[b] " " "it"[i] " " "code"[c])-";
    QTest::newRow("underscores") << "__bold__ _it_"
                                 << R"-("bold"[b] " " "it"[i])-";
    QTest::newRow("snake case") << "snake_case_name"
                                << R"-("snake_case_name")-";
    QTest::newRow("blanks around asterisks") << "2 * 3 * 4"
                                             << R"-("2 * 3 * 4")-";
    QTest::newRow("asterisks inside code") << "`**x**`"
                                           << R"-("**x**"[c])-";
    // A double-backtick span may hold a single backtick, and a single backtick with no matching
    // run of the same length stays literal.
    QTest::newRow("double backticks") << "`` a`b `` and `x``"
                                      << R"-("a`b"[c] " and `x``")-";
    QTest::newRow("link") << "see [the site](http://e.org/a?b=1) now"
                          << R"-("see " "the site"[a=http://e.org/a?b=1] " now")-";
    QTest::newRow("address with blank") << "[a b](http://e.org/a b)"
                                        << R"-("[a b](http://e.org/a b)")-";
    QTest::newRow("unclosed strong") << "**open"
                                     << R"-("**open")-";
    QTest::newRow("triple asterisks") << "***x***"
                                      << R"-("x"[b][i])-";
    QTest::newRow("escaped asterisk") << R"-(a\*b)-"
                                      << R"-("a*b")-";
    QTest::newRow("escaped pair") << R"-(\*x\* \_y\_ \[l](u\))-"
                                  << R"-("*x* _y_ [l](u)")-";
    // A backslash before a letter stays. Before "\", "<" or "&" the backslash is dropped and the
    // next character is shown literally, so "\&amp;" shows the five characters of the entity.
    QTest::newRow("other backslashes stay") << R"-(C:\Users \\ \< \&amp;)-"
                                            << R"-("C:\Users \ < &amp;")-";
    QTest::newRow("code keeps backslashes") << R"-(`a\*b`)-"
                                            << R"-("a\*b"[c])-";
    // Raw HTML in Markdown passes through as markup.
    QTest::newRow("markup passes through") << "<b>raw</b> &amp; <i>x</i>"
                                           << R"-("raw"[b] " & " "x"[i])-";
    // The whole heading is bold in the expected result, so markers inside it only add italic.
    QTest::newRow("in heading") << "# **B** and *i*"
                                << R"-("B and "[b] "i"[b][i])-";
    QTest::newRow("in list item") << "- `c` [l](u)"
                                  << R"-("c"[c] " " "l"[a=u])-";
}

void MarkdownTest::inlineMarkup() {
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    QCOMPARE(fragments(ImportExportService::htmlFromMarkdown(markdown)), expected);
}

// Every short text over the characters the rules care about, and longer
// random ones: the scanners must match exactly what the six expressions do.
void MarkdownTest::inlineMatchesTheExpressions() {
    // Only the characters the rules react to, plus one letter and a space.
    const QString alphabet = QStringLiteral("a*_[]( )");
    QStringList texts;
    // The lambda takes itself as an argument because a lambda cannot name itself. It appends every
    // string of the given length over the alphabet, 8^length of them; lengths 1 to 5 give 37448
    // texts.
    const auto addAll = [&](auto&& self, const QString& prefix, int length) -> void {
        if (length == 0) {
            texts.append(prefix);
            return;
        }
        for (const QChar c : alphabet)
            self(self, prefix + c, length - 1);
    };
    for (int length = 1; length <= 5; ++length)
        addAll(addAll, QString(), length);
    // The longer ones also hold blanks that "\s" does or does not match.
    const QString wider = alphabet + QStringLiteral("\t\v\u00a0");
    // A fixed seed gives the same random texts on every run, so a failure can be reproduced.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int length = 6 + random.bounded(20);
        for (int k = 0; k < length; ++k)
            text += wider[random.bounded(static_cast<int>(wider.size()))];
        texts.append(text);
    }

    for (const QString& text : std::as_const(texts)) {
        // Framed, so that only the paragraph rule applies to the line.
        const QString line = u'x' + text + u'x';
        const QString expected =
            normalized(QStringLiteral("<p>") + inlineByExpressions(line) + QStringLiteral("</p>"));
        // The first text whose output differs is reported and ends the test.
        if (ImportExportService::htmlFromMarkdown(line) != expected)
            QFAIL(qPrintable(QStringLiteral("differs for: ") + line));
    }
}

void MarkdownTest::toMarkdown_data() {
    // Each row gives HTML input and the exact Markdown expected.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("plain") << "<p>plain text</p>"
                           << "plain text";
    // Asterisks and backticks are always escaped, underscores only where they could form emphasis,
    // and "]" only before "(". A backslash stays single unless it precedes an escaped character,
    // where it is doubled: "a\*" becomes "a\\\*".
    QTest::newRow("escaped characters") << R"-(<p>a*b_c`d[e]f\g *e* _u_ [l](u) a\*</p>)-"
                                        << R"-(a\*b_c\`d[e]f\g \*e\* \_u\_ [l\](u) a\\\*)-";
    QTest::newRow("bold and italic") << "<p><b>bold</b> and <i>it</i></p>"
                                     << "**bold** and *it*";
    QTest::newRow("bold italic") << "<p><b><i>x</i></b></p>"
                                 << "***x***";
    // Weight 800 is written as bold and 600 is not, the same threshold that fragments uses.
    QTest::newRow("heavier than bold") << R"-(<p><span style="font-weight:800">x</span></p>)-"
                                       << "**x**";
    QTest::newRow("semi-bold is not bold") << R"-(<p><span style="font-weight:600">x</span></p>)-"
                                           << "x";
    // Underline and strike-out have no Markdown form; both are written as code spans.
    QTest::newRow("underline and strike-out") << "<p><u>u</u> <s>s</s></p>"
                                              << "`u` `s`";
    QTest::newRow("italic underlined") << "<p><i><u>x</u></i></p>"
                                       << "*`x`*";
    QTest::newRow("link") << R"-(<p><a href="http://e.org/a_b">li*nk</a></p>)-"
                          << R"-([li\*nk](http://e.org/a_b))-";
    // Bold inside a link is dropped, while italic around a link is written outside the brackets.
    QTest::newRow("bold link") << R"-(<p><a href="x"><b>bold</b></a></p>)-"
                               << "[bold](x)";
    QTest::newRow("struck-out link") << R"-(<p><a href="x"><s>s</s></a></p>)-"
                                     << "[`s`](x)";
    QTest::newRow("italic link") << R"-(<p><a href="x"><i>it</i></a></p>)-"
                                 << "*[it](x)*";
    // An anchor without an href is not a link, so only its bold is written.
    QTest::newRow("anchor without address") << R"-(<p><a name="n"><b>t</b></a></p>)-"
                                            << "**t**";
    // Bold that covers only blanks is written as plain text, so no empty "** **" appears.
    QTest::newRow("blank fragments stay plain") << "<p>x<b> </b>y <b>a</b> <b>b</b></p>"
                                                << "x y **a** **b**";
    QTest::newRow("code") << "<p>a <code>c</code></p><pre>int a;</pre>"
                          << "a `c`\n\n```\nint a;\n```";
    // Qt sets the upper heading levels in bold; that bold is not written.
    QTest::newRow("headings") << "<h1>T</h1><h3>U <b>v</b></h3><h6>W</h6>"
                              << "# T\n\n### U v\n\n###### W";
    QTest::newRow("lists") << "<ul><li>a</li><li>b</li></ul><ol><li>c</li><li>d</li></ol>"
                           << "- a\n- b\n\n1. c\n2. d";
    QTest::newRow("other list styles")
        << R"-(<ol type="a"><li>a</li></ol><ul type="square"><li>b</li></ul>)-"
        << "- a\n- b";
    QTest::newRow("nested list not indented") << "<ul><li>a<ul><li>b</li></ul></li></ul>"
                                              << "- a\n- b";
    QTest::newRow("blank line between paragraphs") << "<p>a</p><p>b</p>"
                                                   << "a\n\nb";
    // plainHtml supplies the empty and blank-only blocks that must not show up in the output.
    QTest::newRow("empty blocks") << plainHtml(QStringLiteral("\na\n\nb\n\n \n")) << "a\n\nb";
    QTest::newRow("trimmed") << "<p>  spaced  <b>x</b>  </p>"
                             << "spaced **x**";
    // A paragraph opening with the box character is written as an unchecked task item.
    QTest::newRow("checklist") << "<p>\u2610 buy milk</p>"
                               << "- [ ] buy milk";
}

void MarkdownTest::toMarkdown() {
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(ImportExportService::markdownFromHtml(html), expected);
}

void MarkdownTest::roundTrip() {
    // The "3." list is expected back as "1.", and the escaped asterisk keeps its single backslash.
    const QString markdown = QStringLiteral("# Title\n"
                                            "\n"
                                            "Para **b** *i* `c` [l](http://e.org)\n"
                                            "\n"
                                            "- x\n"
                                            "- y\n"
                                            "\n"
                                            "3. z\n"
                                            "\n"
                                            "a\\*b");
    // Read and written again, the text is the same: the numbers of the list
    // are counted from 1, and the escaped asterisk keeps its one backslash.
    QCOMPARE(ImportExportService::markdownFromHtml(ImportExportService::htmlFromMarkdown(markdown)),
             QStringLiteral("# Title\n"
                            "\n"
                            "Para **b** *i* `c` [l](http://e.org)\n"
                            "\n"
                            "- x\n"
                            "- y\n"
                            "\n"
                            "1. z\n"
                            "\n"
                            "a\\*b"));

    // An exported asterisk comes back without its backslash.
    const QString exported = ImportExportService::markdownFromHtml(QStringLiteral("<p>a*b</p>"));
    // Export escapes a literal asterisk so that reading it back does not make emphasis.
    QCOMPARE(exported, QStringLiteral("a\\*b"));
    // Importing the exported text drops the backslash again, giving the original "a*b".
    QCOMPARE(structure(ImportExportService::htmlFromMarkdown(exported)), QStringLiteral("p:a*b"));
}

void MarkdownTest::hostileInput_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("size");

    // Unbalanced inline markup: a backtracking engine is quadratic on these.
    const int megabyte = 1 << 20;
    for (const char* pattern :
         {"[", "[a](", "[a]", "[a](b", "*", "_", "`", "<x a=\"", "<!--", "&#60;b>"})
        QTest::newRow(pattern) << QString::fromLatin1(pattern) << megabyte;
    // Raw markup that Qt's reader nests ever deeper, or handles slowly per
    // item. Qt's own cost per element left in is the floor here (about a
    // second for a megabyte), so a quarter of the size keeps the limit tight.
    for (const char* pattern : {"<b>", "<ul><li>", "<ol><li><p>", "<li><p>", "<table><tr><td>",
                                "<div><b><p>", "<img src=x>", "<img>xxxxxxxxxxxxxxxxxxxxxxxx</p>",
                                "<h1><b>", "<option>", "< /b><b", "<p><b>", "<head><x><p><b>"})
        QTest::newRow(pattern) << QString::fromLatin1(pattern) << megabyte / 4;
    // Many blocks, formatted fragments or cells in any case.
    for (const char* pattern : {"- a\n", "1. a\n", "*a", "**a", "`a`*", "<td><b>", "# a\n", "a\n\n",
                                "<p>x", "<img>xxxxxxxxxxxxxxxxxxxx", "<ul><li>a"})
        QTest::newRow(pattern) << QString::fromLatin1(pattern) << megabyte / 16;
}

// Before the limits, several of these took minutes to hours; now each takes
// a fraction of a second, and the bound leaves room for a busy machine.
void MarkdownTest::hostileInput() {
    QFETCH(QString, pattern);
    QFETCH(int, size);
    // The input is at least size characters long, built from whole copies of the pattern.
    const QString text = repeated(pattern, size);
    // The sanitizer build runs the converters several times slower, and tests
    // run in parallel there: a wider bound still catches the minutes that
    // quadratic behaviour takes.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 MaxMilliseconds = 10000;
#else
    constexpr qint64 MaxMilliseconds = 2000;
#endif

    // restart returns the time elapsed and starts counting again, so each measurement covers
    // exactly one call.
    QElapsedTimer timer;
    timer.start();
    const QString html = ImportExportService::htmlFromMarkdown(text);
    const qint64 toHtml = timer.restart();
    // The raw input is also read as HTML, since many of the patterns are HTML-shaped.
    ImportExportService::markdownFromHtml(text);
    const qint64 fromHtml = timer.restart();
    // The HTML just produced is converted back, which covers whatever structure the Markdown
    // reader built.
    ImportExportService::markdownFromHtml(html);
    const qint64 back = timer.elapsed();

    // Each of the three conversions must stay under the bound on its own.
    QVERIFY2(toHtml < MaxMilliseconds, qPrintable(QStringLiteral("to HTML: %1 ms").arg(toHtml)));
    QVERIFY2(fromHtml < MaxMilliseconds,
             qPrintable(QStringLiteral("from HTML: %1 ms").arg(fromHtml)));
    QVERIFY2(back < MaxMilliseconds, qPrintable(QStringLiteral("round trip: %1 ms").arg(back)));
}

void MarkdownTest::shallowHtmlKeepsOrdinaryDocuments() {
    // What the editor itself writes.
    QTextDocument document;
    document.setHtml(QStringLiteral(
        "<h1>T</h1><p>a <b>b <i>c</i></b> <a href=\"x\">l</a></p>"
        "<ul><li>one</li><li>two<ul><li>three</li></ul></li></ul>"
        "<table><tr><td><table><tr><td><table><tr><td>deep</td></tr></table></td></tr></table>"
        "</td><td>x</td></tr></table><pre>code &lt;</pre><img src=\"a.png\"><hr>"));
    // The editor's own serialization, including three-level nested tables and a nested list, must
    // come back unchanged.
    const QString editorHtml = document.toHtml();
    QCOMPARE(ImportExportService::shallowHtml(editorHtml), editorHtml);

    // Hand-written HTML with the usual omissions.
    QString loose = QStringLiteral("<!DOCTYPE html><html><head><title>x</title>"
                                   "<style>p { color: red }</style></head><body>"
                                   "<!-- <b><b><b> --><p>one<p>two <br> three<ul>");
    for (int i = 0; i < 200; ++i)
        loose += QStringLiteral("<li>item <em>%1</em>").arg(i);
    loose += QStringLiteral("</ul><table>");
    for (int i = 0; i < 200; ++i)
        loose += QStringLiteral("<tr><td>a<td>b");
    loose += QStringLiteral("</table><dl><dt>t<dd>d<dt>t<dd>d</dl>"
                            "<p title='a > b' class=\"x\">quoted</p></body></html>");
    QCOMPARE(ImportExportService::shallowHtml(loose), loose);
}

void MarkdownTest::shallowHtmlLimitsNestingImagesAndLists() {
    // Nesting: the text stays, the deepest tags go.
    const QString deep = repeated(QStringLiteral("<div><b>"), 8 * 200) + QStringLiteral("end");
    const QString limited = ImportExportService::shallowHtml(deep);
    // Under a tenth of the size means most of the tags were removed, yet the text at the end is
    // kept.
    QVERIFY(limited.size() < deep.size() / 10);
    QVERIFY(limited.endsWith(QStringLiteral("end")));
    // After the reduction, the bold that is left still applies, so the text is written as
    // "**end**".
    QCOMPARE(ImportExportService::markdownFromHtml(deep), QStringLiteral("**end**"));

    // Images: each costs Qt work in proportion to its paragraph so far.
    const QString separate = repeated(QStringLiteral("<p><img src=\"a.png\"></p>"), 27 * 5000);
    QCOMPARE(ImportExportService::shallowHtml(separate), separate);
    // 1 << 20 characters in one paragraph followed by 5000 images: fewer than 20 images may
    // survive, and the text before them must be kept whole.
    const QString crowded = QString(1 << 20, u'x') + repeated(QStringLiteral("<img>"), 5 * 1000);
    const QString fewer = ImportExportService::shallowHtml(crowded);
    QVERIFY(fewer.count(QStringLiteral("<img>")) < 20);
    QVERIFY(fewer.startsWith(QString(1 << 20, u'x')));

    // Lists: a long list becomes consecutive lists of the same kind, which
    // are written as one list.
    QString items;
    for (int i = 0; i < 600; ++i)
        items += QStringLiteral("<li>i%1</li>").arg(i);
    // (The reader allows blanks after "<"; the copy must still start at it.)
    const QString list = QStringLiteral("< ol type=\"1\">") + items + QStringLiteral("</ol>");
    QTextDocument document;
    document.setHtml(ImportExportService::shallowHtml(list));
    int blocks = 0;
    QList<const QTextList*> lists;
    // Every block must belong to a list of decimal style; the copy of the opening tag must keep
    // the type.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++blocks) {
        QVERIFY(block.textList());
        QCOMPARE(block.textList()->format().style(), QTextListFormat::ListDecimal);
        if (!lists.contains(block.textList()))
            lists.append(block.textList());
    }
    QCOMPARE(blocks, 600);
    // The 600 items are split into exactly three distinct QTextList objects.
    QCOMPARE(lists.size(), 3);
    QStringList expected;
    for (int i = 0; i < 600; ++i)
        expected.append(QStringLiteral("%1. i%2").arg(i + 1).arg(i));
    // The Markdown still numbers 1 to 600, one item per line with no blank line, because
    // consecutive lists of the same kind are written as one.
    QCOMPARE(ImportExportService::markdownFromHtml(list), expected.join(u'\n'));
}

// QTEST_MAIN generates main. The moc include is needed because a class with Q_OBJECT is defined in
// this .cpp file.
QTEST_MAIN(MarkdownTest)
#include "tst_markdown.moc"
