/*
 * Paints a hint into an empty item view by filtering its viewport's paint events. The text is
 * asked for anew at each paint. The view's own painting is suppressed only while the hint is
 * drawn.
 */
#include "ui/windows/EmptyListHint.h"

#include "ui/windows/NoteRowDelegate.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

#include <utility>

namespace quillarium::ui::windows {

// The view is the hint's parent, so the hint is deleted with it.
EmptyListHint::EmptyListHint(QAbstractItemView* view, std::function<QString()> text)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_text(std::move(text)) {
    m_viewport->installEventFilter(this);
}

bool EmptyListHint::eventFilter(QObject* watched, QEvent* event) {
    // A view without a model, or with rows, paints normally.
    if (event->type() != QEvent::Paint || watched != m_viewport || m_view->model() == nullptr ||
        m_view->model()->rowCount() > 0) {
        return QObject::eventFilter(watched, event);
    }
    const QString shown = text();
    if (shown.isEmpty())
        return QObject::eventFilter(watched, event);
    QPainter painter(m_viewport);
    painter.setPen(NoteRowDelegate::secondaryText(m_viewport->palette()));
    painter.drawText(m_viewport->rect().adjusted(12, 12, -12, -12),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
    // Returning true consumes the paint event, so the view's own drawing does not run after the
    // hint.
    return true;
}

} // namespace quillarium::ui::windows
