/*
 * Implements a find-and-replace bar that searches one QTextEdit's document with
 * QTextDocument::find. The constructor wires the fields, buttons and check boxes to find,
 * replaceCurrent, replaceAll and updateCount. find moves the editor's cursor onto a match and
 * wraps at either end, while updateCount rebuilds m_matches, the start and end positions that
 * countText and selectionIsMatch read. Editor edits only restart a single-shot timer, so that list
 * can lag behind the text until the timer fires, and replaceCurrent forces a recount before
 * trusting it. The replace controls follow the editor's read-only state through
 * updateReplaceEnabled.
 */
#include "ui/windows/FindReplaceBar.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace quillarium::ui::windows {

namespace {

// Typing in a long note recounts once the typing pauses, not per key.
constexpr int RecountDelayMs = 150;

} // namespace

// Builds a two-row grid, with the find row in row 0 and the replace row in row 1; the replace row,
// its label and the whole bar start hidden.
FindReplaceBar::FindReplaceBar(QTextEdit* editor, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor) {
    setObjectName(QStringLiteral("findReplaceBar"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);

    m_findEdit = new QLineEdit(this);
    m_findEdit->setAccessibleName(QStringLiteral("Find in note"));
    m_findEdit->setPlaceholderText(QStringLiteral("Find in note"));
    m_findEdit->setClearButtonEnabled(true);
    m_previousButton = new QToolButton(this);
    m_previousButton->setText(QStringLiteral("Previous"));
    m_previousButton->setToolTip(QStringLiteral("Previous match (Shift+F3)"));
    m_nextButton = new QToolButton(this);
    m_nextButton->setText(QStringLiteral("Next"));
    m_nextButton->setToolTip(QStringLiteral("Next match (F3)"));
    m_matchCase = new QCheckBox(QStringLiteral("Match case"), this);
    m_wholeWords = new QCheckBox(QStringLiteral("Whole words"), this);
    m_countLabel = new QLabel(this);
    m_countLabel->setAccessibleName(QStringLiteral("Match count"));
    auto* closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("Close"));
    closeButton->setToolTip(QStringLiteral("Close the find bar (Esc)"));
    closeButton->setAccessibleName(QStringLiteral("Close find bar"));

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(m_findEdit, 1);
    findRow->addWidget(m_previousButton);
    findRow->addWidget(m_nextButton);
    findRow->addWidget(m_matchCase);
    findRow->addWidget(m_wholeWords);
    findRow->addWidget(m_countLabel);
    findRow->addWidget(closeButton);
    layout->addWidget(new QLabel(QStringLiteral("Find:"), this), 0, 0);
    layout->addLayout(findRow, 0, 1);

    m_replaceRow = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    m_replaceEdit = new QLineEdit(m_replaceRow);
    m_replaceEdit->setAccessibleName(QStringLiteral("Replace with"));
    m_replaceEdit->setPlaceholderText(QStringLiteral("Replace with"));
    m_replaceButton = new QPushButton(QStringLiteral("Replace"), m_replaceRow);
    m_replaceAllButton = new QPushButton(QStringLiteral("Replace All"), m_replaceRow);
    replaceRow->addWidget(m_replaceEdit, 1);
    replaceRow->addWidget(m_replaceButton);
    replaceRow->addWidget(m_replaceAllButton);
    m_replaceLabel = new QLabel(QStringLiteral("Replace:"), this);
    layout->addWidget(m_replaceLabel, 1, 0);
    layout->addWidget(m_replaceRow, 1, 1);

    // Every editor change restarts this timer while the bar is visible, so a burst of typing costs
    // one recount 150 ms after the last key.
    m_recount = new QTimer(this);
    m_recount->setSingleShot(true);
    m_recount->setInterval(RecountDelayMs);

    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape acts only while the focus is in the bar or one of its children, so pressing it in the
    // editor does not close the bar.
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(escape);

    connect(escape, &QAction::triggered, this, [this] { closeBar(); });
    connect(closeButton, &QToolButton::clicked, this, [this] { closeBar(); });
    connect(m_findEdit, &QLineEdit::textChanged, this, [this] {
        // Typing moves to the first match from where the search began.
        QTextCursor cursor = m_editor->textCursor();
        // Collapsing to the selection start lets the search restart at the current match: with "a"
        // matched at 10–11, typing "b" looks for "ab" from 10, so the match grows in place instead
        // of jumping past it.
        cursor.setPosition(cursor.selectionStart());
        m_editor->setTextCursor(cursor);
        if (!m_findEdit->text().isEmpty()) {
            find(false);
        }
        // Runs even for empty text, so the label clears at once.
        updateCount();
    });
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(m_replaceEdit, &QLineEdit::returnPressed, this, [this] { replaceCurrent(); });
    connect(m_nextButton, &QToolButton::clicked, this, [this] { findNext(); });
    connect(m_previousButton, &QToolButton::clicked, this, [this] { findPrevious(); });
    connect(m_matchCase, &QCheckBox::toggled, this, [this] { updateCount(); });
    connect(m_wholeWords, &QCheckBox::toggled, this, [this] { updateCount(); });
    connect(m_replaceButton, &QPushButton::clicked, this, [this] { replaceCurrent(); });
    connect(m_replaceAllButton, &QPushButton::clicked, this, [this] { replaceAll(); });
    connect(m_recount, &QTimer::timeout, this, [this] { updateCount(); });
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (isVisible()) {
            m_recount->start();
        }
    });
    // Only refreshes the label from the existing list; while a recount is pending the positions
    // may be stale, so the label waits for the timer.
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] {
        if (isVisible() && !m_recount->isActive()) {
            m_countLabel->setText(countText());
        }
    });

    m_replaceRow->hide();
    m_replaceLabel->hide();
    hide();
}

