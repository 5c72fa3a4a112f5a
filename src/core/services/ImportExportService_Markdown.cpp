// The program's own Markdown dialect: a line-based reader that builds editor
// HTML, and a writer that walks the blocks of a rich-text document and writes
// CommonMark that any Markdown reader shows with the same structure.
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

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <algorithm>
#include <vector>

namespace quillarium::core::services {

namespace {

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

bool isAsciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`') ||
           (u >= u'{' && u <= u'~');
}

// White space as "\s" matches it in a pattern without Unicode properties.
bool isPatternSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber();
}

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

} // namespace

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

namespace {

// The character at `i`, or a null character outside the text.
QChar at(QStringView text, qsizetype i) {
    return i >= 0 && i < text.size() ? text[i] : QChar();
}

bool isBlank(QChar c) {
    return c.isNull() ? false : c.isSpace();
}

// The characters of a run of plain text that CommonMark (and the reader
// above) would take as markup, with a backslash before each. `text` is the
// run; `before` and `after` are the characters written around it, null where
// unknown. `lineStart` is true when the run begins a line of the output,
// `label` inside a link's text, `emphasised` between emphasis marks;
// `openBrackets` when a link in the same block could close an opening bracket.
QString escapeText(QStringView text, bool lineStart, bool label, bool emphasised, bool openBrackets,
                   QChar before = {}, QChar after = {}) {
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    bool atLineStart = lineStart;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const QChar prev = i == 0 ? before : text[i - 1];
        const QChar next = i + 1 == n ? after : text[i + 1];
        bool escape = false;
        switch (c.unicode()) {
        case u'\\':
            escape = next.isNull() || isAsciiPunctuation(next);
            break;
        case u'*':
            // Only with blanks on both sides can it neither open nor close;
            // inside emphasis it would end the emphasis all the same.
            escape = emphasised || !(isBlank(prev) && isBlank(next));
            break;
        case u'_':
            escape = !((isBlank(prev) && isBlank(next)) ||
                       (prev.isLetterOrNumber() && next.isLetterOrNumber()));
            break;
        case u'`':
            escape = true;
            break;
        case u']':
            escape = label || next.isNull() || next == u'(' || next == u'[' || next == u':';
            break;
        case u'[':
            escape = label || openBrackets;
            break;
        case u'<':
            escape =
                next.isNull() || next.isLetter() || next == u'/' || next == u'!' || next == u'?';
            break;
        case u'&':
            escape = next.isNull() || next.isLetterOrNumber() || next == u'#';
            break;
        default:
            break;
        }
        if (atLineStart && !escape) {
            // What would start a block at the beginning of a line.
            switch (c.unicode()) {
            case u'#':
            case u'>':
            case u'-':
            case u'+':
            case u'=':
            case u'~':
            case u'|':
                escape = true;
                break;
            default:
                break;
            }
            if (c.isDigit()) {
                // "12. " or "3) " would start a numbered list.
                qsizetype end = i;
                while (end < n && text[end].isDigit())
                    ++end;
                if (end < n && (text[end] == u'.' || text[end] == u')') &&
                    (end + 1 == n || text[end + 1].isSpace())) {
                    out += QStringView(text).sliced(i, end - i);
                    out += u'\\';
                    out += text[end];
                    i = end;
                    atLineStart = false;
                    continue;
                }
            }
        }
        if (escape)
            out += u'\\';
        out += c;
        atLineStart = false;
    }
    return out;
}

// What a stretch of a block is written as.
struct Style {
    bool bold = false;
    bool italic = false;
    bool code = false;
    QString href;
    bool operator==(const Style&) const = default;
};

struct Run {
    Style style;
    QString text;
};

bool isMonospace(const QTextCharFormat& format) {
    if (format.fontFixedPitch())
        return true;
    const QStringList families = format.fontFamilies().toStringList();
    for (const QString& family : families) {
        if (family == u"monospace" || family == u"Monospace" || family.contains(u"Mono") ||
            family == u"Courier" || family == u"Courier New")
            return true;
    }
    return false;
}

// A block set in a monospace font throughout: a line of a code block. Qt marks
// the lines of a <pre> as non-breakable, but that mark is not written back into
// the editor's HTML; the font is.
bool isCodeBlock(const QTextBlock& block) {
    if (block.blockFormat().nonBreakableLines())
        return true;
    if (block.text().trimmed().isEmpty())
        return false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && !isMonospace(fragment.charFormat()))
            return false;
    }
    return true;
}

// An empty line inside a code block keeps the code font.
bool isEmptyCodeLine(const QTextBlock& block) {
    return block.text().isEmpty() && isMonospace(block.charFormat());
}

