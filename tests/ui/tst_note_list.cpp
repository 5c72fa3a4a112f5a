// The note list of the main window: the six views, the folder filter, search
// with highlighted hits, the clipboard history rows and the selection rules.

#include "support/WindowFixture.h"

#include "ui/windows/NoteListView.h"
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

using quillarium::ui::windows::NoteListView;
using namespace quillarium;
using namespace quillarium::tests;
using ui::windows::MainWindow;

namespace {

// Opening span that the rich renderings wrap around each search hit; the tests expect it followed
// by the hit and a closing "</span>". The editor's highlight colours are compared against the same
// two colour values.
const QString Highlight =
    QStringLiteral("<span style=\"background-color:#ffe08a; color:#000000;\">");

// Builds a fixed UTC timestamp in ISO form with milliseconds; the day is zero-padded to two
// digits, so 3 gives "03". Rows are expected to be ordered by these days, not by the real time of
// insertion.
QString timeText(int day) {
    return QStringLiteral("2024-03-%1T10:00:00.000Z").arg(day, 2, 10, QLatin1Char('0'));
}

// Formats a stored timestamp the way the list's date line is expected to show it: parsed as ISO
// with milliseconds, moved to local time, then short locale format. This keeps the expectations
// independent of the machine's time zone and locale.
QString shownDate(const QString& stored) {
    return QLocale().toString(QDateTime::fromString(stored, Qt::ISODateWithMs).toLocalTime(),
                              QLocale::ShortFormat);
}

// A note with this title and body, last changed on the given day of March 2024.
qint64 addNote(WindowFixture& fixture, const QString& title, const QString& body, int day) {
    // Goes through the notes repository so the note gets its normal columns, then overwrites
    // updated_at directly to pin its place in the ordering.
    QString error;
    auto notes = fixture.notes();
    auto note = notes.createNote(&error);
    if (!note ||
        !notes.updateNote(note->id, title, QStringLiteral("<p>%1</p>").arg(body), &error)) {
        // A failed setup returns id 0 with a warning rather than aborting, so the first comparison
        // against that id fails instead.
        qWarning("note setup failed: %s", qPrintable(error));
        return 0;
    }
    // The direct UPDATE runs after updateNote, because updateNote would otherwise set its own
    // time.
    fixture.database().exec(QStringLiteral("UPDATE notes SET updated_at = ? WHERE id = ?"),
                            {timeText(day), note->id});
    return note->id;
}

// A clipboard entry stored as is (also content the recorder would refuse).
qint64 addEntry(WindowFixture& fixture, const QString& content, int day) {
    // Bypasses the recorder entirely, so the preview tests can store blank or very long content.
    TestDatabase& database = fixture.database();
    database.exec(QStringLiteral("INSERT INTO clipboard_history (content, created_at, "
                                 "last_used_at, source_app, expires_at) VALUES (?, ?, ?, NULL, "
                                 "NULL)"),
                  {content, timeText(day), timeText(day)});
    // Takes the row just inserted as the one with the largest id in clipboard_history.
    const qint64 id =
        database.scalar(QStringLiteral("SELECT MAX(id) FROM clipboard_history")).toLongLong();
    // Mirrors the content into clipboard_fts under the same rowid, so searching the history view
    // can find the entry.
    database.exec(QStringLiteral("INSERT INTO clipboard_fts (rowid, content) VALUES (?, ?)"),
                  {id, content});
    return id;
}

// Full display text of every row in order, including any second line such as a date or snippet.
QStringList rowTexts(const NoteListView* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->rowText(i);
    return texts;
}

// Only the first line of each row: search hits and clipboard rows carry a second line, and the
// title comparisons must ignore it.
QStringList rowTitles(const NoteListView* list) {
    QStringList titles;
    for (int i = 0; i < list->count(); ++i)
        titles << list->rowText(i).section(QLatin1Char('\n'), 0, 0);
    return titles;
}

// Text under each extra selection of the editor, in the editor's own order; these are the
// search-term highlights.
QStringList highlightedTexts(const QTextEdit* editor) {
    QStringList texts;
    const auto selections = editor->extraSelections();
    for (const auto& selection : selections)
        texts << selection.cursor.selectedText();
    return texts;
}

// The window's widgets, found as a user would find them.
struct Ui {
    // Each lookup yields null when no widget matches, which complete() reports before any test
    // dereferences a pointer.
    explicit Ui(MainWindow& window)
        : window(window)
        , list(findNamed<NoteListView>(&window, QStringLiteral("Note list")))
        , view(findNamed<QComboBox>(&window, QStringLiteral("Note view")))
        , search(findNamed<QLineEdit>(&window, QStringLiteral("Search notes")))
        , folderFilter(findNamed<QComboBox>(&window, QStringLiteral("Folder filter")))
        , title(findNamed<QLineEdit>(&window, QStringLiteral("Note title")))
        , editor(findNamed<QTextEdit>(&window, QStringLiteral("Note body"))) {
        // The status label is the last QLabel whose interaction flags are exactly
        // TextSelectableByMouse; if none qualifies, status stays null and complete() fails.
        const auto labels = window.findChildren<QLabel*>();
        for (QLabel* label : labels) {
            if (label->textInteractionFlags() == Qt::TextSelectableByMouse)
                status = label;
        }
    }
    // True only when every widget was found; each test checks this right after building the Ui.
    bool complete() const {
        return list && view && search && folderFilter && title && editor && status;
    }
    // The status bar's current message, which counts items by kind ("3 notes"), as opposed to the
    // label, which counts results.
    QString statusBar() const { return window.statusBar()->currentMessage(); }

