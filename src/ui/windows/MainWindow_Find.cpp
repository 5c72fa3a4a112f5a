/*
 * Sets up find and replace inside the open note and keeps them in step with what the editor shows.
 * installFindBar adds a word-count label to the status bar, places the find bar under the editor
 * and creates four window-wide shortcut actions that forward to the bar; it needs m_editor to
 * exist already. updateFindState enables those actions: finding needs an unlocked window showing a
 * note or a clipboard entry, and replacing also needs a writable editor.
 */
#include "ui/windows/FindReplaceBar.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/WordCountLabel.h"

#include <QAction>
#include <QBoxLayout>
#include <QKeySequence>
#include <QStatusBar>
#include <QTextEdit>

namespace quillarium::ui::windows {

void MainWindow::installFindBar() {
    m_wordCount = new WordCountLabel(m_editor, this);
    statusBar()->addPermanentWidget(m_wordCount);

    m_findBar = new FindReplaceBar(m_editor, m_editor->parentWidget());
    // The bar is placed right after the editor only when the editor's parent uses a box layout.
    if (auto* layout = qobject_cast<QBoxLayout*>(m_editor->parentWidget()->layout())) {
        layout->insertWidget(layout->indexOf(m_editor) + 1, m_findBar);
    }
    const auto makeAction = [this](const QString& text, const char* keys) {
        auto* action = new QAction(text, this);
        action->setShortcut(
            QKeySequence::fromString(QString::fromLatin1(keys), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    m_findInNoteAction = makeAction(QStringLiteral("&Find in Note…"), "Ctrl+Shift+F");
    m_replaceInNoteAction = makeAction(QStringLiteral("R&eplace in Note…"), "Ctrl+H");
    m_findNextAction = makeAction(QStringLiteral("Find &Next"), "F3");
    m_findPreviousAction = makeAction(QStringLiteral("Find Pre&vious"), "Shift+F3");
    connect(m_findInNoteAction, &QAction::triggered, this, [this] { m_findBar->showFind(); });
    connect(m_replaceInNoteAction, &QAction::triggered, this, [this] { m_findBar->showReplace(); });
    connect(m_findNextAction, &QAction::triggered, this, [this] { m_findBar->findNext(); });
    connect(m_findPreviousAction, &QAction::triggered, this, [this] { m_findBar->findPrevious(); });
}

void MainWindow::updateFindState() {
    if (m_findBar == nullptr) {
        return;
    }
    const bool locked = m_security.isLocked();
    // A read-only editor still allows Find, Next and Previous, but not Replace; when nothing is
    // shown the open bar is closed.
    const bool shown = !locked && (m_currentNoteId != 0 || m_showingClipboardEntry);
    const bool writable = shown && !m_editor->isReadOnly();
    m_findInNoteAction->setEnabled(shown);
    m_findNextAction->setEnabled(shown);
    m_findPreviousAction->setEnabled(shown);
    m_replaceInNoteAction->setEnabled(writable);
    if (!shown && m_findBar->isVisible()) {
        m_findBar->closeBar();
    }
    // Called every time, not only when the shown text changes.
    m_findBar->editorChanged();
    m_wordCount->setVisible(shown);
    if (m_shownText != std::make_pair(m_currentNoteId, m_showingClipboardEntry)) {
        // Another note: its count shows at once, not after the typing delay.
        m_shownText = {m_currentNoteId, m_showingClipboardEntry};
        m_wordCount->recount();
    }
}

} // namespace quillarium::ui::windows