bool isQuote(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    if (format.intProperty(QTextFormat::BlockQuoteLevel) > 0)
        return true;
    return !block.textList() && format.leftMargin() >= 40 && format.rightMargin() >= 40;
}

qsizetype longestBacktickRun(QStringView text) {
    qsizetype longest = 0;
    qsizetype current = 0;
    for (const QChar c : text) {
        current = c == u'`' ? current + 1 : 0;
        longest = qMax(longest, current);
    }
    return longest;
}

QString codeSpan(const QString& code) {
    const QString fence(longestBacktickRun(code) + 1, u'`');
    const bool pad = code.startsWith(u'`') || code.endsWith(u'`') ||
                     (code.startsWith(u' ') && code.endsWith(u' '));
    return pad ? fence + u' ' + code + u' ' + fence : fence + code + fence;
}

// An address as a link destination without blanks or parentheses. A
// backslash is escaped, since readers take one before punctuation as an
// escape, and so are the marks that could pair with others around the link:
// backticks, asterisks, and underscores not inside a word.
QString linkAddress(const QString& href) {
    QString out;
    for (qsizetype i = 0; i < href.size(); ++i) {
        const QChar c = href[i];
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'`' || c == u'*' ||
                 (c == u'_' &&
                  !(isWordCharacter(at(href, i - 1)) && isWordCharacter(at(href, i + 1)))))
            out += u'\\' + QString(c);
        else if (c == u' ')
            out += u"%20";
        else if (c == u'(')
            out += u"%28";
        else if (c == u')')
            out += u"%29";
        else if (c == u'<')
            out += u"%3C";
        else if (c == u'>')
            out += u"%3E";
        else if (isPatternSpace(c))
            out += u"%20";
        else
            out += c;
    }
    return out;
}

// The runs of a block, with neighbouring fragments of one style joined.
// Heading text is never bold (Qt sets the upper levels in bold itself).
std::vector<Run> runsOf(const QTextBlock& block, bool heading) {
    std::vector<Run> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        Style style;
        const QString href = format.stringProperty(QTextFormat::AnchorHref);
        if (format.boolProperty(QTextFormat::IsAnchor) && !href.isEmpty())
            style.href = href;
        else if (!heading && format.hasProperty(QTextFormat::FontWeight) &&
                 format.intProperty(QTextFormat::FontWeight) > 699)
            style.bold = true;
        style.italic = format.boolProperty(QTextFormat::FontItalic);
        // Underline and strike-out, which Markdown lacks, are kept as code;
        // the editor underlines every link, which is how a link looks.
        style.code = isMonospace(format) || (format.fontUnderline() && style.href.isEmpty()) ||
                     format.boolProperty(QTextFormat::FontStrikeOut);
        QString text = fragment.text();
        text.remove(QChar::ObjectReplacementCharacter);
        text.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
        if (text.isEmpty())
            continue;
        if (!runs.empty() && runs.back().style == style)
            runs.back().text += text;
        else
            runs.push_back({style, text});
    }
    return runs;
}

// Drops blanks (and line breaks) at both ends of a block's runs.
void trimRuns(std::vector<Run>& runs) {
    while (!runs.empty()) {
        QString& text = runs.front().text;
        qsizetype k = 0;
        while (k < text.size() && text[k].isSpace())
            ++k;
        text.remove(0, k);
        if (!text.isEmpty())
            break;
        runs.erase(runs.begin());
    }
    while (!runs.empty()) {
        QString& text = runs.back().text;
        qsizetype k = text.size();
        while (k > 0 && text[k - 1].isSpace())
            --k;
        text.truncate(k);
        if (!text.isEmpty())
            break;
        runs.pop_back();
    }
}

