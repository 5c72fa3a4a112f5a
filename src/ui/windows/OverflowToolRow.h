#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace quillarium::ui::windows {

// A row of controls laid out on one line. The controls that do not fit move,
// least important first, into the menu of a "»" button at the row's right end
// (or, in a row with a stretch, where the stretch begins),
// as in a desktop editor's toolbar; a wider row takes them back. A moved
// control stays a (hidden) descendant of the row with its object name, texts,
// shortcuts and connections; its menu entry acts on it (clicks it, picks its
// item) and shows its state (checked, enabled, current item).
//
// A control its owner hides is left out of the row, unless its size policy
// retains its size when hidden: then its place stays empty, so the controls
// after it keep their places.
class OverflowToolRow : public QWidget {
    Q_OBJECT

public:
    // Controls with at least this importance never move into the menu.
    static constexpr int Always = 1000;

    explicit OverflowToolRow(QWidget* parent = nullptr);

    // Appends `control`. Of the controls that can move, those of the lowest
    // `importance` go first; among equals, the later ones first.
    void addControl(QWidget* control, int importance = 0);
    // Appends `control`, always shown, which takes the row's spare width up to
    // its maximum width. Controls less important than `outranks` move into
    // the menu before it gets less than `comfortableWidth`.
    void addStretchingControl(QWidget* control, int comfortableWidth = 0, int outranks = 0);
    // The row's spare width, after the stretching controls had theirs, goes
    // here: the controls added after it sit at the row's right end.
    void addStretch();
    // Appends `label` before `control` (added next): shown, hidden and moved
    // with it; in the menu its text names the control's entry.
    void addLabel(QLabel* label);
    // The entry's text in the menu, where the control's own text would not
    // say enough (by default: a button's text or tooltip, a selector's label
    // or accessible name).
    void setMenuText(QWidget* control, const QString& text);
    // The gap between neighbouring controls (4 px unless set).
    void setSpacing(int spacing);

    // The "»" button; shown only while some control is in its menu (its box
    // is hidden otherwise).
    QToolButton* overflowButton() const { return m_overflowButton; }
    // The controls now in the menu, in row order.
    QList<QWidget*> overflowedControls() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        QPointer<QLabel> label;
        int importance = 0;
        bool stretches = false;
        int comfortableWidth = 0;
        int outranks = 0;
    };

    void append(QWidget* control, int importance, bool stretches);
    // Whether the entry's control takes room in the row: shown by its owner,
    // or hidden with its size retained.
    static bool takesRoom(const Entry& entry);
    static bool shownByOwner(const QWidget* control);
    int entryWidth(const Entry& entry) const;
    int rowHeight() const;
    // Chooses the controls that fit `width` and places them.
    void arrange();
    // Moves a control (and its label) between the row and the hidden holder
    // of the overflowed controls, keeping the visibility its owner gave it.
    void place(Entry& entry, bool inRow);
    // Arranges once the events of the moment are handled.
    void arrangeLater();
    void fillMenu();
    QString menuText(const Entry& entry) const;

    QList<Entry> m_entries;
    QPointer<QLabel> m_pendingLabel;
    QHash<QWidget*, QString> m_menuTexts;
    QWidget* m_holder = nullptr;
    QWidget* m_overflowBox = nullptr;
    QToolButton* m_overflowButton = nullptr;
    QMenu* m_menu = nullptr;
    int m_spacing = 4;
    // The index of the first entry after the stretch; -1 without one.
    qsizetype m_stretchBefore = -1;
    bool m_arranging = false;
    bool m_arrangePending = false;
    bool m_orderChanged = false;
    QList<QMenu*> m_submenus;
};

} // namespace quillarium::ui::windows
