#pragma once

#include <QLabel>

class QTextEdit;
class QTimer;

namespace quillarium::ui::windows {

// "12 words, 68 characters" of the editor's text, for the status bar. Typing
// only restarts a short timer; the text is counted once the typing pauses, so
// a key costs nothing on a long note.
class WordCountLabel : public QLabel {
    Q_OBJECT

public:
    explicit WordCountLabel(QTextEdit* editor, QWidget* parent = nullptr, int delayMs = 300);
    ~WordCountLabel() override;

    // Counts at once (after a note was loaded or the editor cleared).
    void recount();
    static QString countText(const QString& text);

private:
    QTextEdit* m_editor;
    QTimer* m_timer;
};

} // namespace quillarium::ui::windows
