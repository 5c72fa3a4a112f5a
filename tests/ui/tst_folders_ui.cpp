// Folder handling of the main window: the folder filter, the note folder
// selector and the New/Rename/Delete Folder buttons, driven as a user would.

#include "support/WindowFixture.h"

#include "ui/windows/NoteListView.h"
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include <optional>

using quillarium::ui::windows::NoteListView;
using namespace quillarium;
using namespace quillarium::tests;
using core::models::NoteView;

namespace {

// Collects every item text in index order, so a single QCOMPARE checks both which entries a combo
// box holds and the order they appear in.
QStringList comboTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

// Reads the row texts in display order; callers that only care which notes are shown sort the
// result themselves.
QStringList listTitles(const NoteListView* list) {
    QStringList titles;
    for (int i = 0; i < list->count(); ++i) {
        titles << list->rowText(i);
    }
    return titles;
}

// What a QInputDialog asked, and how it was answered.
struct Asked {
    QString title;
    QString label;
    QString initialText;
    // Stays false unless the callback below actually met a QInputDialog, so tests can tell "no
    // dialog appeared" apart from a dialog whose texts happened to be empty.
    bool seen = false;
};

// Answers the next text dialog with `answer`, or cancels it when there is none.
void answerText(Asked& asked, std::optional<QString> answer) {
    // The callback holds `asked` by reference, so the Asked object must outlive the dialog, while
    // `answer` is copied in. Any other modal widget is closed without touching `asked`, which
    // leaves `seen` false.
    answerNextModal([&asked, answer](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        if (input == nullptr) {
            dialog->close();
            return;
        }
        // The dialog's texts are recorded before answering, because setTextValue would overwrite
        // the prefilled value that `initialText` is meant to capture.
        asked.seen = true;
        asked.title = input->windowTitle();
        asked.label = input->labelText();
        asked.initialText = input->textValue();
        // An answer is typed in and accepted as a user would; std::nullopt rejects the dialog,
        // which is the same as pressing Cancel.
        if (answer) {
            input->setTextValue(*answer);
            input->accept();
        } else {
            input->reject();
        }
    });
}

// Seeds folders and notes straight into the stores, then builds the window and looks up its
// widgets. The order matters: the database opens in the constructor, addFolder/addNote run next,
// and create() comes last, so the window loads the seeded data.
class FolderWindow {
public:
    FolderWindow() {
        // The database must be open before create() or any seeding call, since both the stores and
        // the window read from it.
        QVERIFY2(fixture.database().open(), qPrintable(fixture.database().lastError()));
    }

    // A parent of 0 makes a top-level folder, matching the parentId 0 the tests expect for
    // top-level folders. A failure is only logged as a warning, not recorded as a test failure.
    qint64 addFolder(const QString& name, qint64 parent = 0) {
        core::models::Folder folder;
        QString error;
        if (!fixture.folders().createFolder(name, parent, folder, &error)) {
            qWarning("createFolder: %s", qPrintable(error));
        }
        return folder.id;
    }
    // Works in two steps: create an empty note in the folder (0 means unassigned), then give it
    // the title and a body of one paragraph holding that title. Returns 0 if either step fails.
    qint64 addNote(const QString& title, qint64 folderId = 0) {
        QString error;
        auto notes = fixture.notes();
        const auto note = notes.createNote(folderId, &error);
        if (!note ||
            !notes.updateNote(note->id, title, QStringLiteral("<p>%1</p>").arg(title), &error)) {
            qWarning("addNote: %s", qPrintable(error));
            return 0;
        }
        return note->id;
    }
    // Reads the note back from the store rather than the window, so tests check what was
    // persisted. Returns -1 when the note cannot be read, which keeps it distinct from 0
    // (unassigned).
    qint64 storedFolderOf(qint64 noteId) {
        const auto note = fixture.notes().note(noteId, nullptr);
        return note ? note->folderId : -1;
    }

