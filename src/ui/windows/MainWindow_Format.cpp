#include "ui/windows/MainWindow.h"

#include "core/services/DocumentCodec.h"
#include "ui/windows/NoteEditor.h"
#include "ui/windows/OverflowToolRow.h"

#include <QAction>
#include <QBrush>
#include <QComboBox>
#include <QFont>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextListFormat>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace quillarium::ui::windows {
namespace {

// Left margin added or taken away by one indent step, in pixels.
constexpr qreal IndentStep = 40.0;
constexpr qreal Heading1PointSize = 18.0;
constexpr qreal Heading2PointSize = 15.0;

QToolButton* makeToolButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    return button;
}

// The editor shortcuts; the tooltips name the same sequences the actions use.
QKeySequence strikethroughKeys() {
    return QKeySequence::fromString(QStringLiteral("Ctrl+Shift+X"), QKeySequence::PortableText);
}

QKeySequence checklistKeys() {
    return QKeySequence::fromString(QStringLiteral("Ctrl+Shift+C"), QKeySequence::PortableText);
}

QString keysText(const QKeySequence& keys) {
    return keys.toString(QKeySequence::NativeText);
}

// Lets the formatting keys win over window shortcuts bound to the same keys
// (Ctrl+I is also File > Import): while the editor has the focus, a key of one
// of its own actions is taken by the editor instead of being reported to Qt's
// shortcut map as ambiguous, which would trigger neither.
class EditorShortcutFilter : public QObject {
public:
    explicit EditorShortcutFilter(QTextEdit* editor)
        : QObject(editor)
        , m_editor(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_editor ||
            (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)) {
            return QObject::eventFilter(watched, event);
        }
        QAction* action = actionFor(*static_cast<QKeyEvent*>(event));
        if (action == nullptr) {
            return QObject::eventFilter(watched, event);
        }
        if (event->type() == QEvent::KeyPress) {
            action->trigger();
        }
        event->accept();
        return true;
    }

private:
    QAction* actionFor(const QKeyEvent& keyEvent) const {
        const QKeySequence pressed(keyEvent.keyCombination());
        const auto actions = m_editor->actions();
        for (QAction* action : actions) {
            if (action->isEnabled() && action->shortcuts().contains(pressed)) {
                return action;
            }
        }
        return nullptr;
    }

    QTextEdit* m_editor;
};

// The address a link dialog answer stands for: http, https and mailto
// addresses as given, "https://" added to an address without a scheme
// ("mailto:" to a bare mail address), empty for any other scheme or an
// address without a host.
QString linkAddressFrom(const QString& answer) {
    static const QRegularExpression schemeExpression(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d)"));
    QString address = answer;
    const QRegularExpressionMatch scheme = schemeExpression.match(address);
    if (!scheme.hasMatch()) {
        const bool mail = address.contains(QLatin1Char('@')) && !address.contains(QLatin1Char('/'));
        address.prepend(mail ? QStringLiteral("mailto:") : QStringLiteral("https://"));
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!NoteEditor::isOpenableLink(url)) {
        return {};
    }
    const bool web = url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0;
    if ((web && url.host().isEmpty()) || (!web && url.path().isEmpty())) {
        return {};
    }
    return address;
}

// Toggles the list of the given style on the lines of the selection: lines of
// a list of that style leave it, a list of another style changes style as a
// whole, and lines outside any list become one new list.
void applyListStyleToEditor(QTextEdit* editor, QTextListFormat::Style style) {
    QTextCursor cursor = editor->textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.hasSelection() ? cursor.selectionEnd() : start + 1;
    QTextDocument* document = editor->document();

    cursor.beginEditBlock();
    if (QTextList* list = cursor.currentList()) {
        if (list->format().style() == style) {
            for (QTextBlock block = document->findBlock(start);
                 block.isValid() && block.position() < end; block = block.next()) {
                if (block.textList() == list) {
                    list->remove(block);
                }
            }
        } else {
            QTextListFormat format = list->format();
            format.setStyle(style);
            list->setFormat(format);
        }
    } else {
        cursor.setPosition(start);
        QTextList* created = cursor.createList(style);
        for (QTextBlock block = cursor.block().next(); block.isValid() && block.position() < end;
             block = block.next()) {
            if (block.textList() == nullptr) {
                created->add(block);
            }
        }
    }
    cursor.endEditBlock();
    editor->setTextCursor(cursor);
}

} // namespace

