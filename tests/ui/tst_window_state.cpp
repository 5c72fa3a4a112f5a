// What the window remembers between dialogs and runs: the folder each kind of
// file dialog starts in, and the tabs of a window that starts locked.

#include "support/WindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>

using namespace quillarium;
using namespace quillarium::tests;

namespace {

// Searches every action under the menu bar, submenus included, and triggers the first one whose
// text matches exactly. It then processes events so the effects of the command have run. If
// nothing matches, it logs the text and returns false.
bool trigger(QMainWindow& window, const QString& menuText) {
    for (QAction* action : window.menuBar()->findChildren<QAction*>()) {
        if (action->text() == menuText) {
            action->trigger();
            processEvents();
            return true;
        }
    }
    qWarning("no menu entry '%s'", qPrintable(menuText));
    return false;
}

// Records the folder the next file dialog starts in and types `answer` (when
// not empty) as the file picked, else cancels it. A format question before
// the dialog is answered with its first choice.
std::function<void(QWidget*)> fileDialogAnswer(QString& folder, const QString& answer) {
    // `folder` is held by reference and must outlive the dialog. When a format question comes
    // first, the handler re-arms itself for the file dialog that follows and accepts the question
    // with its preselected choice. Any other kind of dialog is closed, so the test does not hang
    // on it.
    return [&folder, answer](QWidget* dialog) {
        if (auto* question = qobject_cast<QInputDialog*>(dialog)) {
            answerNextModal(fileDialogAnswer(folder, answer));
            question->accept();
            return;
        }
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (files == nullptr) {
            dialog->close();
            return;
        }
        // Cleaned, so it compares equal to paths cleaned in the same way by the tests.
        folder = QDir::cleanPath(files->directory().absolutePath());
        // Only a dialog whose line edit carries this object name can be answered. Without it, as
        // with an empty `answer`, the dialog is cancelled and only its start folder is recorded.
        auto* nameEdit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (answer.isEmpty() || nameEdit == nullptr) {
            files->reject();
            return;
        }
        nameEdit->setText(answer);
        static_cast<QDialog*>(files)->accept();
    };
}

// The folder the file dialog of `menuText` starts in.
QString dialogFolder(QMainWindow& window, const QString& menuText, const QString& answer = {}) {
    // A menu entry that opens no file dialog leaves this marker, so the comparison failure shows
    // that case. An entry that is missing returns an empty string instead.
    QString folder = QStringLiteral("(no dialog)");
    answerNextModal(fileDialogAnswer(folder, answer));
    if (!trigger(window, menuText)) {
        return QString();
    }
    return folder;
}

} // namespace

class WindowStateTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_documents;