    // Returns false if the window cannot be built or any named widget is not found, so a single
    // QVERIFY(w.create()) guards every pointer the tests use afterwards.
    bool create() {
        if (!fixture.create()) {
            return false;
        }
        QWidget* root = &fixture.window();
        filter = findNamed<QComboBox>(root, QStringLiteral("Folder filter"));
        noteFolder = findNamed<QComboBox>(root, QStringLiteral("Note folder"));
        list = findNamed<NoteListView>(root, QStringLiteral("Note list"));
        title = findNamed<QLineEdit>(root, QStringLiteral("Note title"));
        editor = findNamed<QTextEdit>(root, QStringLiteral("Note body"));
        renameButton = findNamed<QPushButton>(root, QStringLiteral("Rename Folder"));
        deleteButton = findNamed<QPushButton>(root, QStringLiteral("Delete Folder"));
        return filter && noteFolder && list && title && editor && renameButton && deleteButton;
    }
    // Tests clear the status bar first where they need an empty string to mean that no message was
    // shown.
    QString statusBarText() { return fixture.window().statusBar()->currentMessage(); }
    // Picks an entry by its visible text, as a user would. setCurrentIndex emits the change
    // signals, and processEvents lets any queued reaction run. Returns false only when the text is
    // missing; it still returns true if the window puts the selection back afterwards.
    bool pick(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        if (index < 0) {
            return false;
        }
        combo->setCurrentIndex(index);
        processEvents();
        return true;
    }

    // The widget pointers belong to the window inside the fixture and are only set once create()
    // has succeeded.
    WindowFixture fixture;
    QComboBox* filter = nullptr;
    QComboBox* noteFolder = nullptr;
    NoteListView* list = nullptr;
    QLineEdit* title = nullptr;
    QTextEdit* editor = nullptr;
    QPushButton* renameButton = nullptr;
    QPushButton* deleteButton = nullptr;
};

} // namespace

class FoldersUiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode sends QStandardPaths to test-only locations, so the user's real data directories
    // are never touched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row pairs a filter entry with the notes it should show. "Empty" shows that a real
    // folder with no notes gives an empty list yet still enables Rename and Delete.
    void filterNarrowsTheNoteList_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("all folders")
            << "All folders" << QStringList{"Loose", "Home plan", "Work plan"};
        QTest::newRow("unassigned") << "Unassigned" << QStringList{"Loose"};
        QTest::newRow("one folder") << "Work" << QStringList{"Work plan"};
        QTest::newRow("empty folder") << "Empty" << QStringList{};
    }
    void filterNarrowsTheNoteList() {
        QFETCH(QString, choice);
        QFETCH(QStringList, titles);
        FolderWindow w;
        const qint64 work = w.addFolder(QStringLiteral("Work"));
        // The lowercase "home" checks that sorting ignores case: "Empty", "home", "Work" rather
        // than the capitals-first order.
        const qint64 home = w.addFolder(QStringLiteral("home"));
        w.addFolder(QStringLiteral("Empty"));
        w.addNote(QStringLiteral("Work plan"), work);
        w.addNote(QStringLiteral("Home plan"), home);
        w.addNote(QStringLiteral("Loose"));
        QVERIFY(w.create());

        // Folders are listed flat, by name without regard to case.
        QCOMPARE(comboTexts(w.filter),
                 (QStringList{"All folders", "Unassigned", "Empty", "home", "Work"}));
        // The note folder selector has no "All folders" entry, because a note is either in one
        // folder or unassigned.
        QCOMPARE(comboTexts(w.noteFolder), (QStringList{"Unassigned", "Empty", "home", "Work"}));
        QCOMPARE(w.filter->currentText(), QStringLiteral("All folders"));

        // The filter starts on "All folders". Setting the current index again would not emit a
        // change, so the pick is skipped for that row.
        if (choice != w.filter->currentText()) {
            QVERIFY(w.pick(w.filter, choice));
        }
        // Both lists are sorted because the row checks which notes are shown, not their order.
        QStringList shown = listTitles(w.list);
        shown.sort();
        titles.sort();
        QCOMPARE(shown, titles);
        // Only a real folder enables Rename and Delete; "All folders" and "Unassigned" do not.
        const bool folderChosen =
            choice == QLatin1String("Work") || choice == QLatin1String("Empty");
        QCOMPARE(w.renameButton->isEnabled(), folderChosen);
        QCOMPARE(w.deleteButton->isEnabled(), folderChosen);
    }

    void newFolderIsCreatedUnderTheFilterAndShown() {
        FolderWindow w;
        w.addNote(QStringLiteral("Loose"));
        QVERIFY(w.create());
        QVERIFY(w.pick(w.filter, QStringLiteral("Unassigned")));
        QCOMPARE(listTitles(w.list), QStringList{"Loose"});

        // Under "Unassigned" the new folder is a top-level one.
        Asked asked;
        // The padded name checks that surrounding blanks are trimmed before storing: "  Work  " is
        // saved as "Work".
        answerText(asked, QStringLiteral("  Work  "));
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("New Folder")));
        QVERIFY(asked.seen);
        QCOMPARE(asked.title, QStringLiteral("New Folder"));
        QCOMPARE(asked.label, QStringLiteral("Folder name"));
        // New Folder opens with an empty field, whereas Rename Folder prefills the current name.
        QCOMPARE(asked.initialText, QString());

        auto folders = w.fixture.folders().folders(nullptr);
        QCOMPARE(folders.size(), size_t(1));
        const auto work = folders.front();
        QCOMPARE(work.name, QStringLiteral("Work"));
        QCOMPARE(work.parentId, qint64(0));
        // The window switches the filter to the new folder, so the list is empty because that
        // folder holds no notes.
        QCOMPARE(w.filter->currentText(), QStringLiteral("Work"));
        QCOMPARE(w.list->count(), 0);
        QVERIFY(w.renameButton->isEnabled());
        QVERIFY(w.deleteButton->isEnabled());

        // With a folder in the filter the new folder becomes its child, yet
        // both are listed flat.
        answerText(asked, QStringLiteral("alpha"));
        // The filter is now on "Work", so "alpha" is created as its child; the test expects it
        // first in the store's list.
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("New Folder")));
        folders = w.fixture.folders().folders(nullptr);
        QCOMPARE(folders.size(), size_t(2));
        QCOMPARE(folders.front().name, QStringLiteral("alpha"));
        QCOMPARE(folders.front().parentId, work.id);
        // "alpha" sorts before "Work" and is shown at the same level, even though it is Work's
        // child.
        QCOMPARE(comboTexts(w.filter), (QStringList{"All folders", "Unassigned", "alpha", "Work"}));
        QCOMPARE(comboTexts(w.noteFolder), (QStringList{"Unassigned", "alpha", "Work"}));
        QCOMPARE(w.filter->currentText(), QStringLiteral("alpha"));

        // The filter really is applied: a new note lands in the new folder.
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("New note")));
        QCOMPARE(listTitles(w.list).size(), 1);
        QCOMPARE(w.fixture.notes().notes(NoteView::Active, folders.front().id, nullptr).size(),
                 size_t(1));
    }

    // Blank answers are refused with a status message. A cancelled dialog leaves no message, which
    // these rows expect as an empty string.
    void refusedOrCancelledFolderNames_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("create blank") << "New Folder" << false << "   "
                                      << "Folder create failed: Folder name cannot be blank.";
        QTest::newRow("create cancelled") << "New Folder" << true << ""
                                          << "";
        QTest::newRow("rename blank") << "Rename Folder" << false << " "
                                      << "Folder rename failed: Folder name cannot be blank.";
        QTest::newRow("rename cancelled") << "Rename Folder" << true << ""
                                          << "";
    }
    void refusedOrCancelledFolderNames() {
        QFETCH(QString, button);
        QFETCH(bool, cancel);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        FolderWindow w;
        w.addFolder(QStringLiteral("Work"));
        QVERIFY(w.create());
        QVERIFY(w.pick(w.filter, QStringLiteral("Work")));
        // The status bar is cleared here so the cancelled rows can expect exactly an empty
        // message.
        w.fixture.window().statusBar()->clearMessage();

        Asked asked;
        answerText(asked, cancel ? std::nullopt : std::optional<QString>(answer));
        QVERIFY(clickButton(&w.fixture.window(), button));
        QVERIFY(asked.seen);
        QCOMPARE(w.statusBarText(), message);
        // Whatever the answer, the single "Work" folder keeps its name and stays selected in the
        // filter.
        const auto folders = w.fixture.folders().folders(nullptr);
        QCOMPARE(folders.size(), size_t(1));
        QCOMPARE(folders.front().name, QStringLiteral("Work"));
        QCOMPARE(w.filter->currentText(), QStringLiteral("Work"));
    }

    void renameFolderKeepsItSelected() {
        FolderWindow w;
        const qint64 work = w.addFolder(QStringLiteral("Work"));
        const qint64 note = w.addNote(QStringLiteral("Plan"), work);
        QVERIFY(w.create());
        QVERIFY(w.pick(w.filter, QStringLiteral("Work")));
        QCOMPARE(w.noteFolder->currentText(), QStringLiteral("Work"));

        Asked asked;
        answerText(asked, QStringLiteral(" Projects "));
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Rename Folder")));
        QCOMPARE(asked.title, QStringLiteral("Rename Folder"));
        QCOMPARE(asked.label, QStringLiteral("Folder name"));
        // Rename prefills the folder's current name, unlike New Folder.
        QCOMPARE(asked.initialText, QStringLiteral("Work"));

        QCOMPARE(w.fixture.folders().folders(nullptr).front().name, QStringLiteral("Projects"));
        QCOMPARE(comboTexts(w.filter), (QStringList{"All folders", "Unassigned", "Projects"}));
        QCOMPARE(w.filter->currentText(), QStringLiteral("Projects"));
        QCOMPARE(w.noteFolder->currentText(), QStringLiteral("Projects"));
        QCOMPARE(listTitles(w.list), QStringList{"Plan"});
        // Renaming changes the name only, not the id, so the note's stored folder stays the same.
        QCOMPARE(w.storedFolderOf(note), work);
    }

    void renameAndDeleteNeedAFolder_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("message");
        QTest::newRow("rename, all folders")
            << "All folders" << true << "Select a folder to rename.";
        QTest::newRow("rename, unassigned") << "Unassigned" << true << "Select a folder to rename.";
        QTest::newRow("delete, all folders")
            << "All folders" << false << "Select a folder to delete.";
        QTest::newRow("delete, unassigned")
            << "Unassigned" << false << "Select a folder to delete.";
    }
    // Each row picks one of the two entries that are not folders and calls either rename or
    // delete.
    void renameAndDeleteNeedAFolder() {
        QFETCH(QString, choice);
        QFETCH(bool, rename);
        QFETCH(QString, message);
        FolderWindow w;
        w.addFolder(QStringLiteral("Work"));
        QVERIFY(w.create());
        if (choice != w.filter->currentText()) {
            QVERIFY(w.pick(w.filter, choice));
        }
        // The buttons are disabled; the handlers refuse on their own as well.
        QVERIFY(!w.renameButton->isEnabled());
        QVERIFY(!w.deleteButton->isEnabled());
        // The slots are called directly, which goes around the disabled buttons; this proves the
        // handlers refuse on their own and report why in the status bar.
        if (rename) {
            w.fixture.window().renameFolder();
        } else {
            w.fixture.window().deleteFolder();
        }
        QCOMPARE(w.statusBarText(), message);
        // Neither refusal removes or changes the single folder.
        QCOMPARE(w.fixture.folders().folders(nullptr).size(), size_t(1));
    }

    void deletingTheOpenNotesFolderUnassignsIt() {
        FolderWindow w;
        const qint64 work = w.addFolder(QStringLiteral("Work"));
        const qint64 child = w.addFolder(QStringLiteral("Sub"), work);
        const qint64 plan = w.addNote(QStringLiteral("Plan"), work);
        w.addNote(QStringLiteral("Other"));
        QVERIFY(w.create());
        QVERIFY(w.pick(w.filter, QStringLiteral("Work")));
        QCOMPARE(listTitles(w.list), QStringList{"Plan"});
        // Opening "Plan" makes the note folder selector show its folder, "Work", before that
        // folder is deleted.
        w.list->setCurrentRow(0);
        QCOMPARE(w.title->text(), QStringLiteral("Plan"));
        QCOMPARE(w.noteFolder->currentText(), QStringLiteral("Work"));

        w.fixture.window().statusBar()->clearMessage();
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Delete Folder")));

        // Success is judged by the absence of the failure prefix, since no success message is
        // fixed here.
        QVERIFY(!w.statusBarText().startsWith(QStringLiteral("Folder delete failed")));
        // Once its folder is gone the filter falls back to "All folders", and the list shows both
        // notes.
        QCOMPARE(w.filter->currentText(), QStringLiteral("All folders"));
        QCOMPARE(comboTexts(w.noteFolder), (QStringList{"Unassigned", "Sub"}));
        QCOMPARE(w.noteFolder->currentText(), QStringLiteral("Unassigned"));
        QCOMPARE(w.title->text(), QStringLiteral("Plan"));
        QCOMPARE(w.storedFolderOf(plan), qint64(0));
        QCOMPARE(w.list->count(), 2);
        QVERIFY(!w.renameButton->isEnabled());
        const auto folders = w.fixture.folders().folders(nullptr);
        QCOMPARE(folders.size(), size_t(1));
        // Only the child is left, and it has moved up to top level (parentId 0) instead of being
        // deleted with its parent.
        QCOMPARE(folders.front().id, child);
        QCOMPARE(folders.front().parentId, qint64(0));

        // The open note is now unassigned: moving it works from there.
        QVERIFY(w.pick(w.noteFolder, QStringLiteral("Sub")));
        QCOMPARE(w.storedFolderOf(plan), child);
    }

    void movingTheOpenNote() {
        FolderWindow w;
        const qint64 work = w.addFolder(QStringLiteral("Work"));
        const qint64 plan = w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.create());
        QVERIFY(w.pick(w.filter, QStringLiteral("Unassigned")));
        QCOMPARE(listTitles(w.list), QStringList{"Plan"});
        QCOMPARE(w.noteFolder->currentText(), QStringLiteral("Unassigned"));
        QVERIFY(w.noteFolder->isEnabled());

        // Unsaved typing is saved first, then the note moves and leaves the
        // "Unassigned" list while staying open.
        w.editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(w.editor, QStringLiteral(" extra"));
        QVERIFY(w.pick(w.noteFolder, QStringLiteral("Work")));
        QCOMPARE(w.storedFolderOf(plan), work);
        QVERIFY(w.fixture.notes().note(plan, nullptr)->plainText.contains(QStringLiteral("extra")));
        // The filter is still "Unassigned", so the moved note leaves the list but stays open in
        // the editor.
        QCOMPARE(w.list->count(), 0);
        QCOMPARE(w.title->text(), QStringLiteral("Plan"));
        QCOMPARE(w.noteFolder->currentText(), QStringLiteral("Work"));

        // And back again.
        QVERIFY(w.pick(w.noteFolder, QStringLiteral("Unassigned")));
        QCOMPARE(w.storedFolderOf(plan), qint64(0));
        QCOMPARE(listTitles(w.list), QStringList{"Plan"});
    }

    void failedAssignmentPutsTheSelectorBack() {
        FolderWindow w;
        const qint64 gone = w.addFolder(QStringLiteral("Gone"));
        const qint64 plan = w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.create());
        QCOMPARE(w.title->text(), QStringLiteral("Plan"));

        // The folder disappears behind the window's back.
        w.fixture.database().exec(QStringLiteral("DELETE FROM folders WHERE id = ?"), {gone});
        // pick succeeds because the entry is still listed; it is the store that refuses the move.
        QVERIFY(w.pick(w.noteFolder, QStringLiteral("Gone")));
        QCOMPARE(w.statusBarText(),
                 QStringLiteral("Folder assignment failed: Folder %1 does not exist.").arg(gone));
        // After the failure the selector returns to the note's real folder, which matches the
        // stored value.
        QCOMPARE(w.noteFolder->currentText(), QStringLiteral("Unassigned"));
        QCOMPARE(w.storedFolderOf(plan), qint64(0));
    }

    void noteInTheTrashCannotMove() {
        FolderWindow w;
        w.addFolder(QStringLiteral("Work"));
        const qint64 plan = w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.fixture.notes().softDeleteNote(plan, nullptr));
        QVERIFY(w.create());
        auto* view = findNamed<QComboBox>(&w.fixture.window(), QStringLiteral("Note view"));
        QVERIFY(view);
        // The view combo is indexed by casting NoteView::Trash, which relies on its entries
        // following the enum's order.
        view->setCurrentIndex(int(NoteView::Trash));
        processEvents();
        QCOMPARE(w.title->text(), QStringLiteral("Plan"));
        // The selector is disabled for a trashed note. setCurrentIndex still changes it from code,
        // so the pick succeeds and the stored folder must stay 0.
        QVERIFY(!w.noteFolder->isEnabled());

        QVERIFY(w.pick(w.noteFolder, QStringLiteral("Work")));
        QCOMPARE(w.storedFolderOf(plan), qint64(0));
    }

    void unsavableNoteBlocksFilterChange() {
        FolderWindow w;
        w.addFolder(QStringLiteral("Work"));
        w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.create());
        QCOMPARE(w.title->text(), QStringLiteral("Plan"));

        // The trigger aborts every UPDATE on notes, so any attempt to save the edited note fails.
        w.fixture.database().exec(
            QStringLiteral("CREATE TRIGGER refuse_note_update BEFORE UPDATE ON notes "
                           "BEGIN SELECT RAISE(ABORT, 'disk refuses'); END"));
        w.editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(w.editor, QStringLiteral(" unsaved"));
        // The pick succeeds because "Work" exists; the checks below show how the window reacts to
        // the failed save.
        QVERIFY(w.pick(w.filter, QStringLiteral("Work")));

        QVERIFY(w.statusBarText().startsWith(QStringLiteral("Save failed: ")));
        // The filter goes back to "All folders", the list is unchanged, and the unsaved text stays
        // in the editor. Rename stays disabled because no folder is selected.
        QCOMPARE(w.filter->currentText(), QStringLiteral("All folders"));
        QCOMPARE(listTitles(w.list), QStringList{"Plan"});
        QVERIFY(w.editor->toPlainText().contains(QStringLiteral("unsaved")));
        QVERIFY(!w.renameButton->isEnabled());
    }
};

// QTEST_MAIN creates the application and runs every private slot. The .moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(FoldersUiTest)
#include "tst_folders_ui.moc"
