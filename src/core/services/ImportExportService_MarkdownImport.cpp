// Reading the program's own Markdown dialect: a line-based reader that builds
// editor HTML. The writer (ImportExportService_MarkdownExport.cpp) writes
// CommonMark that this reader and any other read with the same structure.
//
// Inline, the reader first takes backslash escapes of ASCII punctuation and
// code spans (a run of backticks up to the next run of the same length, its
// content literal), left to right. Then, on the characters that are neither
// escaped nor inside a code span, the rules
//   \*\*(?!\s)([^*]+)(?<!\s)\*\*                  -> <strong>\1</strong>
//   (?<!\*)\*(?!\s)([^*]+)(?<!\s)\*(?!\*)         -> <em>\1</em>
//   (?<![\w])__(?!\s)([^_]+)(?<!\s)__(?![\w])     -> <strong>\1</strong>
//   (?<![_\w])_(?!\s)([^_]+)(?<!\s)_(?![_\w])     -> <em>\1</em>
//   \[([^\]]+)\]\(([^)\s]+)\)                     -> <a href="\2">\1</a>
// are applied one after another, each globally (\w: a letter or digit). They
// are run by hand-written scanners with the same matches: the link pattern run
// by a backtracking engine is quadratic on text like "[[[[..." and a note can
// be megabytes. Other text reaches the rich-text reader as markup.

#include "core/services/ImportExportService.h"

#include "core/services/DocumentCodec.h"
#include "core/services/MarkdownCharacters.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace quillarium::core::services {

namespace {

using markdown::isAsciiPunctuation;
using markdown::isPatternSpace;
using markdown::isWordCharacter;

// What a character of inline text is while the rules run.
enum Kind : char {
    Source = 0,  // Markdown text: marks here count, other text is markup
    Literal = 1, // escaped: shown as the character itself
    Made = 2,    // markup made by a rule, or code span content already escaped
};

// Inline text with the kind of every UTF-16 unit.
struct Inline {
    QString text;
    std::vector<char> kinds;

    void append(QStringView piece, Kind kind) {
        text += piece;
        kinds.insert(kinds.end(), static_cast<size_t>(piece.size()), kind);
    }
    void append(QChar c, Kind kind) {
        text += c;
        kinds.push_back(kind);
    }
    void appendFrom(const Inline& other, qsizetype from, qsizetype length) {
        text += QStringView(other.text).sliced(from, length);
        kinds.insert(kinds.end(), other.kinds.begin() + from, other.kinds.begin() + from + length);
    }
    qsizetype size() const { return text.size(); }
};

// For every index, the first index at or after it whose character stops a run
// (the text's length when none does), so that a run is measured in one step.
template <typename Stops>
std::vector<qsizetype> nextStop(qsizetype n, Stops isStop) {
    std::vector<qsizetype> next(static_cast<size_t>(n) + 1);
    next.back() = n;
    for (qsizetype i = n; i-- > 0;)
        next[i] = isStop(i) ? i : next[i + 1];
    return next;
}

// Backslash escapes and code spans, in one pass from the left.
Inline escapesAndCodeSpans(const QString& text) {
    const qsizetype n = text.size();
    // The starts of the backtick runs of every length, in order.
    QHash<qsizetype, std::vector<qsizetype>> runs;
    for (qsizetype i = 0; i < n;) {
        if (text[i] != u'`') {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && text[end] == u'`')
            ++end;
        runs[end - i].push_back(i);
        i = end;
    }

    Inline out;
    out.text.reserve(n);
    out.kinds.reserve(static_cast<size_t>(n));
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < n && isAsciiPunctuation(text[i + 1])) {
            out.append(text[i + 1], Literal);
            i += 2;
            continue;
        }
        if (c != u'`') {
            out.append(c, Source);
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && text[end] == u'`')
            ++end;
        const qsizetype width = end - i;
        // The next run of exactly this width closes the span.
        qsizetype close = -1;
        if (const auto found = runs.constFind(width); found != runs.constEnd()) {
            const auto& starts = *found;
            const auto next = std::upper_bound(starts.begin(), starts.end(), i);
            if (next != starts.end())
                close = *next;
        }
        if (close < 0) {
            out.append(QStringView(text).sliced(i, width), Literal);
            i = end;
            continue;
        }
        QString code = text.sliced(end, close - end);
        // One blank on each side is padding when both are there.
        if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' &&
            !code.trimmed().isEmpty())
            code = code.sliced(1, code.size() - 2);
        out.append(u"<code>", Made);
        out.append(code.toHtmlEscaped(), Made);
        out.append(u"</code>", Made);
        i = close + width;
    }
    return out;
}

