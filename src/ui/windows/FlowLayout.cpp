#include "ui/windows/FlowLayout.h"

#include <QApplication>
#include <QLayoutItem>
#include <QMargins>
#include <QSizePolicy>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace quillarium::ui::windows {
namespace {

// An item taking part in the layout, with the sizes read once per pass.
struct Placed {
    QLayoutItem* item = nullptr;
    int stretch = 0;
    bool isStretch = false;
    int hint = 0;
    int minimum = 0;
    int maximum = QLAYOUTSIZE_MAX;
    int height = 0;
};

// Gives the spare room of a line to its items with a stretch factor, in
// proportion to their factors, the way a box layout does: an item whose
// share would be below its preferred width keeps that width, and one whose
// share would pass its maximum gets the maximum; the rest share what is left.
void shareSpareRoom(const QList<Placed>& line, QList<int>& widths, int spare) {
    QList<int> growing;
    int room = spare;
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (line[k].stretch > 0) {
            growing.append(int(k));
            room += widths[k];
        }
    }
    const auto stretchSum = [&] {
        qint64 sum = 0;
        for (int k : growing)
            sum += line[k].stretch;
        return sum;
    };
    bool settled = false;
    while (!growing.isEmpty() && !settled) {
        settled = true;
        const qint64 sum = stretchSum();
        for (qsizetype g = 0; g < growing.size(); ++g) {
            const int k = growing[g];
            const qint64 share = qint64(room) * line[k].stretch / sum;
            if (share < widths[k] || share > line[k].maximum) {
                widths[k] = share < widths[k] ? widths[k] : line[k].maximum;
                room -= widths[k];
                growing.removeAt(g);
                settled = false;
                break;
            }
        }
    }
    // Cumulative rounding, so the shares add up to the room exactly.
    const qint64 sum = stretchSum();
    qint64 accumulated = 0;
    int given = 0;
    for (int k : growing) {
        accumulated += line[k].stretch;
        const int upTo = int(qint64(room) * accumulated / sum);
        widths[k] = upTo - given;
        given = upTo;
    }
}

// Fills lines of `width` in order, breaking before an item that does not fit
// beside the items already on the line.
QList<QList<Placed>> breakIntoLines(const QList<Placed>& items, int width, int spacing) {
    QList<QList<Placed>> lines;
    QList<Placed> line;
    int lineWidth = 0;
    bool lineHasItem = false;
    for (const Placed& placed : items) {
        if (placed.isStretch) {
            line.append(placed);
            continue;
        }
        const int needed = lineHasItem ? lineWidth + spacing + placed.hint : placed.hint;
        if (lineHasItem && needed > width) {
            // Stretches right before the item move with it, so it keeps its place
            // at the end of its line.
            QList<Placed> carried;
            while (!line.isEmpty() && line.last().isStretch)
                carried.prepend(line.takeLast());
            lines.append(line);
            line = carried;
            lineWidth = placed.hint;
        } else {
            lineWidth = needed;
        }
        line.append(placed);
        lineHasItem = true;
    }
    if (lineHasItem)
        lines.append(line);
    return lines;
}

} // namespace

FlowLayout::FlowLayout(QWidget* parent)
    : QLayout(parent) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addWidget(QWidget* widget, int stretch) {
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), stretch, false});
    invalidate();
}

void FlowLayout::addStretch(int stretch) {
    m_entries.append(
        {new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), stretch, true});
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_entries.append({item, 0, false});
    invalidate();
}

