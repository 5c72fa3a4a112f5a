// The note list as a window onto large listings: rows read in windows, a save
// that moves one row, and search results that arrive from another thread.
#include "support/WindowFixture.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/NoteListModel.h"
#include "ui/windows/NoteListView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

using namespace quillarium;
using namespace quillarium::tests;
using core::models::NoteView;
using ui::windows::MainWindow;
using ui::windows::NoteListView;

namespace {

// Builds a UTC timestamp at 10:MM on one fixed day, with the minute zero-padded to two digits (5
// gives "2024-03-01T10:05:00.000Z"), so for minutes 0 to 59 a larger minute is later both as text
// and as time.
QString timeText(int minute) {
    return QStringLiteral("2024-03-01T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0'));
}

// Creates a note through the notes service, then overwrites its date and flags in the database, so
// each test decides the listing order by minute alone; returns 0 and logs the error if creation or
// the first update fails.
qint64 addNote(WindowFixture& fixture, const QString& title, const QString& body, int minute,
               bool pinned = false, bool archived = false) {
    QString error;
    auto notes = fixture.notes();
    auto note = notes.createNote(&error);
    if (!note ||
        !notes.updateNote(note->id, title, QStringLiteral("<p>%1</p>").arg(body), &error)) {
        qWarning("note setup failed: %s", qPrintable(error));
        return 0;
    }
    // Runs after updateNote, so this updated_at replaces the one the service stored; a pinned or
    // archived note is set up the same way.
    fixture.database().exec(
        QStringLiteral("UPDATE notes SET updated_at = ?, is_pinned = ?, is_archived = ? "
                       "WHERE id = ?"),
        {timeText(minute), pinned, archived, note->id});
    return note->id;
}

// Takes the text before the first newline of each row, so a row "Note 1\nbody" yields "Note 1";
// only rows counted by count() are read.
QStringList rowTitles(const NoteListView* list) {
    QStringList titles;
    for (int i = 0; i < list->count(); ++i)
        titles << list->rowText(i).section(QLatin1Char('\n'), 0, 0);
    return titles;
}

// Finds the window's widgets by their accessible names; tests call complete() first, because any
// lookup may yield null and the helpers dereference them without checking.
struct Ui {
    explicit Ui(MainWindow& window)
        : window(window)
        , list(findNamed<NoteListView>(&window, QStringLiteral("Note list")))
        , view(findNamed<QComboBox>(&window, QStringLiteral("Note view")))
        , search(findNamed<QLineEdit>(&window, QStringLiteral("Search notes")))
        , title(findNamed<QLineEdit>(&window, QStringLiteral("Note title")))
        , editor(findNamed<QTextEdit>(&window, QStringLiteral("Note body"))) {
        // The status label is the QLabel whose interaction flags are exactly
        // TextSelectableByMouse; if several match, the last one found wins.
        const auto labels = window.findChildren<QLabel*>();
        for (QLabel* label : labels) {
            if (label->textInteractionFlags() == Qt::TextSelectableByMouse)
                status = label;
        }
    }
    bool complete() const { return list && view && search && title && editor && status; }
    // The note id is kept under Qt::UserRole; with no current row the invalid index gives a null
    // variant, which converts to 0.
    qint64 currentId() const { return list->currentIndex().data(Qt::UserRole).toLongLong(); }

    MainWindow& window;
    NoteListView* list;
    QComboBox* view;
    QLineEdit* search;
    QLineEdit* title;
    QTextEdit* editor;
    QLabel* status = nullptr;
};

// Counts the times the list was filled anew.
struct ResetCounter {
    // The member QObject is the connection's context, so the connection is dropped when the
    // counter goes out of scope and the lambda never runs with a dangling this.
    explicit ResetCounter(NoteListView* list) {
        QObject::connect(list->model(), &QAbstractItemModel::modelReset, &context,
                         [this, list] { shown.append(rowTitles(list).join(QLatin1Char('|'))); });
    }
    QObject context;
    // Each reset appends the titles joined by '|', so a reset to an empty list appends "".
    QStringList shown; // the rows after each reset
};

} // namespace

class NoteListWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysFasterThanResults();
    void slowResultsStillFollowTheLastKey();
    void saveUpdatesItsRowInPlace_data();
    void saveUpdatesItsRowInPlace();
    void longListsAreReadInWindows();
    void nothingArrivesWhileLocked();
    void closingWithASearchInFlight();
};

