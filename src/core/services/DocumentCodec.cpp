/*
 * Rewrites note HTML with regular expressions and converts between forms through QTextDocument
 * round trips. The expression accessors build each pattern once, on first use, as function-local
 * statics. withoutImpliedFormats removes font declarations from the body's style and puts a plain
 * weight at the front of each h1–h6 tag's style. stripForcedTextColors removes color declarations
 * from every style attribute. Only double-quoted style attributes are seen, and the checklist
 * helpers look only at a line's first character.
 */
#include "core/services/DocumentCodec.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace quillarium::core::services {

namespace {

const QRegularExpression& styleAttributeExpression() {
    // Group 1 is the declaration list between the quotes. Spaces around the equals sign are
    // allowed.
    static const QRegularExpression expression(QStringLiteral(R"re(\bstyle\s*=\s*"([^"]*)")re"));
    return expression;
}

// `color` not preceded by a hyphen or a word character, so background-color
// and the like survive.
const QRegularExpression& colorDeclarationExpression() {
    static const QRegularExpression expression(
        QStringLiteral(R"re((?<![-\w])color\s*:\s*[^;"}]+;?)re"));
    return expression;
}

// The opening tag of the body element, with its attributes as group 1.
const QRegularExpression& bodyTagExpression() {
    static const QRegularExpression expression(QStringLiteral(R"re(<body\b([^>]*)>)re"),
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

const QRegularExpression& fontDeclarationExpression() {
    // In "font-family:Arial; font-size:9pt; color:red", both font declarations are removed and
    // only the color remains.
    static const QRegularExpression expression(
        QStringLiteral(R"re((?<![-\w])font-(?:family|size|weight|style)\s*:\s*[^;"}]+;?)re"));
    return expression;
}

// The opening tag of a heading element: its name as group 1, attributes as group 2.
const QRegularExpression& headingTagExpression() {
    // The digit is required, so tags such as header or hr do not match.
    static const QRegularExpression expression(QStringLiteral(R"re(<(h[1-6])\b([^>]*)>)re"),
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// Declared first in a heading's style, so that the heading's own declarations win.
QString plainHeadingStyle() {
    // With the trailing space, style="font-weight:700" becomes "font-weight:400; font-weight:700",
    // and the heading stays bold.
    return QStringLiteral("font-weight:400; ");
}

} // namespace

QString DocumentCodec::withoutImpliedFormats(const QString& html) {
    QString result = html;
    // Only the first body tag is edited. A body with no style attribute is left as it is.
    const QRegularExpressionMatch body = bodyTagExpression().match(result);
    if (body.hasMatch()) {
        QString attributes = body.captured(1);
        const QRegularExpressionMatch style = styleAttributeExpression().match(attributes);
        if (style.hasMatch()) {
            QString value = style.captured(1);
            value.remove(fontDeclarationExpression());
            // The style span is replaced inside the attribute text, which is then spliced back at
            // group 1's position. Nothing before that position has changed, so the offsets are
            // still valid.
            attributes.replace(style.capturedStart(), style.capturedLength(),
                               QStringLiteral("style=\"%1\"").arg(value));
            result.replace(body.capturedStart(1), body.capturedLength(1), attributes);
        }
    }
    // A quick filter: a body with no "<h" skips the rebuild. "<hr" passes the filter but matches
    // no heading, so the copy comes out unchanged.
    if (!result.contains(QLatin1String("<h"), Qt::CaseInsensitive)) {
        return result;
    }
    QString withHeadings;
    withHeadings.reserve(result.size() + 64);
    qsizetype position = 0;
    // Matching runs on the body-edited result. The text between headings is copied over unchanged
    // while each tag is rebuilt.
    QRegularExpressionMatchIterator headings = headingTagExpression().globalMatch(result);
    while (headings.hasNext()) {
        const QRegularExpressionMatch heading = headings.next();
        withHeadings += QStringView(result).mid(position, heading.capturedStart() - position);
        QString attributes = heading.captured(2);
        const QRegularExpressionMatch style = styleAttributeExpression().match(attributes);
        if (style.hasMatch()) {
            attributes.replace(
                style.capturedStart(), style.capturedLength(),
                QStringLiteral("style=\"%1%2\"").arg(plainHeadingStyle(), style.captured(1)));
        } else {
            // A heading without a style attribute gets one holding only the plain weight.
            attributes += QStringLiteral(" style=\"%1\"").arg(plainHeadingStyle());
        }
        withHeadings += QLatin1Char('<') + heading.captured(1) + attributes + QLatin1Char('>');
        position = heading.capturedEnd();
    }
    withHeadings += QStringView(result).mid(position);
    return withHeadings;
}

// Leading spaces make a line count as unmarked, because only the first character is tested.
bool DocumentCodec::isChecklistLine(const QString& line) {
    if (line.isEmpty()) {
        return false;
    }
    const QChar first = line.front();
    return first == QChar(OpenMark) || first == QChar(DoneMark);
}

QString DocumentCodec::toggleChecklistPrefix(const QString& line) {
    if (line.isEmpty()) {
        // An empty line gets the mark and a space, so typing continues after them.
        return QString(QChar(OpenMark)) + QLatin1Char(' ');
    }
    const QChar first = line.front();
    if (first == QChar(OpenMark)) {
        // Only the mark is swapped; the rest of the line, including its space, is kept.
        return QChar(DoneMark) + line.mid(1);
    }
    if (first == QChar(DoneMark)) {
        return QChar(OpenMark) + line.mid(1);
    }
    return QString(QChar(OpenMark)) + QLatin1Char(' ') + line;
}

QString DocumentCodec::stripForcedTextColors(const QString& html) {
    QString result;
    result.reserve(html.size());
    qsizetype position = 0;
    // Text outside style attributes is copied verbatim. Each matched attribute is rewritten as
    // style="...", so style = "color:red" becomes style="".
    QRegularExpressionMatchIterator matches = styleAttributeExpression().globalMatch(html);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(html).mid(position, match.capturedStart() - position);
        QString value = match.captured(1);
        value.remove(colorDeclarationExpression());
        result += QStringLiteral("style=\"");
        result += value;
        result += QLatin1Char('"');
        position = match.capturedEnd();
    }
    result += QStringView(html).mid(position);
    return result;
}

QString DocumentCodec::normalizeHtml(const QString& html) {
    QTextDocument document;
    // setHtml followed by toHtml returns Qt's full document form, head and body included, even for
    // a fragment.
    document.setHtml(html);
    return document.toHtml();
}

QString DocumentCodec::htmlFromPlainText(const QString& text) {
    QTextDocument document;
    // The text is taken literally, so "<b>" ends up as escaped text, not markup.
    document.setPlainText(text);
    return document.toHtml();
}

QString DocumentCodec::plainTextFromHtml(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace quillarium::core::services