QWidget* MainWindow::buildFormatToolbar(QWidget* parent) {
    // One line; in a narrow editor pane the controls used least move into its
    // "»" menu instead of wrapping onto a second line.
    auto* row = new OverflowToolRow(parent);
    row->setObjectName(QStringLiteral("formatToolbar"));
    row->overflowButton()->setObjectName(QStringLiteral("formatOverflow"));

    m_boldButton = makeToolButton(QStringLiteral("B"), row);
    m_italicButton = makeToolButton(QStringLiteral("I"), row);
    m_underlineButton = makeToolButton(QStringLiteral("U"), row);
    m_strikeButton = makeToolButton(QStringLiteral("S"), row);
    m_headingSelector = new QComboBox(row);
    m_headingSelector->addItem(QStringLiteral("Normal"), 0);
    m_headingSelector->addItem(QStringLiteral("Heading 1"), 1);
    m_headingSelector->addItem(QStringLiteral("Heading 2"), 2);
    m_headingSelector->setToolTip(QStringLiteral("Heading style"));
    m_bulletButton = makeToolButton(QStringLiteral("List"), row);
    m_bulletButton->setToolTip(QStringLiteral("Bulleted list"));
    m_numberedButton = makeToolButton(QStringLiteral("1."), row);
    m_numberedButton->setToolTip(QStringLiteral("Numbered list"));
    m_checklistButton =
        makeToolButton(QString(QChar(core::services::DocumentCodec::DoneMark)), row);
    m_linkButton = makeToolButton(QStringLiteral("Link"), row);
    m_linkButton->setToolTip(QStringLiteral("Insert link"));
    m_alignLeftButton = makeToolButton(QStringLiteral("Left"), row);
    m_alignCenterButton = makeToolButton(QStringLiteral("Center"), row);
    m_alignRightButton = makeToolButton(QStringLiteral("Right"), row);
    m_justifyButton = makeToolButton(QStringLiteral("Just"), row);
    m_outdentButton = makeToolButton(QStringLiteral("<"), row);
    m_outdentButton->setToolTip(QStringLiteral("Decrease indent"));
    m_indentButton = makeToolButton(QStringLiteral(">"), row);
    m_indentButton->setToolTip(QStringLiteral("Increase indent"));
    m_undoButton = makeToolButton(QStringLiteral("Undo"), row);
    m_redoButton = makeToolButton(QStringLiteral("Redo"), row);

    for (QToolButton* button :
         {m_boldButton, m_italicButton, m_underlineButton, m_strikeButton, m_alignLeftButton,
          m_alignCenterButton, m_alignRightButton, m_justifyButton}) {
        button->setCheckable(true);
    }
    // A click leaves the keyboard with the text; Tab still reaches the selector.
    m_headingSelector->setFocusPolicy(Qt::TabFocus);

    m_boldButton->setToolTip(
        QStringLiteral("Bold (%1)").arg(keysText(QKeySequence(QKeySequence::Bold))));
    m_italicButton->setToolTip(
        QStringLiteral("Italic (%1)").arg(keysText(QKeySequence(QKeySequence::Italic))));
    m_underlineButton->setToolTip(
        QStringLiteral("Underline (%1)").arg(keysText(QKeySequence(QKeySequence::Underline))));
    m_strikeButton->setToolTip(
        QStringLiteral("Strikethrough (%1)").arg(keysText(strikethroughKeys())));
    m_checklistButton->setToolTip(
        QStringLiteral("Toggle checklist (%1)").arg(keysText(checklistKeys())));

    // How long each control keeps its place as the row narrows.
    const QList<std::pair<QWidget*, int>> controls{
        {m_boldButton, 90},      {m_italicButton, 90},      {m_underlineButton, 90},
        {m_strikeButton, 90},    {m_headingSelector, 80},   {m_bulletButton, 70},
        {m_numberedButton, 70},  {m_checklistButton, 70},   {m_linkButton, 60},
        {m_alignLeftButton, 40}, {m_alignCenterButton, 40}, {m_alignRightButton, 40},
        {m_justifyButton, 40},   {m_outdentButton, 50},     {m_indentButton, 50},
        {m_undoButton, 30},      {m_redoButton, 30}};
    for (const auto& [control, importance] : controls)
        row->addControl(control, importance);

    connect(m_boldButton, &QToolButton::clicked, this, [this] { applyBold(); });
    connect(m_italicButton, &QToolButton::clicked, this, [this] { applyItalic(); });
    connect(m_underlineButton, &QToolButton::clicked, this, [this] { applyUnderline(); });
    connect(m_strikeButton, &QToolButton::clicked, this, [this] { applyStrikethrough(); });
    // The window sets the selector itself while loading; only the user's
    // choice formats the text.
    connect(m_headingSelector, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading) {
            applyHeading(index);
        }
    });
    // The selector's popup hands the focus back to the selector as it closes,
    // after the choice was reported: take it back once that is done.
    connect(m_headingSelector, &QComboBox::activated, this,
            [this] { QTimer::singleShot(0, this, [this] { returnFocusToEditor(); }); });
    connect(m_bulletButton, &QToolButton::clicked, this, [this] { applyBulletList(); });
    connect(m_numberedButton, &QToolButton::clicked, this, [this] { applyNumberedList(); });
    connect(m_checklistButton, &QToolButton::clicked, this, [this] { toggleChecklist(); });
    connect(m_linkButton, &QToolButton::clicked, this, [this] { applyLink(); });
    connect(m_alignLeftButton, &QToolButton::clicked, this,
            [this] { applyAlignment(Qt::AlignLeft); });
    connect(m_alignCenterButton, &QToolButton::clicked, this,
            [this] { applyAlignment(Qt::AlignHCenter); });
    connect(m_alignRightButton, &QToolButton::clicked, this,
            [this] { applyAlignment(Qt::AlignRight); });
    connect(m_justifyButton, &QToolButton::clicked, this,
            [this] { applyAlignment(Qt::AlignJustify); });
    connect(m_indentButton, &QToolButton::clicked, this, [this] { increaseIndent(); });
    connect(m_outdentButton, &QToolButton::clicked, this, [this] { decreaseIndent(); });
    // Looked up on each click, so the row does not depend on whether buildUi
    // creates the editor before or after it.
    connect(m_undoButton, &QToolButton::clicked, this, [this] {
        if (m_editor != nullptr) {
            m_editor->undo();
            returnFocusToEditor();
        }
    });
    connect(m_redoButton, &QToolButton::clicked, this, [this] {
        if (m_editor != nullptr) {
            m_editor->redo();
            returnFocusToEditor();
        }
    });

    installFormatShortcuts();
    return row;
}

