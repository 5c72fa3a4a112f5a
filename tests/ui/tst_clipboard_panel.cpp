/*
 * Tests the main window's clipboard history: recording text copied to the system clipboard,
 * skipping copies marked as private or made while monitoring is off, showing and searching the
 * history, copying an entry back, deleting and clearing after a question, hiding it while locked,
 * and the monitoring and retention controls, including how their failures are reported. Each test
 * builds its own WindowFixture, opens its database, stores settings or entries through the
 * fixture's clipboard service before create(), then drives the window and compares with what the
 * service lists. The helpers below put text on the clipboard and pump events, read the history in
 * its stored order and find widgets by their names. init empties the system clipboard before each
 * test so that no earlier copy reaches a new window.
 */
#include "support/WindowFixture.h"

#include "ui/windows/NoteListModel.h"
#include "ui/windows/NoteListView.h"
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using quillarium::core::models::ClipboardEntry;
using quillarium::tests::answerNextModal;
using quillarium::tests::clickButton;
using quillarium::tests::findNamed;
using quillarium::tests::processEvents;
using quillarium::tests::WindowFixture;
using quillarium::ui::windows::MainWindow;
using quillarium::ui::windows::NoteListView;

namespace {

// Position of the Clipboard view in the "Note view" combo box; index 0 returns to a note view.
constexpr int ClipboardViewIndex = 5;

// Keeps the order of the entries, so the comparisons also check the history's order.
QStringList contents(const std::vector<ClipboardEntry>& entries) {
    QStringList texts;
    for (const ClipboardEntry& entry : entries) {
        texts << entry.content;
    }
    return texts;
}

// A listing error is only logged, and whatever was listed is returned, so the calling QCOMPARE
// shows the mismatch instead of stopping here.
QStringList historyOf(WindowFixture& fixture) {
    QString error;
    const auto entries = fixture.clipboard().entries(&error);
    if (!error.isEmpty()) {
        qWarning("history not listed: %s", qPrintable(error));
    }
    return contents(entries);
}

// Puts text on the system clipboard as another program would, and lets the
// change notification arrive.
void copyText(const QString& text) {
    // This replaces the clipboard's content, and the processEvents call delivers the change
    // notification the window listens to.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    processEvents();
}

// Records through the service with "Quillarium" as the source, without the window, so it works
// even with monitoring off; it returns the new entry's id, or 0 with a warning when recording
// fails.
qint64 record(WindowFixture& fixture, const QString& text) {
    QString error;
    const auto entry = fixture.clipboard().record(text, QStringLiteral("Quillarium"), &error);
    if (!entry) {
        qWarning("not recorded: %s", qPrintable(error));
        return 0;
    }
    processEvents(3); // distinct last-used times keep the order certain
    return entry->id;
}

// Takes the first child label that can be selected with the mouse, and returns nullptr when there
// is none.
QLabel* statusLabel(MainWindow& window) {
    const auto labels = window.findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) {
            return label;
        }
    }
    return nullptr;
}

// The temporary status-bar message; it is empty once clearMessage has been called.
QString message(MainWindow& window) {
    return window.statusBar()->currentMessage();
}

QWidget* button(MainWindow& window, const QString& name) {
    return findNamed<QPushButton>(&window, name);
}

void showClipboardView(MainWindow& window) {
    findNamed<QComboBox>(&window, QStringLiteral("Note view"))->setCurrentIndex(ClipboardViewIndex);
    processEvents();
}

// The next modal dialog is answered with choice and logged as "title|text", the form the question
// column uses; any other dialog is logged as not a message box and closed, so the log comparison
// fails.
void answerBox(QMessageBox::StandardButton choice, QStringList* log) {
    answerNextModal([choice, log](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) {
            log->append(QStringLiteral("not a message box"));
            dialog->close();
            return;
        }
        log->append(box->windowTitle() + QLatin1Char('|') + box->text());
        // button(choice) has to exist in the box; Yes and No are the only choices passed.
        box->button(choice)->click();
    });
}

