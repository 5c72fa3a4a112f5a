// Printing and exporting the open note as PDF from the File menu: what the
// PDF holds, how a failed write is reported, and when the entries are off.

#include "support/WindowFixture.h"

#include "ui/windows/NoteListView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>

using quillarium::ui::windows::NoteListView;
using namespace quillarium;
using namespace quillarium::tests;

namespace {

const QString PrintEntry = QStringLiteral("&Print…");
const QString PdfEntry = QStringLiteral("Export as P&DF…");

class PrintWindow {
public:
    PrintWindow() {
        QVERIFY(files.isValid());
        QVERIFY2(fixture.database().open(), qPrintable(fixture.database().lastError()));
    }

    qint64 addNote(const QString& title, const QString& html) {
        QString error;
        auto notes = fixture.notes();
        const auto note = notes.createNote(0, &error);
        if (!note || !notes.updateNote(note->id, title, html, &error)) {
            qWarning("addNote: %s", qPrintable(error));
            return 0;
        }
        return note->id;
    }

    bool create() {
        if (!fixture.create()) {
            return false;
        }
        QWidget* root = &fixture.window();
        list = findNamed<NoteListView>(root, QStringLiteral("Note list"));
        title = findNamed<QLineEdit>(root, QStringLiteral("Note title"));
        editor = findNamed<QTextEdit>(root, QStringLiteral("Note body"));
        return list && title && editor;
    }

    bool openFirstNote() {
        list->setCurrentRow(0);
        processEvents();
        return !title->text().isEmpty();
    }

    QAction* entry(const QString& text) {
        for (QAction* action : fixture.window().menuBar()->findChildren<QAction*>()) {
            if (action->text() == text) {
                return action;
            }
        }
        qWarning("no menu entry '%s'", qPrintable(text));
        return nullptr;
    }

    QString statusBarText() { return fixture.window().statusBar()->currentMessage(); }