void MainWindow::installFormatShortcuts() {
    if (m_editor == nullptr || m_checklistShortcut != nullptr) {
        return;
    }
    const auto add = [this](const QList<QKeySequence>& keys, void (MainWindow::*operation)()) {
        auto* action = new QAction(m_editor);
        action->setShortcuts(keys);
        // Only while the editor has the focus, so the title field keeps its own keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_editor->addAction(action);
        connect(action, &QAction::triggered, this, [this, operation] { (this->*operation)(); });
        return action;
    };
    add(QKeySequence::keyBindings(QKeySequence::Bold), &MainWindow::applyBold);
    add(QKeySequence::keyBindings(QKeySequence::Italic), &MainWindow::applyItalic);
    add(QKeySequence::keyBindings(QKeySequence::Underline), &MainWindow::applyUnderline);
    add({strikethroughKeys()}, &MainWindow::applyStrikethrough);
    m_checklistShortcut = add({checklistKeys()}, &MainWindow::toggleChecklist);
    m_editor->installEventFilter(new EditorShortcutFilter(m_editor));
}

void MainWindow::updateFormatState() {
    if (m_editor == nullptr || m_boldButton == nullptr) {
        return;
    }
    installFormatShortcuts();

    const QSignalBlocker boldBlocker(m_boldButton);
    const QSignalBlocker italicBlocker(m_italicButton);
    const QSignalBlocker underlineBlocker(m_underlineButton);
    const QSignalBlocker strikeBlocker(m_strikeButton);
    const QSignalBlocker headingBlocker(m_headingSelector);

    const QTextCursor cursor = m_editor->textCursor();
    const QTextCharFormat charFormat = cursor.charFormat();
    const QTextBlockFormat blockFormat = cursor.blockFormat();

    m_boldButton->setChecked(m_editor->fontWeight() >= QFont::Bold);
    m_italicButton->setChecked(m_editor->fontItalic());
    m_underlineButton->setChecked(m_editor->fontUnderline());
    m_strikeButton->setChecked(charFormat.fontStrikeOut());

    if (blockFormat.isBlockFormat() && blockFormat.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment alignment = blockFormat.alignment();
        m_alignLeftButton->setChecked(alignment == Qt::AlignLeft);
        m_alignCenterButton->setChecked(alignment == Qt::AlignHCenter);
        m_alignRightButton->setChecked(alignment == Qt::AlignRight);
        m_justifyButton->setChecked(alignment == Qt::AlignJustify);
    } else {
        m_alignLeftButton->setChecked(true);
        m_alignCenterButton->setChecked(false);
        m_alignRightButton->setChecked(false);
        m_justifyButton->setChecked(false);
    }

    m_undoButton->setEnabled(m_editor->document()->isUndoAvailable());
    m_redoButton->setEnabled(m_editor->document()->isRedoAvailable());

    // Pasted or imported text may carry sizes without a heading level; large
    // text then shows as the heading it looks like.
    int level = blockFormat.headingLevel();
    if (level <= 0) {
        const int pointSize = static_cast<int>(charFormat.fontPointSize());
        level = pointSize > 16 ? 1 : (pointSize >= 14 ? 2 : 0);
    } else if (level > 2) {
        level = 0;
    }
    const int headingIndex = m_headingSelector->findData(level);
    m_headingSelector->setCurrentIndex(headingIndex >= 0 ? headingIndex : 0);

    const bool editable = !m_editor->isReadOnly();
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_boldButton, m_italicButton, m_underlineButton, m_strikeButton, m_headingSelector,
             m_bulletButton, m_numberedButton, m_checklistButton, m_linkButton, m_alignLeftButton,
             m_alignCenterButton, m_alignRightButton, m_justifyButton, m_outdentButton,
             m_indentButton}) {
        control->setEnabled(editable);
    }
}

