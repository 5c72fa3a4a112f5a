// The formatting row above the editor: every command on a selection and at
// the cursor, its shortcut, the controls following the cursor, and the
// changes reaching the stored note.

#include "support/WindowFixture.h"

#include <QComboBox>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>

#include <optional>

using namespace quillarium;
using namespace quillarium::tests;

namespace {

// These single-character marks are placed before a line by the checklist command, followed by a
// space. The checks in `checklist` show a toggle going from no mark to OpenMark and from OpenMark
// to DoneMark, and from DoneMark back to OpenMark. DoneMark is also the checklist button's text.
const QString OpenMark = QString(QChar(0x2610));
const QString DoneMark = QString(QChar(0x2611));

// A window with one note open, its body given as HTML.
class FormatWindow {
public:
    // Sets `ready` only as its last step. QVERIFY returns from the constructor when it fails, so a
    // failed step leaves `ready` false, and every test checks it first. The note is loaded
    // explicitly so the editor holds this note's body.
    explicit FormatWindow(const QString& html) {
        QVERIFY2(fixture.database().open(), qPrintable(fixture.database().lastError()));
        QString error;
        auto note = fixture.notes().createNote(0, &error);
        QVERIFY2(note.has_value(), qPrintable(error));
        noteId = note->id;
        QVERIFY2(fixture.notes().updateNote(noteId, QStringLiteral("Doc"), html, &error),
                 qPrintable(error));
        QVERIFY(fixture.create());
        window().loadNote(noteId);
        editor = findNamed<QTextEdit>(&window(), QStringLiteral("Note body"));
        // The status label under the editor is the one whose text can be selected.
        for (QLabel* label : window().findChildren<QLabel*>()) {
            if (label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) {
                statusLabel = label;
                break;
            }
        }
        QVERIFY(statusLabel != nullptr);
        QVERIFY(editor != nullptr);
        ready = true;
    }

    ui::windows::MainWindow& window() { return fixture.window(); }
    // Returns null for an unknown name. click() checks for that, but direct callers of button()
    // use the result unchecked.
    QToolButton* button(const QString& text) { return findNamed<QToolButton>(&window(), text); }
    // The heading selector is the only combo box expected to hold a "Heading 1" entry. Returns
    // null if none does.
    QComboBox* headingSelector() {
        const auto combos = window().findChildren<QComboBox*>();
        for (QComboBox* combo : combos) {
            if (combo->findText(QStringLiteral("Heading 1")) >= 0) {
                return combo;
            }
        }
        return nullptr;
    }
    void click(const QString& text) {
        QToolButton* control = button(text);
        QVERIFY2(control != nullptr, qPrintable(text));
        control->click();
    }
    // The anchor goes to `from` and the cursor to `to`, so select(n, n) gives a bare cursor with
    // no selection.
    void select(int from, int to) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }
    // Key sequences only reach the editor's shortcuts when the window is active and the editor has
    // focus.
    void focusEditor() {
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        editor->setFocus();
        processEvents();
    }
    // QTextCursor::charFormat reports the character before the cursor, so the cursor is placed one
    // past `position`. For example, formatAt(6) in "hello world" reads the 'w'.
    QTextCharFormat formatAt(int position) {
        QTextCursor cursor(editor->document());
        cursor.setPosition(position + 1); // the format of the character before
        return cursor.charFormat();
    }
    // Blocks are numbered from 0 in document order.
    QTextBlock block(int number) { return editor->document()->findBlockByNumber(number); }

    WindowFixture fixture;
    qint64 noteId = 0;
    QTextEdit* editor = nullptr;
    QLabel* statusLabel = nullptr;
    bool ready = false;
};

// Passed through test data as an int and cast back in characterFormats.
enum class Property { Bold, Italic, Underline, StrikeOut };

