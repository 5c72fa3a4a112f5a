/*
 * Qt Test cases for the main window's application lock: the overlay that hides every note until
 * the password is typed, the Lock Now and password menu entries, the auto-lock timer and its
 * selector, clearing the clipboard on lock, and saving on focus loss. Each test builds a
 * WindowFixture, usually opens its database and stores notes or settings before create() builds
 * the window, then drives widgets found by object name and checks both the widgets and the stored
 * state. Modal dialogs block inside the call that opens them, so their answers are queued
 * beforehand with answerInOrder and each answer logs what its dialog asked. The auto-lock timer
 * has no name and is picked out among the window's direct child timers by its single-shot flag and
 * interval.
 */
#include "support/WindowFixture.h"

#include "ui/windows/NoteListView.h"
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>
#include <limits>

using quillarium::tests::answerNextModal;
using quillarium::tests::findNamed;
using quillarium::tests::processEvents;
using quillarium::tests::WindowFixture;
using quillarium::ui::windows::MainWindow;
using quillarium::ui::windows::NoteListView;

namespace {

// The one password that setPassword stores; tests compare against it exactly, so "open sesame "
// with a trailing space counts as wrong.
const QString Password = QStringLiteral("open sesame");
// Milliseconds per minute, used to turn stored auto-lock minutes into expected timer intervals,
// e.g. 5 minutes gives 300000.
constexpr int MinuteMs = 60000;

// One answer to one modal dialog; the log collects what each dialog asked.
using Answer = std::function<void(QWidget*)>;

// Answers the next dialogs in order, each as soon as it appears.
void answerInOrder(QList<Answer> answers) {
    // An empty list queues nothing, which also ends the recursion below.
    if (answers.isEmpty()) {
        return;
    }
    // The list is taken by value, so removing the head here leaves the caller's list untouched and
    // each level captures a shorter copy.
    const Answer first = answers.takeFirst();
    // The rest of the list is queued before this answer runs, so a handler is already waiting when
    // the code under test goes on to open its next dialog.
    answerNextModal([first, answers](QWidget* dialog) {
        answerInOrder(answers);
        first(dialog);
    });
}

// Builds an answer that types text into a QInputDialog and accepts it, logging
// "title|label|hidden" or "title|label|shown" according to whether the field echoes as a password,
// e.g. "Set App Lock Password|Choose a password:|hidden".
Answer typeInto(QStringList* log, const QString& text) {
    return [log, text](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        // Any other kind of dialog is closed, which ends its modal loop, and the mismatch then
        // shows up when the test compares the log.
        if (input == nullptr) {
            log->append(QStringLiteral("not an input dialog"));
            dialog->close();
            return;
        }
        log->append(input->windowTitle() + QLatin1Char('|') + input->labelText() +
                    (input->textEchoMode() == QLineEdit::Password ? QStringLiteral("|hidden")
                                                                  : QStringLiteral("|shown")));
        input->setTextValue(text);
        input->accept();
    };
}

// Builds an answer that rejects the dialog by closing it and logs only the label, e.g. "Confirm
// password:", which is how the expected logs tell a cancel from a typed answer.
Answer cancelInput(QStringList* log) {
    return [log](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        log->append(input != nullptr ? input->labelText() : QStringLiteral("not an input dialog"));
        dialog->close();
    };
}

// Reads a message box and presses one of its buttons.
Answer pressInBox(QStringList* log, QMessageBox::StandardButton button) {
    // The log entry is "title|text", e.g. "Quillarium|Passwords do not match."; if the box lacks
    // the requested button it is closed instead so the test cannot hang on it.
    return [log, button](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) {
            log->append(QStringLiteral("not a message box"));
            dialog->close();
            return;
        }
        log->append(box->windowTitle() + QLatin1Char('|') + box->text());
        if (QAbstractButton* target = box->button(button)) {
            target->click();
        } else {
            box->close();
        }
    };
}

// Waits until every queued answer has run (the dialogs block inside the call).
void settle() {
    // Fifty milliseconds of event processing, enough for the queued answers to be delivered and
    // the calls that opened the dialogs to return.
    processEvents(50);
}

} // namespace

// One Qt Test object; each private slot below runs as a separate test, and every test builds its
// own WindowFixture, so no test sees another's database or window.
class LockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test, so the bus address it sets holds for every window the tests
    // create.
    void initTestCase();

    void startsLockedAndUnlocksWithThePassword();
    void lockHidesEveryNoteAndRestoresTheTabs();
    void resizingKeepsTheOverlayCovering();
    void lockNowWithoutPasswordAsksForOne_data();
    void lockNowWithoutPasswordAsksForOne();
    void failedSaveKeepsTheWindowUnlocked();
    void clearClipsEmptiesHistoryAndSystemClipboard();
    void autoLockTimerFollowsTheSetting();
    void settingAPasswordStartsTheTimer();
    void activityRestartsTheTimer_data();
    void activityRestartsTheTimer();
    void autoLockSelector();
    void clearClipsCheckBox();
    void settingFailuresRevertTheControls();
    void changePassword();
    void removePassword_data();
    void removePassword();
    void focusLossSavesAtOnce();

