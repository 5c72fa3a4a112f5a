/*
 * Paints the note list's rows in one of three ways, chosen by their roles. Rows that are neither
 * notes nor rich text go to QStyledItemDelegate. Search hits lay their HTML out in a
 * QTextDocument, draw it, and mark cut lines with an ellipsis. Note rows draw a bold title, with a
 * pin icon when pinned, over a line of preview, folder tag and relative date. sizeHint makes the
 * same split, so row heights match what paint draws. folderTag derives the tag's box from the same
 * geometry as paint, and drawFolderTag paints the tag last, over the row.
 */
#include "ui/windows/NoteRowDelegate.h"

#include "ui/style/Contrast.h"
#include "ui/style/Icons.h"
#include "ui/windows/NoteListRoles.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace quillarium::ui::windows {
namespace {

// Padding around a row's content: the full value at the sides, half of it above and below, and
// half as the rich-text document margin.
constexpr int Margin = 4;

// A search hit's rich text laid out at `width` in the row's font and colours.
void layOut(QTextDocument& document, const QStyleOptionViewItem& option, const QString& html,
            qreal width) {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor detail = selected ? option.palette.color(QPalette::HighlightedText)
                                   : NoteRowDelegate::secondaryText(option.palette);
    // The document margin here is the inset that markCutLines and folderTag measure against.
    document.setDocumentMargin(Margin / 2.0);
    document.setDefaultFont(option.font);
    // The default stylesheet is set before setHtml, because it applies to HTML set afterwards; the
    // "detail" class of the hit's snippet and date takes the secondary colour from it.
    document.setDefaultStyleSheet(QStringLiteral(".detail { color: %1; }").arg(detail.name()));
    // One line each: a long snippet is cut at the row's edge instead of
    // wrapping into rows of different heights.
    QTextOption noWrap = document.defaultTextOption();
    noWrap.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(noWrap);
    document.setHtml(html);
    // With NoWrap, the width does not shorten lines; it fixes the layout box whose right edge
    // markCutLines tests against.
    document.setTextWidth(width);
}

// Ends each line of `document` that runs past `width` with "…" drawn over
// its last letters, so that a long snippet does not stop mid-word.
void markCutLines(QPainter* painter, const QTextDocument& document,
                  const QStyleOptionViewItem& option, qreal width) {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QBrush background =
        selected ? option.palette.brush(QPalette::Highlight) : option.palette.brush(QPalette::Base);
    const QColor colour = selected ? option.palette.color(QPalette::HighlightedText)
                                   : NoteRowDelegate::secondaryText(option.palette);
    const QString ellipsis = QStringLiteral("\u2026");
    const QFontMetricsF metrics(option.font);
    // The ellipsis width plus Margin, so the cover also hides part of the letter before the
    // ellipsis.
    const qreal coverWidth = metrics.horizontalAdvance(ellipsis) + Margin;
    // The right edge of the text area: the row width less the document margin.
    const qreal edge = width - document.documentMargin();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout != nullptr && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // naturalTextWidth is the width the line's text really needs, so under NoWrap a long
            // line measures past the edge and gets marked; lines that fit are skipped.
            if (origin.x() + line.x() + line.naturalTextWidth() <= edge)
                continue;
            // Document coordinates: the caller has already translated the painter to the row's
            // top-left. The cover is filled with the row's background first, so the cut letters
            // under it vanish before the ellipsis is drawn.
            const QRectF cover(edge - coverWidth, origin.y() + line.y(), coverWidth, line.height());
            painter->fillRect(cover, background);
            painter->setPen(colour);
            painter->setFont(option.font);
            painter->drawText(cover, Qt::AlignRight | Qt::AlignVCenter, ellipsis);
        }
    }
}

// Linear blend of each channel: amount 0 gives `from`, 1 gives `to`, and 0.35 lies 35% of the way.
// The result is opaque.
QColor blend(const QColor& from, const QColor& to, qreal amount) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                            from.greenF() + (to.greenF() - from.greenF()) * amount,
                            from.blueF() + (to.blueF() - from.blueF()) * amount);
}