bool hasProperty(const QTextCharFormat& format, Property property) {
    switch (property) {
    case Property::Bold:
        // Only weights of QFont::Bold and above count, so a weight of 600 is not bold here, as
        // boldOfSemiBoldTextBecomesBold expects.
        return format.fontWeight() >= QFont::Bold;
    case Property::Italic:
        return format.fontItalic();
    case Property::Underline:
        return format.fontUnderline();
    case Property::StrikeOut:
        return format.fontStrikeOut();
    }
    // Reached only for a value outside the enum.
    return false;
}

// Answers the next QInputDialog with `answer`, or cancels it; records what it asked.
struct Asked {
    QString title;
    QString label;
    QString initialText;
};
// Works like the folder tests' helper but without a `seen` flag; tests check `asked.title` to
// confirm the dialog appeared.
void answerText(Asked& asked, std::optional<QString> answer) {
    answerNextModal([&asked, answer](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        if (input == nullptr) {
            dialog->close();
            return;
        }
        // Recorded before setTextValue replaces the prefilled text.
        asked.title = input->windowTitle();
        asked.label = input->labelText();
        asked.initialText = input->textValue();
        if (answer) {
            input->setTextValue(*answer);
            input->accept();
        } else {
            input->reject();
        }
    });
}

} // namespace

class FormatTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowHasTheControlsInOrder();
    void characterFormats_data();
    void characterFormats();
    void boldOfSemiBoldTextBecomesBold();
    void controlsFollowTheCursor();
    void headings();
    void headingIsOneUndoStep();
    void headingSelectorReadsPointSizes_data();
    void headingSelectorReadsPointSizes();
    void lists();
    void checklist();
    void checklistOnSelectedLines();
    void links();
    void linkCancelledChangesNothing_data();
    void linkCancelledChangesNothing();
    void alignmentAndIndent();
    void indentKeepsListsApart();
    void readOnlyNoteDisablesFormatting();
    void formattingIsSaved();
    void italicKeyInEditorDoesNotOpenImport();
};

// Walks the formatting row in child order to check the controls' order, their tooltips, the
// heading levels offered and which buttons toggle.
void FormatTest::rowHasTheControlsInOrder() {
    FormatWindow w(QStringLiteral("<p>text</p>"));
    QVERIFY(w.ready);
    QComboBox* heading = w.headingSelector();
    QVERIFY(heading != nullptr);
    QWidget* row = heading->parentWidget();
    QStringList texts;
    QStringList tips;
    // Only direct children are visited, in creation order, and only tool buttons and the heading
    // selector are recorded, so spacers and other widgets do not affect the order.
    for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* tool = qobject_cast<QToolButton*>(child)) {
            QVERIFY(tool->autoRaise());
            texts << tool->text();
            tips << tool->toolTip();
        } else if (child == heading) {
            texts << QStringLiteral("[heading]");
            tips << heading->toolTip();
        }
    }
    QCOMPARE(texts, (QStringList{"B", "I", "U", "S", "[heading]", "List", "1.", DoneMark, "Link",
                                 "Left", "Center", "Right", "Just", "<", ">", "Undo", "Redo"}));
    // The platform's own key text is used for the standard sequences, so the expected tooltips
    // match on any platform. Strikethrough and checklist use fixed keys written out literally.
    const auto native = [](const QKeySequence& keys) {
        return keys.toString(QKeySequence::NativeText);
    };
    // The empty strings are the alignment buttons and Undo/Redo, which have no tooltip.
    QCOMPARE(
        tips,
        (QStringList{
            QStringLiteral("Bold (%1)").arg(native(QKeySequence(QKeySequence::Bold))),
            QStringLiteral("Italic (%1)").arg(native(QKeySequence(QKeySequence::Italic))),
            QStringLiteral("Underline (%1)").arg(native(QKeySequence(QKeySequence::Underline))),
            "Strikethrough (Ctrl+Shift+X)", "Heading style", "Bulleted list", "Numbered list",
            "Toggle checklist (Ctrl+Shift+C)", "Insert link", "", "", "", "", "Decrease indent",
            "Increase indent", "", ""}));
    QStringList items;
    for (int i = 0; i < heading->count(); ++i) {
        items
            << QStringLiteral("%1=%2").arg(heading->itemText(i)).arg(heading->itemData(i).toInt());
    }
    // Each entry's data is its heading level, 0 to 2, the same level that applyHeading takes.
    QCOMPARE(items, (QStringList{"Normal=0", "Heading 1=1", "Heading 2=2"}));
    // The character and alignment buttons are checkable so they can show the state at the cursor;
    // the list, link, indent and history buttons are not.
    for (const QString& text : QStringList{"B", "I", "U", "S", "Left", "Center", "Right", "Just"}) {
        QVERIFY2(w.button(text)->isCheckable(), qPrintable(text));
    }
    for (const QString& text : QStringList{"List", "1.", "Link", "<", ">", "Undo", "Redo"}) {
        QVERIFY2(!w.button(text)->isCheckable(), qPrintable(text));
    }
}