// Adds BEFORE INSERT and BEFORE UPDATE triggers, for example no_settings_INSERT and
// no_settings_UPDATE, that abort with "table is read-only", so every write to the table fails with
// that text while reads still work.
void breakTable(WindowFixture& fixture, const QString& table) {
    for (const QString& action : {QStringLiteral("INSERT"), QStringLiteral("UPDATE")}) {
        fixture.database().exec(QStringLiteral("CREATE TRIGGER no_%1_%2 BEFORE %2 ON %1 BEGIN "
                                               "SELECT RAISE(ABORT, 'table is read-only'); END")
                                    .arg(table, action));
    }
}

} // namespace

// init runs before each test function and before each data row, so every row starts from an empty
// system clipboard.
class ClipboardPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void recordsCopiedText_data();
    void recordsCopiedText();
    void skipsWhatMustNotBeRecorded_data();
    void skipsWhatMustNotBeRecorded();
    void historyIsShownSearchedAndCopiedBack();
    void deleteAndClearAskFirst_data();
    void deleteAndClearAskFirst();
    void lockedWindowKeepsRecordingButShowsNothing();
    void monitorAndRetentionControls();
    void failuresAreReported();

private:
    // A directory of its own whose "bus" path is never created, giving initTestCase a session bus
    // address that nothing listens on.
    QTemporaryDir m_noBus;
};

void ClipboardPanelTest::initTestCase() {
    // Setting a lock password also copies it to the desktop's secret store:
    // point that at a bus that does not exist so no real keyring is written.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QStringLiteral("unix:path=%1").arg(m_noBus.filePath(QStringLiteral("bus"))).toUtf8());
}

void ClipboardPanelTest::init() {
    // Every test starts from an empty system clipboard.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    // The notification of the clear is handled now, before any window exists, so no window created
    // later sees it as a copy.
    processEvents();
}

// In every row the history is the copied sequence after trimming: blank-only text is dropped, "
// alpha" trims to the stored "alpha" and moves it to the front, and "Alpha" and "alpha" stay two
// entries.
void ClipboardPanelTest::recordsCopiedText_data() {
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<QStringList>("history"); // most recently used first

    QTest::newRow("blanks around are dropped") << QStringList{QStringLiteral("  hello world \n")}
                                               << QStringList{QStringLiteral("hello world")};
    QTest::newRow("only blanks") << QStringList{QStringLiteral(" \n\t  ")} << QStringList{};
    QTest::newRow("same text refreshes its entry")
        << QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral(" alpha")}
        << QStringList{QStringLiteral("alpha"), QStringLiteral("beta")};
    QTest::newRow("case matters") << QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha")}
                                  << QStringList{QStringLiteral("alpha"), QStringLiteral("Alpha")};
}