int FlowLayout::count() const {
    return int(m_entries.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem* item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    Qt::Orientations directions;
    for (const Entry& entry : m_entries) {
        if (entry.stretch > 0)
            directions |= Qt::Horizontal;
        directions |= entry.item->expandingDirections() & Qt::Horizontal;
    }
    return directions;
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    if (width != m_cachedWidth) {
        const QMargins margins = contentsMargins();
        const int inner = width - margins.left() - margins.right();
        m_cachedHeight = arrange(QRect(0, 0, inner, 0), false) + margins.top() + margins.bottom();
        m_cachedWidth = width;
    }
    return m_cachedHeight;
}

QSize FlowLayout::sizeHint() const {
    // All items on one line at their preferred widths.
    const int spacing = itemSpacing();
    int width = 0;
    int height = 0;
    int widgets = 0;
    for (const Entry& entry : m_entries) {
        if (entry.isStretch || entry.item->isEmpty())
            continue;
        const QSize hint = entry.item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++widgets;
    }
    width += spacing * std::max(0, widgets - 1);
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const {
    // One item per line at worst; the height for a width comes from heightForWidth.
    QSize size;
    for (const Entry& entry : m_entries) {
        if (!entry.isStretch && !entry.item->isEmpty())
            size = size.expandedTo(entry.item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(contentsRect(), true);
}

void FlowLayout::invalidate() {
    m_cachedWidth = -1;
    QLayout::invalidate();
}

int FlowLayout::itemSpacing() const {
    const int spacing = QLayout::spacing();
    if (spacing >= 0)
        return spacing;
    const QWidget* widget = parentWidget();
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style ? std::max(0,
                            style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget))
                 : 0;
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const int spacing = itemSpacing();
    const int available = std::max(0, rect.width());

    QList<Placed> items;
    for (const Entry& entry : m_entries) {
        if (entry.isStretch) {
            items.append({entry.item, entry.stretch, true, 0, 0, QLAYOUTSIZE_MAX, 0});
        } else if (!entry.item->isEmpty()) {
            const QSize hint = entry.item->sizeHint();
            items.append({entry.item, entry.stretch, false, hint.width(),
                          entry.item->minimumSize().width(), entry.item->maximumSize().width(),
                          hint.height()});
        }
    }

    // As few lines as the width allows, but with the breaks chosen for the
    // narrowest width that needs no more lines, so the lines come out even
    // instead of a full line followed by a stray item or two.
    QList<QList<Placed>> lines = breakIntoLines(items, available, spacing);
    if (lines.size() > 1) {
        int low = 0;
        for (const Placed& placed : items)
            low = std::max(low, placed.hint);
        int high = available;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (breakIntoLines(items, middle, spacing).size() > lines.size())
                low = middle + 1;
            else
                high = middle;
        }
        lines = breakIntoLines(items, high, spacing);
    }

    const QWidget* widget = parentWidget();
    const Qt::LayoutDirection direction =
        widget ? widget->layoutDirection() : QGuiApplication::layoutDirection();

    int y = rect.y();
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QList<Placed>& current = lines[l];
        QList<int> widths;
        int used = 0;
        int lineHeight = 0;
        bool first = true;
        for (const Placed& placed : current) {
            const int width =
                placed.isStretch ? 0 : std::max(placed.minimum, std::min(placed.hint, available));
            widths.append(width);
            used += width;
            if (!placed.isStretch) {
                used += first ? 0 : spacing;
                first = false;
            }
            lineHeight = std::max(lineHeight, placed.height);
        }
        if (used < available)
            shareSpareRoom(current, widths, available - used);

        // A single line fills the whole height, as a box layout's row does.
        if (lines.size() == 1 && apply)
            lineHeight = rect.height();
        if (l > 0)
            y += spacing;
        if (apply) {
            int x = rect.x();
            first = true;
            for (qsizetype k = 0; k < current.size(); ++k) {
                if (!current[k].isStretch) {
                    x += first ? 0 : spacing;
                    first = false;
                    const QRect slot(x, y, widths[k], lineHeight);
                    current[k].item->setGeometry(QStyle::visualRect(direction, rect, slot));
                }
                x += widths[k];
            }
        }
        y += lineHeight;
    }
    return y - rect.y();
}

} // namespace quillarium::ui::windows