    // Held by reference, so a Ui must not outlive the fixture's window.
    MainWindow& window;
    NoteListView* list;
    QComboBox* view;
    QLineEdit* search;
    QComboBox* folderFilter;
    QLineEdit* title;
    QTextEdit* editor;
    QLabel* status = nullptr;
};

} // namespace

class NoteListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startListsActiveAndOpensFirstNote();
    void views_data();
    void views();
    void emptyViews_data();
    void emptyViews();
    void clipboardViewShowsEntries();
    void clipboardPreviews_data();
    void clipboardPreviews();
    void folderFilterNarrowsTheList();
    void searchKeepsOpenNoteAndHighlights();
    void searchTermsAreHighlightedInEditor();
    void firstKeystrokeOpensBestHitWhenNothingIsOpen();
    void untitledNotesInListsAndHits();
    void failedSaveBlocksNavigation();
    void loadFailures_data();
    void loadFailures();
};

// The pinned note was last changed on the earliest day yet is expected first; the other two follow
// newest first.
void NoteListTest::startListsActiveAndOpensFirstNote() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 older = addNote(fixture, QStringLiteral("Older"), QStringLiteral("a"), 2);
    const qint64 newer = addNote(fixture, QStringLiteral("Newer"), QStringLiteral("b"), 3);
    const qint64 starred = addNote(fixture, QStringLiteral("Starred"), QStringLiteral("c"), 1);
    fixture.database().exec(QStringLiteral("UPDATE notes SET is_pinned = 1 WHERE id = ?"),
                            {starred});
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());

    // Plain note rows have a single line: no date or snippet is shown in the note views.
    QCOMPARE(rowTexts(ui.list), (QStringList{"Starred", "Newer", "Older"}));
    const QList<qint64> ids{starred, newer, older};
    for (int row = 0; row < ui.list->count(); ++row) {
        const QModelIndex item = ui.list->model()->index(row, 0);
        // Qt::UserRole carries the note id in list order, and UserRole + 1 is 0 for note rows;
        // clipboard rows carry 1 there.
        QCOMPARE(item.data(Qt::UserRole).toLongLong(), ids.at(row));
        QCOMPARE(item.data(Qt::UserRole + 1).toInt(), 0);
        // Ordinary note rows carry no tooltip and no size hint; only clipboard and search rows set
        // these roles.
        QVERIFY(!item.data(Qt::ToolTipRole).isValid());
        QVERIFY(!item.data(Qt::SizeHintRole).isValid());
    }
    // Startup selects and opens the first row, so the title field shows the pinned note.
    QCOMPARE(ui.list->currentRow(), 0);
    QCOMPARE(ui.title->text(), QStringLiteral("Starred"));
    QCOMPARE(ui.status->text(), QStringLiteral("3 results"));
    QCOMPARE(ui.statusBar(), QStringLiteral("3 notes"));
}