private:
    // Temporary directory whose "bus" path is given as the session bus socket; nothing is created
    // there, and the directory lives as long as the test object.
    QTemporaryDir m_noBus;
};

namespace {

// The overlay is looked up again on each call rather than cached, so every check reads the live
// widget.
QWidget* overlayOf(MainWindow& window) {
    return findNamed<QWidget>(&window, QStringLiteral("lockOverlay"));
}

bool overlayShowsText(MainWindow& window, const QString& text) {
    // Matches exact label text anywhere under the overlay; labels keep their text while the
    // overlay is hidden, so this can return true for a hidden overlay.
    const auto labels = overlayOf(window)->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

QTimer* autoLockTimer(MainWindow& window) {
    // The window's own two timers: the save timer (500 ms) and this one.
    const auto timers = window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    for (QTimer* timer : timers) {
        // First pass: any single-shot timer whose interval is not the save timer's 500 ms is taken
        // to be the auto-lock timer.
        if (timer->isSingleShot() && timer->interval() != 500) {
            return timer;
        }
    }
    // Second pass, reached only when every single-shot timer has a 500 ms interval: a stopped one
    // is taken instead.
    for (QTimer* timer : timers) {
        if (timer->isSingleShot() && !timer->isActive()) {
            return timer; // stopped, interval not yet given
        }
    }
    return nullptr;
}

// Finds an entry in the drop-down menu of the tool button named "Lock" by its exact text,
// including the ellipsis character in entries such as "Remove Password…"; null when the button,
// its menu or the entry is absent.
QAction* lockMenuEntry(MainWindow& window, const QString& text) {
    auto* button = findNamed<QToolButton>(&window, QStringLiteral("Lock"));
    if (button == nullptr || button->menu() == nullptr) {
        return nullptr;
    }
    const auto actions = button->menu()->actions();
    for (QAction* action : actions) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

void unlock(MainWindow& window, const QString& password) {
    auto* field = findNamed<QLineEdit>(&window, QStringLiteral("Unlock password"));
    // Cleared first so leftover text from an earlier attempt is not prefixed to the new password.
    field->clear();
    QTest::keyClicks(field, password);
    // Return in the field submits the password, the same as the overlay's Unlock button.
    QTest::keyClick(field, Qt::Key_Return);
    processEvents();
}

QString message(MainWindow& window) {
    return window.statusBar()->currentMessage();
}

// Creates a note through the fixture's note store and sets its title and a one-paragraph HTML
// body; returns 0 on failure, which callers treat as false.
qint64 createNote(WindowFixture& fixture, const QString& title, const QString& body) {
    auto notes = fixture.notes();
    QString error;
    const auto note = notes.createNote(0, &error);
    if (!note ||
        !notes.updateNote(note->id, title, QStringLiteral("<p>%1</p>").arg(body), &error)) {
        qWarning("note not created: %s", qPrintable(error));
        return 0;
    }
    return note->id;
}

void setPassword(WindowFixture& fixture) {
    QString error;
    auto security = fixture.security();
    QVERIFY2(security.setLockPassword(Password, &error), qPrintable(error));
}

// Tab texts in left-to-right order, used to compare the tab strip before locking and after
// unlocking.
QStringList tabLabels(QTabBar* tabs) {
    QStringList labels;
    for (int index = 0; index < tabs->count(); ++index) {
        labels << tabs->tabText(index);
    }
    return labels;
}

// Makes every write to the settings table fail, as a damaged database would.
void breakSettingsWrites(WindowFixture& fixture) {
    // Two triggers cover both ways a setting can be written: an insert for a new key and an update
    // for an existing one. Both abort with "settings are read-only", the text the tests then look
    // for in the status bar.
    fixture.database().exec(
        QStringLiteral("CREATE TRIGGER no_settings_insert BEFORE INSERT ON settings BEGIN "
                       "SELECT RAISE(ABORT, 'settings are read-only'); END"));
    fixture.database().exec(
        QStringLiteral("CREATE TRIGGER no_settings_update BEFORE UPDATE ON settings BEGIN "
                       "SELECT RAISE(ABORT, 'settings are read-only'); END"));
}

} // namespace

void LockTest::initTestCase() {
    // Setting a password also copies it to the desktop's secret store: point
    // that at a bus that does not exist so no real keyring is ever written.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QStringLiteral("unix:path=%1").arg(m_noBus.filePath(QStringLiteral("bus"))).toUtf8());
}

// The password is stored before create(), so the window starts behind the overlay and loads no
// notes until it is unlocked.
void LockTest::startsLockedAndUnlocksWithThePassword() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    createNote(fixture, QStringLiteral("Secret plans"), QStringLiteral("hidden body"));
    setPassword(fixture);
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();

    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    auto* field = findNamed<QLineEdit>(&window, QStringLiteral("Unlock password"));
    QVERIFY(overlayOf(window)->isVisible());
    QVERIFY(overlayShowsText(window, QStringLiteral("Quillarium is locked")));
    QCOMPARE(list->count(), 0);
    QVERIFY(editor->toPlainText().isEmpty());
    QVERIFY(!findNamed<QPushButton>(&window, QStringLiteral("New note"))->isEnabled());
    QVERIFY(!findNamed<QLineEdit>(&window, QStringLiteral("Search notes"))->isEnabled());
    QVERIFY(!findNamed<QComboBox>(&window, QStringLiteral("Note view"))->isEnabled());
    // The Lock button is under the overlay like everything else: sealed too.
    QVERIFY(!findNamed<QToolButton>(&window, QStringLiteral("Lock"))->isEnabled());

    // Enter with a wrong password: still locked, the typed text selected for retyping.
    unlock(window, QStringLiteral("open sesame "));
    // The wrong attempt differs from Password only by its trailing space, so this shows the
    // comparison is exact, with no trimming.
    QVERIFY(overlayShowsText(window, QStringLiteral("Incorrect password.")));
    QVERIFY(overlayOf(window)->isVisible());
    QCOMPARE(field->selectedText(), QStringLiteral("open sesame "));
    QCOMPARE(list->count(), 0);

    // The right password, through the Unlock button.
    field->clear();
    QTest::keyClicks(field, Password);
    // This time the password is submitted through the overlay's Unlock button, the other way in
    // besides Return.
    QVERIFY(quillarium::tests::clickButton(overlayOf(window), QStringLiteral("Unlock")));
    processEvents();
    QVERIFY(!overlayOf(window)->isVisible());
    // A successful unlock empties the field so the password does not remain in it for the next
    // lock.
    QVERIFY(field->text().isEmpty());
    // The heading label keeps its text; only the overlay's visibility changes.
    QVERIFY(overlayShowsText(window, QStringLiteral("Quillarium is locked")));
    QCOMPARE(list->count(), 1);
    // Unlocking opens the list's first note in the editor without any click.
    QCOMPARE(editor->toPlainText(), QStringLiteral("hidden body"));
    QVERIFY(findNamed<QPushButton>(&window, QStringLiteral("New note"))->isEnabled());
    QCOMPARE(message(window), QStringLiteral("Unlocked"));
}

void LockTest::lockHidesEveryNoteAndRestoresTheTabs() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 first = createNote(fixture, QStringLiteral("First"), QStringLiteral("one"));
    const qint64 second =
        createNote(fixture, QStringLiteral("Second\nline two"), QStringLiteral("two"));
    const qint64 third = createNote(fixture, QStringLiteral("Third"), QStringLiteral("three"));
    QVERIFY(first && second && third);
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();

    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    auto* tabs = findNamed<QTabBar>(&window, QStringLiteral("Open notes"));
    auto* title = findNamed<QLineEdit>(&window, QStringLiteral("Note title"));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    auto* search = findNamed<QLineEdit>(&window, QStringLiteral("Search notes"));
    QCOMPARE(list->count(), 3);
    // Selecting rows from the last to the first opens each note in its own tab, leaving the first
    // row's note selected.
    for (int row = list->count() - 1; row >= 0; --row) {
        list->setCurrentRow(row);
        processEvents();
    }
    QCOMPARE(tabs->count(), 3);
    const QStringList labelsBefore = tabLabels(tabs);
    // The current tab is not the list's first row, which unlocking would open
    // on its own.
    tabs->setCurrentIndex(labelsBefore.indexOf(QStringLiteral("First")));
    processEvents();
    QCOMPARE(title->text(), QStringLiteral("First"));