FindReplaceBar::~FindReplaceBar() = default;

void FindReplaceBar::showFind() {
    const QString selected = m_editor->textCursor().selectedText();
    // A selection spanning paragraphs holds U+2029 and is no search text.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) {
        // Blocked so that filling the field does not run the textChanged handler, which would move
        // the cursor and search; the count is taken below instead.
        const QSignalBlocker blocker(m_findEdit);
        m_findEdit->setText(selected);
    }
    show();
    updateReplaceEnabled();
    updateCount();
    m_findEdit->setFocus(Qt::ShortcutFocusReason);
    // Selected so that typing replaces the previous search text.
    m_findEdit->selectAll();
}

void FindReplaceBar::showReplace() {
    m_replaceRow->show();
    m_replaceLabel->show();
    showFind();
}

void FindReplaceBar::closeBar() {
    // Stopped so that a pending recount does not run while the bar is hidden; hiding the replace
    // row means the next showFind shows only the find row.
    m_recount->stop();
    hide();
    m_replaceRow->hide();
    m_replaceLabel->hide();
    m_editor->setFocus(Qt::OtherFocusReason);
}

QTextDocument::FindFlags FindReplaceBar::flags() const {
    QTextDocument::FindFlags result;
    if (m_matchCase->isChecked()) {
        result |= QTextDocument::FindCaseSensitively;
    }
    if (m_wholeWords->isChecked()) {
        result |= QTextDocument::FindWholeWords;
    }
    return result;
}

bool FindReplaceBar::find(bool backward) {
    const QString text = m_findEdit->text();
    if (text.isEmpty()) {
        return false;
    }
    QTextDocument* document = m_editor->document();
    QTextDocument::FindFlags options = flags();
    if (backward) {
        options |= QTextDocument::FindBackward;
    }
    // With a selection, a forward search begins after it and a backward one before it, so repeated
    // calls step from match to match.
    QTextCursor found = document->find(text, m_editor->textCursor(), options);
    if (found.isNull()) {
        // Wrap around: from the other end of the note.
        QTextCursor from(document);
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = document->find(text, from, options);
    }
    // There is nothing in the whole note, and the cursor stays where it was.
    if (found.isNull()) {
        m_countLabel->setText(countText());
        return false;
    }
    m_editor->setTextCursor(found);
    // The label is refreshed from m_matches, not recounted; a selected match shows its position,
    // e.g. "3 of 12".
    m_countLabel->setText(countText());
    return true;
}

bool FindReplaceBar::findNext() {
    if (!isVisible()) {
        showFind();
    }
    return find(false);
}

bool FindReplaceBar::findPrevious() {
    if (!isVisible()) {
        showFind();
    }
    return find(true);
}

bool FindReplaceBar::selectionIsMatch() const {
    const QTextCursor current = m_editor->textCursor();
    if (!current.hasSelection()) {
        return false;
    }
    // A selection counts as a match only if its exact start and end came from the last count; a
    // selection inside or around a match does not.
    const QPair<int, int> selection{current.selectionStart(), current.selectionEnd()};
    return m_matches.contains(selection);
}