// One global pass of "M{width}(?!\s)([^M]+)(?<!\s)M{width}" with M the mark
// character; only marks of kind Source count. With `alone`, the marks must not
// have another mark before the opening one or after the closing one. With
// `intraword` false, the opening mark must not follow a word character and the
// closing one must not be followed by one.
Inline replaceDelimited(const Inline& in, QChar mark, qsizetype width, bool alone, bool intraword,
                        QStringView openTag, QStringView closeTag) {
    const QString& text = in.text;
    const qsizetype n = text.size();
    const auto isMark = [&](qsizetype at) {
        return text[at] == mark && in.kinds[at] == Source;
    };
    const auto next = nextStop(n, isMark);
    const auto marksAt = [&](qsizetype at) {
        if (at + width > n)
            return false;
        for (qsizetype k = 0; k < width; ++k) {
            if (!isMark(at + k))
                return false;
        }
        return true;
    };

    Inline out;
    qsizetype copied = 0;
    qsizetype i = next[0];
    while (i < n) {
        const bool before = i > 0 && isMark(i - 1);
        if ((!alone || !before) && (intraword || i == 0 || !isWordCharacter(text[i - 1])) &&
            marksAt(i)) {
            const qsizetype contentStart = i + width;
            // The content cannot hold a mark, so it ends at the next one.
            const qsizetype contentEnd = next[contentStart];
            const qsizetype after = contentEnd + width;
            if (contentEnd > contentStart && !isPatternSpace(text[contentStart]) &&
                !isPatternSpace(text[contentEnd - 1]) && marksAt(contentEnd) &&
                (!alone || after == n || !isMark(after)) &&
                (intraword || after == n || !isWordCharacter(text[after]))) {
                out.appendFrom(in, copied, i - copied);
                out.append(openTag, Made);
                out.appendFrom(in, contentStart, contentEnd - contentStart);
                out.append(closeTag, Made);
                copied = after;
                i = next[after];
                continue;
            }
        }
        i = next[i + 1];
    }
    if (copied == 0)
        return in;
    out.appendFrom(in, copied, n - copied);
    return out;
}

void appendAttributeText(QString& html, QStringView text) {
    for (const QChar c : text) {
        if (c == u'&')
            html += u"&amp;";
        else if (c == u'"')
            html += u"&quot;";
        else if (c == u'<')
            html += u"&lt;";
        else
            html += c;
    }
}

// One global pass of "\[([^\]]+)\]\(([^)\s]+)\)" over marks of kind Source;
// the address holds no markup made by an earlier rule.
Inline replaceLinks(const Inline& in) {
    const QString& text = in.text;
    const qsizetype n = text.size();
    const auto source = [&](qsizetype at, QChar c) {
        return text[at] == c && in.kinds[at] == Source;
    };
    const auto nextClose = nextStop(n, [&](qsizetype at) { return source(at, u']'); });
    const auto nextAddressEnd = nextStop(n, [&](qsizetype at) {
        return source(at, u')') || isPatternSpace(text[at]) || in.kinds[at] == Made;
    });

    Inline out;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        if (source(i, u'[')) {
            const qsizetype labelEnd = nextClose[i + 1];
            const qsizetype addressStart = labelEnd + 2;
            if (labelEnd > i + 1 && addressStart <= n && source(labelEnd + 1, u'(')) {
                const qsizetype addressEnd = nextAddressEnd[addressStart];
                if (addressEnd > addressStart && addressEnd < n && source(addressEnd, u')')) {
                    out.appendFrom(in, copied, i - copied);
                    QString open = QStringLiteral("<a href=\"");
                    appendAttributeText(
                        open, QStringView(text).sliced(addressStart, addressEnd - addressStart));
                    open += u"\">";
                    out.append(open, Made);
                    out.appendFrom(in, i + 1, labelEnd - i - 1);
                    out.append(u"</a>", Made);
                    copied = i = addressEnd + 1;
                    continue;
                }
            }
        }
        ++i;
    }
    if (copied == 0)
        return in;
    out.appendFrom(in, copied, n - copied);
    return out;
}