// The font of folder tags: a little smaller than the row's.
QFont tagFont(const QFont& rowFont) {
    QFont font = rowFont;
    // A font has either a point size or a pixel size, and the other reads -1. Example: 13 px
    // becomes qRound(11.05) = 11 px, and a size never drops below 1 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * 0.85)));
    return font;
}

// A note row's second line, and the room its date takes at the right.
QRect secondLineOf(const QStyleOptionViewItem& option, int* dateWidth, QString* date,
                   const QModelIndex& index) {
    // This repeats paint's note-row geometry (area, bold title height, date room); the two must
    // change together, or the tag no longer sits on the second line beside the date.
    const QRect area = option.rect.adjusted(Margin, Margin / 2, -Margin, -Margin / 2);
    QFont titleFont = option.font;
    titleFont.setBold(true);
    const QFontMetrics metrics(option.font);
    const QString when = NoteRowDelegate::relativeTime(index.data(UpdatedAtRole).toDateTime(),
                                                       QDateTime::currentDateTime());
    if (date != nullptr)
        *date = when;
    if (dateWidth != nullptr)
        *dateWidth = when.isEmpty() ? 0 : metrics.horizontalAdvance(when) + Margin * 2;
    return {area.left(), area.top() + QFontMetrics(titleFont).height(), area.width(),
            metrics.height()};
}

} // namespace

QColor NoteRowDelegate::secondaryText(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    // As soft as it can be while keeping body-text contrast.
    for (qreal amount = 0.45; amount > 0.0; amount -= 0.05) {
        const QColor soft = blend(text, base, amount);
        if (style::contrast::ratio(soft, base) >= style::contrast::MinimumTextRatio)
            return soft;
    }
    return text;
}

QString NoteRowDelegate::relativeTime(const QDateTime& when, const QDateTime& now) {
    if (!when.isValid())
        return {};
    const QDateTime local = when.toLocalTime();
    const QDateTime current = now.toLocalTime();
    // Positive when `when` lies in the past; a future time skips the first two cases and shows a
    // time or a date. Example: 150 s gives "2 min ago", and 3599 s gives "59 min ago".
    const qint64 seconds = local.secsTo(current);
    if (seconds >= 0 && seconds < 60)
        return QStringLiteral("Just now");
    if (seconds >= 0 && seconds < 3600)
        return QStringLiteral("%1 min ago").arg(seconds / 60);
    const QLocale locale;
    // These tests compare calendar days, not spans: a change at 23:50 seen at 00:30 the next day
    // reads "Yesterday".
    if (local.date() == current.date())
        return locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == current.date().addDays(-1))
        return QStringLiteral("Yesterday");
    return locale.toString(local.date(), QLocale::ShortFormat);
}

NoteRowDelegate::TagColors NoteRowDelegate::folderTagColors(const QPalette& palette,
                                                            bool selected) {
    const QColor background = palette.color(selected ? QPalette::Highlight : QPalette::Base);
    const QColor tint = palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight);
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // Tint falls from 30% to 0% in steps of 0.05. The bound of -0.01, together with qMax, makes
    // the untinted background the last colour tried.
    for (qreal amount = 0.3; amount > -0.01; amount -= 0.05) {
        const QColor fill = blend(background, tint, qMax<qreal>(amount, 0.0));
        if (style::contrast::ratio(text, fill) >= style::contrast::MinimumTextRatio)
            return {fill, text};
    }
    // A palette whose own pair does not read: black or white on the tint.
    const QColor fill = blend(background, tint, 0.15);
    return {fill, style::contrast::textOn(fill)};
}