// The view index matches the order of the "Note view" combo: 0 active, 1 pinned, 2 archived, 3
// trash, 4 scratchpad, and 5 the clipboard history.
void NoteListTest::views_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("bar");
    // The active view lists the pinned note and the plain one, but not the archived or deleted
    // ones.
    QTest::newRow("Active") << 0 << QStringList{"Starred", "Plain"} << "2 results"
                            << "2 notes";
    QTest::newRow("Pinned") << 1 << QStringList{"Starred"} << "1 result"
                            << "1 note";
    QTest::newRow("Archived") << 2 << QStringList{"Shelved"} << "1 result"
                              << "1 note";
    QTest::newRow("Trash") << 3 << QStringList{"Binned"} << "1 result"
                           << "1 note";
    // No scratchpad yet: the view creates it.
    QTest::newRow("Scratchpad") << 4 << QStringList{"Scratchpad"} << "1 result"
                                << "1 note";
}

void NoteListTest::views() {
    QFETCH(int, view);
    QFETCH(QStringList, rows);
    QFETCH(QString, label);
    QFETCH(QString, bar);

    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    // Four notes, each put in a different state: pinned, plain, archived, and deleted on day 4.
    const qint64 starred = addNote(fixture, QStringLiteral("Starred"), QStringLiteral("x"), 1);
    addNote(fixture, QStringLiteral("Plain"), QStringLiteral("x"), 2);
    const qint64 shelved = addNote(fixture, QStringLiteral("Shelved"), QStringLiteral("x"), 3);
    const qint64 binned = addNote(fixture, QStringLiteral("Binned"), QStringLiteral("x"), 4);
    TestDatabase& db = fixture.database();
    db.exec(QStringLiteral("UPDATE notes SET is_pinned = 1 WHERE id = ?"), {starred});
    db.exec(QStringLiteral("UPDATE notes SET is_archived = 1 WHERE id = ?"), {shelved});
    db.exec(QStringLiteral("UPDATE notes SET deleted_at = ? WHERE id = ?"), {timeText(4), binned});
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    // The pinned note opens at startup, before any view switch.
    QCOMPARE(ui.title->text(), QStringLiteral("Starred"));

    ui.view->setCurrentIndex(view);
    QCOMPARE(rowTexts(ui.list), rows);
    QCOMPARE(ui.status->text(), label);
    QCOMPARE(ui.statusBar(), bar);
    // Switching among note views keeps the open note; its row is selected
    // only where it is listed.
    QCOMPARE(ui.title->text(), QStringLiteral("Starred"));
    // When the open note is not listed, indexOf returns -1, which is also what currentRow reports
    // when nothing is selected.
    QCOMPARE(ui.list->currentRow(), rows.indexOf(QStringLiteral("Starred")));
    // Opening the scratchpad view must create exactly one scratchpad note, not one per visit.
    if (view == 4) {
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE note_type = "
                                          "'scratchpad'"))
                     .toInt(),
                 1);
    }
}

void NoteListTest::emptyViews_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("bar");
    // Empty views word the label by kind ("No notes" versus "No clipboard items") while the status
    // bar still shows a count of zero.
    QTest::newRow("Trash") << 3 << "No notes"
                           << "0 notes";
    QTest::newRow("Clipboard") << 5 << "No clipboard items"
                               << "0 clipboard items";
}

void NoteListTest::emptyViews() {
    QFETCH(int, view);
    QFETCH(QString, label);
    QFETCH(QString, bar);
    WindowFixture fixture;
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    // An empty database starts in the active view with nothing listed.
    QCOMPARE(ui.status->text(), QStringLiteral("No notes"));

    ui.view->setCurrentIndex(view);
    QCOMPARE(ui.list->count(), 0);
    QCOMPARE(ui.status->text(), label);
    QCOMPARE(ui.statusBar(), bar);

    // A search with no hits words the label differently from an empty view.
    QTest::keyClicks(ui.search, QStringLiteral("zzz"));
    QVERIFY(waitForSearch(fixture.window()));
    QCOMPARE(ui.status->text(), QStringLiteral("No matches"));
}

