/*
 * Lays out a row of controls by hand. Controls that do not fit move into a hidden holder and are
 * offered from a "»" button's menu. Each add call appends an Entry; arrange decides which entries
 * stay, gives spare width to stretching controls, places everything and shows the button when
 * something overflowed. Arranging runs at once on resize and layout requests and is otherwise
 * queued through arrangeLater, so several changes cost one pass. fillMenu rebuilds the menu from
 * the held controls each time it opens.
 */
#include "ui/windows/OverflowToolRow.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSizePolicy>
#include <QToolButton>

#include <algorithm>
#include <numeric>

namespace quillarium::ui::windows {

namespace {

// "Bold (Ctrl+B)" becomes "Bold" with "Ctrl+B" in the menu's shortcut column.
QString entryTextFromToolTip(const QString& toolTip) {
    // Trailing parenthesised keys after a space. Example: "Find (in note) (Ctrl+F)" gives "Find
    // (in note)" and "Ctrl+F", because the first group is greedy.
    static const QRegularExpression withKeys(QStringLiteral("^(.*\\S) \\(([^()]+)\\)$"));
    const QRegularExpressionMatch match = withKeys.match(toolTip);
    if (match.hasMatch())
        return match.captured(1) + QLatin1Char('\t') + match.captured(2);
    return toolTip;
}

// The width a layout would give `widget`: its preferred width within its limits.
int preferredWidth(const QWidget* widget) {
    // The size hint, clamped between the minimum and maximum widths, the maximum winning if they
    // conflict.
    return std::min(std::max(widget->sizeHint().width(), widget->minimumWidth()),
                    widget->maximumWidth());
}

// The least width of a control that takes the spare room.
int stretchingMinimum(const QWidget* widget) {
    return std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
}

} // namespace

OverflowToolRow::OverflowToolRow(QWidget* parent)
    : QWidget(parent) {
    // Fixed vertically: the height comes from rowHeight, the tallest control.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Holds the controls that do not fit; never shown, so neither are they.
    m_holder = new QWidget(this);
    m_holder->setObjectName(QStringLiteral("overflowedControls"));
    m_holder->hide();

    // The button sits in a box of its own, so that the row's direct children
    // are its controls alone, in their order.
    m_overflowBox = new QWidget(this);
    // The box stays hidden until arrange finds that something has overflowed.
    m_overflowBox->hide();
    m_overflowButton = new QToolButton(m_overflowBox);
    m_overflowButton->setText(QStringLiteral("\u00bb"));
    m_overflowButton->setToolTip(QStringLiteral("More controls"));
    m_overflowButton->setAccessibleName(QStringLiteral("More controls"));
    m_overflowButton->setAutoRaise(true);
    m_overflowButton->setPopupMode(QToolButton::InstantPopup);
    // The "»" already says a menu opens.
    m_overflowButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_menu = new QMenu(m_overflowButton);
    m_overflowButton->setMenu(m_menu);
    // The menu is rebuilt each time it opens, so it shows the controls' current state and the
    // current overflow.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { fillMenu(); });
}

void OverflowToolRow::addControl(QWidget* control, int importance) {
    append(control, importance, false);
}

void OverflowToolRow::addStretchingControl(QWidget* control, int comfortableWidth, int outranks) {
    // Stretching controls get Always and so are never moved into the menu; the next lines fill in
    // the entry just appended.
    append(control, Always, true);
    m_entries.last().comfortableWidth = comfortableWidth;
    m_entries.last().outranks = outranks;
}

void OverflowToolRow::addStretch() {
    // Entries from this index on sit after the spare width; the row has one stretch, and a later
    // call moves it.
    m_stretchBefore = m_entries.size();
}

void OverflowToolRow::addLabel(QLabel* label) {
    label->setParent(this);
    // The label waits here and is attached to the next control added, after which it moves with
    // that control.
    m_pendingLabel = label;
}

void OverflowToolRow::setMenuText(QWidget* control, const QString& text) {
    m_menuTexts.insert(control, text);
}

void OverflowToolRow::setSpacing(int spacing) {
    m_spacing = spacing;
    arrangeLater();
}

void OverflowToolRow::append(QWidget* control, int importance, bool stretches) {
    // Read before setParent, because reparenting makes a widget invisible; the owner's choice is
    // then put back.
    const bool shown = shownByOwner(control);
    control->setParent(this);
    control->setVisible(shown);
    // The filter lets eventFilter see the owner showing or hiding this control.
    control->installEventFilter(this);
    Entry entry;
    entry.control = control;
    entry.label = m_pendingLabel;
    entry.importance = importance;
    entry.stretches = stretches;
    m_pendingLabel.clear();
    m_entries.append(entry);
    arrangeLater();
    updateGeometry();
}

QList<QWidget*> OverflowToolRow::overflowedControls() const {
    QList<QWidget*> controls;
    for (const Entry& entry : m_entries) {
        if (entry.control != nullptr && entry.control->parentWidget() == m_holder &&
            shownByOwner(entry.control))
            controls << entry.control;
    }
    return controls;
}

bool OverflowToolRow::shownByOwner(const QWidget* control) {
    // The holder hides what it holds without touching the control's own flag.
    // A control not yet shown is hidden too, but not explicitly.
    return !control->isHidden() || !control->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

bool OverflowToolRow::takesRoom(const Entry& entry) {
    if (entry.control == nullptr)
        return false;
    // A hidden control that keeps its size when hidden still takes its width, as it would in a Qt
    // layout.
    return shownByOwner(entry.control) || entry.control->sizePolicy().retainSizeWhenHidden();
}

int OverflowToolRow::entryWidth(const Entry& entry) const {
    // A stretching control counts at its minimum here; arrange adds the spare width later.
    int width = entry.stretches ? stretchingMinimum(entry.control) : preferredWidth(entry.control);
    if (entry.label != nullptr)
        width += preferredWidth(entry.label) + m_spacing;
    return width;
}

int OverflowToolRow::rowHeight() const {
    int height = m_overflowButton->sizeHint().height();
    for (const Entry& entry : m_entries) {
        if (entry.control != nullptr)
            height = std::max(height, entry.control->sizeHint().height());
    }
    return height;
}

QSize OverflowToolRow::sizeHint() const {
    int width = 0;
    for (const Entry& entry : m_entries) {
        // The preferred width counts every entry that takes room, with spacing between them, and
        // no room for the button.
        if (takesRoom(entry))
            width += (width > 0 ? m_spacing : 0) + entryWidth(entry);
    }
    return {width, rowHeight()};
}

QSize OverflowToolRow::minimumSizeHint() const {
    int width = m_overflowButton->sizeHint().width();
    for (const Entry& entry : m_entries) {
        // The minimum width is the button plus the Always entries, each with its spacing, since
        // only those can never overflow.
        if (takesRoom(entry) && entry.importance >= Always)
            width += m_spacing + entryWidth(entry);
    }
    return {width, rowHeight()};
}

bool OverflowToolRow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // updateGeometry after arranging lets the parent's layout read the new size hints.
        arrange();
        updateGeometry();
        break;
    case QEvent::Show:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        arrangeLater();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void OverflowToolRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Arranged at once rather than queued, so the new width is used before the next paint.
    arrange();
}

bool OverflowToolRow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // The owner showed or hid a control: the others may fit differently.
        if (!m_arranging) {
            arrangeLater();
            updateGeometry();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void OverflowToolRow::arrangeLater() {
    // Calls made while a pass is queued share that pass.
    if (m_arrangePending)
        return;
    m_arrangePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_arrangePending = false;
            arrange();
        },
        Qt::QueuedConnection);
}