// Each command gets two rows, one using the button and one using the shortcut, so both paths are
// held to the same behaviour.
void FormatTest::characterFormats_data() {
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("property");
    QTest::addColumn<bool>("useShortcut");

    const QList<std::tuple<const char*, QString, QKeySequence, Property>> rows = {
        {"bold", "B", QKeySequence(QKeySequence::Bold), Property::Bold},
        {"italic", "I", QKeySequence(QKeySequence::Italic), Property::Italic},
        {"underline", "U", QKeySequence(QKeySequence::Underline), Property::Underline},
        {"strikethrough", "S", QKeySequence(QStringLiteral("Ctrl+Shift+X")), Property::StrikeOut},
    };
    // The structured binding names the row, and addRow turns it into "bold button", "bold
    // shortcut" and so on.
    for (const auto& [name, text, keys, property] : rows) {
        QTest::addRow("%s button", name) << text << keys << int(property) << false;
        QTest::addRow("%s shortcut", name) << text << keys << int(property) << true;
    }
}

// On a selection the command formats the selected text and a second use
// takes it off again; at the cursor it formats what is typed next.
void FormatTest::characterFormats() {
    QFETCH(QString, buttonText);
    QFETCH(QKeySequence, keys);
    QFETCH(int, property);
    QFETCH(bool, useShortcut);
    const auto which = Property(property);

    FormatWindow w(QStringLiteral("<p>hello world</p>"));
    QVERIFY(w.ready);
    // Focus is needed for the shortcut rows; the button rows work without it.
    w.focusEditor();
    const auto apply = [&] {
        if (useShortcut) {
            QTest::keySequence(w.editor, keys);
        } else {
            w.click(buttonText);
        }
        processEvents();
    };

    // In "hello world", positions 6 to 10 are "world", and 4 is the 'o' of "hello", which stays
    // unformatted.
    w.select(6, 11); // "world"
    apply();
    QVERIFY(!hasProperty(w.formatAt(4), which));
    for (int i = 6; i < 11; ++i) {
        QVERIFY(hasProperty(w.formatAt(i), which));
    }
    // The button follows the selection and is checked once the whole word carries the format.
    QVERIFY(w.button(buttonText)->isChecked());
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Unsaved changes"));

    // A second use on the same selection removes the format and unchecks the button.
    apply();
    QVERIFY(!hasProperty(w.formatAt(8), which));
    QVERIFY(!w.button(buttonText)->isChecked());

    // At the cursor, without a selection: only the following text.
    QTextCursor cursor = w.editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    w.editor->setTextCursor(cursor);
    apply();
    QVERIFY(w.button(buttonText)->isChecked());
    QTest::keyClicks(w.editor, QStringLiteral("xy"));
    QCOMPARE(w.editor->toPlainText(), QStringLiteral("hello worldxy"));
    // Positions 11 and 12 are the typed "x" and "y"; position 10 is the 'd' of "world", which
    // stays unformatted.
    QVERIFY(hasProperty(w.formatAt(11), which));
    QVERIFY(hasProperty(w.formatAt(12), which));
    QVERIFY(!hasProperty(w.formatAt(10), which));
}