void NoteListTest::clipboardViewShowsEntries() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    addNote(fixture, QStringLiteral("Only note"), QStringLiteral("x"), 1);
    addEntry(fixture, QStringLiteral("older copy"), 2);
    const qint64 newest = addEntry(fixture, QStringLiteral("newest copy"), 5);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.title->text(), QStringLiteral("Only note"));

    // Ctrl+Shift+H empties the search box and shows the history; the switch
    // empties the editor, so the newest entry opens.
    QTest::keyClicks(ui.search, QStringLiteral("only"));
    QVERIFY(waitForSearch(fixture.window()));
    // The shortcut is sent to the window, not the search box, while a search is active, so the
    // view switch must also clear the query.
    QTest::keyClick(&fixture.window(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    processEvents();
    QCOMPARE(ui.view->currentText(), QStringLiteral("Clipboard"));
    QVERIFY(ui.search->text().isEmpty());
    // Clipboard rows are expected newest first, with the entry's time as a second line.
    QCOMPARE(rowTexts(ui.list), (QStringList{"newest copy\n" + shownDate(timeText(5)),
                                             "older copy\n" + shownDate(timeText(2))}));
    const QModelIndex first = ui.list->model()->index(0, 0);
    QCOMPARE(first.data(Qt::UserRole).toLongLong(), newest);
    // UserRole + 1 is 1 for clipboard rows; the tooltip repeats the preview, and the size hint
    // sets a height of 52 with no width.
    QCOMPARE(first.data(Qt::UserRole + 1).toInt(), 1);
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("newest copy"));
    QCOMPARE(first.data(Qt::SizeHintRole).toSize(), QSize(0, 52));
    QCOMPARE(ui.list->currentRow(), 0);
    // While an entry is open, the title field shows "Clipboard" and the editor shows the raw entry
    // text.
    QCOMPARE(ui.title->text(), QStringLiteral("Clipboard"));
    QCOMPARE(ui.editor->toPlainText(), QStringLiteral("newest copy"));
    QCOMPARE(ui.status->text(), QStringLiteral("2 results"));
    QCOMPARE(ui.statusBar(), QStringLiteral("2 clipboard items"));

    // Searching the history shows the hits only.
    QTest::keyClicks(ui.search, QStringLiteral("older"));
    QVERIFY(waitForSearch(fixture.window()));
    // The hit list is compared by titles only, because the second line of a hit row is not fixed
    // here.
    QCOMPARE(rowTitles(ui.list), QStringList{"older copy"});
    QCOMPARE(ui.statusBar(), QStringLiteral("1 clipboard item"));
    ui.search->clear();

    // Back to a note view: the entry leaves the editor and the first note opens.
    ui.view->setCurrentIndex(0);
    QCOMPARE(rowTexts(ui.list), QStringList{"Only note"});
    QCOMPARE(ui.title->text(), QStringLiteral("Only note"));
    QCOMPARE(ui.list->currentRow(), 0);
}

void NoteListTest::clipboardPreviews_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("preview");
    // A 200-character entry is cut to 77 characters plus an ellipsis, while an 80-character one is
    // shown whole.
    QTest::newRow("long") << QString(200, QLatin1Char('x'))
                          << QString(77, QLatin1Char('x')) + QChar(0x2026);
    QTest::newRow("eighty") << QString(80, QLatin1Char('y')) << QString(80, QLatin1Char('y'));
    // Content that is only whitespace gets the placeholder "(empty)".
    QTest::newRow("blank") << QStringLiteral("   \n\t  ") << QStringLiteral("(empty)");
    // Line breaks and tabs collapse into single spaces, and the ends are trimmed.
    QTest::newRow("lines") << QStringLiteral("first line\n  second\tline \n")
                           << QStringLiteral("first line second line");
    // Two spaces, "head", a space, 5000 spaces and 5000 z's: the leading blanks are trimmed and
    // the long run of blanks collapses, giving "head " (5 characters) plus 72 z's, which is 77
    // characters before the ellipsis again.
    QString longTail = QStringLiteral("  head ") + QString(5000, QLatin1Char(' ')) +
                       QString(5000, QLatin1Char('z'));
    QTest::newRow("long blank run")
        << longTail << QStringLiteral("head ") + QString(72, QLatin1Char('z')) + QChar(0x2026);
}

