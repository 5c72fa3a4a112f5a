/*
 * Tests how the main window guards note data when a save cannot succeed, when the database file
 * cannot be written, and when a stored note is larger than the bounds in NoteLimits. Each test
 * opens a WindowFixture database, writes rows straight through SQL, then creates the window and
 * loads a note. Dialogs the window raises are answered by callbacks registered with
 * answerNextModal before the step that brings them up. The checks cover what the user is shown
 * (message box, status bar, read-only editor) and what the database or file still holds
 * afterwards.
 */
#include "core/services/NoteLimits.h"
#include "support/WindowFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

using namespace quillarium;
using namespace quillarium::tests;
using core::services::MaxNoteHtmlLength;
using core::services::MaxNoteTextLength;
using core::services::MaxParagraphLength;

namespace {

// Filled in by answerBox's callback. `seen` stays false when no message box came up, so tests
// assert it before reading the other fields.
struct BoxSeen {
    bool seen = false;
    QString title;
    QString text;
    QStringList buttons;
};

// Records the next message box and clicks the button labelled `press`.
void answerBox(BoxSeen& seen, const QString& press) {
    // `seen` is captured by reference, so the BoxSeen must outlive the dialog. All button texts
    // are recorded before any click, which lets a test check the full set even after pressing one.
    // A modal that is not a QMessageBox is only closed. A box with no button labelled `press` is
    // also closed.
    answerNextModal([&seen, press](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) {
            dialog->close();
            return;
        }
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press) {
                button->click();
                return;
            }
        }
        box->close();
    });
}

// Inserts a note with `text` as its body through the side connection.
void insertNote(TestDatabase& db, const QString& title, const QString& text) {
    // The body is wrapped in one <p> with no escaping, so `text` must hold no markup.
    db.exec("INSERT INTO notes (title, content_html, plain_text, created_at, updated_at) VALUES "
            "(?, ?, ?, '2024-03-01T08:00:00.000Z', '2024-03-01T08:00:00.000Z')",
            {title, "<p>" + text + "</p>", text});
    // Copies into the full-text table the row that the previous statement just inserted.
    // last_insert_rowid() only refers to that row when both statements run on the same connection,
    // one straight after the other.
    db.exec("INSERT INTO notes_fts (rowid, title, plain_text) SELECT id, title, plain_text FROM "
            "notes WHERE id = last_insert_rowid()");
}

// Words of seven letters; a line ends (with `lineEnd`) every `lineLength`
// characters, never when `lineLength` is 0.
QString textInLines(qsizetype length, qsizetype lineLength, char16_t lineEnd) {
    // Index i gets a space when i % 8 == 7, otherwise 'w', which gives seven letters and then a
    // space. The line-end test comes first, so with lineLength 80 the indices 79, 159, … hold
    // `lineEnd`. For example, index 79 has 79 % 8 == 7 but still gets the line end. With length 10
    // and lineLength 0 the result is "wwwwwww ww". The loop stops at exactly `length` characters.
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        if (lineLength > 0 && text.size() % lineLength == lineLength - 1) {
            text += QChar(lineEnd);
        } else {
            text += text.size() % 8 == 7 ? u' ' : u'w';
        }
    }
    return text;
}