// A weight of 600 is below QFont::Bold, so the button starts unchecked and the first click raises
// it to 700. The second click takes it down to 400, not back to 600.
void FormatTest::boldOfSemiBoldTextBecomesBold() {
    FormatWindow w(QStringLiteral("<p><span style=\"font-weight:600;\">semi</span></p>"));
    QVERIFY(w.ready);
    w.select(0, 4);
    QCOMPARE(w.formatAt(1).fontWeight(), 600);
    QVERIFY(!w.button("B")->isChecked());
    w.click("B");
    QCOMPARE(w.formatAt(1).fontWeight(), 700);
    w.click("B");
    QCOMPARE(w.formatAt(1).fontWeight(), 400);
}

void FormatTest::controlsFollowTheCursor() {
    FormatWindow w(QStringLiteral("<p>plain <b>bold</b> <s>gone</s></p>"
                                  "<p align=\"center\">centred</p>"
                                  "<p align=\"justify\"><i><u>both</u></i></p>"));
    QVERIFY(w.ready);
    const auto moveTo = [&](int position) {
        QTextCursor cursor = w.editor->textCursor();
        cursor.setPosition(position);
        w.editor->setTextCursor(cursor);
        processEvents();
    };
    const auto checked = [&] {
        QStringList names;
        for (const QString& text :
             QStringList{"B", "I", "U", "S", "Left", "Center", "Right", "Just"}) {
            if (w.button(text)->isChecked()) {
                names << text;
            }
        }
        return names.join(QLatin1Char(','));
    };
    // In "plain bold gone", 0–4 is "plain", 6–9 is "bold" and 11–14 is "gone". Because the format
    // read is that of the character before the cursor, positions 9 and 14 fall inside "bold" and
    // "gone".
    moveTo(3); // "plain"
    // Paragraphs with no alignment of their own count as left-aligned.
    QCOMPARE(checked(), QStringLiteral("Left"));
    moveTo(9); // inside "bold"
    QCOMPARE(checked(), QStringLiteral("B,Left"));
    moveTo(14); // inside "gone"
    QCOMPARE(checked(), QStringLiteral("S,Left"));
    moveTo(w.block(1).position() + 2);
    QCOMPARE(checked(), QStringLiteral("Center"));
    moveTo(w.block(2).position() + 2);
    QCOMPARE(checked(), QStringLiteral("I,U,Just"));
}

void FormatTest::headings() {
    FormatWindow w(QStringLiteral("<p>first line</p><p>second line</p><p>third</p>"));
    QVERIFY(w.ready);
    QComboBox* heading = w.headingSelector();
    QVERIFY(heading != nullptr);
    // The third paragraph's size is taken before any change, to show later that it was left alone.
    const qreal untouchedSize = w.formatAt(w.block(2).position()).fontPointSize();

    // A selection reaching into the second paragraph: both get the level and
    // their whole text the size, the third stays.
    w.select(6, w.block(1).position() + 3);
    heading->setCurrentIndex(1);
    for (int number : {0, 1}) {
        QCOMPARE(w.block(number).blockFormat().headingLevel(), 1);
        for (int i = w.block(number).position(); i < w.block(number).position() + 5; ++i) {
            // Heading 1 sets 18 pt over the whole paragraph, not just the selected part, and keeps
            // the normal weight. The loop checks the first five characters of each paragraph.
            QCOMPARE(w.formatAt(i).fontPointSize(), 18.0);
            QCOMPARE(w.formatAt(i).fontWeight(), int(QFont::Normal));
        }
    }
    QCOMPARE(w.block(2).blockFormat().headingLevel(), 0);
    QCOMPARE(w.formatAt(w.block(2).position()).fontPointSize(), untouchedSize);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Unsaved changes"));

    // The selection still covers both paragraphs; Heading 2 gives level 2 and 15 pt, checked here
    // on the first one.
    heading->setCurrentIndex(2);
    QCOMPARE(w.block(0).blockFormat().headingLevel(), 2);
    QCOMPARE(w.formatAt(0).fontPointSize(), 15.0);
    QCOMPARE(heading->currentText(), QStringLiteral("Heading 2"));

    // "Normal": level 0 and no size of its own, so the text shows in the
    // editor's font size (12 on a fresh database) and follows that setting.
    heading->setCurrentIndex(0);
    QCOMPARE(w.block(0).blockFormat().headingLevel(), 0);
    QVERIFY(!w.formatAt(0).hasProperty(QTextFormat::FontPointSize));
    QCOMPARE(w.formatAt(0).font().resolve(w.editor->document()->defaultFont()).pointSizeF(), 12.0);
    QCOMPARE(w.editor->document()->defaultFont().pointSizeF(), 12.0);
    QCOMPARE(heading->currentText(), QStringLiteral("Normal"));
}

