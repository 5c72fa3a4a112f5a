/*
 * Builds a QTextEdit that controls what enters a note. Pasted HTML is first parsed into a scratch
 * QTextDocument and cleaned by cleanPastedDocument. pasteFits then checks the plain text against
 * the note and paragraph limits, and only then is it inserted as a fragment. Stored HTML is loaded
 * through setNoteHtml, which strips the old editor fonts without adding an undo step. Both
 * cleaning passes collect FormatChange records while walking the fragments and apply them
 * afterwards with applyChanges. Key and mouse handlers continue checklists, leave headings and
 * link ends, tick marks and open links, and all user feedback goes out through statusMessage.
 */
#include "ui/windows/NoteEditor.h"

#include "core/services/DocumentCodec.h"
#include "core/services/NoteLimits.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace quillarium::ui::windows {

using core::services::DocumentCodec;
using core::services::longestParagraphLength;
using core::services::MaxNoteTextLength;
using core::services::MaxParagraphLength;

namespace {

// Fixed sizes for level 1 and level 2 headings. Pasted headings and imported headings without a
// size of their own get these.
constexpr qreal Heading1PointSize = 18.0;
constexpr qreal Heading2PointSize = 15.0;

// A range in absolute document positions and the complete format to set on it.
struct FormatChange {
    int position;
    int length;
    QTextCharFormat format;
};

// Applies collected changes after the walk over the fragments, which would
// otherwise change under it.
void applyChanges(QTextDocument* document, const QList<FormatChange>& changes) {
    // Positions stay valid across the loop because setCharFormat changes formatting only, never
    // the number of characters.
    QTextCursor cursor(document);
    for (const FormatChange& change : changes) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        // setCharFormat replaces the range's whole format rather than merging it. Each record
        // therefore carries the fragment's full format with some properties removed.
        cursor.setCharFormat(change.format);
    }
}

// The style hint is cleared too, so no family preference is left and the document's default font
// applies.
void clearFontFamily(QTextCharFormat& format) {
    format.clearProperty(QTextFormat::FontFamilies);
    format.clearProperty(QTextFormat::FontStyleHint);
}

// Covers all three ways a size can be set: points, pixels, and the relative adjustment that h1-h6
// elements bring.
void clearFontSize(QTextCharFormat& format) {
    format.clearProperty(QTextFormat::FontPointSize);
    format.clearProperty(QTextFormat::FontPixelSize);
    format.clearProperty(QTextFormat::FontSizeAdjustment);
}

// Pasted rich text keeps its structure and emphasis (bold, italic, underline,
// strike-out, links, lists, headings) and loses what belongs to the page it
// came from: colours, backgrounds, font families and sizes, and images.
// Returns the number of images left out.
int cleanPastedDocument(QTextDocument* document, const QColor& linkColor) {
    QList<FormatChange> changes;
    QList<std::pair<int, int>> images;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        // Block colours are cleared before the fragment walk, and the heading level is read from
        // the same format.
        if (blockFormat.hasProperty(QTextFormat::BackgroundBrush) ||
            blockFormat.hasProperty(QTextFormat::ForegroundBrush)) {
            blockFormat.clearBackground();
            blockFormat.clearForeground();
            QTextCursor(block).setBlockFormat(blockFormat);
        }
        const int level = blockFormat.headingLevel();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            QTextCharFormat format = fragment.charFormat();
            // Images get no format change; they are removed after the walk.
            if (format.isImageFormat()) {
                images.append({fragment.position(), fragment.length()});
                continue;
            }
            format.clearForeground();
            format.clearBackground();
            format.clearProperty(QTextFormat::TextOutline);
            clearFontFamily(format);
            clearFontSize(format);
            // Headings of levels 1 and 2 get their fixed sizes back, because their own size was
            // just cleared; levels 3 to 6 fall back to the body size.
            if (level == 1) {
                format.setFontPointSize(Heading1PointSize);
            } else if (level == 2) {
                format.setFontPointSize(Heading2PointSize);
            }
            // Links lost their colour above, so they take the palette's link colour to stay
            // visible.
            if (format.isAnchor()) {
                format.setForeground(QBrush(linkColor));
            }
            changes.append({fragment.position(), fragment.length(), format});
        }
    }
    // Formats are applied before any image is removed, because removal would shift the positions
    // stored in the records.
    applyChanges(document, changes);

    QTextCursor cursor(document);
    // Removes from the last image to the first, so each removal leaves the earlier positions
    // unchanged. With images at 5 and 20, the one at 20 goes first and 5 still points at its
    // image.
    std::sort(images.begin(), images.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [position, length] : images) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // The count lets the caller tell a paste of only images from a mixed one.
    return static_cast<int>(images.size());
}