bool FindReplaceBar::replaceCurrent() {
    if (m_editor->isReadOnly() || m_findEdit->text().isEmpty()) {
        return false;
    }
    // A pending recount means m_matches may not reflect the latest edits; recounting first keeps
    // selectionIsMatch from accepting stale positions.
    if (m_recount->isActive()) {
        updateCount();
    }
    // The first press only selects the next match, and a second press replaces it.
    if (!selectionIsMatch()) {
        find(false);
        return false;
    }
    QTextCursor cursor = m_editor->textCursor();
    cursor.insertText(m_replaceEdit->text());
    m_editor->setTextCursor(cursor);
    updateCount();
    // The cursor sits after the inserted text with no selection, so this selects the next match
    // after it, wrapping to the start.
    find(false);
    return true;
}

int FindReplaceBar::replaceAll() {
    const QString text = m_findEdit->text();
    if (m_editor->isReadOnly() || text.isEmpty()) {
        return 0;
    }
    QTextDocument* document = m_editor->document();
    const QString replacement = m_replaceEdit->text();
    QTextCursor cursor(document);
    int replaced = 0;
    // One edit block makes all the replacements a single undo step.
    cursor.beginEditBlock();
    int from = 0;
    for (;;) {
        const QTextCursor found = document->find(text, from, flags());
        if (found.isNull()) {
            break;
        }
        cursor.setPosition(found.selectionStart());
        cursor.setPosition(found.selectionEnd(), QTextCursor::KeepAnchor);
        cursor.insertText(replacement);
        // Searching resumes after the inserted text, so a replacement that contains the search
        // text is not found again: in "aaa", replacing "a" with "aa" gives six a's and a count of
        // 3, not an endless loop.
        from = cursor.position();
        ++replaced;
    }
    cursor.endEditBlock();
    // Recounting refreshes m_matches; the count text it sets is then overwritten with the number
    // replaced.
    updateCount();
    m_countLabel->setText(replaced == 1 ? QStringLiteral("Replaced 1 match")
                                        : QStringLiteral("Replaced %1 matches").arg(replaced));
    return replaced;
}

void FindReplaceBar::updateCount() {
    m_recount->stop();
    m_matches.clear();
    const QString text = m_findEdit->text();
    if (!text.isEmpty()) {
        QTextDocument* document = m_editor->document();
        int from = 0;
        for (;;) {
            // Each search starts at the end of the previous match, so matches never overlap: "aa"
            // in "aaaa" gives (0,2) and (2,4), a count of 2.
            const QTextCursor found = document->find(text, from, flags());
            if (found.isNull()) {
                break;
            }
            m_matches.append({found.selectionStart(), found.selectionEnd()});
            // An empty match cannot happen (the text is not empty); step past it anyway.
            from = std::max(found.selectionEnd(), from + 1);
        }
    }
    m_matchCount = static_cast<int>(m_matches.size());
    m_countLabel->setText(countText());
}

QString FindReplaceBar::countText() const {
    if (m_findEdit->text().isEmpty()) {
        return {};
    }
    if (m_matchCount == 0) {
        return QStringLiteral("No matches");
    }
    const QTextCursor current = m_editor->textCursor();
    // Only a selection equal to a counted match gets the "N of M" form; any other cursor shows the
    // total.
    const qsizetype index =
        current.hasSelection()
            ? m_matches.indexOf(QPair<int, int>{current.selectionStart(), current.selectionEnd()})
            : -1;
    if (index >= 0) {
        return QStringLiteral("%1 of %2").arg(index + 1).arg(m_matchCount);
    }
    return m_matchCount == 1 ? QStringLiteral("1 match")
                             : QStringLiteral("%1 matches").arg(m_matchCount);
}

void FindReplaceBar::editorChanged() {
    updateReplaceEnabled();
    // A hidden bar keeps no count; showFind recounts when the bar is shown again.
    if (isVisible()) {
        updateCount();
    }
}

void FindReplaceBar::updateReplaceEnabled() {
    // Only the replace widgets follow the read-only state; finding stays available in a read-only
    // note.
    const bool writable = !m_editor->isReadOnly();
    m_replaceEdit->setEnabled(writable);
    m_replaceButton->setEnabled(writable);
    m_replaceAllButton->setEnabled(writable);
}

} // namespace quillarium::ui::windows