// Sets or clears the file's immutable attribute with chattr. QProcess::execute returns the exit
// code, or a negative value when the tool cannot be started or crashes, so only 0 counts as
// success.
bool setImmutable(const QString& path, bool on) {
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace

class SafetyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A note trashed by another program cannot be saved any more: closing
    // asks what to do with the changes instead of refusing for ever.
    void closeAsksWhenSaveCannotSucceed_data() {
        // `press` is the button clicked in the message box. `closes` is what window.close() is
        // expected to return and whether the window should be gone.
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("closes");
        QTest::newRow("cancel") << "Cancel" << false;
        QTest::newRow("discard") << "Discard Changes" << true;
        QTest::newRow("save to file") << "Save to File…" << true;
    }
    void closeAsksWhenSaveCannotSucceed() {
        QFETCH(QString, press);
        QFETCH(bool, closes);
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        insertNote(fixture.database(), "Trip", "plans");
        QVERIFY(fixture.create());
        auto& window = fixture.window();
        const qint64 id = fixture.database().scalar("SELECT id FROM notes").toLongLong();
        window.loadNote(id);
        auto* editor = findNamed<QTextEdit>(&window, "Note body");
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" kept"));
        // The note is marked deleted straight in the database, after the unsaved edit. The save
        // that closing attempts then cannot succeed.
        fixture.database().exec(
            "UPDATE notes SET deleted_at = '2024-03-02T08:00:00.000Z' WHERE id = ?", {id});

        const QString target = fixture.database().filePath("rescued.txt");
        BoxSeen box;
        answerBox(box, press);
        if (press == QStringLiteral("Save to File…")) {
            // The file dialog follows the message box.
            answerNextModal(
                [&box, target, press](QWidget* dialog) {
                    auto* files = qobject_cast<QFileDialog*>(dialog);
                    if (files == nullptr) {
                        dialog->close();
                        return;
                    }
                    files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
                    static_cast<QDialog*>(files)->accept();
                },
                8000);
        }
        // QWidget::close() returns false when the close is refused, which is the Cancel case.
        QCOMPARE(window.close(), closes);
        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Quillarium"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Your changes could not be saved: ")),
                 qPrintable(box.text));
        QVERIFY(box.text.size() > QStringLiteral("Your changes could not be saved: ").size());
        // Sorted so that the order of the buttons in the box does not matter.
        box.buttons.sort();
        QCOMPARE(box.buttons, (QStringList{"Cancel", "Discard Changes", "Save to File…"}));
        QCOMPARE(window.isVisible(), !closes);
        QCOMPARE(editor->toPlainText(), QStringLiteral("plans kept"));
        if (press == QStringLiteral("Save to File…")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The rescued file holds the title, a blank line, and the body including the unsaved "
            // kept".
            QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("Trip\n\nplans kept"));
        }
        // The database keeps what it had.
        QCOMPARE(fixture.database().scalar("SELECT plain_text FROM notes").toString(),
                 QStringLiteral("plans"));
    }

    // A database the program may not write opens read-only and says so.
    void readOnlyDatabaseOpensReadOnly() {
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        insertNote(fixture.database(), "Old", "archive");
        // The side connection and the repository connection are both closed before the file's
        // attribute changes. create() then opens the file itself.
        fixture.database().closeSide();
        fixture.database().repository().disconnect();
        const QString path = fixture.database().path();
        if (!setImmutable(path, true)) {
            QSKIP("The file system cannot make a file read-only for this user.");
        }
        // The destructor clears the attribute on every way out of the test, including the early
        // return of a failing check. Without this, the immutable file could not be removed
        // afterwards.
        struct Restore {
            QString path;
            ~Restore() { setImmutable(path, false); }
        } restore{path};
        // Raw bytes taken before the window exists. They are compared once the window is
        // destroyed, so any write made while open or closing shows up.
        const QByteArray before = fileBytes(path);

        BoxSeen box;
        // Registered before create() because the box comes up while the window is being built.
        // QTRY_VERIFY keeps the event loop running until the callback has seen it.
        answerBox(box, "OK");
        QVERIFY(fixture.create());
        auto& window = fixture.window();
        QTRY_VERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Read-only database"));
        QCOMPARE(box.text,
                 QStringLiteral("The database '%1' can only be read, so Quillarium opened it "
                                "read-only: notes can be read, searched and exported, but "
                                "changes cannot be saved.")
                     .arg(path));
        auto* label = window.findChild<QLabel*>(QStringLiteral("readOnlyDatabaseLabel"));
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QStringLiteral("Read-only database"));

        window.loadNote(fixture.database().scalar("SELECT id FROM notes").toLongLong());
        auto* editor = findNamed<QTextEdit>(&window, "Note body");
        QCOMPARE(editor->toPlainText(), QStringLiteral("archive"));
        QVERIFY(editor->isReadOnly());
        // Typing into the read-only editor must leave the text as it was.
        QTest::keyClicks(editor, QStringLiteral("x"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("archive"));
        // Nothing to save, so closing never asks.
        QVERIFY(window.close());
        // The window is destroyed before the bytes are compared, so anything written while it is
        // torn down is caught too.
        fixture.destroyWindow();
        QCOMPARE(fileBytes(path), before);
    }

    // A stored note over a bound (from another tool) opens at once as plain
    // text, read-only, showing only as much as is quick to show, saying why.
    void oversizedNoteOpensReadOnly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString tooLong =
            QStringLiteral("This note has %1 characters, more than the %2 the editor can handle: "
                           "its first %3 are shown as plain text, read-only. Export it to read "
                           "all of it.");
        const QString paragraphTooLong =
            QStringLiteral("This note has a paragraph of %1 characters, more than the %2 the "
                           "editor can handle in one paragraph: its first %3 characters are shown "
                           "as plain text, read-only. Export it to read all of it.");
        // 80-character lines totalling MaxNoteTextLength + 1 characters: only the whole-text bound
        // is exceeded. The message still says MaxParagraphLength characters are shown.
        const QString lines = textInLines(MaxNoteTextLength + 1, 80, u'\n');
        QTest::newRow("text over the bound")
            << lines << tooLong.arg(lines.size()).arg(MaxNoteTextLength).arg(MaxParagraphLength);
        // One paragraph with no breaks at three times MaxParagraphLength, so only the paragraph
        // bound is exceeded.
        const QString line(3 * MaxParagraphLength, QLatin1Char('h'));
        QTest::newRow("paragraph over the bound")
            << line
            << paragraphTooLong.arg(line.size()).arg(MaxParagraphLength).arg(MaxParagraphLength);
        // Line separators break lines inside one paragraph.
        const QString broken = textInLines(MaxParagraphLength + 1, 80, u'\u2028');
        QTest::newRow("paragraph of lines over the bound")
            << broken
            << paragraphTooLong.arg(broken.size()).arg(MaxParagraphLength).arg(MaxParagraphLength);
    }

    void oversizedNoteOpensReadOnly() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        insertNote(fixture.database(), "Huge", text);
        fixture.database().closeSide();

        // Timed from before the window is created until the note is loaded and events have run.
        // The limit is 5000 ms.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(fixture.create());
        auto& window = fixture.window();
        const qint64 id = fixture.database().scalar("SELECT id FROM notes").toLongLong();
        window.loadNote(id);
        processEvents();
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

        auto* editor = findNamed<QTextEdit>(&window, "Note body");
        QVERIFY(editor->isReadOnly());
        // The editor gives each line break as a line end.
        QVERIFY(editor->toPlainText() ==
                text.left(MaxParagraphLength).replace(QChar(u'\u2028'), QLatin1Char('\n')));
        QCOMPARE(window.statusBar()->currentMessage(), message);
        // Nothing changes it: closing leaves the stored text whole.
        QVERIFY(window.close());
        // SQLite's length() counts characters. For this ASCII text with U+2028 (one UTF-16 unit)
        // it equals QString::size(), so a shortened save would show as a smaller number.
        QCOMPARE(fixture.database().scalar("SELECT length(plain_text) FROM notes").toLongLong(),
                 qint64(text.size()));
    }

    // Formatting from another tool can bloat the HTML of a short text.
    void noteWithOversizedHtmlOpensReadOnly() {
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        // Empty bold spans are appended after "short text" until the HTML is longer than
        // MaxNoteHtmlLength. The plain text stays at 10 characters, which is why the message
        // expects "first 10 characters". The reserve covers the bound plus up to two spans.
        const QString span = QStringLiteral("<span style=\"font-weight:600\"></span>");
        QString html = QStringLiteral("<p>short text");
        html.reserve(MaxNoteHtmlLength + 2 * span.size());
        while (html.size() <= MaxNoteHtmlLength) {
            html += span;
        }
        html += QStringLiteral("</p>");
        // Only the notes table gets the row here; notes_fts is not filled for this note.
        fixture.database().exec(
            "INSERT INTO notes (title, content_html, plain_text, created_at, updated_at) VALUES "
            "('Bloated', ?, 'short text', '2024-03-01T08:00:00.000Z', "
            "'2024-03-01T08:00:00.000Z')",
            {html});
        QVERIFY(fixture.create());
        auto& window = fixture.window();
        window.loadNote(fixture.database().scalar("SELECT id FROM notes").toLongLong());
        auto* editor = findNamed<QTextEdit>(&window, "Note body");
        QVERIFY(editor->isReadOnly());
        QCOMPARE(editor->toPlainText(), QStringLiteral("short text"));
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("This note's formatting is too large for the editor (%1 "
                                "characters of HTML, more than %2): its first 10 characters are "
                                "shown as plain text, read-only. Export it to read all of it.")
                     .arg(html.size())
                     .arg(MaxNoteHtmlLength));
    }

    // Notes at the bounds stay editable.
    void noteWithinTheBoundsIsEditable_data() {
        QTest::addColumn<QString>("text");
        // Lines of 80 characters, as a long document has them.
        QTest::newRow("text at the bound") << textInLines(MaxNoteTextLength, 80, u'\n');
        // A line "first", then one unbroken paragraph of exactly MaxParagraphLength (lineLength 0
        // adds no line ends), then "last".
        QTest::newRow("paragraph at the bound") << QStringLiteral("first\n") +
                                                       textInLines(MaxParagraphLength, 0, u'\n') +
                                                       QStringLiteral("\nlast");
    }

    void noteWithinTheBoundsIsEditable() {
        QFETCH(QString, text);
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        QString html;
        // Builds one escaped <p> per line. It replaces the single-paragraph HTML from insertNote,
        // so the stored paragraphs match the lines.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            html += QStringLiteral("<p>") + line.toHtmlEscaped() + QStringLiteral("</p>");
        }
        insertNote(fixture.database(), "Long", text);
        fixture.database().exec("UPDATE notes SET content_html = ?", {html});
        QVERIFY(fixture.create());
        auto& window = fixture.window();
        window.loadNote(fixture.database().scalar("SELECT id FROM notes").toLongLong());
        auto* editor = findNamed<QTextEdit>(&window, "Note body");
        QVERIFY(!editor->isReadOnly());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("z"));
        // The edit must save and reach plain_text: the note at the bound is really editable, not
        // just shown without a read-only flag.
        QVERIFY(window.saveCurrent());
        QVERIFY(fixture.database()
                    .scalar("SELECT plain_text FROM notes")
                    .toString()
                    .endsWith(QLatin1Char('z')));
    }
};

QTEST_MAIN(SafetyTest)
#include "tst_safety.moc"