void NoteListTest::clipboardPreviews() {
    QFETCH(QString, content);
    QFETCH(QString, preview);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    addEntry(fixture, content, 7);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());

    // Index 5 is the clipboard view; the single entry stored on day 7 is its only row.
    ui.view->setCurrentIndex(5);
    QCOMPARE(ui.list->count(), 1);
    QCOMPARE(ui.list->rowText(0), preview + QLatin1Char('\n') + shownDate(timeText(7)));
    // The tooltip holds the same shortened preview, not the full content.
    QCOMPARE(ui.list->rowData(0, Qt::ToolTipRole).toString(), preview);
}

void NoteListTest::folderFilterNarrowsTheList() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    core::models::Folder work;
    QString error;
    // Folder creation goes through the folder repository so the filter combo has a real folder to
    // offer.
    QVERIFY2(fixture.folders().createFolder(QStringLiteral("Work"), 0, work, &error),
             qPrintable(error));
    const qint64 report = addNote(fixture, QStringLiteral("Report"), QStringLiteral("q"), 2);
    addNote(fixture, QStringLiteral("Shopping"), QStringLiteral("milk"), 1);
    // Only Report is moved into Work; Shopping keeps no folder and so counts as unassigned.
    fixture.database().exec(QStringLiteral("UPDATE notes SET folder_id = ? WHERE id = ?"),
                            {work.id, report});
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    // With the filter at its default, both notes show, Report first as the more recent one.
    QCOMPARE(rowTexts(ui.list), (QStringList{"Report", "Shopping"}));

    ui.folderFilter->setCurrentIndex(ui.folderFilter->findText(QStringLiteral("Work")));
    QCOMPARE(rowTexts(ui.list), QStringList{"Report"});
    ui.folderFilter->setCurrentIndex(ui.folderFilter->findText(QStringLiteral("Unassigned")));
    QCOMPARE(rowTexts(ui.list), QStringList{"Shopping"});
    // A search looks past the folder filter.
    ui.folderFilter->setCurrentIndex(ui.folderFilter->findText(QStringLiteral("Work")));
    // The filter stays on Work while typing, yet the hit is the unassigned note.
    QTest::keyClicks(ui.search, QStringLiteral("milk"));
    QVERIFY(waitForSearch(fixture.window()));
    QCOMPARE(rowTitles(ui.list), QStringList{"Shopping"});
    // Clearing the search brings back the filtered list, so the filter choice survived the search.
    ui.search->clear();
    QCOMPARE(rowTexts(ui.list), QStringList{"Report"});
    // Index 0 of the filter shows notes from every folder.
    ui.folderFilter->setCurrentIndex(0);
    QCOMPARE(rowTexts(ui.list), (QStringList{"Report", "Shopping"}));
}