    // Unsaved typing is saved before the lock hides it.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" typed"));
    // Id of the note in the current tab, used below to read its stored text straight from the note
    // store.
    const qint64 open = tabs->tabData(tabs->currentIndex()).toLongLong();

    // The password is stored only after the window exists, so Lock Now finds one and locks without
    // asking.
    setPassword(fixture);
    QAction* lockNow = lockMenuEntry(window, QStringLiteral("Lock Now"));
    QVERIFY(lockNow != nullptr);
    lockNow->trigger();
    processEvents();

    QString error;
    // Checked against storage, not the editor: the typed text reached the database before the lock
    // emptied the editor.
    QVERIFY(fixture.notes().note(open, &error)->plainText.endsWith(QStringLiteral(" typed")));
    QVERIFY(overlayOf(window)->isVisible());
    QCOMPARE(message(window), QStringLiteral("Application locked"));
    QCOMPARE(list->count(), 0);
    QVERIFY(title->text().isEmpty());
    QVERIFY(editor->toPlainText().isEmpty());
    QVERIFY(editor->extraSelections().isEmpty());
    QCOMPARE(tabs->count(), 0);
    QVERIFY(!tabs->isVisible());
    QVERIFY(search->text().isEmpty());
    QVERIFY(!search->isEnabled());
    QVERIFY(!findNamed<QPushButton>(&window, QStringLiteral("New note"))->isEnabled());
    QVERIFY(!findNamed<QPushButton>(&window, QStringLiteral("Move to Trash"))->isEnabled());
    // The auto-lock timer is stopped while locked.
    QVERIFY(!autoLockTimer(window)->isActive());