// Every note is archived, so the default view lists nothing, while the search still finds them.
void NoteListWindowsTest::keysFasterThanResults() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    addNote(fixture, QStringLiteral("Apple pie"), QStringLiteral("apples"), 1, false, true);
    const qint64 apricot = addNote(fixture, QStringLiteral("Apricot jam"),
                                   QStringLiteral("apricot apricot"), 2, false, true);
    addNote(fixture, QStringLiteral("Banana"), QStringLiteral("bread"), 3, false, true);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.list->count(), 0); // all archived: nothing is open
    ResetCounter resets(ui.list);

    // Every key starts a search; only the last one's results are ever shown,
    // and its best hit is opened, as the first key would open it.
    QTest::keyClicks(ui.search, QStringLiteral("apr"));
    // The search is still running right after typing, so results are delivered asynchronously.
    QVERIFY(ui.window.isSearching());
    QVERIFY(waitForSearch(ui.window));
    // Three keys were typed but only one reset happened: results of the shorter queries never
    // replaced the list.
    QCOMPARE(resets.shown, QStringList{"Apricot jam"});
    QCOMPARE(ui.currentId(), apricot);
    QCOMPARE(ui.title->text(), QStringLiteral("Apricot jam"));
    QCOMPARE(ui.status->text(), QStringLiteral("1 result"));

    // Typing on to no hit at all: "No matches", the note stays open.
    QTest::keyClicks(ui.search, QStringLiteral("xq"));
    QVERIFY(waitForSearch(ui.window));
    // The second entry is the reset to the empty result set for "aprxq"; the open note is not
    // closed by it.
    QCOMPARE(resets.shown, (QStringList{"Apricot jam", ""}));
    QCOMPARE(ui.status->text(), QStringLiteral("No matches"));
    QCOMPARE(ui.title->text(), QStringLiteral("Apricot jam"));

    // Clearing the box lists the view again at once.
    ui.search->clear();
    QVERIFY(!ui.window.isSearching());
    // Clearing returns to the view, which has no unarchived notes, without waiting for a search.
    QCOMPARE(ui.status->text(), QStringLiteral("No notes"));
}

// All thirty notes contain "alpha" and would match "a", "al" and "alp"; only "Only alps" matches
// the final "alps".
void NoteListWindowsTest::slowResultsStillFollowTheLastKey() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    for (int i = 0; i < 30; ++i)
        addNote(fixture, QStringLiteral("Note %1 alpha").arg(i),
                QStringLiteral("alpha beta gamma %1").arg(i), i);
    addNote(fixture, QStringLiteral("Only alps"), QStringLiteral("alps"), 40);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    // Results may arrive between keys: whatever arrived, the list ends with
    // the last query's hits and the highlights of its words.
    for (const QChar key : QStringLiteral("alps")) {
        QTest::keyClicks(ui.search, QString(key));
        // A 1 ms wait lets results of earlier keys arrive in between, which the check below must
        // tolerate.
        QTest::qWait(1);
    }
    QVERIFY(waitForSearch(ui.window));
    QCOMPARE(rowTitles(ui.list), QStringList{"Only alps"});
    QCOMPARE(ui.title->text(), QStringLiteral("Only alps"));
    QCOMPARE(ui.currentId(), ui.list->rowData(0, Qt::UserRole).toLongLong());
    // One extra selection: the single occurrence of the one query word in the body "alps".
    QCOMPARE(ui.editor->extraSelections().size(), 1);
}

// View index 0 lists active notes, 1 pinned and 2 archived; the expected "after" list puts the
// saved note, now newest and with "X" appended, first within its group, pinned notes ahead of the
// rest.
void NoteListWindowsTest::saveUpdatesItsRowInPlace_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("edited"); // title of the note edited
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    const QStringList active{"Pinned new", "Pinned old", "Plain new", "Plain mid", "Plain old"};
    // "Plain old" at minute 1 becomes the newest note, but still follows the two pinned notes.
    QTest::newRow("Active, unpinned: after the pinned")
        << 0 << QString() << "Plain old" << active
        << QStringList{"Pinned new", "Pinned old", "Plain oldX", "Plain new", "Plain mid"};
    QTest::newRow("Active, pinned: first")
        << 0 << QString() << "Pinned old" << active
        << QStringList{"Pinned oldX", "Pinned new", "Plain new", "Plain mid", "Plain old"};
    QTest::newRow("Active, already first")
        << 0 << QString() << "Pinned new" << active
        << QStringList{"Pinned newX", "Pinned old", "Plain new", "Plain mid", "Plain old"};
    QTest::newRow("Pinned") << 1 << QString() << "Pinned old"
                            << QStringList{"Pinned new", "Pinned old"}
                            << QStringList{"Pinned oldX", "Pinned new"};
    QTest::newRow("Archived") << 2 << QString() << "Archived old"
                              << QStringList{"Archived new", "Archived old"}
                              << QStringList{"Archived oldX", "Archived new"};
    // Searching "plain" matches only the three unpinned active titles, since every body is "text".
    QTest::newRow("Search") << 0 << "plain"
                            << "Plain old" << QStringList{"Plain new", "Plain mid", "Plain old"}
                            << QStringList{"Plain oldX", "Plain new", "Plain mid"};
}

