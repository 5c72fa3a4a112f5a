#include "core/services/DocumentCodec.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace quillarium::core::services {

namespace {

const QRegularExpression& styleAttributeExpression() {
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

} // namespace

bool DocumentCodec::isChecklistLine(const QString& line) {
    if (line.isEmpty()) {
        return false;
    }
    const QChar first = line.front();
    return first == QChar(OpenMark) || first == QChar(DoneMark);
}

QString DocumentCodec::toggleChecklistPrefix(const QString& line) {
    if (line.isEmpty()) {
        return QString(QChar(OpenMark)) + QLatin1Char(' ');
    }
    const QChar first = line.front();
    if (first == QChar(OpenMark)) {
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
    document.setHtml(html);
    return document.toHtml();
}

QString DocumentCodec::htmlFromPlainText(const QString& text) {
    QTextDocument document;
    document.setPlainText(text);
    return document.toHtml();
}

QString DocumentCodec::plainTextFromHtml(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace quillarium::core::services
