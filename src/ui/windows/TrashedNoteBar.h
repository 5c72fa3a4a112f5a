#pragma once

#include <QFrame>

class QAbstractButton;
class QHBoxLayout;

namespace quillarium::ui::windows {

// The bar above the editor while the open note is in the trash: says so, and
// holds the buttons that act on such a note.
class TrashedNoteBar : public QFrame {
    Q_OBJECT

public:
    explicit TrashedNoteBar(QWidget* parent = nullptr);

    // Places `button` at the bar's right end, after those added before.
    void addButton(QAbstractButton* button);

private:
    QHBoxLayout* m_layout = nullptr;
};

} // namespace quillarium::ui::windows