void NoteListWindowsTest::saveUpdatesItsRowInPlace() {
    QFETCH(int, view);
    QFETCH(QString, search);
    QFETCH(QString, edited);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    // Equal bodies, so that the search ranks by date alone.
    addNote(fixture, QStringLiteral("Pinned new"), QStringLiteral("text"), 9, true);
    addNote(fixture, QStringLiteral("Pinned old"), QStringLiteral("text"), 2, true);
    addNote(fixture, QStringLiteral("Plain new"), QStringLiteral("text"), 8);
    addNote(fixture, QStringLiteral("Plain mid"), QStringLiteral("text"), 5);
    addNote(fixture, QStringLiteral("Plain old"), QStringLiteral("text"), 1);
    addNote(fixture, QStringLiteral("Archived new"), QStringLiteral("text"), 7, false, true);
    addNote(fixture, QStringLiteral("Archived old"), QStringLiteral("text"), 3, false, true);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    ui.view->setCurrentIndex(view);
    if (!search.isEmpty()) {
        QTest::keyClicks(ui.search, search);
        QVERIFY(waitForSearch(ui.window));
    }
    QCOMPARE(rowTitles(ui.list), before);

    // Selects the edited note by its position in the listing shown before the save.
    ui.list->setCurrentRow(static_cast<int>(before.indexOf(edited)));
    QCOMPARE(ui.title->text(), edited);
    const qint64 id = ui.currentId();
    ResetCounter resets(ui.list);
    // Appends "X" to the title field, so the expected titles end in "X".
    QTest::keyClicks(ui.title, QStringLiteral("X"));
    QVERIFY(ui.window.saveCurrent());
    // Saving in search mode runs the search again, hence the wait.
    QVERIFY(waitForSearch(ui.window));

    QCOMPARE(rowTitles(ui.list), after);
    QCOMPARE(ui.currentId(), id);
    // The status counts the rows listed, here the size of the expected list.
    QCOMPARE(ui.status->text(), QStringLiteral("%1 results").arg(after.size()));
    // Outside a search the list is not read again: the row moved.
    QCOMPARE(resets.shown.size(), search.isEmpty() ? 0 : 1);
    // The same order as a fresh listing.
    QVERIFY(QMetaObject::invokeMethod(&ui.window, [&] { ui.window.refreshNotes(); }));
    QVERIFY(waitForSearch(ui.window));
    QCOMPARE(rowTitles(ui.list), after);
}