void OverflowToolRow::arrange() {
    // Guards against re-entry: setGeometry and setParent below can send events that lead back
    // here.
    if (m_arranging)
        return;
    m_arranging = true;

    const QRect area = contentsRect();
    QList<bool> inRow(m_entries.size(), false);
    int used = 0;
    int placed = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (takesRoom(m_entries[i])) {
            inRow[i] = true;
            used += entryWidth(m_entries[i]);
            ++placed;
        }
    }
    // The width of `count` entries totalling `total`, with spacing between them only.
    const auto widthOf = [this](int total, int count) {
        return total + std::max(0, count - 1) * m_spacing;
    };
    // What the stretching controls lack of their comfortable widths, and the
    // importance below which controls make way for it.
    int wanted = 0;
    int outranks = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        // Example: a field with minimum 120 and comfortable width 300 wants 180 more; outranks is
        // the highest value among such fields.
        if (inRow[i] && entry.stretches && entry.comfortableWidth > 0) {
            wanted += std::max(0, std::min(entry.comfortableWidth, entry.control->maximumWidth()) -
                                      stretchingMinimum(entry.control));
            outranks = std::max(outranks, entry.outranks);
        }
    }
    // Least important first; among equals, the last first.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (inRow[i] && m_entries[i].importance < Always)
            order << i;
    }
    // stable_sort puts the lowest importance first and, among equals, the higher index first, so
    // the rightmost control leaves first.
    std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
        if (m_entries[a].importance != m_entries[b].importance)
            return m_entries[a].importance < m_entries[b].importance;
        return a > b;
    });
    bool overflowing = false;
    const int buttonRoom = m_overflowButton->sizeHint().width() + m_spacing;
    for (const qsizetype i : order) {
        // Once any control has gone, the button's width plus spacing is kept free.
        const int room = area.width() - (overflowing ? buttonRoom : 0);
        const int need = widthOf(used, placed);
        // The row is comfortable when the stretching controls also get their wanted width, either
        // beside the button or, while nothing has overflowed, without it.
        const bool comfortable = need + wanted <= area.width() - buttonRoom ||
                                 (!overflowing && need + wanted <= area.width());
        // Example: width 600, button room 30, need 500, wanted 180, outranks 2. Then 680 exceeds
        // both 570 and 600, so an importance-1 control goes, while an importance-2 one stays
        // because 500 fits in 600.
        if (need <= room && (comfortable || m_entries[i].importance >= outranks))
            break;
        inRow[i] = false;
        used -= entryWidth(m_entries[i]);
        --placed;
        overflowing = true;
    }

    // The spare width goes to the stretching controls, up to their maximum widths.
    const int reserved = overflowing ? m_overflowButton->sizeHint().width() + m_spacing : 0;
    int spare = std::max(0, area.width() - reserved - widthOf(used, placed));
    QHash<qsizetype, int> extra;
    // Spare width goes in entry order: with 200 spare, a first field able to grow by 150 takes 150
    // and the next takes the remaining 50.
    for (qsizetype i = 0; i < m_entries.size() && spare > 0; ++i) {
        const Entry& entry = m_entries[i];
        if (!inRow[i] || !entry.stretches)
            continue;
        const int least = stretchingMinimum(entry.control);
        const int grow = std::min(spare, entry.control->maximumWidth() - least);
        if (grow > 0) {
            extra.insert(i, grow);
            spare -= grow;
        }
    }

    const int height = area.height();
    const auto centred = [&area, height](QWidget* widget, int x, int width) {
        // Each widget gets its preferred height, no taller than the row, centred vertically.
        const int h =
            std::min(height, std::max(widget->sizeHint().height(), widget->minimumHeight()));
        widget->setGeometry(x, area.top() + (height - h) / 2, width, h);
    };
    // The "»" follows the controls it stands for: at the stretch when the
    // row has one, at the right end otherwise.
    bool buttonPlaced = false;
    const auto placeOverflowButton = [&](int at) {
        if (!overflowing || buttonPlaced)
            return;
        buttonPlaced = true;
        // boundedTo keeps the button within the row's area.
        const QSize size = m_overflowButton->sizeHint().boundedTo(QSize(area.width(), height));
        m_overflowBox->setGeometry(at, area.top() + (height - size.height()) / 2, size.width(),
                                   size.height());
        m_overflowButton->setGeometry(m_overflowBox->rect());
    };
    bool pastStretch = false;
    int x = area.left();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.control == nullptr)
            continue;
        // A control its owner hid without keeping its place stays in the row, unseen.
        place(entry, inRow[i] || !takesRoom(entry));
        if (!inRow[i])
            continue;
        // At the first shown entry from the stretch on, the button (when needed) goes in first,
        // then the leftover spare width, pushing the rest toward the right end.
        if (m_stretchBefore >= 0 && i >= m_stretchBefore && !pastStretch) {
            pastStretch = true;
            if (overflowing) {
                placeOverflowButton(x);
                x += m_overflowButton->sizeHint().width() + m_spacing;
            }
            x += spare;
        }
        if (entry.label != nullptr) {
            const int labelWidth = preferredWidth(entry.label);
            centred(entry.label, x, labelWidth);
            x += labelWidth + m_spacing;
        }
        const int width =
            (entry.stretches ? stretchingMinimum(entry.control) : preferredWidth(entry.control)) +
            extra.value(i);
        centred(entry.control, x, width);
        x += width + m_spacing;
    }

    // A control back from the holder came last among the row's children:
    // put them in row order again (raising moves a child to the end).
    if (m_orderChanged) {
        m_orderChanged = false;
        for (const Entry& entry : std::as_const(m_entries)) {
            if (entry.control == nullptr || entry.control->parentWidget() != this)
                continue;
            if (entry.label != nullptr)
                entry.label->raise();
            entry.control->raise();
        }
    }

    // Without a stretch, or with no shown entry after it, the button goes at the right end;
    // buttonPlaced stops it from being placed twice.
    placeOverflowButton(area.right() + 1 - m_overflowButton->sizeHint().width());
    m_overflowBox->setVisible(overflowing);
    m_arranging = false;
}