private Q_SLOTS:
    // Points HOME at the temporary folder and turns on the test mode of QStandardPaths before
    // reading the documents location. It then checks that the location lies under the temporary
    // home and creates it, since a file dialog's start folder must exist.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        m_documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(m_documents.startsWith(m_home.path()));
        QVERIFY(QDir().mkpath(m_documents));
        // Cleaned to match the cleaned folder that `fileDialogAnswer` records.
        m_documents = QDir::cleanPath(m_documents);
    }

    // Each row names a command and the file to pick in it, then a command expected to share its
    // remembered folder and one expected not to. For example, Backup and Restore share a folder,
    // but PDF export keeps its own.
    void fileDialogsStartWhereTheLastOfTheirKindEnded_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("sameKind");
        QTest::addColumn<QString>("otherKind");
        QTest::newRow("import") << "&Import…"
                                << "picked.md"
                                << "&Import…"
                                << "&Export…";
        QTest::newRow("export") << "&Export…"
                                << "picked.md"
                                << "Export &All…"
                                << "&Import…";
        QTest::newRow("backup") << "&Backup Database…"
                                << "picked.db"
                                << "R&estore Database…"
                                << "Export as P&DF…";
        QTest::newRow("pdf") << "Export as P&DF…"
                             << "picked.pdf"
                             << "Export as P&DF…"
                             << "&Backup Database…";
    }
    void fileDialogsStartWhereTheLastOfTheirKindEnded() {
        QFETCH(QString, command);
        QFETCH(QString, picked);
        QFETCH(QString, sameKind);
        QFETCH(QString, otherKind);
        QTemporaryDir elsewhere;
        // A fresh folder under a second temporary directory, so it differs from the documents
        // folder the dialogs start in at first.
        const QString folder = QDir::cleanPath(elsewhere.filePath(QStringLiteral("chosen")));
        QVERIFY(QDir().mkpath(folder));
        if (command == QStringLiteral("&Import…")) { // opens only a file that exists
            QFile existing(QDir(folder).filePath(picked));
            QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("# Picked\n") > 0);
        }

        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        QString error;
        const auto note = fixture.notes().createNote(&error);
        QVERIFY(note && fixture.notes().updateNote(note->id, "Shown", "<p>text</p>", &error));
        QVERIFY(fixture.create());
        auto& window = fixture.window();
        // A loaded note gives the export commands something to act on.
        window.loadNote(note->id);

        // Nothing is remembered yet, so the first dialog opens in the documents folder, and the
        // picked file's folder becomes the one remembered.
        QCOMPARE(dialogFolder(window, command, QDir(folder).filePath(picked)), m_documents);
        window.loadNote(note->id);
        // A command of the same kind now opens where the pick was made, while one of the other
        // kind still opens in the documents folder.
        QCOMPARE(dialogFolder(window, sameKind), folder);
        QCOMPARE(dialogFolder(window, otherKind), m_documents);

        // Remembered for the next run too, until the folder is gone.
        QVERIFY(window.close());
        // A new window on the same database, so the remembered folder has to come from what was
        // stored, not from the previous window.
        fixture.destroyWindow();
        QVERIFY(fixture.create());
        fixture.window().loadNote(note->id);
        QCOMPARE(dialogFolder(fixture.window(), sameKind), folder);
        QVERIFY(QDir(folder).removeRecursively());
        // With the remembered folder deleted, the dialog falls back to the documents folder.
        QCOMPARE(dialogFolder(fixture.window(), sameKind), m_documents);
    }

    void tabsComeBackAfterTheFirstUnlock() {
        WindowFixture fixture;
        QVERIFY(fixture.database().open());
        QString error;
        const auto first = fixture.notes().createNote(&error);
        const auto second = fixture.notes().createNote(&error);
        QVERIFY(first && second);
        QVERIFY(fixture.notes().updateNote(first->id, "First", "<p>first body</p>", &error));
        QVERIFY(fixture.notes().updateNote(second->id, "Second", "<p>second body</p>", &error));
        QVERIFY(fixture.create());
        // Opening second, first and second again leaves two tabs with "Second" current; the loop
        // then records the notes' ids in tab order.
        fixture.window().loadNote(second->id);
        fixture.window().loadNote(first->id);
        fixture.window().loadNote(second->id);
        QList<qint64> open;
        for (int index = 0; index < fixture.window().findChild<QTabBar*>()->count(); ++index) {
            open << fixture.window().findChild<QTabBar*>()->tabData(index).toLongLong();
        }
        QVERIFY(open.contains(first->id) && open.contains(second->id));
        QVERIFY(fixture.window().close());
        fixture.destroyWindow();

        // Setting a lock password before the next start makes the window open locked, with no tabs
        // and an empty editor.
        QVERIFY(fixture.security().setLockPassword(QStringLiteral("secret"), &error));
        QVERIFY(fixture.create());
        auto& window = fixture.window();
        auto* tabs = window.findChild<QTabBar*>();
        auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
        QCOMPARE(tabs->count(), 0);
        QVERIFY(editor->toPlainText().isEmpty());

        auto* field = findNamed<QLineEdit>(&window, QStringLiteral("Unlock password"));
        QTest::keyClicks(field, QStringLiteral("secret"));
        QVERIFY(clickButton(&window, QStringLiteral("Unlock")));
        processEvents();
        QList<qint64> reopened;
        for (int index = 0; index < tabs->count(); ++index) {
            reopened << tabs->tabData(index).toLongLong();
        }
        // The first unlock restores the tabs in their recorded order and makes "Second" current
        // again, showing its body.
        QCOMPARE(reopened, open);
        QCOMPARE(tabs->tabData(tabs->currentIndex()).toLongLong(), second->id);
        QCOMPARE(editor->toPlainText(), QStringLiteral("second body"));

        // A later lock and unlock keeps the current tab rather than restoring again.
        window.loadNote(first->id);
        // The same password field and Unlock button are used again, since these widgets belong to
        // the same window.
        window.lockNow();
        QTest::keyClicks(field, QStringLiteral("secret"));
        QVERIFY(clickButton(&window, QStringLiteral("Unlock")));
        processEvents();
        // The tab count is unchanged and the editor still shows "First", the note loaded just
        // before locking.
        QCOMPARE(tabs->count(), open.size());
        QCOMPARE(editor->toPlainText(), QStringLiteral("first body"));
    }
};

QTEST_MAIN(WindowStateTest)
#include "tst_window_state.moc"
