// Find and replace in the open note, driven through the Edit menu and the bar.

#include "support/WindowFixture.h"
#include "ui/windows/FindReplaceBar.h"
#include "ui/windows/WordCountLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace quillarium;
using namespace quillarium::tests;
using core::models::NoteView;
using ui::windows::FindReplaceBar;

namespace {

// Looks through each top-level menu of the menu bar for an action whose text, mnemonic '&'
// included, matches exactly. It returns nullptr when no action matches.
QAction* menuAction(QMainWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}

// Creates a note through the service and gives it the title "Title" and one HTML paragraph. The
// text is escaped, so characters like '<' and '&' stay literal. On failure the error is recorded
// with qFail and 0 is returned, but the calling test keeps running.
qint64 noteWithText(core::services::NoteService notes, const QString& text) {
    QString error;
    const auto note = notes.createNote(&error);
    if (!note || !notes.updateNote(note->id, QStringLiteral("Title"),
                                   QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()), &error)) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return 0;
    }
    return note->id;
}

} // namespace

// init builds a fresh WindowFixture and opens its database, and cleanup destroys it. The window
// only exists after open() or an explicit create(), so the widget helpers below must not be called
// before that.
class FindReplaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void replaceAll_data();
    void replaceAll();
    void nextAndPreviousWrapAround();
    void replaceOneAtATime();
    void trashedNoteCanBeSearchedButNotChanged();
    void escapeClosesAndNothingOpenDisables();
    void wordCount_data();
    void wordCount();
    void wordCountFollowsTheEditor();

private:
    void open(const QString& text);
    // The bar and the other widgets are looked up each time from the current window, so they
    // always belong to this test's fixture.
    FindReplaceBar* bar() { return m_fixture->window().findChild<FindReplaceBar*>(); }
    QLineEdit* field(const QString& name) { return findNamed<QLineEdit>(bar(), name); }
    QTextEdit* editor() { return m_fixture->window().findChild<QTextEdit*>(); }
    // The match count text, for example "1 of 4" or "No matches".
    QString count() { return findNamed<QLabel>(bar(), QStringLiteral("Match count"))->text(); }

    std::unique_ptr<WindowFixture> m_fixture;
    // Set by open(), or directly in the trash test, which creates its note by hand.
    qint64 m_noteId = 0;
};

void FindReplaceTest::init() {
    m_fixture = std::make_unique<WindowFixture>();
    // The database is opened before any note is created, so every test starts from an empty, open
    // store.
    QVERIFY(m_fixture->database().open());
}

void FindReplaceTest::cleanup() {
    // The window and the database go away before the next init builds new ones.
    m_fixture.reset();
}

void FindReplaceTest::open(const QString& text) {
    // The note is stored before the window is created, so it is listed from the start, and then it
    // is loaded explicitly so the editor shows it.
    m_noteId = noteWithText(m_fixture->notes(), text);
    QVERIFY(m_fixture->create());
    m_fixture->window().loadNote(m_noteId);
}

void FindReplaceTest::replaceAll_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QString>("shown"); // the count once the first match is selected
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("replaced");

    // "Cat cat CAT concat": ignoring case, all four contain "cat". Matching case leaves "cat" and
    // "concat", so 2. Whole words leaves the three standalone words, so 3. Both rules together
    // leave only "cat", so 1.
    QTest::newRow("any case") << "Cat cat CAT concat"
                              << "cat" << false << false << "1 of 4"
                              << "dog"
                              << "dog dog dog condog";
    QTest::newRow("match case") << "Cat cat CAT concat"
                                << "cat" << true << false << "1 of 2"
                                << "dog"
                                << "Cat dog CAT condog";
    QTest::newRow("whole words") << "Cat cat CAT concat"
                                 << "cat" << false << true << "1 of 3"
                                 << "dog"
                                 << "dog dog dog concat";
    QTest::newRow("both") << "Cat cat CAT concat"
                          << "cat" << true << true << "1 of 1"
                          << "dog"
                          << "Cat dog CAT concat";
    QTest::newRow("none") << "nothing here"
                          << "cat" << false << false << "No matches"
                          << "dog"
                          << "nothing here";
    // The replacement contains the search text, and the result is "a catcat", so Replace All does
    // not search the text it just inserted.
    QTest::newRow("replacement holds the text") << "a cat"
                                                << "cat" << false << false << "1 of 1"
                                                << "catcat"
                                                << "a catcat";
}