// Escapes and code spans, strong and emphasis in both spellings, then links.
// Later passes also see the output of earlier ones, except code spans.
QString inlineMarkdownToHtml(QString text) {
    Inline in = escapesAndCodeSpans(text);
    in = replaceDelimited(in, u'*', 2, false, true, u"<strong>", u"</strong>");
    in = replaceDelimited(in, u'*', 1, true, true, u"<em>", u"</em>");
    in = replaceDelimited(in, u'_', 2, false, false, u"<strong>", u"</strong>");
    in = replaceDelimited(in, u'_', 1, true, false, u"<em>", u"</em>");
    in = replaceLinks(in);

    QString html;
    html.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in.text[i];
        if (in.kinds[i] == Literal && c == u'<')
            html += u"&lt;";
        else if (in.kinds[i] == Literal && c == u'>')
            html += u"&gt;";
        else if (in.kinds[i] == Literal && c == u'&')
            html += u"&amp;";
        else
            html += c;
    }
    return html;
}

enum class OpenList { None, Bullet, Numbered };

// The output of the Markdown reader while it walks the lines.
struct MarkdownReader {
    QString html;
    QString paragraph;
    OpenList list = OpenList::None;
    bool quote = false;

    void flushParagraph() {
        if (paragraph.isEmpty())
            return;
        html += QStringLiteral("<p>") + inlineMarkdownToHtml(paragraph) + QStringLiteral("</p>");
        paragraph.clear();
    }
    void closeQuote() {
        if (!quote)
            return;
        flushParagraph();
        html += u"</blockquote>";
        quote = false;
    }
    void closeList() {
        if (list == OpenList::Bullet)
            html += u"</ul>";
        else if (list == OpenList::Numbered)
            html += u"</ol>";
        list = OpenList::None;
    }
    void closeBlocks() {
        closeQuote();
        flushParagraph();
        closeList();
    }
    void appendItem(OpenList kind, const QString& text) {
        closeQuote();
        flushParagraph();
        if (list != kind) {
            closeList();
            html += kind == OpenList::Bullet ? u"<ul>" : u"<ol>";
            list = kind;
        }
        html +=
            QStringLiteral("<li>") + inlineMarkdownToHtml(text.trimmed()) + QStringLiteral("</li>");
    }
    void appendChecklistLine(bool done, const QString& text) {
        closeBlocks();
        html += QStringLiteral("<p>") +
                QChar(done ? DocumentCodec::DoneMark : DocumentCodec::OpenMark) + u' ' +
                inlineMarkdownToHtml(text.trimmed()) + QStringLiteral("</p>");
    }
    // A text line; one that ends in an unescaped backslash ends in a line
    // break.
    void appendText(const QString& trimmed) {
        qsizetype backslashes = 0;
        while (backslashes < trimmed.size() && trimmed[trimmed.size() - 1 - backslashes] == u'\\')
            ++backslashes;
        if (!paragraph.isEmpty() && !paragraph.endsWith(u"<br>"))
            paragraph += u' ';
        if (backslashes % 2 == 1) {
            paragraph += QStringView(trimmed).chopped(1);
            paragraph += u"<br>";
        } else {
            paragraph += trimmed;
        }
    }
    void appendQuoteLine(const QString& text) {
        if (!quote) {
            flushParagraph();
            closeList();
            html += u"<blockquote>";
            quote = true;
        }
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            flushParagraph();
        else
            appendText(trimmed);
    }
    void appendCode(const QString& code) {
        html += QStringLiteral("<pre>") + code.toHtmlEscaped() + QStringLiteral("</pre>");
    }
};