// Counts as typing only when the key produces printable text with no Ctrl, Alt or Meta; Shift is
// allowed. Return, Tab and Backspace produce control characters, so they return false.
bool isTypedText(const QKeyEvent* event) {
    if (event->text().isEmpty() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    const QChar first = event->text().front();
    return first.isPrint();
}

} // namespace

NoteEditor::NoteEditor(QWidget* parent)
    : QTextEdit(parent) {
    // insertFromMimeData uses its HTML path only while rich text is accepted.
    setAcceptRichText(true);
}

void NoteEditor::setNoteHtml(const QString& html) {
    setHtml(html);
    // Quick text check: only HTML that mentions a font family or an h-tag is walked.
    if (html.contains(QLatin1String("font-family")) ||
        html.contains(QLatin1String("<h"), Qt::CaseInsensitive)) {
        removeLegacyEditorFonts();
    }
}

void NoteEditor::removeLegacyEditorFonts() {
    // Earlier versions stored the editor's font on every span: the fixed-width
    // family by default, with the editor's size.
    const QStringList legacyFamilies{QStringLiteral("monospace"),
                                     QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
    // A format is legacy only when it names at least one family and every family is a legacy one.
    // ["monospace"] matches; ["monospace", "Arial"] does not.
    const auto isLegacy = [&legacyFamilies](const QTextCharFormat& format) {
        const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
        return !families.isEmpty() && std::all_of(families.cbegin(), families.cend(),
                                                  [&legacyFamilies](const QString& name) {
                                                      return legacyFamilies.contains(name);
                                                  });
    };

    QList<FormatChange> changes;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        const bool heading = level > 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            QTextCharFormat format = fragment.charFormat();
            // Qt scales the text of an h1-h6 element on top of any size of its
            // own; a heading's size is the one it was given while editing.
            // Text of the two heading levels the editor makes without a size
            // (an imported heading) gets the size those headings have.
            const bool scaledHeading =
                heading && format.hasProperty(QTextFormat::FontSizeAdjustment) &&
                (format.hasProperty(QTextFormat::FontPointSize) || level <= 2);
            if (scaledHeading && !format.hasProperty(QTextFormat::FontPointSize)) {
                format.setFontPointSize(level == 1 ? Heading1PointSize : Heading2PointSize);
            }
            const bool legacy = isLegacy(format);
            // Body text with no legacy family is left as it is.
            if (!scaledHeading && !legacy) {
                continue;
            }
            // Dropping the adjustment leaves only the explicit point size to count.
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            if (legacy) {
                clearFontFamily(format);
                // A heading's size is its own; any other size came with the family.
                if (!heading) {
                    clearFontSize(format);
                }
            }
            changes.append({fragment.position(), fragment.length(), format});
        }
    }
    // With nothing to change, the document and its undo state stay untouched.
    if (changes.isEmpty()) {
        return;
    }
    // Part of loading: no undo step.
    document()->setUndoRedoEnabled(false);
    applyChanges(document(), changes);
    document()->setUndoRedoEnabled(true);
}