NoteRowDelegate::FolderTag NoteRowDelegate::folderTag(const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) {
    FolderTag tag;
    // simplified() trims the name, so a name of only whitespace counts as empty. An empty name, or
    // a row with no width, gives the default FolderTag, whose empty box means no tag.
    const QString name = index.data(FolderTagRole).toString().simplified();
    if (name.isEmpty() || option.rect.width() <= 0)
        return tag;
    tag.font = tagFont(option.font);
    const QFontMetrics metrics(tag.font);

    // The line the tag sits on, its right end, and where the line's own text ends.
    QRect line;
    int right = 0;
    int left = 0;
    const QString html = index.data(RichTextRole).toString();
    if (!html.isEmpty()) {
        // A search hit: the last line of its text (the date).
        QTextDocument document;
        // layOut here matches paint's, so the line found below is the one paint draws.
        layOut(document, option, html, option.rect.width());
        document.size(); // lays the text out
        // The <br> tags of the rich text break lines inside one block, so the date, when present,
        // is the last line of the last block.
        const QTextBlock block = document.lastBlock();
        const QTextLayout* layout = block.layout();
        if (layout == nullptr || layout->lineCount() == 0)
            return tag;
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        const QRectF blockBox = document.documentLayout()->blockBoundingRect(block);
        // naturalTextRect is in block coordinates; shifting it by the block's top-left puts it
        // into document coordinates, which start at the row's top-left.
        const QRectF textBox = last.naturalTextRect().translated(blockBox.topLeft());
        line = QRect(option.rect.left(), option.rect.top() + qFloor(textBox.top()),
                     option.rect.width(), qCeil(textBox.height()));
        right = option.rect.right() - Margin;
        // On a hit, the tag is right-aligned in the row and kept at least 2 × Margin clear of the
        // end of the last line's text.
        left = option.rect.left() + qCeil(textBox.right()) + Margin * 2;
    } else {
        int dateWidth = 0;
        line = secondLineOf(option, &dateWidth, nullptr, index);
        // On a note row, the tag ends where the date's room begins.
        right = line.right() - dateWidth;
        left = line.left();
    }
    // At most a third of the row, so the preview keeps its room.
    const int padding = Margin;
    // Example: a row 300 wide whose free room is 180 caps the tag at 100.
    const int widest = qMin(right - left, option.rect.width() / 3);
    // (A pixel more than the text's width: advances are fractional.)
    const int width = qMin(metrics.horizontalAdvance(name) + 2 * padding + 1, widest);
    // When the room for text cannot hold a letter plus an ellipsis, no tag is shown rather than a
    // bare "…".
    if (width - 2 * padding < metrics.horizontalAdvance(QStringLiteral("M\u2026")))
        return tag;
    tag.text = metrics.elidedText(name, Qt::ElideRight, width - 2 * padding);
    const int height = qMin(line.height(), metrics.height() + 2);
    // QRect's right() is left + width - 1, so this left puts the box's right edge exactly on
    // `right`; the box is centred vertically on the line.
    tag.box = QRect(right - width + 1, line.top() + (line.height() - height) / 2, width, height);
    tag.textBox = tag.box.adjusted(padding, 0, -padding, 0);
    return tag;
}

void NoteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const QString html = index.data(RichTextRole).toString();
    const bool noteRow = index.data(KindRole).toInt() == NoteKind;
    if (html.isEmpty() && !noteRow) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    // initStyleOption fills in the text, palette and state for the index. The text is kept as the
    // title and then cleared, so the style draws only the background, selection and focus.
    initStyleOption(&opt, index);
    const QString title = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    // The widget's own style is used when there is one, so the widget's style settings also apply
    // to the row background.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const QColor textColor =
        opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    if (!html.isEmpty()) {
        QTextDocument document;
        layOut(document, opt, html, opt.rect.width());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = opt.palette;
        // Only the default text colour follows the selection here; the detail colour was already
        // set by layOut from the same selected state.
        context.palette.setColor(QPalette::Text, textColor);
        // The clip is in row coordinates because the painter is translated to the row next; text
        // running past the row is cut.
        context.clip = QRectF(0, 0, opt.rect.width(), opt.rect.height());
        painter->translate(opt.rect.topLeft());
        painter->setClipRect(context.clip);
        document.documentLayout()->draw(painter, context);
        markCutLines(painter, document, opt, opt.rect.width());
        // Restored before drawing the tag, because folderTag works in the view coordinates of
        // opt.rect, and the translation would offset it a second time.
        painter->restore();
        drawFolderTag(painter, opt, index);
        return;
    }

    const QRect area = opt.rect.adjusted(Margin, Margin / 2, -Margin, -Margin / 2);
    QFont titleFont = opt.font;
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics metrics(opt.font);
    const QString date =
        relativeTime(index.data(UpdatedAtRole).toDateTime(), QDateTime::currentDateTime());
    const bool pinned = index.data(PinnedRole).toBool();

    // First line: the pin marker and the title.
    const QString first = title.section(QLatin1Char('\n'), 0, 0);
    QRect firstLine(area.left(), area.top(), area.width(), titleMetrics.height());
    if (pinned) {
        // The pin icon is a square 2 px shorter than the title line and 1 px down, and the title
        // starts after it plus Margin.
        const int side = titleMetrics.height() - 2;
        const QIcon pin = style::Icons::named(QStringLiteral("view-pin"));
        pin.paint(painter, QRect(firstLine.left(), firstLine.top() + 1, side, side),
                  Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
        firstLine.setLeft(firstLine.left() + side + Margin);
    }
    painter->setFont(titleFont);
    painter->setPen(textColor);
    painter->drawText(firstLine, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(first, Qt::ElideRight, firstLine.width()));

    // Second line: the date at the right, the folder tag before it, the
    // preview in the room before them.
    painter->setFont(opt.font);
    painter->setPen(selected ? textColor : secondaryText(opt.palette));
    const QRect secondLine(area.left(), firstLine.bottom() + 1, area.width(), metrics.height());
    const int dateWidth = date.isEmpty() ? 0 : metrics.horizontalAdvance(date) + Margin * 2;
    painter->drawText(secondLine, Qt::AlignRight | Qt::AlignVCenter, date);
    // The tag is computed here only to size the preview; drawFolderTag computes it again and
    // paints it after the restore, over the row.
    const FolderTag tag = folderTag(opt, index);
    const int previewWidth =
        tag.box.isEmpty() ? secondLine.width() - dateWidth : tag.box.left() - Margin - area.left();
    const QString preview = index.data(PreviewRole).toString().simplified();
    painter->drawText(QRect(secondLine.left(), secondLine.top(), previewWidth, secondLine.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(preview, Qt::ElideRight, previewWidth));
    painter->restore();
    drawFolderTag(painter, opt, index);
}

void NoteRowDelegate::drawFolderTag(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    const FolderTag tag = folderTag(option, index);
    if (tag.box.isEmpty())
        return;
    const TagColors colors =
        folderTagColors(option.palette, option.state.testFlag(QStyle::State_Selected));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The border is the fill blended 35% toward the tag's text colour.
    painter->setPen(blend(colors.fill, colors.text, 0.35));
    painter->setBrush(colors.fill);
    // Rounding is at most 4 px; on a box shorter than 8 px, half the height turns the ends into
    // semicircles.
    const qreal radius = qMin(4.0, tag.box.height() / 2.0);
    // The half-pixel inset puts the 1 px antialiased border on whole pixels.
    painter->drawRoundedRect(QRectF(tag.box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->setFont(tag.font);
    painter->setPen(colors.text);
    painter->drawText(tag.textBox, Qt::AlignCenter, tag.text);
    painter->restore();
}

QSize NoteRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QString html = index.data(RichTextRole).toString();
    const bool noteRow = index.data(KindRole).toInt() == NoteKind;
    if (html.isEmpty() && !noteRow)
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!html.isEmpty()) {
        // Laid out at the row's width, so a wrapped snippet adds its lines.
        QTextDocument document;
        // Before the view gives the row a width, 240 is used so the document can still be laid
        // out.
        const int width = opt.rect.width() > 0 ? opt.rect.width() : 240;
        layOut(document, opt, html, width);
        // The height is that of the laid-out document, rounded up: each <br> line plus the
        // margins, so a hit with no snippet or no date is shorter.
        return {width, qCeil(document.size().height())};
    }
    QFont titleFont = opt.font;
    titleFont.setBold(true);
    // A bold title line, a normal line and Margin, which covers the Margin / 2 that paint leaves
    // above and below.
    const int height = QFontMetrics(titleFont).height() + QFontMetrics(opt.font).height() + Margin;
    return {QStyledItemDelegate::sizeHint(option, index).width(), height};
}

} // namespace quillarium::ui::windows