    // Typing into the emptied editor behind the overlay records nothing.
    QTest::keyClicks(editor, QStringLiteral("x"));
    // Waits past the 500 ms save timer, so any save the keystroke could have scheduled would have
    // run by now.
    processEvents(600);
    QVERIFY(fixture.notes().note(open, &error)->plainText.endsWith(QStringLiteral(" typed")));

    // A locked window ignores a second lock and the password entries.
    lockNow->trigger();
    // With a password stored, the remove entry would ask for confirmation; hasLock staying true
    // shows that neither this entry nor the second Lock Now did anything.
    lockMenuEntry(window, QStringLiteral("Remove Password…"))->trigger();
    QVERIFY(fixture.security().hasLock());

    unlock(window, Password);
    QVERIFY(!overlayOf(window)->isVisible());
    QCOMPARE(tabLabels(tabs), labelsBefore);
    QVERIFY(tabs->isVisible());
    // The note titled "Second\nline two" shows only its first line, "Second", as its tab label.
    QVERIFY(tabLabels(tabs).contains(QStringLiteral("Second")));
    // The tab that was current is current again, with its note in the editor.
    QCOMPARE(tabs->tabData(tabs->currentIndex()).toLongLong(), first);
    QCOMPARE(title->text(), QStringLiteral("First"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("one typed"));
    // The list selection follows the restored current tab.
    QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("First"));

    // A note that is gone by the time of the unlock gets no tab.
    lockNow->trigger();
    processEvents();
    // The note is deleted straight through SQL while the window is locked, so the window has no
    // chance to close its tab first.
    fixture.database().exec(QStringLiteral("DELETE FROM notes WHERE id = ?"), {second});
    unlock(window, Password);
    QStringList expected = labelsBefore;
    expected.removeAll(QStringLiteral("Second"));
    QCOMPARE(tabLabels(tabs), expected);
}

void LockTest::resizingKeepsTheOverlayCovering() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    setPassword(fixture);
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    // The overlay fills the central widget exactly, both at startup and after each resize.
    QCOMPARE(overlayOf(window)->geometry(), window.centralWidget()->rect());
    window.resize(1100, 720);
    // Twenty milliseconds let the resize events be delivered before the geometry is read.
    processEvents(20);
    QCOMPARE(overlayOf(window)->geometry(), window.centralWidget()->rect());
    window.resize(700, 450);
    processEvents(20);
    QCOMPARE(overlayOf(window)->geometry(), window.centralWidget()->rect());
}

void LockTest::lockNowWithoutPasswordAsksForOne_data() {
    // An empty string in either column means cancel, so an empty password needs the "<empty>"
    // marker instead.
    QTest::addColumn<QString>("firstAnswer");  // "" = cancel
    QTest::addColumn<QString>("secondAnswer"); // "" = cancel or not asked
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<bool>("locked");

    const QString choose = QStringLiteral("Set App Lock Password|Choose a password:|hidden");
    const QString confirm = QStringLiteral("Set App Lock Password|Confirm password:|hidden");
    QTest::newRow("cancel first") << QString() << QString()
                                  << QStringList{QStringLiteral("Choose a password:")} << false;
    // Cancelling the confirmation logs only its label, so the log is the full first entry plus
    // "Confirm password:".
    QTest::newRow("cancel second")
        << Password << QString() << QStringList{choose, QStringLiteral("Confirm password:")}
        << false;
    // An empty first password is refused with a message box at once; the confirmation is never
    // asked.
    QTest::newRow("empty") << QStringLiteral("<empty>") << QString()
                           << QStringList{choose,
                                          QStringLiteral("Quillarium|Password cannot be empty.")}
                           << false;
    // The answers differ only by a trailing space, enough for the passwords not to match.
    QTest::newRow("mismatch") << Password << QStringLiteral("open sesame ")
                              << QStringList{choose, confirm,
                                             QStringLiteral("Quillarium|Passwords do not match.")}
                              << false;
    // Three spaces are accepted and then stored as the password; blank input is not treated as
    // empty.
    QTest::newRow("blanks are a password")
        << QStringLiteral("   ") << QStringLiteral("   ") << QStringList{choose, confirm} << true;
    QTest::newRow("set and lock") << Password << Password << QStringList{choose, confirm} << true;
}