// Four hundred fifty generated notes test that the list loads in windows as it scrolls, that the
// open row survives a refresh, and that search hits load the same way.
void NoteListWindowsTest::longListsAreReadInWindows() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    // 450 notes, newest first by minute and second, with their index rows.
    fixture.database().exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) "
        "INSERT INTO notes (title, content_html, plain_text, created_at, updated_at) "
        "SELECT printf('Note %03d', i), '<p>x</p>', 'body ' || i, "
        "printf('2024-03-01T10:%02d:%02d.000Z', i / 60, i % 60), "
        "printf('2024-03-01T10:%02d:%02d.000Z', i / 60, i % 60) FROM n"));
    // The rows bypass the notes service, so their search index entries are added here by hand for
    // the later search.
    fixture.database().exec(QStringLiteral("INSERT INTO notes_fts (rowid, title, plain_text) "
                                           "SELECT id, title, plain_text FROM notes"));
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    auto* model = ui.list->noteModel();
    // A first window of a screen or two; the total is known at once.
    QCOMPARE(ui.list->count(), 60);
    QCOMPARE(model->total(), qint64(450));
    QCOMPARE(ui.status->text(), QStringLiteral("450 results"));
    QCOMPARE(ui.list->rowText(0), QStringLiteral("Note 450"));
    QCOMPARE(ui.list->rowData(0, Qt::UserRole + 3).toString(), QStringLiteral("body 450"));

    // Scrolling to the end reads the next windows, in order.
    QList<int> counts;
    // Records the count only when it changes, so scrolls that load nothing add no entry; the
    // expected 260 then 450 is 60 + 200, then the remaining 190.
    for (int attempt = 0; attempt < 10 && ui.list->count() < 450; ++attempt) {
        ui.list->scrollToBottom();
        QTest::qWait(5);
        if (counts.isEmpty() || counts.last() != ui.list->count())
            counts << ui.list->count();
    }
    QCOMPARE(counts, QList<int>({260, 450}));
    QCOMPARE(ui.list->count(), 450);
    QStringList expected;
    for (int i = 450; i >= 1; --i)
        expected << QStringLiteral("Note %1").arg(i, 3, 10, QLatin1Char('0'));
    QCOMPARE(rowTitles(ui.list), expected);

    // A note open far down keeps its row when the list is read anew.
    ui.list->setCurrentRow(370);
    const qint64 open = ui.currentId();
    QCOMPARE(ui.title->text(), QStringLiteral("Note 080"));
    // After the full reload the same note is still current at its old row 370.
    ui.window.refreshNotes();
    QCOMPARE(ui.list->count(), 450);
    QCOMPARE(ui.currentId(), open);
    QCOMPARE(ui.list->currentRow(), 370);

    // Saving it moves it to the top without reading the list again.
    QTest::keyClicks(ui.title, QStringLiteral("!"));
    QVERIFY(ui.window.saveCurrent());
    // The row moves from 370 to 0 in place; count and status are unchanged.
    QCOMPARE(ui.list->rowText(0), QStringLiteral("Note 080!"));
    QCOMPARE(ui.list->count(), 450);
    QCOMPARE(ui.list->currentRow(), 0);
    QCOMPARE(ui.status->text(), QStringLiteral("450 results"));

    // Search hits are completed in windows too, in rank order, as the list
    // scrolls (the saved note's text is now the editor's, without the word).
    expected.removeOne(QStringLiteral("Note 080"));
    QTest::keyClicks(ui.search, QStringLiteral("body"));
    QVERIFY(waitForSearch(ui.window));
    QCOMPARE(model->total(), qint64(449));
    // Fewer than 449 rows right after the search shows that hits load in windows as well.
    QVERIFY2(ui.list->count() < 449, qPrintable(QString::number(ui.list->count())));
    for (int attempt = 0; attempt < 200 && ui.list->count() < 449; ++attempt) {
        ui.list->scrollToBottom();
        QTest::qWait(5);
    }
    QCOMPARE(ui.list->count(), 449);
    QCOMPARE(rowTitles(ui.list), expected);
}

// The only note is archived, so the list is empty even after unlocking; the check is that a search
// started before locking delivers nothing.
void NoteListWindowsTest::nothingArrivesWhileLocked() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    addNote(fixture, QStringLiteral("Secret plan"), QStringLiteral("hidden"), 1, false, true);
    QString error;
    auto security = fixture.security();
    // The lock password is set before the window is created, so the window starts locked.
    QVERIFY2(security.setLockPassword(QStringLiteral("open sesame"), &error), qPrintable(error));
    // The window starts locked; unlock it to type.
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    auto* field = findNamed<QLineEdit>(&ui.window, QStringLiteral("Unlock password"));
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("open sesame"));
    QTest::keyClick(field, Qt::Key_Return);
    processEvents();
    QCOMPARE(ui.list->count(), 0);

    QTest::keyClicks(ui.search, QStringLiteral("secret"));
    // Locks while the "secret" search is in flight; its results must not reach the list or open
    // the note.
    ui.window.lockNow();
    QVERIFY(waitForSearch(ui.window));
    // Waits past the search's end so that late results would have been delivered.
    QTest::qWait(20);
    QCOMPARE(ui.list->count(), 0);
    QVERIFY(ui.title->text().isEmpty());
}

// Twenty notes all match "c", so a search is running when the window is destroyed.
void NoteListWindowsTest::closingWithASearchInFlight() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    for (int i = 0; i < 20; ++i)
        addNote(fixture, QStringLiteral("Note %1").arg(i), QStringLiteral("common words"), i);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    QTest::keyClicks(ui.search, QStringLiteral("c"));
    QVERIFY(ui.window.isSearching());
    // The window goes with its search thread; nothing arrives afterwards.
    fixture.destroyWindow();
    processEvents(20);
    // The shared database stays open after the window and its search are gone and pending events
    // have run.
    QVERIFY(fixture.database().repository().isOpen());
}

QTEST_MAIN(NoteListWindowsTest)
#include "tst_note_list_windows.moc"
