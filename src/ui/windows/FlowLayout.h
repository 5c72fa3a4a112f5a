#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace quillarium::ui::windows {

// A row of controls that behaves like a horizontal box layout while every
// control fits at its preferred width (items with a stretch factor, and
// stretches, share the spare room), and wraps onto further lines when they do
// not, instead of squeezing controls until their texts are cut. It uses as few
// lines as the width allows and fills them evenly, keeping the items' order. A
// stretch travels with the item after it, so an item placed after a stretch
// stays at the right end of whatever line it lands on.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    FlowLayout(const FlowLayout&) = delete;
    FlowLayout& operator=(const FlowLayout&) = delete;

    // Adds `widget` with a stretch factor (0: keeps its preferred width).
    void addWidget(QWidget* widget, int stretch = 0);
    // Adds an empty item that takes the spare room of its line.
    void addStretch(int stretch = 1);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    struct Entry {
        QLayoutItem* item = nullptr;
        int stretch = 0;
        bool isStretch = false;
    };

    // The gap between neighbouring items and between lines.
    int itemSpacing() const;
    // Places the items in `rect` (without margins) and returns the height used;
    // moves the items only when `apply` is true.
    int arrange(const QRect& rect, bool apply) const;

    QList<Entry> m_entries;
    // heightForWidth is asked often with the same width; reset by invalidate().
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};

} // namespace quillarium::ui::windows