    QTemporaryDir files;
    WindowFixture fixture;
    NoteListView* list = nullptr;
    QLineEdit* title = nullptr;
    QTextEdit* editor = nullptr;
};

// The text pdftotext reads from the file, with its lines joined by spaces.
QString pdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning("pdftotext failed: %s", process.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

// Answers the next file dialog with `path`, after `seen` has had a look at
// the dialog and its file name field; any other dialog is closed.
void answerFileDialog(const QString& path,
                      const std::function<void(QFileDialog* files, QLineEdit* name)>& seen) {
    answerNextModal([path, seen](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        auto* name = files != nullptr ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                                      : nullptr;
        if (name == nullptr) {
            dialog->close();
            return;
        }
        seen(files, name);
        name->setText(path);
        static_cast<QDialog*>(files)->accept();
    });
}

} // namespace

class PrintTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QSKIP("pdftotext (poppler-utils) is not installed");
        }
    }

    void exportedPdfHoldsTitleAndText() {
        PrintWindow w;
        QVERIFY(w.addNote(QStringLiteral("Trip: plan"),
                          QStringLiteral("<p>Pack the blue tent first.</p>"
                                         "<ul><li>Check the stove fuel.</li></ul>")) != 0);
        QVERIFY(w.create());
        QVERIFY(w.openFirstNote());
        // Typed but not yet saved: the PDF holds it too.
        w.editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(w.editor, QStringLiteral(" Unsaved words here."));

        const QString path = w.files.filePath(QStringLiteral("trip.pdf"));
        QString title;
        QString suggested;
        answerFileDialog(path, [&](QFileDialog* files, QLineEdit* name) {
            title = files->windowTitle();
            suggested = name->text();
        });
        w.entry(PdfEntry)->trigger();
        processEvents();

        QCOMPARE(title, QStringLiteral("Export as PDF"));
        QCOMPARE(suggested, QStringLiteral("Trip- plan.pdf"));
        QCOMPARE(w.statusBarText(), QStringLiteral("Exported PDF to %1").arg(path));
        const QString text = pdfText(path);
        QVERIFY2(text.startsWith(QStringLiteral("Trip: plan ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Pack the blue tent first.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Check the stove fuel.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Unsaved words here.")), qPrintable(text));
    }

    void failedExportSaysWhy() {
        PrintWindow w;
        QVERIFY(w.addNote(QStringLiteral("Plan"), QStringLiteral("<p>Body</p>")) != 0);
        QVERIFY(w.create());
        QVERIFY(w.openFirstNote());
        // A file where the folder should be: nothing can be written there.
        const QString blocker = w.files.filePath(QStringLiteral("blocker"));
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString path = blocker + QStringLiteral("/plan.pdf");

        QString boxTitle;
        QString boxText;
        answerFileDialog(path, [&](QFileDialog*, QLineEdit*) {
            answerNextModal([&](QWidget* box) {
                if (auto* message = qobject_cast<QMessageBox*>(box)) {
                    boxTitle = message->windowTitle();
                    boxText = message->text();
                }
                box->close();
            });
        });
        w.entry(PdfEntry)->trigger();
        processEvents();

        const QString prefix = QStringLiteral("Could not write '%1': ").arg(path);
        QCOMPARE(boxTitle, QStringLiteral("PDF export failed"));
        QVERIFY2(boxText.startsWith(prefix) && boxText.size() > prefix.size(), qPrintable(boxText));
        QCOMPARE(w.statusBarText(), QStringLiteral("PDF export failed: %1").arg(boxText));
        QVERIFY(!QFileInfo::exists(path));
    }

    void entriesNeedAnOpenNoteAndAnUnlockedWindow() {
        PrintWindow w;
        QVERIFY(w.create());
        QAction* print = w.entry(PrintEntry);
        QAction* pdf = w.entry(PdfEntry);
        QVERIFY(print && pdf);
        // No notes yet, so none is open.
        QVERIFY(!print->isEnabled());
        QVERIFY(!pdf->isEnabled());
        w.entry(QStringLiteral("&New Note"))->trigger();
        processEvents();
        QVERIFY(print->isEnabled());
        QVERIFY(pdf->isEnabled());
    }

    void lockWhileTheFileDialogIsOpenWritesNothing() {
        PrintWindow w;
        QVERIFY(w.addNote(QStringLiteral("Plan"), QStringLiteral("<p>Body</p>")) != 0);
        QVERIFY(w.create());
        QVERIFY(w.openFirstNote());
        QVERIFY(w.fixture.security().setLockPassword(QStringLiteral("secret"), nullptr));
        auto* lockButton = findNamed<QToolButton>(&w.fixture.window(), QStringLiteral("Lock"));
        QVERIFY(lockButton != nullptr && lockButton->menu() != nullptr);
        QAction* lockNow = lockButton->menu()->actions().first();
        QCOMPARE(lockNow->text(), QStringLiteral("Lock Now"));

        const QString path = w.files.filePath(QStringLiteral("plan.pdf"));
        answerNextModal([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            auto* name = files != nullptr
                             ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                             : nullptr;
            if (name != nullptr) {
                name->setText(path);
                static_cast<QDialog*>(files)->accept();
            }
            dialog->close();
            // The window locks before the dialog's answer is acted on.
            lockNow->trigger();
        });
        w.entry(PdfEntry)->trigger();
        processEvents();

        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!w.statusBarText().startsWith(QStringLiteral("Exported")));
        QVERIFY(!w.entry(PrintEntry)->isEnabled());
        QVERIFY(!w.entry(PdfEntry)->isEnabled());
    }

    void lockedWindowPrintsNothing() {
        PrintWindow w;
        QVERIFY(w.addNote(QStringLiteral("Plan"), QStringLiteral("<p>Body</p>")) != 0);
        QVERIFY(w.fixture.security().setLockPassword(QStringLiteral("secret"), nullptr));
        QVERIFY(w.create());

        // Any dialog that comes up is a fault; close it so the test goes on.
        int dialogs = 0;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&dialogs] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                ++dialogs;
                dialog->close();
            }
        });
        watcher.start(10);

        for (const QString& text : {PrintEntry, PdfEntry}) {
            QAction* action = w.entry(text);
            QVERIFY(action != nullptr);
            QVERIFY(!action->isEnabled());
            // Even when run by other means, it does nothing.
            QMetaObject::invokeMethod(action, [action] { emit action->triggered(); });
            processEvents(30);
            QCOMPARE(dialogs, 0);
            QCOMPARE(w.statusBarText(), QString());
        }
        QCOMPARE(QDir(w.files.path()).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(PrintTest)
#include "tst_print.moc"