void OverflowToolRow::place(Entry& entry, bool inRow) {
    QWidget* target = inRow ? this : m_holder;
    const bool shown = shownByOwner(entry.control);
    // Reparenting only on a real move avoids hiding and reshowing controls on every pass.
    if (entry.control->parentWidget() != target) {
        if (entry.label != nullptr)
            entry.label->setParent(target);
        entry.control->setParent(target);
        entry.control->setVisible(shown);
        // The raise pass at the next arrange puts the row's children back in entry order.
        m_orderChanged = true;
    }
    if (entry.label != nullptr)
        entry.label->setVisible(shown);
}

QString OverflowToolRow::menuText(const Entry& entry) const {
    QWidget* control = entry.control;
    // An explicit text comes first. Then the label's text loses its mnemonic marks and trailing
    // colon: "&Font size:" gives "Font size".
    if (const auto it = m_menuTexts.constFind(control); it != m_menuTexts.cend())
        return it.value();
    if (entry.label != nullptr) {
        QString text = entry.label->text();
        text.remove(QLatin1Char('&'));
        if (text.endsWith(QLatin1Char(':')))
            text.chop(1);
        return text;
    }
    if (qobject_cast<QComboBox*>(control) != nullptr ||
        qobject_cast<QCheckBox*>(control) != nullptr)
        return !control->accessibleName().isEmpty() ? control->accessibleName()
                                                    : control->toolTip();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        auto* toolButton = qobject_cast<QToolButton*>(button);
        const bool iconOnly =
            toolButton != nullptr && toolButton->toolButtonStyle() == Qt::ToolButtonIconOnly;
        // A letter or a sign says less than its tooltip.
        if ((iconOnly || button->text().size() <= 2) && !button->toolTip().isEmpty())
            return entryTextFromToolTip(button->toolTip());
        return button->text().isEmpty() ? button->accessibleName() : button->text();
    }
    return control->accessibleName();
}