void NoteListTest::searchKeepsOpenNoteAndHighlights() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    // Three notes where "soup" appears in two titles and one body; Lentil soup is the newest and
    // opens at startup.
    addNote(fixture, QStringLiteral("Soup stock"), QStringLiteral("bones & onions"), 1);
    addNote(fixture, QStringLiteral("Bread"), QStringLiteral("flour water salt"), 2);
    const qint64 lentil =
        addNote(fixture, QStringLiteral("Lentil soup"), QStringLiteral("red lentils, soup pot"), 3);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.title->text(), QStringLiteral("Lentil soup"));

    QTest::keyClicks(ui.search, QStringLiteral("soup"));
    QVERIFY(waitForSearch(fixture.window()));
    QCOMPARE(ui.list->count(), 2);
    QStringList titles = rowTitles(ui.list);
    // Hit order comes from search ranking, which this test does not fix, so the titles are sorted
    // before comparing.
    titles.sort();
    QCOMPARE(titles, (QStringList{"Lentil soup", "Soup stock"}));
    // The open note stays selected among the hits instead of the first row being opened.
    QCOMPARE(ui.list->currentIndex().data(Qt::UserRole).toLongLong(), lentil);
    QCOMPARE(ui.title->text(), QStringLiteral("Lentil soup"));
    QCOMPARE(ui.status->text(), QStringLiteral("2 results"));
    QCOMPARE(ui.statusBar(), QStringLiteral("2 notes"));

    // The hit's row: plain text, tooltip and rich rendering from the markers.
    const QModelIndex row = ui.list->currentIndex();
    QString error;
    // Runs the same search through the repository to learn the snippet the row should show.
    const auto hits = fixture.notes().search(QStringLiteral("soup"), &error);
    const auto hit =
        std::find_if(hits.begin(), hits.end(), [&](const auto& h) { return h.note.id == lentil; });
    QVERIFY(hit != hits.end());
    QString snippet = hit->snippet;
    // The snippet marks hits with QChar(2) and QChar(3); the plain display text must show it with
    // those markers removed.
    snippet.remove(QChar(2)).remove(QChar(3));
    const QString date = shownDate(timeText(3));
    const QString titleHtml = "Lentil " + Highlight + "soup</span>";
    QCOMPARE(row.data().toString(),
             "Lentil soup\n" + (snippet.isEmpty() ? date : snippet + " \u2014 " + date));
    // The tooltip starts with the bold title, its hit wrapped in the highlight span, and ends with
    // the date line.
    QVERIFY2(row.data(Qt::ToolTipRole).toString().startsWith("<b>" + titleHtml + "</b><br>"),
             qPrintable(row.data(Qt::ToolTipRole).toString()));
    QVERIFY(row.data(Qt::ToolTipRole).toString().endsWith("<br>" + date));
    QCOMPARE(row.data(Qt::SizeHintRole).toSize(), QSize(0, 52));
    // Note hits keep 0 in UserRole + 1, like note rows outside a search.
    QCOMPARE(row.data(Qt::UserRole + 1).toInt(), 0);
    // UserRole + 2 holds the rich rendering that the list draws; it opens with the same bold,
    // highlighted title as the tooltip.
    QVERIFY(row.data(Qt::UserRole + 2).toString().startsWith("<b>" + titleHtml + "</b><br>"));
    // The second line's colour comes from the delegate (the palette's, or its
    // highlighted text colour on a selected row), not from the markup.
    QVERIFY(row.data(Qt::UserRole + 2).toString().contains("<span class=\"detail\">"));
    // Only the body is highlighted: it holds a single "soup", while the title sits in a separate
    // field.
    QCOMPARE(highlightedTexts(ui.editor), QStringList{"soup"});

    // The open note drops out of the hits: nothing is selected, it stays open.
    QTest::keyClicks(ui.search, QStringLiteral(" stock"));
    QVERIFY(waitForSearch(fixture.window()));
    QCOMPARE(rowTitles(ui.list), QStringList{"Soup stock"});
    QVERIFY(!ui.list->currentIndex().isValid());
    // The editor's highlights still show "soup", since the body has no "stock" to mark.
    QCOMPARE(highlightedTexts(ui.editor), QStringList{"soup"});
    QCOMPARE(ui.title->text(), QStringLiteral("Lentil soup"));

    // Markup in titles is escaped, markers are not.
    ui.search->setText(QStringLiteral("onions"));
    QVERIFY(waitForSearch(fixture.window()));
    QCOMPARE(rowTitles(ui.list), QStringList{"Soup stock"});
    // The body's ampersand arrives escaped as "&amp;", while the hit next to it keeps its
    // highlight span as markup.
    QVERIFY(ui.list->rowData(0, Qt::ToolTipRole)
                .toString()
                .contains("bones &amp; " + Highlight + "onions</span>"));
}

