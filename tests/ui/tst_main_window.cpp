// The main window as start-up builds it: its size limits, the initial state
// of the tool-row selectors, a locked start, the button row and the tab order.

#include "core/services/SecurityService.h"
#include "support/WindowFixture.h"

#include "ui/windows/NoteListView.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <set>

using quillarium::ui::windows::NoteListView;
using namespace quillarium;
using namespace quillarium::tests;
using ui::windows::MainWindow;

namespace {

// Records every write to the settings table, so a test can tell which
// handlers stored something while the window was built.
void recordSettingWrites(TestDatabase& database) {
    // Both triggers log NEW.key, so an upsert that takes the DO UPDATE branch is counted as well
    // as a plain insert, and a key written twice leaves two rows. Callers install them only after
    // seeding their own values, so those seed writes are never counted.
    database.exec(QStringLiteral("CREATE TABLE setting_writes (key TEXT)"));
    database.exec(QStringLiteral("CREATE TRIGGER setting_insert AFTER INSERT ON settings BEGIN "
                                 "INSERT INTO setting_writes VALUES (NEW.key); END"));
    database.exec(QStringLiteral("CREATE TRIGGER setting_update AFTER UPDATE ON settings BEGIN "
                                 "INSERT INTO setting_writes VALUES (NEW.key); END"));
}

// Counts the rows logged for one key since the triggers were installed. Zero means no code path
// inserted or updated that key while the window was built. It reads the log table, so
// recordSettingWrites must have run on the same database first.
int settingWrites(TestDatabase& database, const QString& key) {
    return database
        .scalar(QStringLiteral("SELECT COUNT(*) FROM setting_writes WHERE key = ?"), {key})
        .toInt();
}

// The ON CONFLICT(key) clause turns a second call for the same key into an overwrite instead of a
// constraint failure. This needs key to be unique in the settings table.
void storeSetting(TestDatabase& database, const QString& key, const QString& value) {
    database.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) "
                                 "DO UPDATE SET value = excluded.value"),
                  {key, value});
}

// Reads back the raw stored text, so a test can compare it with what it seeded before the window
// existed.
QString storedSetting(TestDatabase& database, const QString& key) {
    return database.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key})
        .toString();
}

// Searches only the window's own action list, not the entries inside its menus. Each shortcut is
// compared as a whole sequence with the PortableText parse of the given keys. The first match is
// returned, and nullptr means no window-level action has that shortcut.
QAction* shortcutAction(QWidget* window, const QString& keys) {
    const auto actions = window->actions();
    for (QAction* action : actions) {
        if (action->shortcut() == QKeySequence::fromString(keys, QKeySequence::PortableText))
            return action;
    }
    return nullptr;
}

} // namespace

// Each private slot is a QtTest test function. A slot ending in _data feeds rows to the test of
// the same name without the suffix. Every test builds its own WindowFixture, so no window or
// database is shared between tests.
class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void widgetTreeAndSizeLimits();
    void storedValuesWithoutItemKeepTheirSettings();
    void monitoringStoredOnStartsChecked();
    void lockedDatabaseOpensLocked();
    void ctrlFSelectsTheSearchText();
    void moveToTrashSitsAtTheRightEnd();
    void tabOrderFollowsTheChain();
    void rowsFitAtDefaultAndMinimumSize_data();
    void rowsFitAtDefaultAndMinimumSize();
};