// Choosing a heading formats once: one "Undo" takes it back entirely.
void FormatTest::headingIsOneUndoStep() {
    FormatWindow w(QStringLiteral("<p>title</p>"));
    QVERIFY(w.ready);
    const qreal before = w.formatAt(1).fontPointSize();
    // A bare cursor inside the word is enough to turn its whole paragraph into a heading.
    w.select(2, 2);
    w.headingSelector()->setCurrentIndex(1);
    QCOMPARE(w.block(0).blockFormat().headingLevel(), 1);
    QVERIFY(w.button("Undo")->isEnabled());
    w.click("Undo");
    QCOMPARE(w.block(0).blockFormat().headingLevel(), 0);
    // The single Undo restores both the paragraph's heading level and the characters' size.
    QCOMPARE(w.formatAt(1).fontPointSize(), before);
    QCOMPARE(w.editor->toPlainText(), QStringLiteral("title"));
}

// The sizes set the limits: 17 pt shows Heading 1 while 16.5 pt shows Heading 2, and 14.9 pt shows
// Heading 2 while 13.9 pt shows Normal. An h2 is read as Heading 2, but an h3 shows Normal, since
// the selector stops at level 2.
void FormatTest::headingSelectorReadsPointSizes_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("shown");
    QTest::newRow("17 pt") << "<p><span style=\"font-size:17pt;\">big</span></p>"
                           << "Heading 1";
    QTest::newRow("16.5 pt") << "<p><span style=\"font-size:16.5pt;\">big</span></p>"
                             << "Heading 2";
    QTest::newRow("15 pt") << "<p><span style=\"font-size:15pt;\">mid</span></p>"
                           << "Heading 2";
    QTest::newRow("14.9 pt") << "<p><span style=\"font-size:14.9pt;\">mid</span></p>"
                             << "Heading 2";
    QTest::newRow("13.9 pt") << "<p><span style=\"font-size:13.9pt;\">low</span></p>"
                             << "Normal";
    QTest::newRow("h2 level") << "<h2>head</h2>"
                              << "Heading 2";
    QTest::newRow("h3 level") << "<h3>head</h3>"
                              << "Normal";
}

void FormatTest::headingSelectorReadsPointSizes() {
    QFETCH(QString, html);
    QFETCH(QString, shown);
    FormatWindow w(html);
    QVERIFY(w.ready);
    QTextCursor cursor = w.editor->textCursor();
    // Position 2 is inside the word of every row.
    cursor.setPosition(2);
    w.editor->setTextCursor(cursor);
    processEvents();
    QCOMPARE(w.headingSelector()->currentText(), shown);
    // Following the cursor is not a formatting command.
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Loaded"));
}