void LockTest::lockNowWithoutPasswordAsksForOne() {
    QFETCH(QString, firstAnswer);
    QFETCH(QString, secondAnswer);
    QFETCH(QStringList, expectedLog);
    QFETCH(bool, locked);

    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    createNote(fixture, QStringLiteral("Visible"), QStringLiteral("body"));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();

    QStringList log;
    QList<Answer> answers;
    // The answers are queued in the order the dialogs appear, mirroring each row: cancel, empty
    // plus the box that refuses it, or a first answer followed by a cancel or a second answer.
    if (firstAnswer.isEmpty()) {
        answers << cancelInput(&log);
    } else if (firstAnswer == QStringLiteral("<empty>")) {
        answers << typeInto(&log, QString()) << pressInBox(&log, QMessageBox::Ok);
    } else {
        answers << typeInto(&log, firstAnswer);
        if (secondAnswer.isEmpty()) {
            answers << cancelInput(&log);
        } else {
            answers << typeInto(&log, secondAnswer);
            // A box follows only when the two answers differ; matching answers go straight to
            // locking.
            if (secondAnswer != firstAnswer) {
                answers << pressInBox(&log, QMessageBox::Ok);
            }
        }
    }
    answerInOrder(answers);
    // With no password stored, Lock Now first runs the set-password prompts and locks only if a
    // password gets stored.
    lockMenuEntry(window, QStringLiteral("Lock Now"))->trigger();
    settle();

    QCOMPARE(log, expectedLog);
    QCOMPARE(fixture.security().hasLock(), locked);
    QCOMPARE(overlayOf(window)->isVisible(), locked);
    QCOMPARE(findNamed<NoteListView>(&window, QStringLiteral("Note list"))->count(),
             locked ? 0 : 1);
    if (locked) {
        QCOMPARE(message(window), QStringLiteral("Application locked"));
        // The stored password is exactly the first answer, e.g. three spaces in the "blanks are a
        // password" row.
        QVERIFY(fixture.security().verifyPassword(firstAnswer));
    }
}

void LockTest::failedSaveKeepsTheWindowUnlocked() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 id = createNote(fixture, QStringLiteral("Draft"), QStringLiteral("start"));
    setPassword(fixture);
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    unlock(window, Password);

    // From here on every update of a note aborts, so the save that Lock Now makes before locking
    // fails.
    fixture.database().exec(
        QStringLiteral("CREATE TRIGGER no_note_update BEFORE UPDATE ON notes BEGIN "
                       "SELECT RAISE(ABORT, 'disk is full'); END"));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" more"));
    lockMenuEntry(window, QStringLiteral("Lock Now"))->trigger();
    processEvents();

    // A failed save keeps the window unlocked, so the unsaved text stays on screen rather than
    // disappearing behind the overlay.
    QVERIFY(!overlayOf(window)->isVisible());
    QVERIFY(message(window).startsWith(QStringLiteral("Save failed: ")));
    QVERIFY(editor->toPlainText().endsWith(QStringLiteral(" more")));
    QString error;
    // The database still holds the body from before the failed save.
    QCOMPARE(fixture.notes().note(id, &error)->plainText, QStringLiteral("start"));
}

void LockTest::clearClipsEmptiesHistoryAndSystemClipboard() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    setPassword(fixture);
    QString error;
    auto clipboard = fixture.clipboard();
    // With monitoring on, each change to the system clipboard is recorded as a history entry in
    // the store.
    QVERIFY(clipboard.setMonitoringEnabled(true, &error));
    QVERIFY(fixture.security().setClearClipboardOnLockEnabled(true, &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    unlock(window, Password);

    QGuiApplication::clipboard()->setText(QStringLiteral("copied earlier"));
    processEvents();
    // Exactly one entry: the text set just above.
    QCOMPARE(clipboard.entries(&error).size(), size_t(1));

    lockMenuEntry(window, QStringLiteral("Lock Now"))->trigger();
    processEvents();
    QVERIFY(overlayOf(window)->isVisible());
    // Locking with the setting enabled empties both the system clipboard and the stored history.
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    QVERIFY(clipboard.entries(&error).empty());

    // Monitoring goes on while locked.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied while locked"));
    processEvents();
    const auto entries = clipboard.entries(&error);
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries.front().content, QStringLiteral("copied while locked"));
    QCOMPARE(findNamed<NoteListView>(&window, QStringLiteral("Note list"))->count(), 0);
}

