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
using core::services::MaxNoteTextLength;

namespace {

struct BoxSeen {
    bool seen = false;
    QString title;
    QString text;
    QStringList buttons;
};

// Records the next message box and clicks the button labelled `press`.
void answerBox(BoxSeen& seen, const QString& press) {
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
    db.exec("INSERT INTO notes (title, content_html, plain_text, created_at, updated_at) VALUES "
            "(?, ?, ?, '2024-03-01T08:00:00.000Z', '2024-03-01T08:00:00.000Z')",
            {title, "<p>" + text + "</p>", text});
    db.exec("INSERT INTO notes_fts (rowid, title, plain_text) SELECT id, title, plain_text FROM "
            "notes WHERE id = last_insert_rowid()");
}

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
        QCOMPARE(window.close(), closes);
        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Quillarium"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Your changes could not be saved: ")),
                 qPrintable(box.text));
        QVERIFY(box.text.size() > QStringLiteral("Your changes could not be saved: ").size());
        box.buttons.sort();
        QCOMPARE(box.buttons, (QStringList{"Cancel", "Discard Changes", "Save to File…"}));
        QCOMPARE(window.isVisible(), !closes);
        QCOMPARE(editor->toPlainText(), QStringLiteral("plans kept"));
        if (press == QStringLiteral("Save to File…")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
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
        fixture.database().closeSide();
        fixture.database().repository().disconnect();
        const QString path = fixture.database().path();
        if (!setImmutable(path, true)) {
            QSKIP("The file system cannot make a file read-only for this user.");
        }
        struct Restore {
            QString path;
            ~Restore() { setImmutable(path, false); }
        } restore{path};
        const QByteArray before = fileBytes(path);

        BoxSeen box;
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
        QTest::keyClicks(editor, QStringLiteral("x"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("archive"));
        // Nothing to save, so closing never asks.
        QVERIFY(window.close());
        fixture.destroyWindow();
        QCOMPARE(fileBytes(path), before);
    }

    // A stored note over the bound (from another tool) opens at once as plain
    // text, read-only, saying why; one just under it stays editable.
    void oversizedNoteOpensReadOnly() {
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        const QString huge(3 * MaxNoteTextLength, QLatin1Char('h'));
        insertNote(fixture.database(), "Huge", huge);
        fixture.database().closeSide();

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
        QCOMPARE(editor->toPlainText().size(), MaxNoteTextLength);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("This note has %1 characters, more than the %2 the editor can "
                                "handle: its first %2 are shown as plain text, read-only. Export "
                                "it to read all of it.")
                     .arg(huge.size())
                     .arg(MaxNoteTextLength));
        // Nothing changes it: closing leaves the stored text whole.
        QVERIFY(window.close());
        QCOMPARE(fixture.database().scalar("SELECT length(plain_text) FROM notes").toLongLong(),
                 qint64(huge.size()));
    }

    // Formatting from another tool can bloat the HTML of a short text.
    void noteWithOversizedHtmlOpensReadOnly() {
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        QString html;
        while (html.size() <= 32 * MaxNoteTextLength) {
            html += QStringLiteral("<span style=\"font-weight:600\"></span>");
        }
        fixture.database().exec(
            "INSERT INTO notes (title, content_html, plain_text, created_at, updated_at) VALUES "
            "('Bloated', ?, 'short text', '2024-03-01T08:00:00.000Z', "
            "'2024-03-01T08:00:00.000Z')",
            {"<p>short text" + html + "</p>"});
        QVERIFY(fixture.create());
        auto& window = fixture.window();
        window.loadNote(fixture.database().scalar("SELECT id FROM notes").toLongLong());
        auto* editor = findNamed<QTextEdit>(&window, "Note body");
        QVERIFY(editor->isReadOnly());
        QCOMPARE(editor->toPlainText(), QStringLiteral("short text"));
        QVERIFY2(window.statusBar()->currentMessage().startsWith(
                     QStringLiteral("This note's formatting is too large for the editor (")),
                 qPrintable(window.statusBar()->currentMessage()));
    }

    void noteJustUnderTheBoundIsEditable() {
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        // Lines of 80 characters, as a long document has them.
        QString text;
        const QString line = QString(79, QLatin1Char('w')) + QLatin1Char('\n');
        while (text.size() + line.size() < MaxNoteTextLength - 1) {
            text += line;
        }
        insertNote(fixture.database(), "Long", text.toHtmlEscaped().replace("\n", "<br>"));
        fixture.database().exec("UPDATE notes SET plain_text = ?", {text});
        QVERIFY(fixture.create());
        auto& window = fixture.window();
        window.loadNote(fixture.database().scalar("SELECT id FROM notes").toLongLong());
        auto* editor = findNamed<QTextEdit>(&window, "Note body");
        QVERIFY(!editor->isReadOnly());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("z"));
        QVERIFY(window.saveCurrent());
        QVERIFY(fixture.database()
                    .scalar("SELECT plain_text FROM notes")
                    .toString()
                    .endsWith(QLatin1Char('z')));
    }
};

QTEST_MAIN(SafetyTest)
#include "tst_safety.moc"