void FormatTest::lists() {
    FormatWindow w(QStringLiteral("<p>one</p><p>two</p><p>three</p>"));
    QVERIFY(w.ready);

    // The selection runs from the first paragraph into the second, so both join one bulleted list
    // and the third stays out.
    w.select(1, w.block(1).position() + 1);
    w.click("List");
    QTextList* list = w.block(0).textList();
    QVERIFY(list != nullptr);
    QCOMPARE(w.block(1).textList(), list);
    QCOMPARE(w.block(2).textList(), nullptr);
    QCOMPARE(list->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Unsaved changes"));

    // "1." on a part of the bulleted list renumbers the whole list.
    w.select(1, 1);
    w.click("1.");
    QCOMPARE(w.block(0).textList(), w.block(1).textList());
    QCOMPARE(w.block(1).textList()->format().style(), QTextListFormat::ListDecimal);

    // The same style again takes the selected lines out of the list.
    w.select(1, w.block(1).position() + 1);
    w.click("1.");
    QCOMPARE(w.block(0).textList(), nullptr);
    QCOMPARE(w.block(1).textList(), nullptr);
    QCOMPARE(w.editor->toPlainText(), QStringLiteral("one\ntwo\nthree"));

    // At the cursor only the paragraph holding it.
    w.select(w.block(2).position() + 2, w.block(2).position() + 2);
    w.click("List");
    QVERIFY(w.block(2).textList() != nullptr);
    QCOMPARE(w.block(1).textList(), nullptr);
}

void FormatTest::checklist() {
    FormatWindow w(QStringLiteral("<p>buy milk</p><p>other</p>"));
    QVERIFY(w.ready);
    // A bare cursor in "buy milk" marks that line only.
    w.select(3, 3);
    w.click(DoneMark);
    QCOMPARE(w.block(0).text(), OpenMark + QStringLiteral(" buy milk"));
    QCOMPARE(w.block(1).text(), QStringLiteral("other"));
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Unsaved changes"));
    w.click(DoneMark);
    QCOMPARE(w.block(0).text(), DoneMark + QStringLiteral(" buy milk"));

    w.focusEditor();
    // The shortcut toggles the same mark, here from DoneMark back to OpenMark.
    QTest::keySequence(w.editor, QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    QCOMPARE(w.block(0).text(), OpenMark + QStringLiteral(" buy milk"));
    QCOMPARE(w.editor->toPlainText(), OpenMark + QStringLiteral(" buy milk\nother"));
}

void FormatTest::checklistOnSelectedLines() {
    FormatWindow w(
        QStringLiteral("<p>apples</p><p>bread</p><p>%1 cheese</p><p>dates</p>").arg(DoneMark));
    QVERIFY(w.ready);
    // The limit is the selection end before any mark was added; the marks of
    // the first two lines move the third's start four characters on.
    w.select(2, w.block(2).position() + 6);
    w.click(DoneMark);
    // The two unmarked lines get OpenMark, the line already marked with DoneMark becomes OpenMark,
    // and "dates", which lies past the selection, stays unmarked.
    QCOMPARE(w.editor->toPlainText(),
             OpenMark + " apples\n" + OpenMark + " bread\n" + OpenMark + " cheese\ndates");
}

void FormatTest::links() {
    FormatWindow w(QStringLiteral("<p>see here</p>"));
    QVERIFY(w.ready);
    // Links take the palette's link colour, which is the colour compared below.
    const QColor linkColour = w.window().palette().color(QPalette::Link);

    // No selection: the address itself becomes the link text.
    w.select(4, 4);
    Asked asked;
    // The padded answer checks trimming: the stored address has no blanks.
    answerText(asked, QStringLiteral("  https://example.org/a  "));
    w.click("Link");
    QCOMPARE(asked.title, QStringLiteral("Insert Link"));
    QCOMPARE(asked.label, QStringLiteral("URL"));
    QCOMPARE(asked.initialText, QStringLiteral("https://"));
    // The 21-character address is inserted at 4 and fills positions 4 to 24, which is why 4 and 24
    // are checked as its first and last characters. Positions 3 (the space) and 25 (the 'h') must
    // stay plain.
    QCOMPARE(w.editor->toPlainText(), QStringLiteral("see https://example.org/ahere"));
    for (int i : {4, 24}) {
        const QTextCharFormat format = w.formatAt(i);
        QVERIFY(format.isAnchor());
        QCOMPARE(format.anchorHref(), QStringLiteral("https://example.org/a"));
        QCOMPARE(format.underlineStyle(), QTextCharFormat::SingleUnderline);
        QCOMPARE(format.foreground().color(), linkColour);
    }
    QVERIFY(!w.formatAt(3).isAnchor());
    QVERIFY(!w.formatAt(25).isAnchor());
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Unsaved changes"));

    // A selection becomes the link text.
    w.select(0, 3);
    answerText(asked, QStringLiteral("https://example.org/b"));
    w.click("Link");
    QCOMPARE(w.editor->toPlainText(), QStringLiteral("see https://example.org/ahere"));
    QCOMPARE(w.formatAt(0).anchorHref(), QStringLiteral("https://example.org/b"));
    QCOMPARE(w.formatAt(2).anchorHref(), QStringLiteral("https://example.org/b"));
}

void FormatTest::linkCancelledChangesNothing_data() {
    // Both rows have to leave the document, and the status, exactly as they were.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::newRow("cancelled") << std::optional<QString>();
    QTest::newRow("blanks") << std::optional<QString>(QStringLiteral("   "));
}

void FormatTest::linkCancelledChangesNothing() {
    QFETCH(std::optional<QString>, answer);
    FormatWindow w(QStringLiteral("<p>see here</p>"));
    QVERIFY(w.ready);
    // The whole HTML is compared, so even a formatting-only change would be caught.
    const QString before = w.editor->toHtml();
    w.select(0, 3);
    Asked asked;
    answerText(asked, answer);
    w.click("Link");
    QCOMPARE(asked.title, QStringLiteral("Insert Link"));
    QCOMPARE(w.editor->toHtml(), before);
    // The status stays "Loaded", which shows nothing was marked as changed.
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Loaded"));
}

void FormatTest::alignmentAndIndent() {
    FormatWindow w(QStringLiteral("<p>one</p><p>two</p>"));
    QVERIFY(w.ready);
    // The selection covers both paragraphs, so both get the alignment. The buttons act as one
    // group, with only the current alignment checked.
    w.select(1, w.block(1).position() + 1);
    w.click("Center");
    QCOMPARE(w.block(0).blockFormat().alignment(), Qt::AlignHCenter);
    QCOMPARE(w.block(1).blockFormat().alignment(), Qt::AlignHCenter);
    QVERIFY(w.button("Center")->isChecked());
    QVERIFY(!w.button("Left")->isChecked());
    w.click("Right");
    QVERIFY(w.button("Right")->isChecked());
    QVERIFY(!w.button("Center")->isChecked());
    w.click("Just");
    QCOMPARE(w.block(1).blockFormat().alignment(), Qt::AlignJustify);
    w.click("Left");
    QCOMPARE(w.block(0).blockFormat().alignment(), Qt::AlignLeft);
    QVERIFY(w.button("Left")->isChecked());
    QVERIFY(!w.button("Just")->isChecked());

    // The cursor is in the first paragraph only. Decreasing at margin 0 stays at 0, three
    // increases reach 120 (40 each), and one decrease brings it back to 80. The second paragraph
    // keeps margin 0 throughout.
    w.select(1, 1);
    w.click("<");
    QCOMPARE(w.block(0).blockFormat().leftMargin(), 0.0);
    for (int i = 0; i < 3; ++i) {
        w.click(">");
    }
    QCOMPARE(w.block(0).blockFormat().leftMargin(), 120.0);
    QCOMPARE(w.block(1).blockFormat().leftMargin(), 0.0);
    w.click("<");
    QCOMPARE(w.block(0).blockFormat().leftMargin(), 80.0);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("Unsaved changes"));
}

// Indenting a selection that starts in a list item gives the other lines the
// margin only, not the item's list.
void FormatTest::indentKeepsListsApart() {
    FormatWindow w(QStringLiteral("<ul><li>item</li></ul><p>plain</p>"));
    QVERIFY(w.ready);
    QVERIFY(w.block(0).textList() != nullptr);
    w.select(1, w.block(1).position() + 2);
    w.click(">");
    // The plain line gets the same margin as the list item, and the checks below show it joins no
    // list while the item stays in its own.
    QCOMPARE(w.block(1).blockFormat().leftMargin(), w.block(0).blockFormat().leftMargin());
    QVERIFY(w.block(1).blockFormat().leftMargin() > 0.0);
    QCOMPARE(w.block(1).textList(), nullptr);
    QVERIFY(w.block(0).textList() != nullptr);
}

void FormatTest::readOnlyNoteDisablesFormatting() {
    FormatWindow w(QStringLiteral("<p>gone text</p>"));
    QVERIFY(w.ready);
    QString error;
    // A soft-deleted note reloads as read-only, which the checks below show disables every
    // formatting control.
    QVERIFY2(w.fixture.notes().softDeleteNote(w.noteId, &error), qPrintable(error));
    w.window().loadNote(w.noteId);
    QVERIFY(w.editor->isReadOnly());

    for (const QString& text : QStringList{"B", "I", "U", "S", "List", "1.", DoneMark, "Link",
                                           "Left", "Center", "Right", "Just", "<", ">"}) {
        QVERIFY2(!w.button(text)->isEnabled(), qPrintable(text));
    }
    QVERIFY(!w.headingSelector()->isEnabled());
    // Undo follows whether the document has anything to undo, not whether the note is read-only.
    QVERIFY(w.button("Undo")->isEnabled() == w.editor->document()->isUndoAvailable());

    const QString before = w.editor->toHtml();
    w.select(0, 4);
    w.focusEditor();
    // The shortcuts go to the read-only editor and must leave the HTML unchanged, as must the
    // direct calls below.
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::Bold), QKeySequence(QKeySequence::Italic),
          QKeySequence(QKeySequence::Underline), QKeySequence(QStringLiteral("Ctrl+Shift+X")),
          QKeySequence(QStringLiteral("Ctrl+Shift+C"))}) {
        QTest::keySequence(w.editor, keys);
    }
    // Called directly, as a queued shortcut would.
    w.window().applyBold();
    w.window().toggleChecklist();
    w.window().applyHeading(1);
    w.window().increaseIndent();
    QCOMPARE(w.editor->toHtml(), before);
    // None of these attempts marks the note as changed.
    QVERIFY(w.statusLabel->text() != QStringLiteral("Unsaved changes"));

    // Opening a live note enables the row again.
    auto other = w.fixture.notes().createNote(0, &error);
    QVERIFY(other.has_value());
    w.window().loadNote(other->id);
    QVERIFY(w.button("B")->isEnabled());
    QVERIFY(w.headingSelector()->isEnabled());
}

