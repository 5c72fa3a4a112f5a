#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QTextDocument>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;
class QToolButton;

namespace quillarium::ui::windows {

// The find and replace bar under the editor: finds in the open note only
// (the search box above the list searches all notes). Next and previous wrap
// around; the count shows which match is selected ("3 of 12"); Replace All
// is one undo step. A read-only editor (a note in the trash) can be searched
// but nothing in it replaced. Escape closes the bar and gives the focus back
// to the editor.
class FindReplaceBar : public QWidget {
    Q_OBJECT

public:
    explicit FindReplaceBar(QTextEdit* editor, QWidget* parent = nullptr);
    ~FindReplaceBar() override;

    // Shows the bar with the find field focused and its text selected; the
    // editor's selection, when it is a single line, becomes the text to find.
    void showFind();
    // As showFind, with the replace row shown too.
    void showReplace();
    void closeBar();

    // Select the next or previous match, wrapping around; false when none.
    bool findNext();
    bool findPrevious();
    // Replaces the selected match (or first selects the next one).
    bool replaceCurrent();
    // Replaces every match as one undo step; the number replaced.
    int replaceAll();

    int matchCount() const { return m_matchCount; }
    // The text of the count label: "3 of 12", "12 matches", "No matches" or empty.
    QString countText() const;

    // Called when the editor shows another note or changes its read-only state.
    void editorChanged();

private:
    QTextDocument::FindFlags flags() const;
    bool find(bool backward);
    bool selectionIsMatch() const;
    void updateCount();
    void updateReplaceEnabled();

    QTextEdit* m_editor;
    QLineEdit* m_findEdit = nullptr;
    QLineEdit* m_replaceEdit = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_wholeWords = nullptr;
    QLabel* m_countLabel = nullptr;
    QToolButton* m_previousButton = nullptr;
    QToolButton* m_nextButton = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QPushButton* m_replaceAllButton = nullptr;
    QWidget* m_replaceRow = nullptr;
    QLabel* m_replaceLabel = nullptr;
    QTimer* m_recount = nullptr;
    int m_matchCount = 0;
    // Start and end of every match, from the last count.
    QList<QPair<int, int>> m_matches;
};

} // namespace quillarium::ui::windows