bool NoteEditor::pasteFits(const QString& added) {
    const QTextCursor cursor = textCursor();
    // The document counts one trailing paragraph separator, so "abc" has a characterCount of 4 and
    // current is 3. Replacing 2 selected characters with 5 gives 3 - 2 + 5 = 6.
    const qsizetype current = document()->characterCount() - 1;
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    if (current - (end - start) + added.size() > MaxNoteTextLength) {
        Q_EMIT statusMessage(
            QStringLiteral("Paste refused: the note would be longer than %1 characters.")
                .arg(MaxNoteTextLength));
        return false;
    }
    // The pasted text's first paragraph continues the one it lands in, and
    // its last one takes the rest of the paragraph the selection ends in.
    const QTextBlock first = document()->findBlock(static_cast<int>(start));
    const QTextBlock last = document()->findBlock(static_cast<int>(end));
    const qsizetype before = start - first.position();
    // Take the paragraph "hello world" with "lo wo" selected: start is 3, end is 8 and the block
    // length is 12 with its separator. That gives before = 3 and after = 12 - 1 - 8 = 3, the "rld"
    // that stays. Pasting "X" then gives 3 + 1 + 3 = 7, the length of "helXrld".
    const qsizetype after = last.position() + last.length() - 1 - end;
    const auto separator = [](QChar c) {
        // Both the newline and the Unicode paragraph separator count as paragraph breaks in the
        // pasted text.
        return c == u'\n' || c == u'\u2029';
    };
    const auto firstEnd = std::find_if(added.cbegin(), added.cend(), separator);
    qsizetype longest = 0;
    // Without any break the whole paste joins a single paragraph together with both leftover ends.
    if (firstEnd == added.cend()) {
        longest = before + added.size() + after;
    } else {
        // base() of the reverse iterator points just after the last break. For "ab\ncde\nf" the
        // first piece is 2 characters and the last is 1.
        const auto lastStart = std::find_if(added.crbegin(), added.crend(), separator).base();
        // The longest result is the largest of three: the longest paragraph in the paste, the
        // first piece plus what precedes it, and the last piece plus what follows it.
        longest = std::max({longestParagraphLength(added), before + (firstEnd - added.cbegin()),
                            (added.cend() - lastStart) + after});
    }
    if (longest > MaxParagraphLength) {
        Q_EMIT statusMessage(
            QStringLiteral("Paste refused: a paragraph would be longer than %1 characters.")
                .arg(MaxParagraphLength));
        return false;
    }
    return true;
}

bool NoteEditor::canInsertFromMimeData(const QMimeData* source) const {
    // Images are accepted here only to be refused with a message on insertion.
    return source != nullptr && (source->hasImage() || QTextEdit::canInsertFromMimeData(source));
}

void NoteEditor::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || isReadOnly()) {
        return;
    }
    if (source->hasHtml() && acceptRichText()) {
        // The clipboard HTML is parsed and cleaned in a separate document, so the note is touched
        // only by the final insertion.
        QTextDocument pasted;
        pasted.setHtml(source->html());
        const int images = cleanPastedDocument(&pasted, palette().color(QPalette::Link));
        // A paste with images and no visible text is refused outright. A mixed paste goes in
        // without its images and reports that afterwards.
        if (images > 0 && pasted.toPlainText().trimmed().isEmpty()) {
            Q_EMIT statusMessage(QStringLiteral("Paste refused: images are not stored in notes."));
            return;
        }
        // The limits are checked against the cleaned text, which is what actually gets inserted.
        if (!pasteFits(pasted.toPlainText())) {
            return;
        }
        QTextCursor cursor = textCursor();
        // insertFragment replaces any selection. Setting the cursor back moves the visible caret
        // past the inserted text.
        cursor.insertFragment(QTextDocumentFragment(&pasted));
        setTextCursor(cursor);
        ensureCursorVisible();
        if (images > 0) {
            Q_EMIT statusMessage(
                QStringLiteral("Pasted without its images: images are not stored in notes."));
        }
        return;
    }
    if (source->hasText()) {
        const QString text = source->text();
        if (pasteFits(text)) {
            insertPlainText(text);
            ensureCursorVisible();
        }
        return;
    }
    if (source->hasImage()) {
        Q_EMIT statusMessage(QStringLiteral("Paste refused: images are not stored in notes."));
        return;
    }
    // Data that is neither usable HTML, text nor an image goes to QTextEdit.
    QTextEdit::insertFromMimeData(source);
}