void ClipboardPanelTest::recordsCopiedText() {
    QFETCH(QStringList, copied);
    QFETCH(QStringList, history);

    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    // Monitoring is stored before create(), so the window starts with the checkbox ticked.
    QVERIFY(fixture.clipboard().setMonitoringEnabled(true, &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    QVERIFY(findNamed<QCheckBox>(&window, QStringLiteral("Monitor clipboard"))->isChecked());

    // The cleared status bar lets the check below show that recording outside the Clipboard view
    // announced nothing.
    window.statusBar()->clearMessage();
    for (const QString& text : copied) {
        copyText(text);
        // The extra pause between copies keeps their last-used times distinct, so the order of the
        // history is certain.
        processEvents(3);
    }
    QCOMPARE(historyOf(fixture), history);
    QVERIFY(message(window).isEmpty()); // recording outside the Clipboard view says nothing
    const auto entries = fixture.clipboard().entries(&error);
    // Copies recorded from the clipboard carry the running application's name as their source,
    // unlike entries recorded by the helper with an explicit source.
    for (const ClipboardEntry& entry : entries) {
        QCOMPARE(entry.sourceApp, QCoreApplication::applicationName());
    }
}

// format is an extra MIME type set next to the text and value its data; windowsForm wraps a name
// in the form Qt uses for Windows clipboard formats; zero is four zero bytes and one is a byte of
// 1 then three zero bytes.
void ClipboardPanelTest::skipsWhatMustNotBeRecorded_data() {
    QTest::addColumn<QString>("format"); // extra format next to the text, "" for none
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("monitoring");
    QTest::addColumn<bool>("recorded");

    const QString windowsForm = QStringLiteral("application/x-qt-windows-mime;value=\"%1\"");
    const QByteArray zero(4, '\0');
    const QByteArray one("\x01\x00\x00\x00", 4);

    // The password hint stops recording only with the value "secret"; the monitor exclusion stops
    // it with any value, even empty; the history flag stops it with zero and allows it with one,
    // in either name form.
    QTest::newRow("plain text") << QString() << QByteArray() << true << true;
    QTest::newRow("monitoring off") << QString() << QByteArray() << false << false;
    QTest::newRow("password manager: secret")
        << QStringLiteral("x-kde-passwordManagerHint") << QByteArray("secret") << true << false;
    QTest::newRow("password manager: other hint")
        << QStringLiteral("x-kde-passwordManagerHint") << QByteArray("public") << true << true;
    QTest::newRow("excluded from monitors")
        << QStringLiteral("ExcludeClipboardContentFromMonitorProcessing") << zero << true << false;
    QTest::newRow("excluded from monitors, Qt's Windows form")
        << windowsForm.arg(QStringLiteral("ExcludeClipboardContentFromMonitorProcessing"))
        << QByteArray() << true << false;
    QTest::newRow("history not allowed")
        << windowsForm.arg(QStringLiteral("CanIncludeInClipboardHistory")) << zero << true << false;
    QTest::newRow("history not allowed, plain name")
        << QStringLiteral("CanIncludeInClipboardHistory") << zero << true << false;
    QTest::newRow("history allowed")
        << windowsForm.arg(QStringLiteral("CanIncludeInClipboardHistory")) << one << true << true;
}

void ClipboardPanelTest::skipsWhatMustNotBeRecorded() {
    QFETCH(QString, format);
    QFETCH(QByteArray, value);
    QFETCH(bool, monitoring);
    QFETCH(bool, recorded);

    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY(fixture.clipboard().setMonitoringEnabled(monitoring, &error));
    QVERIFY(fixture.create());

    // QClipboard takes ownership of the QMimeData given to setMimeData, so it is not deleted here.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("hunter2"));
    if (!format.isEmpty()) {
        data->setData(format, value);
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    processEvents();

    QCOMPARE(historyOf(fixture), recorded ? QStringList{QStringLiteral("hunter2")} : QStringList{});
    // Counting the table's rows directly makes a stored but unlisted entry fail the row too.
    QCOMPARE(
        fixture.database().scalar(QStringLiteral("SELECT COUNT(*) FROM clipboard_history")).toInt(),
        recorded ? 1 : 0);
}

void ClipboardPanelTest::historyIsShownSearchedAndCopiedBack() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY(fixture.clipboard().setMonitoringEnabled(true, &error));
    // Retention of 7 days is set before the entries are recorded, so each has an expiry that a
    // second recording would move.
    QVERIFY(fixture.clipboard().setRetentionDays(7, &error));
    const qint64 oldest = record(fixture, QStringLiteral("a recipe for cats"));
    record(fixture, QStringLiteral("second thing"));
    const qint64 newest = record(fixture, QStringLiteral("line one\nline two"));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();

    // Nothing of the history shows outside its view.
    QVERIFY(!button(window, QStringLiteral("Copy"))->isVisible());
    QVERIFY(button(window, QStringLiteral("Move to Trash"))->isVisible());

    showClipboardView(window);
    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    auto* title = findNamed<QLineEdit>(&window, QStringLiteral("Note title"));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    // The three recorded entries are listed, and the newest is selected and opened.
    QCOMPARE(list->count(), 3);
    for (const QString& name :
         {QStringLiteral("Copy"), QStringLiteral("Delete Item"), QStringLiteral("Clear History")}) {
        QVERIFY2(button(window, name)->isVisible() && button(window, name)->isEnabled(),
                 qPrintable(name));
    }
    for (const QString& name :
         {QStringLiteral("Pin"), QStringLiteral("Archive"), QStringLiteral("Restore"),
          QStringLiteral("Clear Scratchpad"), QStringLiteral("Convert to Note"),
          QStringLiteral("Move to Trash"), QStringLiteral("Import…"), QStringLiteral("Export…"),
          QStringLiteral("Export All…")}) {
        QVERIFY2(!button(window, name)->isVisible(), qPrintable(name));
    }

    // The newest entry opens read-only.
    QCOMPARE(title->text(), QStringLiteral("Clipboard"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("line one\nline two"));
    QVERIFY(title->isReadOnly());
    QVERIFY(editor->isReadOnly());
    // Each list row keeps its entry's id under Qt::UserRole.
    QCOMPARE(list->currentIndex().data(Qt::UserRole).toLongLong(), newest);
    QCOMPARE(statusLabel(window)->text(), QStringLiteral("3 results"));

    // A copy made while the view is shown appears at once.
    copyText(QStringLiteral("fresh copy"));
    // With monitoring on and the view shown, the new copy enters the list at once, making four
    // rows.
    QCOMPARE(list->count(), 4);
    QCOMPARE(historyOf(fixture).first(), QStringLiteral("fresh copy"));

    // Searching narrows the list.
    auto* search = findNamed<QLineEdit>(&window, QStringLiteral("Search notes"));
    // Only "a recipe for cats" contains the typed word, so one row is left.
    QTest::keyClicks(search, QStringLiteral("cats"));
    QCOMPARE(list->count(), 1);
    list->setCurrentRow(0);
    processEvents();
    QCOMPARE(editor->toPlainText(), QStringLiteral("a recipe for cats"));
    // The entry is read before Copy so its expiry and last use can be compared afterwards.
    const ClipboardEntry before = *fixture.clipboard().entry(oldest, &error);

    // Copy puts it back on the system clipboard without recording it again:
    // a recording would have moved its expiry, the touch moves only its last use.
    processEvents(5);
    QVERIFY(clickButton(&window, QStringLiteral("Copy")));
    processEvents();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a recipe for cats"));
    Q_EMIT QGuiApplication::clipboard()->dataChanged(); // as a platform reporting it late would
    processEvents();
    const ClipboardEntry after = *fixture.clipboard().entry(oldest, &error);
    QCOMPARE(after.expiresAt, before.expiresAt);
    QVERIFY(after.lastUsedAt > before.lastUsedAt);
    // Still four entries: the late notification did not add a row for the copied-back text.
    QCOMPARE(historyOf(fixture).size(), 4);
    search->clear();
    processEvents();
    // With the search cleared, the entry copied back is the first row, as it is now the most
    // recently used.
    QCOMPARE(list->rowData(0, Qt::UserRole).toLongLong(), oldest);

    // Text the user copies next is recorded as usual.
    copyText(QStringLiteral("typed elsewhere"));
    QCOMPARE(historyOf(fixture).first(), QStringLiteral("typed elsewhere"));

    // Back in a note view the note buttons return.
    findNamed<QComboBox>(&window, QStringLiteral("Note view"))->setCurrentIndex(0);
    processEvents();
    QVERIFY(!button(window, QStringLiteral("Copy"))->isVisible());
    QVERIFY(button(window, QStringLiteral("Pin"))->isVisible());
    QVERIFY(button(window, QStringLiteral("Export All…"))->isVisible());
    // No note is open again: nothing typed there could be kept.
    QVERIFY(title->isReadOnly());
    QVERIFY(title->text().isEmpty());
}

// question is the "title|text" that answerBox logs; remaining is the history afterwards, newest
// first; outcome is the text that both the status label and the status bar show after a confirmed
// delete or clear.
void ClipboardPanelTest::deleteAndClearAskFirst_data() {
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("outcome");

    const QString deleteQuestion =
        QStringLiteral("Delete clipboard item|Delete this clipboard item?");
    const QString clearQuestion =
        QStringLiteral("Clear clipboard history|Delete all clipboard history?");
    const QStringList both{QStringLiteral("newer"), QStringLiteral("older")};
    QTest::newRow("delete, no") << QStringLiteral("Delete Item") << false << deleteQuestion << both
                                << QString();
    QTest::newRow("delete, yes") << QStringLiteral("Delete Item") << true << deleteQuestion
                                 << QStringList{QStringLiteral("older")}
                                 << QStringLiteral("Clipboard item deleted");
    QTest::newRow("clear, no") << QStringLiteral("Clear History") << false << clearQuestion << both
                               << QString();
    QTest::newRow("clear, yes") << QStringLiteral("Clear History") << true << clearQuestion
                                << QStringList{} << QStringLiteral("Clipboard history cleared");
}

void ClipboardPanelTest::deleteAndClearAskFirst() {
    QFETCH(QString, buttonText);
    QFETCH(bool, confirm);
    QFETCH(QString, question);
    QFETCH(QStringList, remaining);
    QFETCH(QString, outcome);

    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    // "older" is recorded first, so "newer" is the first entry and the one deleted by "Delete
    // Item".
    record(fixture, QStringLiteral("older"));
    record(fixture, QStringLiteral("newer"));
    QVERIFY(fixture.create()); // monitoring stays off: the stored history still works
    MainWindow& window = fixture.window();
    showClipboardView(window);

    QStringList log;
    answerBox(confirm ? QMessageBox::Yes : QMessageBox::No, &log);
    QVERIFY(clickButton(&window, buttonText));
    // The longer pause lets the box be answered and the list be refreshed before anything is
    // checked.
    processEvents(30);

    QCOMPARE(log, QStringList{question});
    QCOMPARE(historyOf(fixture), remaining);
    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    QCOMPARE(list->count(), remaining.size());
    // Declined rows show no outcome, so the status is checked only after Yes.
    if (confirm) {
        QCOMPARE(statusLabel(window)->text(), outcome);
        QCOMPARE(message(window), outcome);
    }
    // What is left shows its first entry again; an empty history shows nothing.
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    QCOMPARE(editor->toPlainText(), remaining.isEmpty() ? QString() : remaining.first());
    // Copy stays enabled only while the history still holds an entry.
    QCOMPARE(button(window, QStringLiteral("Copy"))->isEnabled(), !remaining.isEmpty());
}

void ClipboardPanelTest::lockedWindowKeepsRecordingButShowsNothing() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY(fixture.clipboard().setMonitoringEnabled(true, &error));
    record(fixture, QStringLiteral("before the lock"));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    showClipboardView(window);
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("before the lock"));

    // The password is set after create(), so the window starts unlocked and the lock comes from
    // the menu action below.
    QVERIFY(fixture.security().setLockPassword(QStringLiteral("pw"), &error));
    auto* lockButton = findNamed<QToolButton>(&window, QStringLiteral("Lock"));
    lockButton->menu()->actions().first()->trigger(); // "Lock Now"
    processEvents();

    // Once locked, the editor and the list are emptied and every history control is disabled.
    QVERIFY(editor->toPlainText().isEmpty());
    QCOMPARE(list->count(), 0);
    for (const QString& name :
         {QStringLiteral("Copy"), QStringLiteral("Delete Item"), QStringLiteral("Clear History")}) {
        QVERIFY2(!button(window, name)->isEnabled(), qPrintable(name));
    }
    QVERIFY(!findNamed<QCheckBox>(&window, QStringLiteral("Monitor clipboard"))->isEnabled());
    QVERIFY(!findNamed<QComboBox>(&window, QStringLiteral("Clipboard retention"))->isEnabled());

    // Recorded, but not shown behind the overlay.
    copyText(QStringLiteral("copied while locked"));
    // Monitoring goes on while locked: the copy is stored, though the list and the editor stay
    // empty.
    QCOMPARE(historyOf(fixture).first(), QStringLiteral("copied while locked"));
    QCOMPARE(list->count(), 0);
    QVERIFY(editor->toPlainText().isEmpty());

    auto* field = findNamed<QLineEdit>(&window, QStringLiteral("Unlock password"));
    // Typing the password and pressing Return unlocks; the list then shows both entries, with the
    // newest, made while locked, opened.
    QTest::keyClicks(field, QStringLiteral("pw"));
    QTest::keyClick(field, Qt::Key_Return);
    processEvents();
    QCOMPARE(list->count(), 2);
    QCOMPARE(editor->toPlainText(), QStringLiteral("copied while locked"));
    QVERIFY(button(window, QStringLiteral("Copy"))->isEnabled());
}

void ClipboardPanelTest::monitorAndRetentionControls() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    // 14 days is not one of the combo box's choices; the box then shows "Keep 30 days" while the
    // stored value stays 14 until the user picks one.
    QVERIFY(fixture.clipboard().setRetentionDays(14, &error)); // not offered
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* monitor = findNamed<QCheckBox>(&window, QStringLiteral("Monitor clipboard"));
    auto* retention = findNamed<QComboBox>(&window, QStringLiteral("Clipboard retention"));
    QCOMPARE(retention->currentText(), QStringLiteral("Keep 30 days"));
    QCOMPARE(fixture.clipboard().retentionDays(), 14);

    QVERIFY(!monitor->isChecked());
    // Each click stores the new state at once and reports it in the status bar; while monitoring
    // is off, a copy is not recorded.
    monitor->click();
    QVERIFY(fixture.clipboard().monitoringEnabled());
    QCOMPARE(message(window), QStringLiteral("Clipboard monitoring on"));
    copyText(QStringLiteral("now recorded"));
    QCOMPARE(historyOf(fixture), QStringList{QStringLiteral("now recorded")});
    monitor->click();
    QVERIFY(!fixture.clipboard().monitoringEnabled());
    QCOMPARE(message(window), QStringLiteral("Clipboard monitoring off"));
    copyText(QStringLiteral("not recorded"));
    QCOMPARE(historyOf(fixture), QStringList{QStringLiteral("now recorded")});

    // Outside the Clipboard view the list is left alone.
    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    // The list gets a single row that no clipboard refresh would produce, so a reload caused by
    // changing the retention outside the Clipboard view would change its count.
    quillarium::ui::windows::NoteListRow marker;
    marker.text = QStringLiteral("marker");
    list->noteModel()->reset({marker}, 1);
    // "Keep forever" is stored as 0 days and "Keep 1 day" as 1.
    retention->setCurrentIndex(retention->findText(QStringLiteral("Keep forever")));
    QCOMPARE(fixture.clipboard().retentionDays(), 0);
    QCOMPARE(message(window), QStringLiteral("Clipboard retention updated"));
    QCOMPARE(list->count(), 1);
    retention->setCurrentIndex(retention->findText(QStringLiteral("Keep 1 day")));
    QCOMPARE(fixture.clipboard().retentionDays(), 1);

    window.statusBar()->clearMessage();
    window.retentionChanged(); // the stored value again: nothing to say
    QVERIFY(message(window).isEmpty());
}