// The note is created and retitled before create(), so the one tab counted below comes from
// start-up. Its 300-character title is what could otherwise widen the window past its minimum.
void MainWindowTest::widgetTreeAndSizeLimits() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    auto note = fixture.notes().createNote(&error);
    QVERIFY2(note, qPrintable(error));
    // A very long title makes a very wide tab label.
    QVERIFY(fixture.notes().updateNote(note->id, QString(300, QLatin1Char('W')),
                                       QStringLiteral("<p>body</p>"), &error));
    // The window is built only after the database holds the note.
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();

    QCOMPARE(window.windowTitle(), QStringLiteral("Quillarium"));
    // This minimum is what the 300x200 resize below is clamped to.
    QCOMPARE(window.minimumSize(), QSize(640, 400));
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("lockOverlay")));
    // With no lock credential stored, the lock overlay exists but stays hidden.
    QVERIFY(!window.findChild<QWidget*>(QStringLiteral("lockOverlay"))->isVisible());

    auto* view = findNamed<QComboBox>(&window, QStringLiteral("Note view"));
    QVERIFY(view);
    QStringList views;
    // Item texts are collected in index order, so the comparison checks both the entries and their
    // order.
    for (int i = 0; i < view->count(); ++i)
        views << view->itemText(i);
    QCOMPARE(views,
             (QStringList{"Active", "Pinned", "Archived", "Trash", "Scratchpad", "Clipboard"}));
    auto* search = findNamed<QLineEdit>(&window, QStringLiteral("Search notes"));
    QVERIFY(search);
    QCOMPARE(search->placeholderText(), QStringLiteral("Search all notes"));
    auto* folderFilter = findNamed<QComboBox>(&window, QStringLiteral("Folder filter"));
    QVERIFY(folderFilter);
    QCOMPARE(folderFilter->itemText(0), QStringLiteral("All folders"));
    // The data values are -1 for every folder and 0 for no folder. openFilesIntoFolder in the
    // menus tests expects both of these choices to import into folder id 0.
    QCOMPARE(folderFilter->itemData(0).toLongLong(), -1);
    QCOMPARE(folderFilter->itemText(1), QStringLiteral("Unassigned"));
    QCOMPARE(folderFilter->itemData(1).toLongLong(), 0);
    QVERIFY(findNamed<QPushButton>(&window, QStringLiteral("Import…")));
    QCOMPARE(findNamed<QPushButton>(&window, QStringLiteral("Import…"))->toolTip(),
             QStringLiteral("Import notes from TXT, Markdown, or HTML files"));
    // Each of these shortcuts must use the application-wide context, so it fires whichever widget
    // of the application has focus.
    for (const char* keys : {"Ctrl+Shift+P", "Ctrl+Shift+H", "Ctrl+F"}) {
        QAction* action = shortcutAction(&window, QString::fromLatin1(keys));
        QVERIFY2(action, keys);
        QCOMPARE(action->shortcutContext(), Qt::ApplicationShortcut);
    }

    // The open note's tab carries the long title; a narrow window stays narrow.
    auto* tabs = findNamed<QTabBar>(&window, QStringLiteral("Open notes"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 1);
    // 300x200 is smaller than the 640x400 minimum in both directions, so the window must land
    // exactly on the minimum. If it ends up larger, the long tab label has pushed the minimum up.
    window.resize(300, 200);
    processEvents(20);
    QCOMPARE(window.size(), QSize(640, 400));
    // Growing above the minimum is honoured exactly.
    window.resize(700, 450);
    processEvents(20);
    QCOMPARE(window.width(), 700);
    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    QVERIFY(list);
    // At 700 px wide the note list keeps at least 190 px.
    QVERIFY(list->width() >= 190);
}

// Neither 14 retention days nor 7 auto-lock minutes matches an item of its combo box. The combos
// must show their fallback entries, and the stored values must stay as seeded. The write log is
// installed after seeding, so any count above zero means start-up wrote one of these keys.
void MainWindowTest::storedValuesWithoutItemKeepTheirSettings() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    storeSetting(fixture.database(), QStringLiteral("clipboard_retention_days"),
                 QStringLiteral("14"));
    storeSetting(fixture.database(), QStringLiteral("auto_lock_minutes"), QStringLiteral("7"));
    recordSettingWrites(fixture.database());
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();

    auto* retention = findNamed<QComboBox>(&window, QStringLiteral("Clipboard retention"));
    auto* autoLock = findNamed<QComboBox>(&window, QStringLiteral("Auto-lock interval"));
    QVERIFY(retention && autoLock);
    QCOMPARE(retention->currentText(), QStringLiteral("Keep 30 days"));
    QCOMPARE(autoLock->currentText(), QStringLiteral("Auto-lock: Never"));
    // Their handlers did not run: nothing was stored over the odd values.
    QCOMPARE(storedSetting(fixture.database(), QStringLiteral("clipboard_retention_days")),
             QStringLiteral("14"));
    QCOMPARE(storedSetting(fixture.database(), QStringLiteral("auto_lock_minutes")),
             QStringLiteral("7"));
    QCOMPARE(settingWrites(fixture.database(), QStringLiteral("clipboard_retention_days")), 0);
    QCOMPARE(settingWrites(fixture.database(), QStringLiteral("auto_lock_minutes")), 0);
    // Monitoring is off by default, so its handler did not run either.
    QCOMPARE(settingWrites(fixture.database(), QStringLiteral("clipboard_monitoring")), 0);
    // clipboard_monitoring was never stored, so the box starts unchecked and no write is expected
    // for it.
    QVERIFY(!findNamed<QCheckBox>(&window, QStringLiteral("Monitor clipboard"))->isChecked());
}