void NoteListTest::searchTermsAreHighlightedInEditor() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    // The body holds "Recipe" twice in different case, "2", the word "word", "note" and
    // "notebook", which gives every query term below something to match.
    addNote(fixture, QStringLiteral("Kitchen"),
            QStringLiteral("Recipe 2: a word about note taking in a notebook. RECIPE"), 1);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.title->text(), QStringLiteral("Kitchen"));

    // "recipe-2" splits at the hyphen into two terms, "note*" matches by prefix, and every term
    // matches case-insensitively inside words, so "or" marks part of "word". The highlights come
    // grouped by term, in query order: both Recipe forms, then 2, then or, then the "note" in
    // "note" and in "notebook".
    ui.search->setText(QStringLiteral("recipe-2 OR note*"));
    QVERIFY(waitForSearch(fixture.window()));
    QCOMPARE(highlightedTexts(ui.editor),
             (QStringList{"Recipe", "RECIPE", "2", "or", "note", "note"}));
    const auto selection = ui.editor->extraSelections().first();
    // The first highlight's background and text colours are the same values the list's highlight
    // span uses.
    QCOMPARE(selection.format.background().color(), QColor(QStringLiteral("#ffe08a")));
    QCOMPARE(selection.format.foreground().color(), QColor(QStringLiteral("#000000")));
    // Display-only: the note is not marked as changed.
    QVERIFY(ui.status->text() != QStringLiteral("Unsaved changes"));

    // Every keystroke re-highlights; clearing the search removes the marks.
    ui.search->setText(QStringLiteral("noteb"));
    QVERIFY(waitForSearch(fixture.window()));
    // A longer prefix narrows the marks to the one word that starts with it.
    QCOMPARE(highlightedTexts(ui.editor), QStringList{"noteb"});
    ui.search->clear();
    // Clearing the query removes every highlight and restores the full list, with the open note
    // selected.
    QVERIFY(ui.editor->extraSelections().isEmpty());
    QCOMPARE(rowTexts(ui.list), QStringList{"Kitchen"});
    QCOMPARE(ui.list->currentRow(), 0);
}

void NoteListTest::firstKeystrokeOpensBestHitWhenNothingIsOpen() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 pie =
        addNote(fixture, QStringLiteral("Apple pie"), QStringLiteral("apple apple apple"), 1);
    const qint64 bread =
        addNote(fixture, QStringLiteral("Banana bread"), QStringLiteral("one apple"), 2);
    // Every note is archived, so the active view starts empty and no note is open.
    fixture.database().exec(QStringLiteral("UPDATE notes SET is_archived = 1"));
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.list->count(), 0);
    QVERIFY(ui.title->text().isEmpty());

    QTest::keyClicks(ui.search, QStringLiteral("a"));
    QVERIFY(waitForSearch(fixture.window()));
    // A search covers archived notes too, so the single letter finds both.
    QCOMPARE(ui.list->count(), 2);
    QCOMPARE(ui.list->currentRow(), 0);
    const qint64 best = ui.list->rowData(0, Qt::UserRole).toLongLong();
    // Either note may rank first, so the test only requires the selected first hit to be the one
    // that opened.
    QVERIFY(best == pie || best == bread);
    QCOMPARE(ui.title->text(), rowTitles(ui.list).first());

    // Later keystrokes keep that note open and selected while it is a hit.
    QTest::keyClicks(ui.search, QStringLiteral("pple"));
    QVERIFY(waitForSearch(fixture.window()));
    // After more typing, the note opened by the first keystroke stays current, whatever row it now
    // occupies.
    QCOMPARE(ui.list->currentIndex().data(Qt::UserRole).toLongLong(), best);
    QCOMPARE(ui.title->text(), rowTitles(ui.list).at(ui.list->currentRow()));
}

void NoteListTest::untitledNotesInListsAndHits() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    const qint64 id = addNote(fixture, QStringLiteral("Named"), QStringLiteral("marmalade"), 1);
    // The title is blanked in the database after creation so that the note has an empty title.
    fixture.database().exec(QStringLiteral("UPDATE notes SET title = '' WHERE id = ?"), {id});
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());

    // An empty title is listed as "Untitled", and search hits show the same word.
    QCOMPARE(rowTexts(ui.list), QStringList{"Untitled"});
    QTest::keyClicks(ui.search, QStringLiteral("marma"));
    QVERIFY(waitForSearch(fixture.window()));
    QCOMPARE(rowTitles(ui.list), QStringList{"Untitled"});
}

