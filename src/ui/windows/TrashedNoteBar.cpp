/*
 * Builds the notice shown for a trashed note: a framed strip painted in the palette's tooltip
 * colours, holding a trash icon, a word-wrapped message that takes all spare width, and then the
 * buttons that addButton appends one after another at the right end.
 */
#include "ui/windows/TrashedNoteBar.h"

#include "ui/style/Icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QStyle>

namespace quillarium::ui::windows {

TrashedNoteBar::TrashedNoteBar(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("trashedNoteBar"));
    setFrameShape(QFrame::StyledPanel);
    // The palette's tooltip colours: a pair every style keeps readable, set
    // apart from the window's own background.
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(8, 4, 4, 4);
    auto* icon = new QLabel(this);
    // The icon is drawn at the current style's small icon size, so it matches the other small
    // icons that style draws.
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    icon->setPixmap(style::Icons::named(QStringLiteral("user-trash")).pixmap(side, side));
    auto* text = new QLabel(QStringLiteral("This note is in the trash."), this);
    text->setForegroundRole(QPalette::ToolTipText);
    text->setWordWrap(true);
    m_layout->addWidget(icon);
    // Stretch factor 1 gives the message every spare pixel, which pushes the buttons added later
    // to the bar's right end.
    m_layout->addWidget(text, 1);
}

void TrashedNoteBar::addButton(QAbstractButton* button) {
    button->setParent(this);
    m_layout->addWidget(button);
}

} // namespace quillarium::ui::windows