void FormatTest::formattingIsSaved() {
    FormatWindow w(QStringLiteral("<p>keep me</p>"));
    QVERIFY(w.ready);
    w.select(0, 4);
    w.click("B");
    w.click(DoneMark);
    // Waits up to three seconds for the status to leave "Unsaved changes", which shows the edits
    // were saved without any explicit save call.
    QTRY_COMPARE_WITH_TIMEOUT(w.statusLabel->text() == QStringLiteral("Unsaved changes"), false,
                              3000);
    QString error;
    const auto stored = w.fixture.notes().note(w.noteId, &error);
    QVERIFY2(stored.has_value(), qPrintable(error));
    // The stored plain text starts with the checklist mark and its space.
    QCOMPARE(stored->plainText, OpenMark + QStringLiteral(" keep me"));
    // Toggling the mark keeps the bold word bold.
    QVERIFY2(stored->contentHtml.contains(QStringLiteral("font-weight:700;")) &&
                 stored->contentHtml.contains(QStringLiteral("keep</span> me")),
             qPrintable(stored->contentHtml));
}

// Ctrl+I is both the italic key of the editor and File > Import: in the
// editor it must format, not go unanswered as an ambiguous shortcut.
void FormatTest::italicKeyInEditorDoesNotOpenImport() {
    FormatWindow w(QStringLiteral("<p>slanted</p>"));
    QVERIFY(w.ready);
    w.focusEditor();
    w.select(0, 7);
    QTest::keySequence(w.editor, QKeySequence(QKeySequence::Italic));
    processEvents();
    // No modal dialog is open, so the keys were not taken as File > Import; the checks below show
    // they made the text italic.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(w.formatAt(3).fontItalic());
    QVERIFY(w.button("I")->isChecked());
}

QTEST_MAIN(FormatTest)
#include "tst_format.moc"
