// The main window's file commands: import, export one and all, driven through
// the tool row, the File menu and answered dialogs; and that a locked window
// runs none of its file or backup commands. Backup, restore and the integrity
// check have tst_backup_commands.

#include "FileCommandsSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace quillarium;
using namespace quillarium::tests;
using namespace quillarium::tests::file_commands;
using core::models::NoteView;

// Each test builds its own FileWindow, so notes, folders and files never carry over between tests;
// only the temporary home, and any automatic backups in it, lasts for the whole run.
class FileCommandsTest : public QObject {
    Q_OBJECT

    // The automatic backups go under the user's data location: keep them in
    // a home of this test's own.
    QTemporaryDir m_home;

private Q_SLOTS:
    // Runs once before any test. If the home cannot be switched, Qt Test runs none of the test
    // functions, so no backup ever lands in the user's real data location.
    void initTestCase() { QVERIFY(useOwnHome(m_home)); }
    // Runs before every test function and every data row, so automatic backups from one test never
    // show up in the next.
    void init() { removeAutoBackups(); }

    void importOpensTheFirstImportedNote() {
        FileWindow w;
        w.addNote(QStringLiteral("Existing"));
        QVERIFY(writeFile(w.file(QStringLiteral("a first.txt")), "line one\nline two\n"));
        QVERIFY(writeFile(w.file(QStringLiteral("b second.md")), "# Heading\n\n**bold** text\n"));
        QVERIFY(writeFile(w.file(QStringLiteral("c third.html")), "  \n\n"));
        QVERIFY(w.create());
        // Starting on the Archived view with a search typed in lets the checks below prove that
        // the import switches back to Active and clears the search.
        w.view->setCurrentIndex(int(NoteView::Archived));
        w.search->setText(QStringLiteral("Existing"));
        processEvents();

        FileDialogSeen seen;
        // The queued answer fills the file name with three quoted paths separated by spaces, which
        // selects all three files at once in an ExistingFiles dialog. The answers are queued
        // before the click because the dialog blocks inside it.
        answerInTurn({fileDialog(seen, QStringLiteral("\"%1\" \"%2\" \"%3\"")
                                           .arg(w.file(QStringLiteral("a first.txt")),
                                                w.file(QStringLiteral("b second.md")),
                                                w.file(QStringLiteral("c third.html"))))});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Import…")));

        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("Import Notes"));
        QCOMPARE(seen.nameFilters,
                 QStringList{QStringLiteral("Notes (*.txt *.md *.markdown *.html *.htm)")});
        // ExistingFiles lets the dialog return several files, but only ones that already exist.
        QCOMPARE(seen.fileMode, QFileDialog::ExistingFiles);