qsizetype leadingBackticks(QStringView text) {
    qsizetype n = 0;
    while (n < text.size() && text[n] == u'`')
        ++n;
    return n;
}

} // namespace

QString ImportExportService::htmlFromMarkdown(const QString& markdown) {
    // Anchored, and every quantifier is followed by something it cannot
    // match, so each line is matched in linear time.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(.+)$"));
    static const QRegularExpression bullet(QStringLiteral("^\\s*[-*+]\\s+(.+)$"));
    static const QRegularExpression numbered(QStringLiteral("^\\s*\\d+[.)]\\s+(.+)$"));
    static const QRegularExpression task(QStringLiteral("^\\[([ xX])\\](?:\\s+(.*))?$"));
    static const QRegularExpression quoteLine(QStringLiteral("^\\s*>(.*)$"));

    MarkdownReader reader;
    qsizetype fence = 0; // the width of the open code fence, 0 outside code
    QString code;
    bool codeStarted = false;
    const QStringList lines = markdown.split(lineEnd);
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        const qsizetype ticks = leadingBackticks(trimmed);
        if (fence > 0) {
            // Closed by a fence at least as wide, with nothing after it.
            if (ticks >= fence && ticks == trimmed.size()) {
                reader.appendCode(code);
                code.clear();
                codeStarted = false;
                fence = 0;
                continue;
            }
            // Blank lines before the first line of code are dropped.
            if (codeStarted)
                code += u'\n';
            if (codeStarted || !trimmed.isEmpty()) {
                code += line;
                codeStarted = true;
            }
            continue;
        }
        // A fence; its information after the backticks has none of them (a
        // line that starts with a wide code span is text).
        if (ticks >= 3 && !QStringView(trimmed).sliced(ticks).contains(u'`')) {
            reader.closeBlocks();
            fence = ticks;
            continue;
        }
        if (trimmed.isEmpty()) {
            reader.closeBlocks();
            continue;
        }
        if (const auto match = quoteLine.match(line); match.hasMatch()) {
            // Nested quotes are read as one level.
            QString inner = match.captured(1);
            for (;;) {
                const QString rest = inner.trimmed();
                if (!rest.startsWith(u'>'))
                    break;
                inner = rest.sliced(1);
            }
            reader.appendQuoteLine(inner);
            continue;
        }
        reader.closeQuote();
        if (const auto match = heading.match(line); match.hasMatch()) {
            reader.closeBlocks();
            const QString level = QString::number(match.capturedLength(1));
            reader.html += QStringLiteral("<h") + level + u'>' +
                           inlineMarkdownToHtml(match.captured(2).trimmed()) +
                           QStringLiteral("</h") + level + u'>';
            continue;
        }
        if (const auto match = bullet.match(line); match.hasMatch()) {
            const QString item = match.captured(1).trimmed();
            if (const auto checked = task.match(item); checked.hasMatch()) {
                reader.appendChecklistLine(checked.captured(1) != u" ", checked.captured(2));
                continue;
            }
            reader.appendItem(OpenList::Bullet, item);
            continue;
        }
        if (const auto match = numbered.match(line); match.hasMatch()) {
            reader.appendItem(OpenList::Numbered, match.captured(1));
            continue;
        }
        // A text line leaves an open list open.
        reader.appendText(trimmed);
    }
    if (fence > 0 && !code.isEmpty())
        reader.appendCode(code);
    reader.closeBlocks();

    QTextDocument document;
    document.setHtml(shallowHtml(reader.html));
    return document.toHtml();
}

} // namespace quillarium::core::services