// The Markdown of a block's runs. Line breaks in plain text are written as
// hard breaks when `breaks` (each new line starting with `linePrefix`), as
// blanks otherwise. Italic marks go outside bold ones: the reader's strong
// rule cannot hold an asterisk.
QString inlineMarkdown(std::vector<Run> blockRuns, bool breaks, const QString& linePrefix) {
    // A code span cannot begin or end with a blank it keeps: the blanks at
    // the ends of code are written as the text around it, so they join that
    // text here as they will when the export is read back.
    std::vector<Run> runs;
    const auto add = [&runs](const Style& style, const QString& text) {
        if (!runs.empty() && runs.back().style == style)
            runs.back().text += text;
        else
            runs.push_back({style, text});
    };
    for (const Run& run : blockRuns) {
        const QString& text = run.text;
        if (!run.style.code) {
            add(run.style, text);
            continue;
        }
        qsizetype begin = 0;
        while (begin < text.size() && text[begin].isSpace())
            ++begin;
        qsizetype end = text.size();
        while (end > begin && text[end - 1].isSpace())
            --end;
        Style around = run.style;
        around.code = false;
        if (begin > 0)
            add(around, QString(begin, u' '));
        if (end > begin)
            add(run.style, text.sliced(begin, end - begin));
        if (end < text.size())
            add(around, QString(text.size() - end, u' '));
    }
    trimRuns(runs);
    // A link of blanks only is written as its blanks, so it does not count.
    const bool hasLink = std::any_of(runs.begin(), runs.end(), [](const Run& run) {
        return !run.style.href.isEmpty() && !run.text.trimmed().isEmpty();
    });
    QString out;
    bool italic = false;
    bool bold = false;
    bool lineStart = true;
    // A closing mark goes right after the last non-blank character.
    const auto close = [&out](QStringView mark) {
        qsizetype end = out.size();
        while (end > 0 && out[end - 1].isSpace())
            --end;
        out.insert(end, mark);
    };
    const auto closeBold = [&] {
        if (bold)
            close(u"**");
        bold = false;
    };
    const auto closeItalic = [&] {
        closeBold();
        if (italic)
            close(u"*");
        italic = false;
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        QString text = run.text;
        const bool formatted = run.style != Style();
        if (!breaks || formatted)
            text.replace(QChar::LineSeparator, u' ');
        if (text.trimmed().isEmpty()) {
            // Blanks carry no formatting of their own; they stay inside the
            // marks they have that go on after them.
            const auto next =
                std::find_if(runs.begin() + static_cast<qsizetype>(r) + 1, runs.end(),
                             [](const Run& later) { return !later.text.trimmed().isEmpty(); });
            if (next == runs.end() || !(run.style.italic && next->style.italic))
                closeItalic();
            else if (!(run.style.bold && next->style.bold))
                closeBold();
            out += text;
            continue;
        }
        if (italic && !run.style.italic)
            closeItalic();
        if (bold && !run.style.bold)
            closeBold();
        // Blanks before the text go before the opening marks, or into the
        // text of a link.
        const bool link = !run.style.href.isEmpty();
        qsizetype start = 0;
        while (formatted && start < text.size() && text[start].isSpace())
            ++start;
        if (!link)
            out += QStringView(text).first(start);
        if (!italic && run.style.italic) {
            closeBold();
            out += u'*';
            italic = true;
        }
        if (!bold && run.style.bold) {
            out += QStringLiteral("**");
            bold = true;
        }
        const QString core = text.sliced(start);
        QString piece;
        if (run.style.code) {
            piece = codeSpan(core.trimmed());
            if (core.back().isSpace())
                piece += u' ';
        } else {
            const QStringList lines = core.split(QChar::LineSeparator);
            for (qsizetype k = 0; k < lines.size(); ++k) {
                if (k > 0)
                    piece += QStringLiteral("\\\n") + linePrefix;
                // The characters around the text where they are known: what
                // is written before it, and a blank that the next run begins
                // with, written before any of its marks.
                QChar before;
                if (k == 0 && !link && !out.isEmpty())
                    before = out.back();
                QChar after;
                if (k + 1 == lines.size() && !formatted && r + 1 < runs.size()) {
                    const Run& following = runs[r + 1];
                    if (following.text.front().isSpace() &&
                        (following.style.href.isEmpty() || following.text.trimmed().isEmpty()))
                        after = u' ';
                }
                piece += escapeText(lines[k], (lineStart || k > 0) && !link, link, italic || bold,
                                    hasLink, before, after);
            }
        }
        if (link)
            piece = u'[' + text.first(start) + piece + QStringLiteral("](") +
                    linkAddress(run.style.href) + u')';
        out += piece;
        lineStart = false;
    }
    closeItalic();
    return out.trimmed();
}

enum class BlockKind { Paragraph, Heading, Bullet, Numbered, Check, Quote, Code };

struct Chunk {
    BlockKind kind;
    QString text;
};

} // namespace

// Plain text with a backslash before each character a Markdown reader would
// take as markup in the middle of a line: the writer's rules for its text.
QString escapeMarkdownInline(const QString& text) {
    return escapeText(text, false, false, false, false);
}

