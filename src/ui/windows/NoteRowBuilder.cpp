/*
 * Turns storage results into NoteListRow values. Plain notes copy their fields and show "Untitled"
 * for an empty title. Search hits replace the match markers in title and snippet with highlighted
 * HTML, giving the tooltip and the delegate's rich text, and strip the markers for a two-line
 * plain text. Clipboard entries get a one-line preview and their last-use date. Every date goes
 * through date(), which uses the locale format read once in the constructor.
 */
#include "ui/windows/NoteRowBuilder.h"

#include "ui/windows/NoteListRoles.h"

namespace quillarium::ui::windows {

namespace {

// Storage marks a match in highlighted titles and snippets with these two.
constexpr QChar MatchStart(0x0002);
constexpr QChar MatchEnd(0x0003);

// The text is escaped first and the markers are replaced after, so angle brackets and ampersands
// in the note stay literal while the inserted span tags stay markup; toHtmlEscaped leaves the two
// control characters untouched.
QString searchHighlightHtml(const QString& text) {
    QString html = text.toHtmlEscaped();
    html.replace(MatchStart, QStringLiteral("<span style=\"background-color:%1; "
                                            "color:#000000;\">")
                                 .arg(NoteRowBuilder::highlightColor()));
    html.replace(MatchEnd, QStringLiteral("</span>"));
    return html;
}

// Plain text of a marked string, for the parts of a row that cannot show highlighting.
QString withoutMarkers(QString text) {
    text.remove(MatchStart);
    text.remove(MatchEnd);
    return text;
}

// One line of at most 80 characters; "(empty)" when nothing is left.
QString clipboardPreview(const QString& text) {
    // Long entries: simplifying a generous prefix gives the same first 77
    // characters whenever that prefix alone yields more than 80.
    constexpr qsizetype PrefixLength = 4096;
    QString preview;
    // Example: a 100,000-character single-line entry has only its first 4096 characters
    // simplified, which already gives more than 80, so the rest is never scanned; a prefix that is
    // mostly whitespace and shrinks to 80 or fewer falls back to simplifying the whole text.
    if (text.size() > PrefixLength) {
        preview = withoutMarkers(text.left(PrefixLength)).simplified();
        if (preview.size() <= 80)
            preview = withoutMarkers(text).simplified();
    } else {
        preview = withoutMarkers(text).simplified();
    }
    // 81 or more characters become the first 77 plus one ellipsis character, 78 in all; exactly 80
    // stays whole.
    if (preview.size() > 80)
        preview = preview.left(77) + QChar(0x2026);
    if (preview.isEmpty())
        preview = QStringLiteral("(empty)");
    return preview;
}

} // namespace

// m_locale is declared before m_format, so it is already constructed when its date format is read
// here.
NoteRowBuilder::NoteRowBuilder()
    : m_format(m_locale.dateTimeFormat(QLocale::ShortFormat)) {}

QString NoteRowBuilder::highlightColor() {
    return QStringLiteral("#ffe08a");
}

QString NoteRowBuilder::date(const QDateTime& time) const {
    // An invalid time gives an empty string, which the callers test so that they drop the date and
    // its separator.
    return time.isValid() ? m_locale.toString(time.toLocalTime(), m_format) : QString();
}

NoteListRow NoteRowBuilder::note(const core::models::NoteSummary& summary) const {
    NoteListRow row;
    row.id = summary.id;
    row.kind = NoteKind;
    row.title = summary.title;
    // row.title keeps the real, possibly empty, title, which orders and filters rows, while text
    // shows the fallback.
    row.text = summary.title.isEmpty() ? QStringLiteral("Untitled") : summary.title;
    row.preview = summary.preview;
    row.updatedAt = summary.updatedAt;
    row.folderId = summary.folderId;
    row.pinned = summary.isPinned;
    return row;
}

NoteListRow NoteRowBuilder::searchHit(const core::models::SearchResult& result) const {
    const QString emDash = QStringLiteral(" \u2014 ");
    const QString title =
        result.note.title.isEmpty() ? QStringLiteral("Untitled") : result.note.title;
    // When storage gave no highlighted title, the escaped plain title is used with no marks.
    const QString titleHtml = result.highlightedTitle.isEmpty()
                                  ? title.toHtmlEscaped()
                                  : searchHighlightHtml(result.highlightedTitle);
    const QString snippetText = withoutMarkers(result.snippet);
    const QString snippetHtml = searchHighlightHtml(result.snippet);
    const QString when = date(result.note.updatedAt);

    // Example: snippet "foo bar" with a date gives "foo bar — <date>"; with both empty, the second
    // line is empty.
    QString secondLine;
    if (snippetText.isEmpty())
        secondLine = when;
    else if (when.isEmpty())
        secondLine = snippetText;
    else
        secondLine = snippetText + emDash + when;

    // Snippet and date on lines of their own, so a long snippet never hides the date.
    QString detailHtml;
    if (snippetHtml.isEmpty())
        detailHtml = when.toHtmlEscaped();
    else if (when.isEmpty())
        detailHtml = snippetHtml;
    else
        detailHtml = snippetHtml + QStringLiteral("<br>") + when.toHtmlEscaped();

    NoteListRow row;
    row.id = result.note.id;
    row.kind = NoteKind;
    row.text = title + QLatin1Char('\n') + secondLine;
    row.tall = true;
    // The date gets its own line in the tooltip only when there is one, so a note without a date
    // leaves no trailing break.
    row.toolTip = QStringLiteral("<b>%1</b><br>%2%3")
                      .arg(titleHtml, snippetHtml,
                           when.isEmpty() ? QString() : QStringLiteral("<br>%1").arg(when));
    // The detail span is what layOut in the delegate colours through its ".detail" stylesheet
    // rule.
    row.richText =
        QStringLiteral("<b>%1</b><br><span class=\"detail\">%2</span>").arg(titleHtml, detailHtml);
    row.title = result.note.title;
    row.updatedAt = result.note.updatedAt;
    row.folderId = result.note.folderId;
    row.pinned = result.note.isPinned;
    return row;
}

NoteListRow
NoteRowBuilder::clipboardEntry(const core::models::ClipboardSearchResult& result) const {
    // The snippet is used when present, otherwise the whole content. The markers are stripped and
    // no rich text is set, so the delegate hands these rows to the default painting.
    const QString preview =
        clipboardPreview(result.snippet.isEmpty() ? result.entry.content : result.snippet);
    const QString when = date(result.entry.lastUsedAt);
    NoteListRow row;
    row.id = result.entry.id;
    row.kind = ClipboardKind;
    row.text = when.isEmpty() ? preview : preview + QLatin1Char('\n') + when;
    row.toolTip = preview;
    row.tall = true;
    return row;
}

} // namespace quillarium::ui::windows
