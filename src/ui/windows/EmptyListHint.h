#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAbstractItemView;

namespace quillarium::ui::windows {

// Writes what to do into an item view while it has no rows ("No notes yet:
// New Note (Ctrl+N)", "Trash is empty"): the text comes from a function asked
// at each paint, so it follows the view and the search without being told.
class EmptyListHint : public QObject {
    Q_OBJECT

public:
    EmptyListHint(QAbstractItemView* view, std::function<QString()> text);

    // What the view shows while it is empty (empty: nothing).
    QString text() const { return m_text ? m_text() : QString(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_view;
    // Kept apart from the view: events reach the filter while the view is
    // being destroyed, when it can no longer be asked for its viewport.
    QWidget* m_viewport;
    std::function<QString()> m_text;
};

} // namespace quillarium::ui::windows
