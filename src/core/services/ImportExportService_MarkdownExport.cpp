// Writing the program's own Markdown dialect: the writer walks the blocks of a
// rich-text document and writes CommonMark that any Markdown reader shows with
// the same structure, and that the program's reader
// (ImportExportService_MarkdownImport.cpp) reads back as it was.

#include "core/services/ImportExportService.h"

#include "core/services/DocumentCodec.h"
#include "core/services/MarkdownCharacters.h"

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

using markdown::isAsciiPunctuation;
using markdown::isPatternSpace;
using markdown::isWordCharacter;

// The character at `i`, or a null character outside the text.
QChar at(QStringView text, qsizetype i) {
    return i >= 0 && i < text.size() ? text[i] : QChar();
}

bool isBlank(QChar c) {
    return c.isNull() ? false : c.isSpace();
}

// The characters of a run of plain text that CommonMark (and the program's
// reader) would take as markup, with a backslash before each. `text` is the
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

// Adds text to the last run when it has the same style, else as a new run.
void appendRun(std::vector<Run>& runs, const Style& style, const QString& text) {
    if (!runs.empty() && runs.back().style == style)
        runs.back().text += text;
    else
        runs.push_back({style, text});
}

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
        appendRun(runs, style, text);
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
    for (const Run& run : blockRuns) {
        const QString& text = run.text;
        if (!run.style.code) {
            appendRun(runs, run.style, text);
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
            appendRun(runs, around, QString(begin, u' '));
        if (end > begin)
            appendRun(runs, run.style, text.sliced(begin, end - begin));
        if (end < text.size())
            appendRun(runs, around, QString(text.size() - end, u' '));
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
