#pragma once

#include <QString>
#include <QTextEdit>

class QMenu;
class QMimeData;
class QUrl;

namespace quillarium::ui::windows {

// The rich-text editor of the main window. Besides what QTextEdit does it
// keeps foreign styles out of pasted text, refuses images and pastes that
// would make the note too long, runs checklists (a click on a mark ticks it,
// Return continues the list) and opens links on Ctrl+click. Everything it
// wants the user to know is reported through statusMessage.
class NoteEditor : public QTextEdit {
    Q_OBJECT

public:
    explicit NoteEditor(QWidget* parent = nullptr);

    // Shows a stored body. Spans that still carry the editor font of earlier
    // versions (a fixed-width family on every span) lose it, and so does their
    // size outside headings, so the editor's font applies; nothing else of the
    // formatting changes. Starts without undo history.
    void setNoteHtml(const QString& html);

    // Pastes the clipboard's text without any formatting.
    void pasteAsPlainText();

    // The link under a viewport position, empty when there is none.
    QString linkAt(const QPoint& viewportPosition) const;
    // http, https and mailto addresses are opened; anything else is not.
    static bool isOpenableLink(const QUrl& url);
    // Opens the address with the desktop's handler; false (with a status
    // message) when it is not one that may be opened.
    bool openLink(const QString& href);

    // The editor's context menu for a viewport position: the standard entries,
    // "Paste as Plain Text" after "Paste", and "Open Link" on a link. The
    // caller owns the menu.
    QMenu* createNoteContextMenu(const QPoint& viewportPosition);

Q_SIGNALS:
    void statusMessage(const QString& message);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // True when inserting `added` in place of the selection keeps the note and
    // the paragraphs it touches within their bounds; otherwise reports the refusal.
    bool pasteFits(const QString& added);
    // Return in a checklist line: a new open item, or the end of the list on
    // an empty item. False when the cursor is not in a checklist line.
    bool continueChecklist();
    // Return at the end of a heading: the next line is body text.
    bool leaveHeading();
    // Toggles the mark of the checklist line whose mark is at the position,
    // when there is one there.
    bool toggleMarkAt(const QPoint& viewportPosition);
    // Text typed at the end of a link does not join it.
    void leaveLinkBeforeTyping();
    void removeLegacyEditorFonts();
};

} // namespace quillarium::ui::windows