// Monitoring is seeded as "1" and retention as 90, which has its own item. Checking the box at
// start-up runs its handler exactly once, and the handler writes the same "1" back. The write is
// counted as an UPDATE by the trigger.
void MainWindowTest::monitoringStoredOnStartsChecked() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    storeSetting(fixture.database(), QStringLiteral("clipboard_monitoring"), QStringLiteral("1"));
    storeSetting(fixture.database(), QStringLiteral("clipboard_retention_days"),
                 QStringLiteral("90"));
    recordSettingWrites(fixture.database());
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();

    auto* monitor = findNamed<QCheckBox>(&window, QStringLiteral("Monitor clipboard"));
    QVERIFY(monitor);
    QVERIFY(monitor->isChecked());
    QCOMPARE(findNamed<QComboBox>(&window, QStringLiteral("Clipboard retention"))->currentText(),
             QStringLiteral("Keep 90 days"));
    // The handler ran once and stored the same value again.
    QCOMPARE(settingWrites(fixture.database(), QStringLiteral("clipboard_monitoring")), 1);
    QCOMPARE(storedSetting(fixture.database(), QStringLiteral("clipboard_monitoring")),
             QStringLiteral("1"));
}

void MainWindowTest::lockedDatabaseOpensLocked() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    auto note = fixture.notes().createNote(&error);
    QVERIFY2(note, qPrintable(error));
    QVERIFY(fixture.notes().updateNote(note->id, QStringLiteral("Secret plans"),
                                       QStringLiteral("<p>hidden</p>"), &error));
    // Storing any salt with its derived hash creates a lock credential, and the window then starts
    // behind the lock overlay.
    const QByteArray salt("0123456789abcdef");
    QVERIFY(fixture.database().repository().setAppLockCredential(
        salt, core::services::SecurityService::deriveHash(salt, QStringLiteral("pw")), &error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    // Key clicks are delivered only to an active window, so the test waits for activation before
    // pressing Ctrl+F.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto* overlay = window.findChild<QWidget*>(QStringLiteral("lockOverlay"));
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    // While locked, the note created above is not listed and its title is not shown.
    QCOMPARE(list->count(), 0);
    QVERIFY(findNamed<QLineEdit>(&window, QStringLiteral("Note title"))->text().isEmpty());

    auto* search = findNamed<QLineEdit>(&window, QStringLiteral("Search notes"));
    // Behind the lock, Ctrl+F must not move focus into the search field.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    processEvents();
    QVERIFY(window.focusWidget() != search);
    QVERIFY(!search->hasFocus());
}

// The search field is given text and then loses focus, so Ctrl+F has both focus and selection to
// change.
void MainWindowTest::ctrlFSelectsTheSearchText() {
    WindowFixture fixture;
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto* search = findNamed<QLineEdit>(&window, QStringLiteral("Search notes"));
    auto* title = findNamed<QLineEdit>(&window, QStringLiteral("Note title"));
    search->setText(QStringLiteral("lentil"));
    title->setFocus();
    processEvents();
    QVERIFY(!search->hasFocus());

    // Ctrl+F focuses the search field and selects all of it, so the next typing replaces the old
    // query.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    processEvents();
    QVERIFY(search->hasFocus());
    QCOMPARE(search->selectedText(), QStringLiteral("lentil"));
    // Typing replaces the whole search text.
    QTest::keyClicks(search, QStringLiteral("soup"));
    QCOMPARE(search->text(), QStringLiteral("soup"));
}

void MainWindowTest::moveToTrashSitsAtTheRightEnd() {
    WindowFixture fixture;
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    auto* trash = findNamed<QPushButton>(&window, QStringLiteral("Move to Trash"));
    QVERIFY(trash);
    QWidget* pane = trash->parentWidget();
    // At the pane's right edge at every width, after every other control of the row.
    for (int width : {1400, 640}) {
        window.resize(width, 600);
        processEvents(20);
        // QRect::right() is x + width - 1, so it equals pane width - 1 only when the button
        // touches the pane's right edge.
        QCOMPARE(trash->geometry().right(), pane->width() - 1);
        int rowEnd = 0;
        // Only direct children of the button's own pane are compared, and only the visible ones
        // that share the button's y, which places them in the same row.
        const auto buttons = pane->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
        for (QPushButton* button : buttons) {
            if (button != trash && button->isVisible() && button->y() == trash->y())
                rowEnd = qMax(rowEnd, button->geometry().right());
        }
        // At least one other button must sit in the row. Otherwise the next check would pass on an
        // empty row.
        QVERIFY(rowEnd > 0);
        // Every other button in the row ends left of where the trash button starts, so the two
        // never overlap.
        QVERIFY(rowEnd < trash->x());
    }
}

// Widgets are looked up by the names below, and the list order is the tab order expected. A
// missing name fails at once with that name as the message.
void MainWindowTest::tabOrderFollowsTheChain() {
    WindowFixture fixture;
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();

    const QStringList names{"New note",
                            "Import…",
                            "Export…",
                            "Export All…",
                            "Note view",
                            "Search notes",
                            "Monitor clipboard",
                            "Clipboard retention",
                            "Lock",
                            "Auto-lock interval",
                            "Clear clipboard on lock",
                            "Folder filter",
                            "New Folder",
                            "Rename Folder",
                            "Delete Folder",
                            "Note list",
                            "Open notes",
                            "Note title",
                            "Note body",
                            "Note folder",
                            "Pin",
                            "Archive",
                            "Restore",
                            "Move to Trash"};
    QList<QWidget*> expected;
    for (const QString& name : names) {
        QWidget* widget = findWidgetNamed(&window, name);
        QVERIFY2(widget, qPrintable(name));
        expected << widget;
    }
    // The set answers membership for each widget the walk passes.
    const std::set<QWidget*> members(expected.begin(), expected.end());

    // Walk the focus chain from the first control, keeping only the chain's members.
    QList<QWidget*> walked{expected.first()};
    QWidget* widget = expected.first()->nextInFocusChain();
    // The walk stops when the chain wraps back to the first control. The 2000-step cap ends it if
    // the chain never returns there.
    for (int step = 0; step < 2000 && widget != expected.first(); ++step) {
        // Widgets outside the list are skipped, so unrelated widgets placed between members do not
        // fail the test. The contains check keeps only the first visit of each member.
        if (members.count(widget) && !walked.contains(widget))
            walked << widget;
        widget = widget->nextInFocusChain();
    }
    QStringList walkedNames;
    for (QWidget* w : walked)
        walkedNames << names.at(expected.indexOf(w));
    QCOMPARE(walkedNames, names);
}

// The two rows cover the default size, 860x560, and the minimum size, 640x400, that
// widgetTreeAndSizeLimits checks.
void MainWindowTest::rowsFitAtDefaultAndMinimumSize_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("default") << QSize(860, 560);
    QTest::newRow("minimum") << QSize(640, 400);
}