void LockTest::autoLockTimerFollowsTheSetting() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    setPassword(fixture);
    QString error;
    // One minute here means a 60000 ms interval once the window is unlocked.
    QVERIFY(fixture.security().setAutoLockMinutes(1, &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    QTimer* timer = autoLockTimer(window);
    QVERIFY(timer != nullptr);
    // The timer exists from the start but stays stopped while the window is locked.
    QVERIFY(!timer->isActive()); // locked at start

    unlock(window, Password);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), MinuteMs);
    QCOMPARE(findNamed<QComboBox>(&window, QStringLiteral("Auto-lock interval"))->currentText(),
             QStringLiteral("Auto-lock: 1 min"));

    // A stored change is picked up by the next restart.
    QVERIFY(fixture.security().setAutoLockMinutes(15, &error));
    // The window does not watch the stored setting; only this restart reads it again.
    window.restartAutoLockTimer();
    QCOMPARE(timer->interval(), 15 * MinuteMs);
    QVERIFY(fixture.security().setAutoLockMinutes(0, &error));
    window.restartAutoLockTimer();
    QVERIFY(!timer->isActive());
    // More minutes than the timer can count wait as long as it can.
    QVERIFY(fixture.security().setAutoLockMinutes(100000, &error));
    window.restartAutoLockTimer();
    QCOMPARE(timer->interval(), std::numeric_limits<int>::max());

    // When it runs out, the window locks.
    QVERIFY(fixture.security().setAutoLockMinutes(1, &error));
    window.restartAutoLockTimer();
    // The interval is cut to 20 ms so the test need not wait a minute; QTRY_VERIFY keeps
    // processing events until the lock shows.
    timer->start(20);
    QTRY_VERIFY(overlayOf(window)->isVisible());
    QCOMPARE(message(window), QStringLiteral("Application locked"));
    QVERIFY(!timer->isActive());
    window.restartAutoLockTimer();
    QVERIFY(!timer->isActive()); // never runs while locked
}