        // The third file is empty: two notes arrive, the first one is open in
        // the Active view with no search.
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Imported 2 notes"));
        QCOMPARE(w.statusBarText(), QStringLiteral("Imported 2 notes"));
        // Archived was shown before the import, so Active here means the command switched views.
        QCOMPARE(w.view->currentIndex(), int(NoteView::Active));
        QCOMPARE(w.search->text(), QString());
        QCOMPARE(w.title->text(), QStringLiteral("a first"));
        QVERIFY(w.editor->toPlainText().contains(QStringLiteral("line two")));
        // The Markdown file's leading heading is its title.
        QCOMPARE(listTitles(w.list), (QStringList{"Existing", "Heading", "a first"}));
        // The list selection and the current tab both follow the first imported note, not the last
        // one.
        QCOMPARE(w.list->currentIndex().data().toString(), QStringLiteral("a first"));
        QCOMPARE(w.tabs->tabText(w.tabs->currentIndex()), QStringLiteral("a first"));
    }

    // With many files the import shows its progress; cancelling keeps what
    // was imported and says how many.
    void importShowsProgressAndCanBeCancelled() {
        FileWindow w;
        QStringList paths;
        for (int i = 1; i <= 8; ++i) {
            paths.append(w.file(QStringLiteral("note %1.txt").arg(i)));
            QVERIFY(writeFile(paths.last(), QByteArray("text ") + QByteArray::number(i)));
        }
        QVERIFY(w.create());
        // With no delay the progress dialog appears at once. Without this, eight small files could
        // finish before it ever showed, and the watcher would have nothing to cancel.
        w.fixture.window().setFileProgressDelay(0);

        QStringList labels;
        QString title;
        bool modal = false;
        QTimer watcher;
        watcher.setInterval(0);
        // A zero-interval timer only fires while the import lets the event loop run, so it samples
        // the progress dialog during the import. It records the title, the modality and each new
        // label, and it cancels once three files are done.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* progress = w.fixture.window().findChild<QProgressDialog*>();
            if (progress == nullptr || !progress->isVisible()) {
                return;
            }
            title = progress->windowTitle();
            modal = progress->windowModality() == Qt::WindowModal;
            // A label is only added when it changes, so repeated ticks at the same step add no
            // duplicates. If the test fails, the joined list shows every step that was seen.
            if (labels.isEmpty() || labels.last() != progress->labelText()) {
                labels.append(progress->labelText());
            }
            // Cancelling at value 3 leaves three of the eight notes imported, which the status
            // text and the titles below expect.
            if (progress->value() >= 3) {
                progress->cancel();
            }
        });
        watcher.start();
        QStringList quoted;
        for (const QString& path : std::as_const(paths)) {
            // Each path is quoted and the paths are joined with spaces, as in the first test, so
            // all eight files are chosen in one answer.
            quoted.append(u'"' + path + u'"');
        }
        FileDialogSeen seen;
        answerInTurn({fileDialog(seen, quoted.join(u' '))});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Import…")));
        // The watcher stops before the checks, so it cannot cancel anything else.
        watcher.stop();

        QCOMPARE(title, QStringLiteral("Import Notes"));
        QVERIFY(modal);
        QVERIFY2(labels.contains(QStringLiteral("Importing 3 of 8…")),
                 qPrintable(labels.join(u',')));
        QCOMPARE(w.statusLabel->text(),
                 QStringLiteral("Imported 3 notes before the import was cancelled"));
        QCOMPARE(listTitles(w.list), (QStringList{"note 1", "note 2", "note 3"}));
        // The progress dialog is gone once the import ends, not merely hidden.
        QVERIFY(w.fixture.window().findChild<QProgressDialog*>() == nullptr);
    }

    // Export All shows its progress too; cancelling keeps the files written.
    void exportAllCanBeCancelled() {
        FileWindow w;
        for (int i = 1; i <= 8; ++i) {
            w.addNote(QStringLiteral("Note %1").arg(i));
        }
        QVERIFY(w.create());
        w.fixture.window().setFileProgressDelay(0);
        QString label;
        QTimer watcher;
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* progress = w.fixture.window().findChild<QProgressDialog*>();
            // The first tick at value 3 or more captures the label and cancels. The checks below
            // expect the label at that point to name note 4 while three files are on disk.
            if (progress != nullptr && progress->isVisible() && progress->value() >= 3) {
                label = progress->labelText();
                progress->cancel();
            }
        });
        watcher.start();
        const QString directory = w.file(QStringLiteral("out"));
        // The output directory has to exist before the directory dialog can return it.
        QVERIFY(QDir().mkpath(directory));
        FileDialogSeen seen;
        // Answers are used in order. The first one picks Markdown in the format input dialog, and
        // the second picks the directory. If some other dialog comes up first, it is closed so the
        // test keeps running and the checks below fail.
        answerInTurn({[](QWidget* dialog) {
                          auto* input = qobject_cast<QInputDialog*>(dialog);
                          if (input == nullptr) {
                              dialog->close();
                              return;
                          }
                          input->setTextValue(QStringLiteral("Markdown (*.md)"));
                          input->accept();
                      },
                      fileDialog(seen, directory)});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Export All…")));
        watcher.stop();

        QCOMPARE(label, QStringLiteral("Exporting 4 of 8…"));
        QCOMPARE(w.statusLabel->text(),
                 QStringLiteral("Exported 3 notes before the export was cancelled"));
        // Only the three files written before the cancel stay in the directory.
        QCOMPARE(QDir(directory).entryList(QDir::Files).size(), 3);
    }

    // A quick import shows no progress at all.
    void quickImportShowsNoProgress() {
        // No progress delay is set here, so the window keeps its own default delay, and two tiny
        // files finish before it runs out.
        FileWindow w;
        QVERIFY(writeFile(w.file(QStringLiteral("a.txt")), "a"));
        QVERIFY(writeFile(w.file(QStringLiteral("b.txt")), "b"));
        QVERIFY(w.create());
        bool shown = false;
        QTimer watcher;
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* progress = w.fixture.window().findChild<QProgressDialog*>();
            // The flag is ORed, so even one tick where the dialog was visible fails the test.
            shown = shown || (progress != nullptr && progress->isVisible());
        });
        watcher.start();
        FileDialogSeen seen;
        answerInTurn({fileDialog(
            seen, QStringLiteral("\"%1\" \"%2\"")
                      .arg(w.file(QStringLiteral("a.txt")), w.file(QStringLiteral("b.txt"))))});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Import…")));
        watcher.stop();
        QVERIFY(!shown);
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Imported 2 notes"));
    }

    // "All folders" and "Unassigned" are not real folders, so the import stores folder id 0. A
    // named folder gives its own id.
    void importIntoTheFilteredFolder_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("intoFolder");
        QTest::newRow("all folders") << "All folders" << false;
        QTest::newRow("unassigned") << "Unassigned" << false;
        QTest::newRow("a folder") << "Work" << true;
    }
    void importIntoTheFilteredFolder() {
        QFETCH(QString, choice);
        QFETCH(bool, intoFolder);
        FileWindow w;
        const qint64 work = w.addFolder(QStringLiteral("Work"));
        QVERIFY(writeFile(w.file(QStringLiteral("memo.txt")), "remember\n"));
        QVERIFY(w.create());
        // The filter is only changed when it differs from the entry the window starts on.
        if (choice != w.filter->currentText()) {
            QVERIFY(w.pick(w.filter, choice));
        }

        FileDialogSeen seen;
        answerInTurn({fileDialog(seen, w.file(QStringLiteral("memo.txt")))});
        // This drives the File menu action by its text, mnemonic '&' included, instead of the
        // tool-row button.
        QVERIFY(w.trigger(QStringLiteral("&Import…")));

        QCOMPARE(w.statusLabel->text(), QStringLiteral("Imported 1 note"));
        // The notes are read back from the service rather than the window, so the stored folder id
        // is what gets checked.
        const auto notes = w.fixture.notes().notes(NoteView::Active, std::nullopt, nullptr);
        QCOMPARE(notes.size(), size_t(1));
        QCOMPARE(notes.front().title, QStringLiteral("memo"));
        // For "All folders" and "Unassigned" the note has no folder, so its folder id is 0.
        QCOMPARE(notes.front().folderId, intoFolder ? work : qint64(0));
        QCOMPARE(w.title->text(), QStringLiteral("memo"));
    }

    void importOfNothingUsableFails() {
        FileWindow w;
        const QString empty = w.file(QStringLiteral("empty.md"));
        // A file that holds only whitespace counts as empty, so nothing can be imported from it.
        QVERIFY(writeFile(empty, " \n"));
        QVERIFY(w.create());

        FileDialogSeen seen;
        BoxSeen box;
        // The second answer closes the error box and records its title and text.
        answerInTurn({fileDialog(seen, empty), messageBox(box)});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Import…")));

        const QString error = QStringLiteral("File is empty: %1").arg(empty);
        // The status label shows the short form, while the status bar adds the full error, for
        // example "Import failed: File is empty: <path>".
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Import failed"));
        QCOMPARE(w.statusBarText(), QStringLiteral("Import failed: %1").arg(error));
        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Import failed"));
        QCOMPARE(box.text, error);
        QVERIFY(w.fixture.notes().notes(NoteView::Active, std::nullopt, nullptr).empty());
    }

    // Each of these commands opens a file dialog before doing anything else, so cancelling that
    // dialog is the only step that runs.
    void cancelledDialogsDoNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("import") << "&Import…";
        QTest::newRow("export") << "&Export…";
        QTest::newRow("backup") << "&Backup Database…";
        QTest::newRow("restore") << "R&estore Database…";
    }
    void cancelledDialogsDoNothing() {
        QFETCH(QString, command);
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.create());
        // The status bar is cleared and the label set to "before", so any message or label change
        // caused by the cancel would show.
        w.fixture.window().statusBar()->clearMessage();
        w.statusLabel->setText(QStringLiteral("before"));

        FileDialogSeen seen;
        // An empty answer cancels the dialog.
        answerInTurn({fileDialog(seen, QString())});
        QVERIFY(w.trigger(command));
        QVERIFY(seen.seen);
        QCOMPARE(w.statusBarText(), QString());
        QCOMPARE(w.statusLabel->text(), QStringLiteral("before"));
        // Neither an export nor a backup file was written to the test's file directory.
        QCOMPARE(QDir(w.files.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(w.fixture.notes().notes(NoteView::Active, std::nullopt, nullptr).size(),
                 size_t(1));
    }

    // The suggested name is the title with surrounding blanks trimmed, plus ".md". A title made
    // only of blanks becomes "Untitled.md".
    void exportSuggestsTheTitle_data() {
        QTest::addColumn<QString>("storedTitle");
        QTest::addColumn<QString>("suggestion");
        QTest::newRow("plain") << "Plan"
                               << "Plan.md";
        QTest::newRow("blanks around") << "  Plan B "
                                       << "Plan B.md";
        QTest::newRow("blanks only") << "   "
                                     << "Untitled.md";
    }
    void exportSuggestsTheTitle() {
        QFETCH(QString, storedTitle);
        QFETCH(QString, suggestion);
        FileWindow w;
        const qint64 id = w.addNote(QStringLiteral("x"));
        // The service never stores a blank title; a database may still hold one.
        w.fixture.database().exec(QStringLiteral("UPDATE notes SET title = ? WHERE id = ?"),
                                  {storedTitle, id});
        QVERIFY(w.create());
        // The title field shows the stored title untouched. Trimming only happens in the suggested
        // file name.
        QCOMPARE(w.title->text(), storedTitle);

        FileDialogSeen seen;
        // Cancelling after the dialog has recorded what it offered keeps the test from writing any
        // file.
        answerInTurn({fileDialog(seen, QString())});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Export…")));
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("Export Note"));
        QCOMPARE(seen.fileName, suggestion);
        QCOMPARE(seen.nameFilters,
                 (QStringList{"Markdown (*.md)", "Text (*.txt)", "HTML (*.html)"}));
    }

    // The extension typed in the file name decides the format, whatever filter is selected. ".md"
    // under Text still gives Markdown "**bold**", and ".txt" under Markdown gives plain "bold".
    // The HTML row looks for the bold styling as it appears in the exported markup.
    void exportFollowsTheTypedExtension_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("nameFilter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("md under the Text filter") << "out.md"
                                                  << "Text (*.txt)"
                                                  << "**bold** words";
        QTest::newRow("txt under the Markdown filter") << "out.txt"
                                                       << "Markdown (*.md)"
                                                       << "bold words";
        QTest::newRow("html") << "out.html"
                              << "HTML (*.html)"
                              << "font-weight:700;\">bold</span> words";
    }
    void exportFollowsTheTypedExtension() {
        QFETCH(QString, fileName);
        QFETCH(QString, nameFilter);
        QFETCH(QString, expected);
        FileWindow w;
        w.addNote(QStringLiteral("Plan"), QStringLiteral("<p><b>bold</b> words</p>"));
        QVERIFY(w.create());
        // This leaves unsaved text in the editor, which the export must include.
        w.typeInEditor(QStringLiteral(" typed"));

        const QString path = w.file(fileName);
        FileDialogSeen seen;
        // The third argument is the filter the dialog reports as selected, so it can disagree with
        // the typed extension.
        answerInTurn({fileDialog(seen, path, nameFilter)});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Export…")));

        // Unsaved typing is saved first and therefore exported too.
        const QString written = readFile(path);
        QVERIFY2(written.contains(expected), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("typed")), qPrintable(written));
        // The Markdown and text outputs must not carry the stored HTML tags.
        if (!fileName.endsWith(QLatin1String(".html"))) {
            QVERIFY2(!written.contains(QStringLiteral("<b>")), qPrintable(written));
        }
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Exported"));
        QCOMPARE(w.statusBarText(), QStringLiteral("Exported to %1").arg(path));
    }

    void exportNeedsAnOpenNote() {
        FileWindow w;
        // No note was added, so nothing is open after create.
        QVERIFY(w.create());
        // No note open: the button is disabled and the command refuses.
        auto* exportButton = findNamed<QPushButton>(&w.fixture.window(), QStringLiteral("Export…"));
        QVERIFY(exportButton && !exportButton->isEnabled());
        // The menu command still runs when triggered, but it answers with a status message and no
        // dialog is queued for it.
        QVERIFY(w.trigger(QStringLiteral("&Export…")));
        QCOMPARE(w.statusBarText(), QStringLiteral("Select a note to export."));
    }

    void exportFailureIsReported() {
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.create());
        // The "missing" subdirectory is never created, so writing there fails.
        const QString path = w.file(QStringLiteral("missing/out.md"));
        FileDialogSeen seen;
        BoxSeen box;
        answerInTurn({fileDialog(seen, path), messageBox(box)});
        QVERIFY(w.trigger(QStringLiteral("&Export…")));

        const QString error = QStringLiteral("Cannot write file: %1").arg(path);
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Export failed"));
        QCOMPARE(w.statusBarText(), QStringLiteral("Export failed: %1").arg(error));
        QCOMPARE(box.title, QStringLiteral("Export failed"));
        QCOMPARE(box.text, error);
    }

    // Setup: One and Two have no folder, Plan is in Work, Old is archived with no folder, and Gone
    // is trashed. "All folders" writes One, Plan and Two and mentions archived notes because Old
    // exists. "Unassigned" writes One and Two with the same note. "Work" writes only Plan and has
    // no archived note to mention. "Empty" writes nothing.
    void exportAllWritesTheActiveNotesOfTheFilter_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("message");
        QTest::newRow("all folders, Markdown")
            << "All folders"
            << "Markdown (*.md)" << QStringList{"One.md", "Plan.md", "Two.md"}
            << "Exported 3 notes%1; archived notes are not exported";
        QTest::newRow("unassigned, text") << "Unassigned"
                                          << "Text (*.txt)" << QStringList{"One.txt", "Two.txt"}
                                          << "Exported 2 notes%1; archived notes are not exported";
        QTest::newRow("a folder, HTML")
            << "Work"
            << "HTML (*.html)" << QStringList{"Plan.html"} << "Exported 1 note%1";
        QTest::newRow("an empty folder") << "Empty"
                                         << "Markdown (*.md)" << QStringList{} << "";
    }
    void exportAllWritesTheActiveNotesOfTheFilter() {
        QFETCH(QString, choice);
        QFETCH(QString, format);
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        FileWindow w;
        const qint64 work = w.addFolder(QStringLiteral("Work"));
        w.addFolder(QStringLiteral("Empty"));
        w.addNote(QStringLiteral("One"));
        w.addNote(QStringLiteral("Two"));
        w.addNote(QStringLiteral("Plan"), {}, work);
        const qint64 old = w.addNote(QStringLiteral("Old"));
        // The archived note is never written, but it adds the "archived notes are not exported"
        // remark in rows whose filter covers it.
        QVERIFY(w.fixture.notes().toggleArchived(old, nullptr));
        const qint64 gone = w.addNote(QStringLiteral("Gone"));
        // The trashed note is never written and never mentioned in the message.
        QVERIFY(w.fixture.notes().softDeleteNote(gone, nullptr));
        QVERIFY(w.create());
        if (choice != w.filter->currentText()) {
            QVERIFY(w.pick(w.filter, choice));
        }
        // Whatever view is shown, the Active notes are exported.
        w.view->setCurrentIndex(int(NoteView::Archived));
        processEvents();
        // In the empty-folder row the label must still read "before", because no export message is
        // set.
        w.statusLabel->setText(QStringLiteral("before"));

        const QString directory = w.file(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(directory));
        QString formatTitle;
        QString formatLabel;
        QStringList formatItems;
        // This starts true, so the check below proves the dialog turned editing off.
        bool editable = true;
        FileDialogSeen seen;
        answerInTurn({[&](QWidget* dialog) {
                          auto* input = qobject_cast<QInputDialog*>(dialog);
                          if (input == nullptr) {
                              dialog->close();
                              return;
                          }
                          formatTitle = input->windowTitle();
                          formatLabel = input->labelText();
                          formatItems = input->comboBoxItems();
                          editable = input->isComboBoxEditable();
                          input->setTextValue(format);
                          input->accept();
                      },
                      fileDialog(seen, directory)});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Export All…")));

        QCOMPARE(formatTitle, QStringLiteral("Export All Notes"));
        QCOMPARE(formatLabel, QStringLiteral("Format:"));
        QCOMPARE(formatItems, (QStringList{"Markdown (*.md)", "Text (*.txt)", "HTML (*.html)"}));
        QVERIFY(!editable);
        QCOMPARE(seen.title, QStringLiteral("Export All Notes"));
        // The directory dialog only lets the user choose directories.
        QVERIFY(seen.dirsOnly);

        // The entries are sorted by name so they can be compared with the expected list in order.
        QStringList written = QDir(directory).entryList(QDir::Files, QDir::Name);
        QCOMPARE(written, files);
        if (files.isEmpty()) {
            QCOMPARE(w.statusBarText(), QStringLiteral("No notes to export."));
            QCOMPARE(w.statusLabel->text(), QStringLiteral("before"));
        } else {
            // "%1" in the message: where the status bar names the directory.
            QCOMPARE(w.statusLabel->text(), message.arg(QString()));
            // For example, the "a folder, HTML" row expects "Exported 1 note" on the label and
            // "Exported 1 note to <directory>" in the status bar.
            QCOMPARE(w.statusBarText(), message.arg(QStringLiteral(" to ") + directory));
        }
    }

    void lockedWindowRefusesFileCommands() {
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
        // The lock password is set before create, so the window starts locked.
        QVERIFY(w.fixture.security().setLockPassword(QStringLiteral("secret"), nullptr));
        QVERIFY(w.create());

        // Any dialog that comes up is a fault; close it so the test goes on.
        int dialogs = 0;
        QTimer watcher;
        // Every 10 ms any modal dialog is counted and closed, so a command that wrongly opens a
        // dialog fails the count and does not hang the test.
        QObject::connect(&watcher, &QTimer::timeout, [&dialogs] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                ++dialogs;
                dialog->close();
            }
        });
        watcher.start(10);

        for (const QString& command :
             {QStringLiteral("&Import…"), QStringLiteral("&Export…"),
              QStringLiteral("Export &All…"), QStringLiteral("&Backup Database…"),
              QStringLiteral("R&estore Database…")}) {
            // The status bar is cleared before each command, so a message from one command is not
            // credited to the next.
            w.fixture.window().statusBar()->clearMessage();
            QVERIFY(w.trigger(command));
            // Events run for a while after each trigger, so the watcher can catch a dialog that
            // opens late.
            processEvents(30);
            QCOMPARE(dialogs, 0);
            // A locked window refuses these commands silently, with nothing in the status bar.
            QCOMPARE(w.statusBarText(), QString());
        }
        // The integrity check still runs while locked. It needs no dialog and reports success in
        // the status bar.
        QVERIFY(w.trigger(QStringLiteral("Check Database &Integrity")));
        QCOMPARE(w.statusBarText(), QStringLiteral("Database integrity check passed"));
        QCOMPARE(dialogs, 0);
        // No backup or export file was written while the window was locked.
        QCOMPARE(QDir(w.files.path()).entryList(QDir::Files), QStringList());
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order. The class is
// declared in this .cpp, so its moc output is included after it.
QTEST_MAIN(FileCommandsTest)
#include "tst_file_commands.moc"