// Every operation below leaves a read-only editor (a note in the trash, a
// clipboard entry) alone, whether started from a button or a shortcut.

void MainWindow::applyBold() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    QTextCharFormat format;
    format.setFontWeight(m_editor->fontWeight() < QFont::Bold ? QFont::Bold : QFont::Normal);
    m_editor->mergeCurrentCharFormat(format);
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::applyItalic() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    m_editor->setFontItalic(!m_editor->fontItalic());
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::applyUnderline() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    m_editor->setFontUnderline(!m_editor->fontUnderline());
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::applyStrikethrough() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    applyStrikeoutToCursor(!m_editor->textCursor().charFormat().fontStrikeOut());
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::applyStrikeoutToCursor(bool strikeOut) {
    if (m_editor == nullptr) {
        return;
    }
    QTextCursor cursor = m_editor->textCursor();
    QTextCharFormat format;
    format.setFontStrikeOut(strikeOut);
    cursor.mergeCharFormat(format);
    m_editor->setTextCursor(cursor);
}

void MainWindow::applyHeading(int level) {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    qreal pointSize = 0.0;
    if (level == 1) {
        pointSize = Heading1PointSize;
    } else if (level == 2) {
        pointSize = Heading2PointSize;
    } else {
        level = 0;
    }

    QTextDocument* document = m_editor->document();
    QTextCursor cursor = m_editor->textCursor();
    const int end = cursor.hasSelection() ? cursor.selectionEnd() : cursor.position() + 1;

    cursor.beginEditBlock();
    QTextBlockFormat blockFormat;
    blockFormat.setHeadingLevel(level);
    cursor.mergeBlockFormat(blockFormat);

    // Headings differ from body text by size only, and the size covers each
    // touched paragraph as a whole.
    // "Normal" gives the text back the editor's size instead of fixing one:
    // the size setting then keeps applying to it.
    QTextCharFormat sizeFormat;
    sizeFormat.setFontPointSize(pointSize);
    for (QTextBlock block = document->findBlock(cursor.selectionStart());
         block.isValid() && block.position() < end; block = block.next()) {
        QTextCursor paragraph(block);
        if (level > 0) {
            paragraph.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            paragraph.mergeCharFormat(sizeFormat);
            continue;
        }
        struct Piece {
            int position;
            int length;
            QTextCharFormat format;
        };
        QList<Piece> pieces;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat format = it.fragment().charFormat();
            format.clearProperty(QTextFormat::FontPointSize);
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            pieces.append({it.fragment().position(), it.fragment().length(), format});
        }
        for (const Piece& piece : pieces) {
            paragraph.setPosition(piece.position);
            paragraph.setPosition(piece.position + piece.length, QTextCursor::KeepAnchor);
            paragraph.setCharFormat(piece.format);
        }
        QTextCharFormat emptyLine = paragraph.blockCharFormat();
        emptyLine.clearProperty(QTextFormat::FontPointSize);
        paragraph.setBlockCharFormat(emptyLine);
    }
    if (level == 0 && !cursor.hasSelection()) {
        // What is typed next takes the editor's size too.
        QTextCharFormat typing = cursor.charFormat();
        typing.clearProperty(QTextFormat::FontPointSize);
        cursor.setCharFormat(typing);
    }
    cursor.endEditBlock();

    m_editor->setTextCursor(cursor);
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::applyBulletList() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    applyListStyleToEditor(m_editor, QTextListFormat::ListDisc);
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::applyNumberedList() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    applyListStyleToEditor(m_editor, QTextListFormat::ListDecimal);
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::toggleChecklist() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    QTextCursor cursor = m_editor->textCursor();
    // A cursor of its own follows the edits below, so the user's cursor (and
    // selection) stays where it was in the text: typing goes on after "bread",
    // not before it.
    const QTextCursor userCursor = m_editor->textCursor();
    const int start = cursor.selectionStart();
    // Fixed before any change: marks added to earlier lines push later ones
    // towards it.
    const int limit = cursor.hasSelection() ? cursor.selectionEnd() : start + 1;

    cursor.beginEditBlock();
    QTextBlock block = m_editor->document()->findBlock(start);
    while (block.isValid() && block.position() < limit) {
        const QString line = block.text();
        const QString toggled = core::services::DocumentCodec::toggleChecklistPrefix(line);
        // The codec only adds or swaps a leading mark: rewrite just the part
        // that differs, so the formatting of the rest of the line stays.
        qsizetype common = 0;
        while (common < line.size() && common < toggled.size() &&
               line.at(line.size() - 1 - common) == toggled.at(toggled.size() - 1 - common)) {
            ++common;
        }
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + static_cast<int>(line.size() - common),
                           QTextCursor::KeepAnchor);
        cursor.insertText(toggled.left(toggled.size() - common));
        block = cursor.block().next();
    }
    cursor.endEditBlock();

    m_editor->setTextCursor(userCursor);
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::applyLink() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    bool accepted = false;
    const QString answer =
        QInputDialog::getText(this, QStringLiteral("Insert Link"), QStringLiteral("URL"),
                              QLineEdit::Normal, QStringLiteral("https://"), &accepted)
            .trimmed();
    // The dialog runs its own event loop: the window may have locked or
    // switched to a read-only item meanwhile.
    if (!accepted || answer.isEmpty() || m_editor->isReadOnly() || m_security.isLocked()) {
        returnFocusToEditor();
        return;
    }
    const QString url = linkAddressFrom(answer);
    if (url.isEmpty()) {
        showEditorMessage(QStringLiteral("Link not added: \"%1\" is not a web or mail address "
                                         "(http, https or mailto).")
                              .arg(answer));
        returnFocusToEditor();
        return;
    }

    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(url);
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    format.setForeground(QBrush(palette().color(QPalette::Link)));

    QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection()) {
        const int start = cursor.position();
        cursor.insertText(url);
        cursor.setPosition(start);
        cursor.setPosition(start + static_cast<int>(url.size()), QTextCursor::KeepAnchor);
    }
    cursor.mergeCharFormat(format);
    // The cursor ends after the link; what is typed there is plain text.
    cursor.setPosition(cursor.selectionEnd());
    m_editor->setTextCursor(cursor);
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::applyAlignment(Qt::Alignment alignment) {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    m_editor->setAlignment(alignment);
    updateFormatState();
    markDirty();
    returnFocusToEditor();
}

void MainWindow::increaseIndent() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    QTextCursor cursor = m_editor->textCursor();
    // Only the margin is merged: the whole format of the cursor's paragraph
    // would also carry its list membership and alignment onto the others.
    QTextBlockFormat format;
    format.setLeftMargin(cursor.blockFormat().leftMargin() + IndentStep);
    cursor.mergeBlockFormat(format);
    m_editor->setTextCursor(cursor);
    markDirty();
    returnFocusToEditor();
}

void MainWindow::decreaseIndent() {
    if (m_editor == nullptr || m_editor->isReadOnly()) {
        return;
    }
    QTextCursor cursor = m_editor->textCursor();
    QTextBlockFormat format;
    format.setLeftMargin(std::max<qreal>(0.0, cursor.blockFormat().leftMargin() - IndentStep));
    cursor.mergeBlockFormat(format);
    m_editor->setTextCursor(cursor);
    markDirty();
    returnFocusToEditor();
}

} // namespace quillarium::ui::windows