void MainWindowTest::rowsFitAtDefaultAndMinimumSize() {
    QFETCH(QSize, size);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    QString error;
    // An open note adds the tab bar: the least room for the rows.
    QVERIFY2(fixture.notes().createNote(&error), qPrintable(error));
    QVERIFY(fixture.create());
    MainWindow& window = fixture.window();
    window.resize(size);
    processEvents(20);
    // The window must accept the requested size exactly. Otherwise the row checks would run at a
    // different size than the row name says.
    QCOMPARE(window.size(), size);
    QVERIFY(findNamed<QTabBar>(&window, QStringLiteral("Open notes"))->isVisible());
    // The search field keeps at least 160 px at both sizes.
    QVERIFY(findNamed<QLineEdit>(&window, QStringLiteral("Search notes"))->width() >= 160);

    // The top bar, the formatting toolbar and the editor pane, which holds the
    // action row between the editor and the status label.
    for (const char* member : {"New note", "B", "Move to Trash"}) {
        // Each named control is used only to reach its parent, which is the row whose other
        // children are checked.
        QWidget* row = findWidgetNamed(&window, QString::fromUtf8(member))->parentWidget();
        QList<QWidget*> shown;
        // Hidden children are left out. They take no room and may have stale geometry.
        for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                shown << child;
        }
        for (QWidget* child : shown) {
            // The child's origin is mapped into window coordinates, so a control pushed out of any
            // ancestor's view shows up as outside the window rectangle.
            const QRect placed(child->mapTo(&window, QPoint(0, 0)), child->size());
            // The failure message has the form "<accessible name>/<text>@<width>", so a failure
            // names the control and the row size.
            const QString name = child->accessibleName() + QLatin1Char('/') +
                                 child->property("text").toString() + QLatin1Char('@') +
                                 QString::number(size.width());
            QVERIFY2(window.rect().contains(placed), qPrintable(name));
            // Only buttons and combo boxes must get at least their minimum size hint. A smaller
            // size would clip their text.
            if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child)) {
                QVERIFY2(child->width() >= child->minimumSizeHint().width(), qPrintable(name));
                QVERIFY2(child->height() >= child->minimumSizeHint().height(), qPrintable(name));
            }
            // Controls of a row never cover one another.
            for (QWidget* other : shown) {
                // All shown widgets share one parent, so their geometries are in the same
                // coordinates and can be compared directly.
                QVERIFY2(other == child || !child->geometry().intersects(other->geometry()),
                         qPrintable(name));
            }
        }
    }
}

// QTEST_MAIN supplies main() for this test class. The moc include is needed because a Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