namespace {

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

namespace {

// Item text that a reader would take for a task marker ("[ ] ", "[x]").
bool looksLikeTask(QStringView text) {
    return text.size() >= 3 && text[0] == u'[' &&
           (text[1] == u' ' || text[1] == u'x' || text[1] == u'X') && text[2] == u']' &&
           (text.size() == 3 || text[3].isSpace());
}

// The Markdown blocks of a document, each with its kind for the spacing.
std::vector<Chunk> chunksOf(const QTextDocument& document) {
    std::vector<Chunk> chunks;
    QStringList codeLines;
    bool inCode = false;
    const auto endCode = [&] {
        if (!inCode)
            return;
        while (!codeLines.isEmpty() && codeLines.constLast().trimmed().isEmpty())
            codeLines.removeLast();
        while (!codeLines.isEmpty() && codeLines.constFirst().trimmed().isEmpty())
            codeLines.removeFirst();
        if (!codeLines.isEmpty()) {
            const QString body = codeLines.join(u'\n');
            const QString fence(qMax<qsizetype>(3, longestBacktickRun(body) + 1), u'`');
            chunks.push_back({BlockKind::Code, fence + u'\n' + body + u'\n' + fence});
        }
        codeLines.clear();
        inCode = false;
    };

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (isCodeBlock(block) || (inCode && isEmptyCodeLine(block))) {
            // A code block of its own starts with space above it.
            if (inCode && block.blockFormat().topMargin() > 0 && !block.text().isEmpty() &&
                block.previous().blockFormat().bottomMargin() > 0)
                endCode();
            inCode = true;
            QString line = block.text();
            line.replace(QChar::Nbsp, u' ');
            line.replace(QChar::LineSeparator, u'\n');
            line.replace(QChar::ParagraphSeparator, u'\n');
            line.remove(QChar::ObjectReplacementCharacter);
            codeLines.append(line);
            continue;
        }
        endCode();
        const int level = block.blockFormat().headingLevel();
        const QTextList* list = block.textList();
        const QString plain = block.text().trimmed();
        if (plain.isEmpty())
            continue;
        if (level >= 1) {
            const QString text = inlineMarkdown(runsOf(block, true), false, {});
            if (!text.isEmpty())
                chunks.push_back({BlockKind::Heading, QString(qMin(level, 6), u'#') + u' ' + text});
            continue;
        }
        if (list) {
            const QString text = inlineMarkdown(runsOf(block, false), false, {});
            if (text.isEmpty())
                continue;
            if (list->format().style() == QTextListFormat::ListDecimal)
                chunks.push_back({BlockKind::Numbered, text});
            else if (looksLikeTask(text))
                chunks.push_back({BlockKind::Bullet, u'\\' + text});
            else
                chunks.push_back({BlockKind::Bullet, text});
            continue;
        }
        if (DocumentCodec::isChecklistLine(plain)) {
            // The mark and the blank after it become the task marker.
            std::vector<Run> runs = runsOf(block, false);
            trimRuns(runs);
            runs.front().text.remove(0, 1);
            const bool done = plain.front() == QChar(DocumentCodec::DoneMark);
            const QString rest = inlineMarkdown(std::move(runs), false, {});
            chunks.push_back(
                {BlockKind::Check, (done ? QStringLiteral("- [x]") : QStringLiteral("- [ ]")) +
                                       (rest.isEmpty() ? QString() : u' ' + rest)});
            continue;
        }
        if (isQuote(block)) {
            const QString text = inlineMarkdown(runsOf(block, false), true, QStringLiteral("> "));
            if (!text.isEmpty())
                chunks.push_back({BlockKind::Quote, QStringLiteral("> ") + text});
            continue;
        }
        const QString text = inlineMarkdown(runsOf(block, false), true, {});
        if (!text.isEmpty())
            chunks.push_back({BlockKind::Paragraph, text});
    }
    endCode();
    return chunks;
}

bool isListKind(BlockKind kind) {
    return kind == BlockKind::Bullet || kind == BlockKind::Numbered || kind == BlockKind::Check;
}

} // namespace

QString ImportExportService::markdownFromHtml(const QString& html) {
    QTextDocument document;
    document.setHtml(shallowHtml(html));
    const std::vector<Chunk> chunks = chunksOf(document);

    QString out;
    int number = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& chunk = chunks[i];
        const bool sameRun = i > 0 && chunks[i - 1].kind == chunk.kind;
        if (i > 0) {
            // The items of one list are tight; quoted paragraphs stay in
            // one quote; every other block stands after a blank line.
            if (sameRun && isListKind(chunk.kind))
                out += u'\n';
            else if (sameRun && chunk.kind == BlockKind::Quote)
                out += QStringLiteral("\n>\n");
            else
                out += QStringLiteral("\n\n");
        }
        if (chunk.kind == BlockKind::Numbered) {
            number = sameRun ? number + 1 : 1;
            out += QString::number(number) + QStringLiteral(". ") + chunk.text;
        } else if (chunk.kind == BlockKind::Bullet) {
            out += QStringLiteral("- ") + chunk.text;
        } else {
            out += chunk.text;
        }
    }
    return out;
}

} // namespace quillarium::core::services