void NoteEditor::pasteAsPlainText() {
    if (isReadOnly()) {
        return;
    }
    const QMimeData* source = QGuiApplication::clipboard()->mimeData();
    if (source == nullptr || !source->hasText()) {
        // An image alone is reported; an empty clipboard or other data is ignored silently.
        if (source != nullptr && source->hasImage()) {
            Q_EMIT statusMessage(QStringLiteral("Paste refused: images are not stored in notes."));
        }
        return;
    }
    const QString text = source->text();
    if (!pasteFits(text)) {
        return;
    }
    // Plain: the text takes neither the clipboard's formatting nor a link's
    // at the cursor.
    QTextCursor cursor = textCursor();
    // The format at the cursor is the starting point, so bold or italic there carries over, while
    // the link properties are removed.
    QTextCharFormat format = cursor.charFormat();
    if (format.isAnchor()) {
        format.setAnchor(false);
        format.clearProperty(QTextFormat::AnchorHref);
        format.clearProperty(QTextFormat::AnchorName);
        format.clearProperty(QTextFormat::TextUnderlineStyle);
        format.clearProperty(QTextFormat::FontUnderline);
        format.clearForeground();
    }
    cursor.insertText(text, format);
    setTextCursor(cursor);
    ensureCursorVisible();
}

QString NoteEditor::linkAt(const QPoint& viewportPosition) const {
    return anchorAt(viewportPosition);
}

bool NoteEditor::isOpenableLink(const QUrl& url) {
    // The scheme is compared in lower case, so "HTTPS:" is accepted and "file:" is not.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

bool NoteEditor::openLink(const QString& href) {
    // Trimming keeps surrounding whitespace in an href from making the URL invalid.
    const QUrl url(href.trimmed());
    if (!isOpenableLink(url)) {
        Q_EMIT statusMessage(
            QStringLiteral("Not opened: only http, https and mailto links can be opened."));
        return false;
    }
    // Fails when the desktop could not hand the URL to any handler.
    if (!QDesktopServices::openUrl(url)) {
        Q_EMIT statusMessage(QStringLiteral("Could not open %1").arg(url.toDisplayString()));
        return false;
    }
    return true;
}

QMenu* NoteEditor::createNoteContextMenu(const QPoint& viewportPosition) {
    // Qt gives its standard Paste entry the object name "edit-paste", which is how it is found
    // here.
    QMenu* menu = createStandardContextMenu(viewportPosition);
    const QList<QAction*> actions = menu->actions();
    QAction* pasteAction = nullptr;
    for (QAction* action : actions) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            pasteAction = action;
            break;
        }
    }
    // Parented to the menu, so the action is deleted along with it.
    auto* plain = new QAction(QStringLiteral("Paste as Plain Text"), menu);
    plain->setShortcut(
        QKeySequence::fromString(QStringLiteral("Ctrl+Shift+V"), QKeySequence::PortableText));
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    plain->setEnabled(!isReadOnly() && clipboard != nullptr && clipboard->hasText());
    connect(plain, &QAction::triggered, this, [this] { pasteAsPlainText(); });
    if (pasteAction != nullptr) {
        const qsizetype index = actions.indexOf(pasteAction);
        // Inserting before the entry that follows Paste puts the new entry directly after Paste.
        // When Paste is last, a null "before" appends it.
        menu->insertAction(index + 1 < actions.size() ? actions.at(index + 1) : nullptr, plain);
    } else {
        menu->addAction(plain);
    }

    const QString href = linkAt(viewportPosition);
    // Offered only for links that openLink would accept, so choosing the entry never leads to the
    // refusal message.
    if (!href.isEmpty() && isOpenableLink(QUrl(href.trimmed()))) {
        auto* open = new QAction(QStringLiteral("Open Link"), menu);
        connect(open, &QAction::triggered, this, [this, href] { openLink(href); });
        // first is read once, so both the entry and the separator go above the original first
        // entry, in that order.
        QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
        menu->insertAction(first, open);
        menu->insertSeparator(first);
    }
    return menu;
}

void NoteEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createNoteContextMenu(event->pos());
    // popup returns at once, so the menu deletes itself on close instead of being freed here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void NoteEditor::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly()) {
        const bool plainReturn =
            (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Checklist handling comes first, and leaveHeading runs only when it declines. If both
        // decline, QTextEdit handles the key.
        if (plainReturn && (continueChecklist() || leaveHeading())) {
            event->accept();
            return;
        }
        if (isTypedText(event)) {
            // Runs before QTextEdit inserts the character, so the character takes the non-link
            // format.
            leaveLinkBeforeTyping();
        }
    }
    QTextEdit::keyPressEvent(event);
}

