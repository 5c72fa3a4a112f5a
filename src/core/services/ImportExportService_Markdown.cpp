// The program's own Markdown dialect: a line-based reader that builds editor
// HTML, and a writer that walks the blocks of a rich-text document.
//
// The inline rules are the regular expressions
//   `([^`]+)`                     -> <code>\1</code>
//   \*\*([^*]+)\*\*               -> <strong>\1</strong>
//   (?<!\*)\*([^*]+)\*(?!\*)      -> <em>\1</em>
//   __([^_]+)__                   -> <strong>\1</strong>
//   (?<!_)_([^_]+)_(?!_)          -> <em>\1</em>
//   \[([^\]]+)\]\(([^)\s]+)\)     -> <a href="\2">\1</a>
// applied one after another, each globally. They are run by hand-written
// scanners with the same matches: the link pattern run by a backtracking
// engine is quadratic on text like "[[[[..." and a note can be megabytes.

#include "core/services/ImportExportService.h"

#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <vector>

namespace quillarium::core::services {

namespace {

// For every index, the first index at or after it whose character stops a run
// (the text's length when none does), so that a run is measured in one step.
template <typename Stops>
std::vector<qsizetype> nextStop(QStringView text, Stops isStop) {
    std::vector<qsizetype> next(static_cast<size_t>(text.size()) + 1);
    next.back() = text.size();
    for (qsizetype i = text.size(); i-- > 0;)
        next[i] = isStop(text[i]) ? i : next[i + 1];
    return next;
}

// One global pass of "M{width}([^M]+)M{width}" with M the mark character. With
// `alone`, the marks must not have another mark before the opening one or
// after the closing one (the look-behind and look-ahead of the single forms).
QString replaceDelimited(const QString& text, QChar mark, qsizetype width, bool alone,
                         QStringView openTag, QStringView closeTag) {
    const qsizetype n = text.size();
    const auto next = nextStop(text, [mark](QChar c) { return c == mark; });
    const auto marksAt = [&](qsizetype at) {
        if (at + width > n)
            return false;
        for (qsizetype k = 0; k < width; ++k) {
            if (text[at + k] != mark)
                return false;
        }
        return true;
    };

    QString out;
    qsizetype copied = 0;
    qsizetype i = next[0];
    while (i < n) {
        if ((!alone || i == 0 || text[i - 1] != mark) && marksAt(i)) {
            const qsizetype contentStart = i + width;
            // The content cannot hold a mark, so it ends at the next one.
            const qsizetype contentEnd = next[contentStart];
            const qsizetype after = contentEnd + width;
            if (contentEnd > contentStart && marksAt(contentEnd) &&
                (!alone || after == n || text[after] != mark)) {
                out += QStringView(text).sliced(copied, i - copied);
                out += openTag;
                out += QStringView(text).sliced(contentStart, contentEnd - contentStart);
                out += closeTag;
                copied = after;
                i = next[after];
                continue;
            }
        }
        i = next[i + 1];
    }
    if (copied == 0)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

// White space as "\s" matches it in a pattern without Unicode properties.
bool isPatternSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// One global pass of "\[([^\]]+)\]\(([^)\s]+)\)".
QString replaceLinks(const QString& text) {
    const qsizetype n = text.size();
    const auto nextClose = nextStop(text, [](QChar c) { return c == u']'; });
    const auto nextAddressEnd =
        nextStop(text, [](QChar c) { return c == u')' || isPatternSpace(c); });

    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        if (text[i] == u'[') {
            const qsizetype labelEnd = nextClose[i + 1];
            const qsizetype addressStart = labelEnd + 2;
            if (labelEnd > i + 1 && addressStart <= n && text[labelEnd + 1] == u'(') {
                const qsizetype addressEnd = nextAddressEnd[addressStart];
                if (addressEnd > addressStart && addressEnd < n && text[addressEnd] == u')') {
                    out += QStringView(text).sliced(copied, i - copied);
                    out += u"<a href=\"";
                    out += QStringView(text).sliced(addressStart, addressEnd - addressStart);
                    out += u"\">";
                    out += QStringView(text).sliced(i + 1, labelEnd - i - 1);
                    out += u"</a>";
                    copied = i = addressEnd + 1;
                    continue;
                }
            }
        }
        ++i;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace

// Code spans, strong and emphasis in both spellings, then links. Later passes
// also see the output of earlier ones; backslashes are not escapes.
QString inlineMarkdownToHtml(QString text) {
    text = replaceDelimited(text, u'`', 1, false, u"<code>", u"</code>");
    text = replaceDelimited(text, u'*', 2, false, u"<strong>", u"</strong>");
    text = replaceDelimited(text, u'*', 1, true, u"<em>", u"</em>");
    text = replaceDelimited(text, u'_', 2, false, u"<strong>", u"</strong>");
    text = replaceDelimited(text, u'_', 1, true, u"<em>", u"</em>");
    return replaceLinks(text);
}

// The backslash goes first so that the ones added afterwards are not doubled.
QString escapeMarkdownInline(const QString& text) {
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'*', QStringLiteral("\\*"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    escaped.replace(u'`', QStringLiteral("\\`"));
    escaped.replace(u'[', QStringLiteral("\\["));
    escaped.replace(u']', QStringLiteral("\\]"));
    return escaped;
}

namespace {

enum class OpenList { None, Bullet, Numbered };

// The output of the Markdown reader while it walks the lines.
struct MarkdownReader {
    QString html;
    QString paragraph;
    OpenList list = OpenList::None;

    void flushParagraph() {
        if (paragraph.isEmpty())
            return;
        html += QStringLiteral("<p>") + inlineMarkdownToHtml(paragraph) + QStringLiteral("</p>");
        paragraph.clear();
    }
    void closeList() {
        if (list == OpenList::Bullet)
            html += u"</ul>";
        else if (list == OpenList::Numbered)
            html += u"</ol>";
        list = OpenList::None;
    }
    void appendItem(OpenList kind, const QString& text) {
        flushParagraph();
        if (list != kind) {
            closeList();
            html += kind == OpenList::Bullet ? u"<ul>" : u"<ol>";
            list = kind;
        }
        html +=
            QStringLiteral("<li>") + inlineMarkdownToHtml(text.trimmed()) + QStringLiteral("</li>");
    }
    void appendCode(const QString& code) {
        html += QStringLiteral("<pre>") + code.toHtmlEscaped() + QStringLiteral("</pre>");
    }
};

} // namespace

QString ImportExportService::htmlFromMarkdown(const QString& markdown) {
    // Anchored, and every quantifier is followed by something it cannot
    // match, so each line is matched in linear time.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(.+)$"));
    static const QRegularExpression bullet(QStringLiteral("^\\s*[-*+]\\s+(.+)$"));
    static const QRegularExpression numbered(QStringLiteral("^\\s*\\d+[.)]\\s+(.+)$"));

    MarkdownReader reader;
    bool inCode = false;
    QString code;
    const QStringList lines = markdown.split(lineEnd);
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u"```")) {
            if (inCode) {
                reader.appendCode(code);
                code.clear();
            } else {
                reader.flushParagraph();
                reader.closeList();
            }
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            // Blank lines before the first line of code are dropped.
            if (!code.isEmpty())
                code += u'\n';
            code += line;
            continue;
        }
        if (trimmed.isEmpty()) {
            reader.flushParagraph();
            reader.closeList();
            continue;
        }
        if (const auto match = heading.match(line); match.hasMatch()) {
            reader.flushParagraph();
            reader.closeList();
            const QString level = QString::number(match.capturedLength(1));
            reader.html += QStringLiteral("<h") + level + u'>' +
                           inlineMarkdownToHtml(match.captured(2).trimmed()) +
                           QStringLiteral("</h") + level + u'>';
            continue;
        }
        if (const auto match = bullet.match(line); match.hasMatch()) {
            reader.appendItem(OpenList::Bullet, match.captured(1));
            continue;
        }
        if (const auto match = numbered.match(line); match.hasMatch()) {
            reader.appendItem(OpenList::Numbered, match.captured(1));
            continue;
        }
        // A text line leaves an open list open.
        if (!reader.paragraph.isEmpty())
            reader.paragraph += u' ';
        reader.paragraph += trimmed;
    }
    if (inCode && !code.isEmpty())
        reader.appendCode(code);
    reader.flushParagraph();
    reader.closeList();

    QTextDocument document;
    document.setHtml(shallowHtml(reader.html));
    return document.toHtml();
}

namespace {

// One fragment as Markdown: a link, or the text with its bold and italic
// marks; underline and strike-out, which Markdown lacks, become code spans.
QString markdownFromFragment(const QTextFragment& fragment) {
    const QString text = fragment.text();
    if (text.trimmed().isEmpty())
        return text;
    const QTextCharFormat format = fragment.charFormat();
    QString piece = escapeMarkdownInline(text);
    const QString href = format.stringProperty(QTextFormat::AnchorHref);
    const bool link = format.boolProperty(QTextFormat::IsAnchor) && !href.isEmpty();
    if (link)
        piece = u'[' + piece + QStringLiteral("](") + href + u')';
    else if (format.hasProperty(QTextFormat::FontWeight) &&
             format.intProperty(QTextFormat::FontWeight) > 699)
        piece = QStringLiteral("**") + piece + QStringLiteral("**");
    if (format.boolProperty(QTextFormat::FontItalic))
        piece = u'*' + piece + u'*';
    // The editor underlines every link; that underline is how a link looks,
    // not formatting to keep, and a code span would hide the link.
    if ((format.fontUnderline() && !link) || format.boolProperty(QTextFormat::FontStrikeOut))
        piece = u'`' + piece + u'`';
    return piece;
}

QString markdownFromBlock(const QTextBlock& block) {
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            text += markdownFromFragment(fragment);
    }
    text = text.trimmed();
    if (text.isEmpty())
        return text;
    const int level = block.blockFormat().headingLevel();
    if (level >= 1)
        return QString(qMin(level, 6), u'#') + u' ' + text;
    if (const QTextList* list = block.textList()) {
        if (list->format().style() == QTextListFormat::ListDecimal)
            return QStringLiteral("1. ") + text;
        return QStringLiteral("- ") + text;
    }
    return text;
}

} // namespace

QString ImportExportService::markdownFromHtml(const QString& html) {
    QTextDocument document;
    document.setHtml(shallowHtml(html));
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines.append(markdownFromBlock(block));
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

} // namespace quillarium::core::services
