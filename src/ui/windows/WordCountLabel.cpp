/*
 * Shows how many words and characters the editor's plain text holds. Each textChanged only
 * restarts a single-shot timer, so a burst of edits costs one count, made `delayMs` after the last
 * one. recount can also be called directly. countText is static and pure, so it can be used apart
 * from any editor.
 */
#include "ui/windows/WordCountLabel.h"

#include <QTextEdit>
#include <QTimer>

namespace quillarium::ui::windows {

WordCountLabel::WordCountLabel(QTextEdit* editor, QWidget* parent, int delayMs)
    : QLabel(parent)
    , m_editor(editor)
    , m_timer(new QTimer(this)) {
    setAccessibleName(QStringLiteral("Word count"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(delayMs);
    connect(m_timer, &QTimer::timeout, this, [this] { recount(); });
    // The timer is the connection's context, so the connection ends when the label, which owns the
    // timer, is destroyed.
    connect(m_editor, &QTextEdit::textChanged, m_timer, [this] { m_timer->start(); });
    recount();
}

WordCountLabel::~WordCountLabel() = default;

void WordCountLabel::recount() {
    // Stopping the timer drops a count still pending from earlier typing, so a direct call is not
    // followed by a second, redundant one.
    m_timer->stop();
    setText(countText(m_editor->toPlainText()));
}

QString WordCountLabel::countText(const QString& text) {
    int words = 0;
    int characters = 0;
    bool inWord = false;
    // Example: for "a b\n" each non-space after a space or the start opens a word, giving 2 words,
    // and the characters are 'a', ' ' and 'b', giving 3. Empty text gives "0 words, 0 characters".
    for (const QChar character : text) {
        const bool space = character.isSpace();
        if (!space && !inWord) {
            ++words;
        }
        inWord = !space;
        // Line breaks are not counted as characters; low surrogates join their pair.
        if (character != QLatin1Char('\n') && !character.isLowSurrogate()) {
            ++characters;
        }
    }
    return QStringLiteral("%1 %2, %3 %4")
        .arg(words)
        .arg(words == 1 ? QStringLiteral("word") : QStringLiteral("words"))
        .arg(characters)
        .arg(characters == 1 ? QStringLiteral("character") : QStringLiteral("characters"));
}

} // namespace quillarium::ui::windows