void NoteEditor::leaveLinkBeforeTyping() {
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        return;
    }
    QTextCharFormat format = cursor.charFormat();
    if (!format.isAnchor()) {
        return;
    }
    bool insideLink = false;
    // charFormat is the format of the character before the cursor. The cursor is inside the link
    // only if the next character has the same href, so typing mid-link extends it and typing at
    // its end does not.
    if (!cursor.atBlockStart() && !cursor.atBlockEnd()) {
        QTextCursor next = cursor;
        next.movePosition(QTextCursor::NextCharacter);
        const QTextCharFormat following = next.charFormat();
        insideLink = following.isAnchor() && following.anchorHref() == format.anchorHref();
    }
    if (insideLink) {
        return;
    }
    format.setAnchor(false);
    format.clearProperty(QTextFormat::AnchorHref);
    format.clearProperty(QTextFormat::AnchorName);
    format.clearProperty(QTextFormat::TextUnderlineStyle);
    format.clearProperty(QTextFormat::FontUnderline);
    format.clearForeground();
    // With no selection this sets the format for the next insertion; setTextCursor hands it to the
    // editor.
    cursor.setCharFormat(format);
    setTextCursor(cursor);
}

bool NoteEditor::continueChecklist() {
    QTextCursor cursor = textCursor();
    // Return at the very start of an item goes to QTextEdit, which pushes the whole item down a
    // line.
    if (cursor.hasSelection() || cursor.positionInBlock() == 0) {
        return false;
    }
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    if (!DocumentCodec::isChecklistLine(line)) {
        return false;
    }
    // The edit block makes the whole change a single undo step.
    cursor.beginEditBlock();
    // mid(1) skips the mark, so an item holding only the mark and spaces counts as empty. Its
    // whole line is cleared and no new item follows.
    if (line.mid(1).trimmed().isEmpty()) {
        // Return on an empty item ends the list: the line loses its mark.
        cursor.setPosition(block.position());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        // Splits at the cursor. The new mark and space go at the start of the new block, in front
        // of the text that was after the cursor.
        cursor.insertBlock();
        cursor.insertText(QString(QChar(DocumentCodec::OpenMark)) + QLatin1Char(' '));
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

bool NoteEditor::leaveHeading() {
    QTextCursor cursor = textCursor();
    // Acts only at the end of a heading block; elsewhere Return goes to QTextEdit.
    if (cursor.hasSelection() || !cursor.atBlockEnd() || cursor.blockFormat().headingLevel() == 0) {
        return false;
    }
    // The line after a heading is body text, in the editor's size.
    QTextBlockFormat body = cursor.blockFormat();
    body.setHeadingLevel(0);
    // Character emphasis carries over, but not the heading's size.
    QTextCharFormat text = cursor.charFormat();
    clearFontSize(text);
    cursor.insertBlock(body, text);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

bool NoteEditor::toggleMarkAt(const QPoint& viewportPosition) {
    const QTextBlock block = cursorForPosition(viewportPosition).block();
    if (!block.isValid() || !DocumentCodec::isChecklistLine(block.text())) {
        return false;
    }
    // The hit box runs horizontally between the caret positions before and after the mark. min and
    // max allow right-to-left text, and the height is that of the caret at the mark.
    QTextCursor mark(block);
    const QRect before = cursorRect(mark);
    mark.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QTextCursor afterMark(mark);
    afterMark.clearSelection();
    const QRect after = cursorRect(afterMark);
    const int left = std::min(before.left(), after.left());
    const int right = std::max(before.left(), after.left());
    if (viewportPosition.x() < left || viewportPosition.x() > right ||
        viewportPosition.y() < before.top() || viewportPosition.y() > before.bottom()) {
        return false;
    }
    // Only the first character of the toggled line is used, and it replaces the selected mark; the
    // rest of the line is left alone.
    const QString toggled = DocumentCodec::toggleChecklistPrefix(block.text());
    mark.beginEditBlock();
    mark.insertText(toggled.left(1));
    mark.endEditBlock();
    return true;
}

void NoteEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint position = event->position().toPoint();
        // Ctrl+click opens links even when read-only. Off a link it falls through to QTextEdit.
        if (event->modifiers() & Qt::ControlModifier) {
            const QString href = linkAt(position);
            if (!href.isEmpty()) {
                openLink(href);
                event->accept();
                return;
            }
        } else if (!isReadOnly() && event->modifiers() == Qt::NoModifier &&
                   toggleMarkAt(position)) {
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

} // namespace quillarium::ui::windows