void NoteListTest::failedSaveBlocksNavigation() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    // Second is stored first with the earlier day, so First lists above it and opens at startup.
    addNote(fixture, QStringLiteral("Second"), QStringLiteral("b"), 1);
    addNote(fixture, QStringLiteral("First"), QStringLiteral("a"), 2);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.title->text(), QStringLiteral("First"));

    // The trigger aborts every UPDATE on notes. It is created only after setup, because addNote
    // itself updates notes.
    fixture.database().exec(QStringLiteral("CREATE TRIGGER refuse_updates BEFORE UPDATE ON notes "
                                           "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    ui.editor->moveCursor(QTextCursor::End);
    // Typing into the body leaves the open note with unsaved changes that the next navigation must
    // save.
    QTest::keyClicks(ui.editor, QStringLiteral(" unsaved words"));

    // Another row: the save fails, the open note's row is selected again.
    ui.list->setCurrentRow(1);
    // The save fails, so the selection snaps back to the open note's row and the typed text stays
    // in the editor.
    QCOMPARE(ui.list->currentRow(), 0);
    QCOMPARE(ui.title->text(), QStringLiteral("First"));
    QVERIFY(ui.editor->toPlainText().endsWith(QStringLiteral(" unsaved words")));
    QCOMPARE(ui.status->text(), QStringLiteral("Save failed"));

    // Another view: the selector is put back and the list stays.
    ui.view->setCurrentIndex(2);
    // A failed save also blocks switching views: the selector returns to index 0 and the list
    // keeps its rows.
    QCOMPARE(ui.view->currentIndex(), 0);
    QCOMPARE(rowTexts(ui.list), (QStringList{"First", "Second"}));
    QVERIFY(ui.editor->toPlainText().endsWith(QStringLiteral(" unsaved words")));

    // Once saving works again, the row opens and the text was kept.
    fixture.database().exec(QStringLiteral("DROP TRIGGER refuse_updates"));
    // With the trigger gone, the pending save of First succeeds before Second opens, as the stored
    // plain_text then shows.
    ui.list->setCurrentRow(rowTexts(ui.list).indexOf(QStringLiteral("Second")));
    QCOMPARE(ui.title->text(), QStringLiteral("Second"));
    QVERIFY(fixture.database()
                .scalar(QStringLiteral("SELECT plain_text FROM notes WHERE title = 'First'"))
                .toString()
                .contains(QStringLiteral("unsaved words")));
}

void NoteListTest::loadFailures_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("label");
    // Each row breaks one table and then makes the window read from it: the pinned view or a
    // search reads notes, and the clipboard view reads the history.
    QTest::newRow("listing") << "notes" << 1 << QString() << "Unable to load notes.";
    QTest::newRow("search") << "notes" << 0 << "keep"
                            << "Unable to load notes.";
    QTest::newRow("clipboard") << "clipboard_history" << 5 << QString()
                               << "Unable to load clipboard history.";
}

void NoteListTest::loadFailures() {
    QFETCH(QString, table);
    QFETCH(int, view);
    QFETCH(QString, search);
    QFETCH(QString, label);
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    // One note and one history entry exist, so an empty list can only come from the failed load.
    addNote(fixture, QStringLiteral("Keeper"), QStringLiteral("kept"), 1);
    addEntry(fixture, QStringLiteral("copied"), 1);
    QVERIFY(fixture.create());
    Ui ui(fixture.window());
    QVERIFY(ui.complete());
    QCOMPARE(ui.title->text(), QStringLiteral("Keeper"));

    // Renaming the table makes every later query on it fail with SQLite's "no such table" error.
    fixture.database().exec(QStringLiteral("ALTER TABLE %1 RENAME TO gone").arg(table));
    if (search.isEmpty())
        ui.view->setCurrentIndex(view);
    else
        QTest::keyClicks(ui.search, search);
    // The wait also runs when only the view changed, so the check does not depend on which of the
    // two paths loads the list.
    QVERIFY(waitForSearch(fixture.window()));
    QCOMPARE(ui.list->count(), 0);
    QCOMPARE(ui.status->text(), label);
    // The status bar carries the database error after the "Load failed: " prefix, and the message
    // is printed when the check fails.
    QVERIFY2(ui.statusBar().startsWith(QStringLiteral("Load failed: ")) &&
                 ui.statusBar().contains(QStringLiteral("no such table")),
             qPrintable(ui.statusBar()));
    // The clipboard view is left out of this check because switching to it puts "Clipboard" in the
    // title field, as clipboardViewShowsEntries shows.
    if (view != 5)
        QCOMPARE(ui.title->text(), QStringLiteral("Keeper"));
}

// QTEST_MAIN supplies main() and runs every private slot as a test; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(NoteListTest)
#include "tst_note_list.moc"
