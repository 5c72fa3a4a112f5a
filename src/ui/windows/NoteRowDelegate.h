#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

class QPalette;

namespace quillarium::ui::windows {

// Draws the rows of the note list. A note row shows its title (with a pin
// marker when pinned) and, on a second line, the start of its text beside
// its last change; a search hit shows its rich text (title, snippet with the
// matched words marked, date), the row as tall as that text. Selected rows use
// the palette's highlighted text colour throughout.
class NoteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // "Just now", "5 min ago", the time for earlier today, "Yesterday", then
    // the locale's short date.
    static QString relativeTime(const QDateTime& when, const QDateTime& now);
    // The colour of secondary text (previews, snippets, dates): softer than
    // the text but still readable (4.5:1) on the base colour.
    static QColor secondaryText(const QPalette& palette);

    // Where a row's folder tag goes: the rounded box, the text in it (elided
    // to fit) and its font; an empty box when the row shows no tag.
    struct FolderTag {
        QRect box;
        QRect textBox;
        QString text;
        QFont font;
    };
    // `option` as the view passes it to paint (its rect the row's).
    static FolderTag folderTag(const QStyleOptionViewItem& option, const QModelIndex& index);
    // The tag's fill and text colours: tinted toward the palette's highlight
    // (on a selected row, toward its highlighted text) as far as the text
    // keeps 4.5:1 against the fill.
    struct TagColors {
        QColor fill;
        QColor text;
    };
    static TagColors folderTagColors(const QPalette& palette, bool selected);

private:
    static void drawFolderTag(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index);
};

} // namespace quillarium::ui::windows