void OverflowToolRow::fillMenu() {
    m_menu->clear();
    // The submenus are children of m_menu and stay after its clear(), so the previous ones are
    // deleted here, with deleteLater.
    for (QMenu* submenu : std::as_const(m_submenus))
        submenu->deleteLater();
    m_submenus.clear();

    for (const Entry& entry : std::as_const(m_entries)) {
        QWidget* control = entry.control;
        if (control == nullptr || control->parentWidget() != m_holder || !shownByOwner(control))
            continue;
        const QString text = menuText(entry);
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            auto* submenu = new QMenu(text, m_menu);
            m_submenus << submenu;
            auto* group = new QActionGroup(submenu);
            for (int index = 0; index < combo->count(); ++index) {
                QAction* item = submenu->addAction(combo->itemIcon(index), combo->itemText(index));
                item->setCheckable(true);
                // The checked item mirrors the combo's current index, and the action group makes
                // the items exclusive.
                item->setChecked(index == combo->currentIndex());
                group->addAction(item);
                // setCurrentIndex alone emits only currentIndexChanged, so activated is emitted by
                // hand for listeners of the user's choice; the combo as context ends the
                // connection with the combo.
                connect(item, &QAction::triggered, combo, [combo, index] {
                    combo->setCurrentIndex(index);
                    Q_EMIT combo->activated(index);
                });
            }
            submenu->setEnabled(combo->isEnabled());
            m_menu->addMenu(submenu);
            continue;
        }
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (button == nullptr)
            continue;
        auto* toolButton = qobject_cast<QToolButton*>(button);
        if (toolButton != nullptr && toolButton->menu() != nullptr) {
            // The button's own menu entries, under the button's name.
            auto* submenu = new QMenu(text, m_menu);
            m_submenus << submenu;
            submenu->setIcon(button->icon());
            // The button's own actions are added, not copies, so triggering or checking them acts
            // on the button's menu directly.
            submenu->addActions(toolButton->menu()->actions());
            submenu->setEnabled(button->isEnabled());
            // Opening the submenu also emits the button menu's aboutToShow, so handlers that
            // prepare that menu still run.
            connect(submenu, &QMenu::aboutToShow, toolButton->menu(), &QMenu::aboutToShow);
            m_menu->addMenu(submenu);
            continue;
        }
        QAction* action = m_menu->addAction(button->icon(), text);
        // "B", "I", "U", "S" keep the style they stand for.
        action->setFont(button->font());
        action->setCheckable(button->isCheckable());
        action->setChecked(button->isChecked());
        action->setEnabled(button->isEnabled());
        // click() goes through the button's normal path, toggling a checkable button and emitting
        // clicked.
        connect(action, &QAction::triggered, button, [button] { button->click(); });
    }
}

} // namespace quillarium::ui::windows