void LockTest::settingAPasswordStartsTheTimer() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY(fixture.security().setAutoLockMinutes(5, &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    QTimer* timer = autoLockTimer(window);
    // Five minutes are stored but no password exists yet, so the timer has not been started.
    QVERIFY(!timer->isActive()); // nothing to lock with yet

    QStringList log;
    // Setting a password asks twice, to choose and to confirm, and both answers are the same text.
    answerInOrder(
        {typeInto(&log, QStringLiteral("secret")), typeInto(&log, QStringLiteral("secret"))});
    // Called directly instead of through a menu entry; it opens the same two prompts.
    window.promptSetLockPassword();
    settle();
    QVERIFY(fixture.security().hasLock());
    // Auto-lock applies from now on, without waiting for the next activity.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 5 * MinuteMs);
}

void LockTest::activityRestartsTheTimer_data() {
    // Event types are stored as plain ints and cast back to QEvent::Type in the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("counts");
    QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true;
    QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << true;
    QTest::newRow("mouse move") << int(QEvent::MouseMove) << true;
    QTest::newRow("key press") << int(QEvent::KeyPress) << true;
    QTest::newRow("wheel") << int(QEvent::Wheel) << true;
    // Release events do not count as activity, so they leave the timer's interval as it was.
    QTest::newRow("mouse release") << int(QEvent::MouseButtonRelease) << false;
    QTest::newRow("key release") << int(QEvent::KeyRelease) << false;
}

void LockTest::activityRestartsTheTimer() {
    QFETCH(int, type);
    QFETCH(bool, counts);

    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    setPassword(fixture);
    QString error;
    QVERIFY(fixture.security().setAutoLockMinutes(5, &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    unlock(window, Password);
    QTimer* timer = autoLockTimer(window);

    // Events go to the list's viewport, an ordinary widget inside the window, so the test shows
    // activity anywhere in the window is noticed.
    QWidget* target = findNamed<NoteListView>(&window, QStringLiteral("Note list"))->viewport();
    const QPointF at(5, 5);
    // Builds one event of the row's type and sends it synchronously, so the window has handled it
    // before send returns.
    const auto send = [&] {
        const auto eventType = static_cast<QEvent::Type>(type);
        if (eventType == QEvent::KeyPress || eventType == QEvent::KeyRelease) {
            QKeyEvent event(eventType, Qt::Key_Shift, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        } else if (eventType == QEvent::Wheel) {
            // One wheel notch upward, an angle delta of 120.
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &event);
        } else {
            // Press and double-click report the left button as held; move reports no button;
            // release names the left button as the cause but none as still held.
            const bool pressed =
                eventType == QEvent::MouseButtonPress || eventType == QEvent::MouseButtonDblClick;
            QMouseEvent event(eventType, at, target->mapToGlobal(at),
                              eventType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              pressed ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        }
    };

    // Nearly run out: activity winds it back up to the full five minutes.
    timer->start(123);
    send();
    QCOMPARE(timer->isActive(), true);
    QCOMPARE(timer->interval(), counts ? 5 * MinuteMs : 123);
    // Stopped so each check below starts from a stopped timer and any restart can be seen.
    timer->stop();

    // No restart with auto-lock off, without a password, or while locked.
    QVERIFY(fixture.security().setAutoLockMinutes(0, &error));
    send();
    QVERIFY(!timer->isActive());
    QVERIFY(fixture.security().setAutoLockMinutes(5, &error));
    // Removed straight through the store, so the window is not told; the send below must find out
    // by itself that no password exists.
    QVERIFY(fixture.security().removeLock(&error));
    send();
    QVERIFY(!timer->isActive());
    setPassword(fixture);
    // A password is stored again, so Lock Now locks at once without asking.
    lockMenuEntry(window, QStringLiteral("Lock Now"))->trigger();
    QVERIFY(overlayOf(window)->isVisible());
    send();
    QVERIFY(!timer->isActive());
}

void LockTest::autoLockSelector() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    // Seven minutes is not an offered choice, so the selector shows "Never" while the stored value
    // stays 7 until the user picks something.
    QVERIFY(fixture.security().setAutoLockMinutes(7, &error)); // not offered
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* selector = findNamed<QComboBox>(&window, QStringLiteral("Auto-lock interval"));
    QTimer* timer = autoLockTimer(window);
    QCOMPARE(selector->currentText(), QStringLiteral("Auto-lock: Never"));
    QCOMPARE(fixture.security().autoLockMinutes(), 7);

    // Stored without a password, but nothing runs.
    selector->setCurrentIndex(selector->findText(QStringLiteral("Auto-lock: 5 min")));
    QCOMPARE(fixture.security().autoLockMinutes(), 5);
    QCOMPARE(message(window), QStringLiteral("Auto-lock updated"));
    QVERIFY(!timer->isActive());

    // With a password now stored, picking an interval starts the timer with it at once.
    setPassword(fixture);
    selector->setCurrentIndex(selector->findText(QStringLiteral("Auto-lock: 30 min")));
    QCOMPARE(fixture.security().autoLockMinutes(), 30);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 30 * MinuteMs);

    selector->setCurrentIndex(selector->findText(QStringLiteral("Auto-lock: Never")));
    QCOMPARE(fixture.security().autoLockMinutes(), 0);
    QCOMPARE(message(window), QStringLiteral("Auto-lock disabled"));
    QVERIFY(!timer->isActive());

    // The item already stored changes nothing and says nothing.
    window.statusBar()->clearMessage();
    window.autoLockChanged();
    QVERIFY(message(window).isEmpty());
}

void LockTest::clearClipsCheckBox() {
    WindowFixture fixture;
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* check = findNamed<QCheckBox>(&window, QStringLiteral("Clear clipboard on lock"));
    // The box starts unchecked; each click stores the new value and reports it in the status bar.
    QVERIFY(!check->isChecked());
    check->click();
    QVERIFY(fixture.security().clearClipboardOnLockEnabled());
    QCOMPARE(message(window), QStringLiteral("Clipboard will clear on lock"));
    check->click();
    QVERIFY(!fixture.security().clearClipboardOnLockEnabled());
    QCOMPARE(message(window), QStringLiteral("Clipboard kept on lock"));
}

void LockTest::settingFailuresRevertTheControls() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY(fixture.security().setAutoLockMinutes(15, &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    // The triggers go in after the window is created, so the stored 15 minutes were already read
    // into the selector.
    breakSettingsWrites(fixture);

    auto* selector = findNamed<QComboBox>(&window, QStringLiteral("Auto-lock interval"));
    selector->setCurrentIndex(selector->findText(QStringLiteral("Auto-lock: 1 min")));
    // The failed write puts the selector back on the stored 15 minutes rather than leaving the
    // item picked.
    QCOMPARE(selector->currentText(), QStringLiteral("Auto-lock: 15 min"));
    QVERIFY2(message(window).startsWith(QStringLiteral("Auto-lock setting failed: ")) &&
                 message(window).contains(QStringLiteral("settings are read-only")),
             qPrintable(message(window)));

    // The same revert holds for the check box: the click is undone when its write fails.
    auto* check = findNamed<QCheckBox>(&window, QStringLiteral("Clear clipboard on lock"));
    check->click();
    QVERIFY(!check->isChecked());
    QVERIFY2(message(window).startsWith(QStringLiteral("Clear clipboard setting failed: ")) &&
                 message(window).contains(QStringLiteral("settings are read-only")),
             qPrintable(message(window)));

    // The failure message stays.
    processEvents(2700);
    QVERIFY(message(window).startsWith(QStringLiteral("Clear clipboard setting failed: ")));
}

void LockTest::changePassword() {
    WindowFixture fixture;
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    QAction* change = lockMenuEntry(window, QStringLiteral("Set/Change Password…"));
    QVERIFY(change != nullptr);

    // Without a password it goes straight to setting one, and does not lock.
    QStringList log;
    // With no password stored the entry skips the question for the current one, so only choose and
    // confirm are asked.
    answerInOrder({typeInto(&log, Password), typeInto(&log, Password)});
    change->trigger();
    settle();
    QCOMPARE(log.size(), 2);
    QVERIFY(fixture.security().verifyPassword(Password));
    QVERIFY(!overlayOf(window)->isVisible());
    QCOMPARE(message(window), QStringLiteral("App lock password set"));
    QVERIFY(!autoLockTimer(window)->isActive());

    // A wrong current password changes nothing.
    log.clear();
    // A wrong current password ends the change with a message box; no new password is asked for.
    answerInOrder({typeInto(&log, QStringLiteral("guess")), pressInBox(&log, QMessageBox::Ok)});
    change->trigger();
    settle();
    QCOMPARE(log, (QStringList{QStringLiteral("Change App Lock Password|Current password:|hidden"),
                               QStringLiteral("Quillarium|Incorrect password.")}));
    QVERIFY(fixture.security().verifyPassword(Password));

    // The right one leads to the new password, asked twice.
    log.clear();
    const QString next = QStringLiteral("new secret");
    // Three prompts: the current password, then the new one and its confirmation.
    answerInOrder({typeInto(&log, Password), typeInto(&log, next), typeInto(&log, next)});
    change->trigger();
    settle();
    QCOMPARE(log.size(), 3);
    QVERIFY(fixture.security().verifyPassword(next));
    QVERIFY(!fixture.security().verifyPassword(Password));

    // Cancelling the question for the current password changes nothing.
    log.clear();
    // Only the question for the current password is asked, so one cancel answers it.
    answerInOrder({cancelInput(&log)});
    change->trigger();
    settle();
    QCOMPARE(log, QStringList{QStringLiteral("Current password:")});
    QVERIFY(fixture.security().verifyPassword(next));
}

void LockTest::removePassword_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("no keeps it") << false;
    QTest::newRow("yes removes it") << true;
}

void LockTest::removePassword() {
    QFETCH(bool, confirm);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    setPassword(fixture);
    QString error;
    QVERIFY(fixture.security().setAutoLockMinutes(1, &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    unlock(window, Password);
    // Unlocked with a password and one minute stored, so the timer runs before the removal is
    // attempted.
    QVERIFY(autoLockTimer(window)->isActive());

    QStringList log;
    // The confirmation box gets Yes or No according to the row.
    answerInOrder({pressInBox(&log, confirm ? QMessageBox::Yes : QMessageBox::No)});
    lockMenuEntry(window, QStringLiteral("Remove Password…"))->trigger();
    settle();
    QCOMPARE(log,
             QStringList{QStringLiteral("Remove App Lock|Remove the application lock password?")});
    QCOMPARE(fixture.security().hasLock(), !confirm);
    // Removing the password also stops the timer, since nothing is left to lock with; keeping it
    // leaves the timer running.
    QCOMPARE(autoLockTimer(window)->isActive(), !confirm);
    if (confirm) {
        QCOMPARE(message(window), QStringLiteral("App lock password removed"));
    }
}

void LockTest::focusLossSavesAtOnce() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 id = createNote(fixture, QStringLiteral("Focus"), QStringLiteral("body"));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    // The window is made active and waited on so that the focus changes below are delivered as
    // focus events to its widgets.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto* title = findNamed<QLineEdit>(&window, QStringLiteral("Note title"));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    auto* search = findNamed<QLineEdit>(&window, QStringLiteral("Search notes"));
    QString error;

    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" edited"));
    title->setFocus(); // the editor loses the focus: saved without waiting for the timer
    // Read right after the focus change with no event processing, so the save happens during the
    // focus change itself, not on the 500 ms timer.
    QCOMPARE(fixture.notes().note(id, &error)->plainText, QStringLiteral("body edited"));

    // Moves the title's cursor to its end without selecting, so the typed text is appended rather
    // than replacing the title.
    title->end(false);
    QTest::keyClicks(title, QStringLiteral(" renamed"));
    search->setFocus();
    // Moving the focus from the title to the search field saves the renamed title the same way.
    QCOMPARE(fixture.notes().note(id, &error)->title, QStringLiteral("Focus renamed"));
}

QTEST_MAIN(LockTest)
#include "tst_lock.moc"