// Each failure is made by breakTable, so the trigger's "table is read-only" text reaches the
// status messages.
void ClipboardPanelTest::failuresAreReported() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    QVERIFY(fixture.clipboard().setMonitoringEnabled(true, &error));
    QVERIFY(fixture.clipboard().setRetentionDays(90, &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();

    breakTable(fixture, QStringLiteral("clipboard_history"));
    // The copy cannot be stored: the status bar gives the record error, and the history stays
    // empty.
    copyText(QStringLiteral("cannot be stored"));
    QVERIFY2(message(window).startsWith(QStringLiteral("Clipboard record failed: ")) &&
                 message(window).contains(QStringLiteral("table is read-only")),
             qPrintable(message(window)));
    QVERIFY(historyOf(fixture).isEmpty());

    breakTable(fixture, QStringLiteral("settings"));
    auto* monitor = findNamed<QCheckBox>(&window, QStringLiteral("Monitor clipboard"));
    // Monitoring was on, so the click tries to store off; the write fails and the checkbox returns
    // to checked, the stored state.
    monitor->click();
    QVERIFY(monitor->isChecked());
    QVERIFY2(message(window).startsWith(QStringLiteral("Monitoring setting failed: ")),
             qPrintable(message(window)));

    auto* retention = findNamed<QComboBox>(&window, QStringLiteral("Clipboard retention"));
    retention->setCurrentIndex(retention->findText(QStringLiteral("Keep 7 days")));
    // The failed retention write puts the combo box back on the stored "Keep 90 days".
    QCOMPARE(retention->currentText(), QStringLiteral("Keep 90 days"));
    QVERIFY2(message(window).startsWith(QStringLiteral("Retention setting failed: ")) &&
                 message(window).contains(QStringLiteral("table is read-only")),
             qPrintable(message(window)));
}

// QTEST_MAIN creates the application and runs ClipboardPanelTest; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ClipboardPanelTest)
#include "tst_clipboard_panel.moc"