void FindReplaceTest::replaceAll() {
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(QString, shown);
    QFETCH(QString, replacement);
    QFETCH(QString, replaced);
    open(text);
    menuAction(m_fixture->window(), QStringLiteral("R&eplace in Note…"))->trigger();
    QVERIFY(bar()->isVisible());
    findNamed<QCheckBox>(bar(), QStringLiteral("Match case"))->setChecked(matchCase);
    findNamed<QCheckBox>(bar(), QStringLiteral("Whole words"))->setChecked(wholeWords);
    field(QStringLiteral("Find in note"))->setText(find);
    // Setting the search text selects the first match at once, so the count already reads "1 of
    // N".
    QCOMPARE(count(), shown);
    field(QStringLiteral("Replace with"))->setText(replacement);
    QVERIFY(clickButton(bar(), QStringLiteral("Replace All")));
    QCOMPARE(editor()->toPlainText(), replaced);
    // One undo step brings the whole text back.
    editor()->undo();
    QCOMPARE(editor()->toPlainText(), text);
}

void FindReplaceTest::nextAndPreviousWrapAround() {
    open(QStringLiteral("one two one two one"));
    auto& window = m_fixture->window();
    menuAction(window, QStringLiteral("&Find in Note…"))->trigger();
    field(QStringLiteral("Find in note"))->setText(QStringLiteral("one"));
    QCOMPARE(count(), QStringLiteral("1 of 3"));
    QAction* next = menuAction(window, QStringLiteral("Find &Next"));
    QAction* previous = menuAction(window, QStringLiteral("Find Pre&vious"));
    // F3 goes to the next match and Shift+F3 to the previous one.
    QCOMPARE(next->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(previous->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    next->trigger();
    QCOMPARE(count(), QStringLiteral("2 of 3"));
    next->trigger();
    QCOMPARE(count(), QStringLiteral("3 of 3"));
    next->trigger();
    // After the third match, Next wraps back to the first.
    QCOMPARE(count(), QStringLiteral("1 of 3"));
    previous->trigger();
    QCOMPARE(count(), QStringLiteral("3 of 3"));
    // In "one two one two one" the matches start at 0, 8 and 16. Going back from the first match
    // wraps to the one at 16.
    QCOMPARE(editor()->textCursor().selectionStart(), 16);
}

void FindReplaceTest::replaceOneAtATime() {
    open(QStringLiteral("red red red"));
    menuAction(m_fixture->window(), QStringLiteral("R&eplace in Note…"))->trigger();
    field(QStringLiteral("Find in note"))->setText(QStringLiteral("red"));
    field(QStringLiteral("Replace with"))->setText(QStringLiteral("blue"));
    QVERIFY(clickButton(bar(), QStringLiteral("Replace")));
    QCOMPARE(editor()->toPlainText(), QStringLiteral("blue red red"));
    // After a replace, the next remaining match is selected: two "red" are left and the first of
    // them is current.
    QCOMPARE(count(), QStringLiteral("1 of 2"));
    QVERIFY(clickButton(bar(), QStringLiteral("Replace")));
    QCOMPARE(editor()->toPlainText(), QStringLiteral("blue blue red"));
    // The change is saved like any edit.
    QVERIFY(m_fixture->window().saveCurrent());
    QString error;
    QCOMPARE(m_fixture->notes().note(m_noteId, &error)->plainText, QStringLiteral("blue blue red"));
}

void FindReplaceTest::trashedNoteCanBeSearchedButNotChanged() {
    m_noteId = noteWithText(m_fixture->notes(), QStringLiteral("keep keep"));
    QString error;
    QVERIFY(m_fixture->notes().softDeleteNote(m_noteId, &error));
    QVERIFY(m_fixture->create());
    auto& window = m_fixture->window();
    // The trashed note is shown from the Trash view, after a refresh and an explicit load.
    window.selectView(NoteView::Trash);
    window.refreshNotes();
    window.loadNote(m_noteId);
    QVERIFY(menuAction(window, QStringLiteral("&Find in Note…"))->isEnabled());
    QVERIFY(!menuAction(window, QStringLiteral("R&eplace in Note…"))->isEnabled());
    menuAction(window, QStringLiteral("&Find in Note…"))->trigger();
    field(QStringLiteral("Find in note"))->setText(QStringLiteral("keep"));
    QCOMPARE(count(), QStringLiteral("1 of 2"));
    QVERIFY(!findNamed<QPushButton>(bar(), QStringLiteral("Replace All"))->isEnabled());
    // Calling the bar directly also changes nothing: replaceAll reports 0 replacements and
    // replaceCurrent reports false. The guard is inside the bar, not only on the disabled buttons.
    QCOMPARE(bar()->replaceAll(), 0);
    QVERIFY(!bar()->replaceCurrent());
    QCOMPARE(editor()->toPlainText(), QStringLiteral("keep keep"));
}

void FindReplaceTest::escapeClosesAndNothingOpenDisables() {
    open(QStringLiteral("text"));
    auto& window = m_fixture->window();
    menuAction(window, QStringLiteral("&Find in Note…"))->trigger();
    QVERIFY(bar()->isVisible());
    // Escape pressed in the find field hides the bar.
    QTest::keyClick(field(QStringLiteral("Find in note")), Qt::Key_Escape);
    QVERIFY(!bar()->isVisible());

    menuAction(window, QStringLiteral("&Find in Note…"))->trigger();
    window.createNote();
    // Creating a note and then clearing the editor leaves no note open. The bar hides, and the
    // find actions are disabled.
    window.clearEditor();
    QVERIFY(!bar()->isVisible());
    QVERIFY(!menuAction(window, QStringLiteral("&Find in Note…"))->isEnabled());
    QVERIFY(!menuAction(window, QStringLiteral("Find &Next"))->isEnabled());
}

void FindReplaceTest::wordCount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The characters in "  two words\n\nthree\tfour " come to 22, two fewer than the 24 in the
    // string, so this row expects line breaks not to be counted.
    QTest::newRow("empty") << ""
                           << "0 words, 0 characters";
    QTest::newRow("one") << "a"
                         << "1 word, 1 character";
    QTest::newRow("spaces and lines") << "  two words\n\nthree\tfour "
                                      << "4 words, 22 characters";
    // One character outside the BMP is two UTF-16 units in a QString, but it counts as one
    // character: with " ok" the total is 4, not 5.
    QTest::newRow("outside the BMP")
        << QString::fromUtf8("\xF0\x9F\x98\x80 ok") << "2 words, 4 characters";
}

void FindReplaceTest::wordCount() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // countText works on plain text alone, so the counting rules are tested without a window.
    QCOMPARE(ui::windows::WordCountLabel::countText(text), shown);
}

void FindReplaceTest::wordCountFollowsTheEditor() {
    open(QStringLiteral("three little words"));
    auto* label = findNamed<QLabel>(&m_fixture->window(), QStringLiteral("Word count"));
    QVERIFY(label != nullptr);
    // "three little words" has 5 + 1 + 6 + 1 + 5 = 18 characters.
    QCOMPARE(label->text(), QStringLiteral("3 words, 18 characters"));
    editor()->moveCursor(QTextCursor::End);
    editor()->insertPlainText(QStringLiteral(" more"));
    // Counted once the typing pauses, not per key.
    QCOMPARE(label->text(), QStringLiteral("3 words, 18 characters"));
    // QTRY_COMPARE keeps polling while events run, until the delayed recount shows the added "
    // more": 4 words and 18 + 5 = 23 characters.
    QTRY_COMPARE(label->text(), QStringLiteral("4 words, 23 characters"));
}

QTEST_MAIN(FindReplaceTest)
#include "tst_find_replace.moc"
