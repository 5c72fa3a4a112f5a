// The main window's file commands: import, export one and all, backup,
// restore, integrity check and the automatic backup, driven through the tool
// row, the File menu and answered dialogs.

#include "support/WindowFixture.h"

#include "ui/windows/NoteListView.h"
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>

using quillarium::ui::windows::NoteListView;
using namespace quillarium;
using namespace quillarium::tests;
using core::models::NoteView;

namespace {

using Answer = std::function<void(QWidget*)>;

// Answers the coming modal dialogs one after the other.
void answerInTurn(QList<Answer> answers) {
    if (answers.isEmpty()) {
        return;
    }
    const Answer first = answers.takeFirst();
    answerNextModal([first, answers](QWidget* dialog) {
        answerInTurn(answers);
        first(dialog);
    });
}

// What a file dialog showed when it opened.
struct FileDialogSeen {
    bool seen = false;
    QString title;
    QStringList nameFilters;
    QString directory;
    QString fileName;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    bool dirsOnly = false;
};

// Records the file dialog and accepts it with `answer` typed as the file
// name (absolute paths, or several quoted ones), or cancels it when empty.
Answer fileDialog(FileDialogSeen& seen, const QString& answer, const QString& nameFilter = {}) {
    return [&seen, answer, nameFilter](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (files == nullptr) {
            dialog->close();
            return;
        }
        auto* nameEdit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        seen.seen = true;
        seen.title = files->windowTitle();
        seen.nameFilters = files->nameFilters();
        seen.directory = files->directory().absolutePath();
        seen.fileName = nameEdit != nullptr ? nameEdit->text() : QString();
        seen.fileMode = files->fileMode();
        seen.dirsOnly = files->testOption(QFileDialog::ShowDirsOnly);
        if (answer.isEmpty() || nameEdit == nullptr) {
            files->reject();
            return;
        }
        if (!nameFilter.isEmpty()) {
            files->selectNameFilter(nameFilter);
        }
        nameEdit->setText(answer);
        // QFileDialog's own accept() checks the typed names, as the Open or
        // Save button does.
        static_cast<QDialog*>(files)->accept();
    };
}

struct BoxSeen {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Records a message box and presses `press` (or closes it).
Answer messageBox(BoxSeen& seen, QMessageBox::StandardButton press = QMessageBox::Ok) {
    return [&seen, press](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) {
            dialog->close();
            return;
        }
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        if (QAbstractButton* button = box->button(press)) {
            button->click();
        } else {
            box->close();
        }
    };
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList listTitles(const NoteListView* list) {
    QStringList titles;
    for (int i = 0; i < list->count(); ++i) {
        titles << list->rowText(i);
    }
    titles.sort();
    return titles;
}

class FileWindow {
public:
    FileWindow() {
        QVERIFY(files.isValid());
        QVERIFY2(fixture.database().open(), qPrintable(fixture.database().lastError()));
    }

    qint64 addNote(const QString& title, const QString& html = {}, qint64 folderId = 0) {
        QString error;
        auto notes = fixture.notes();
        const auto note = notes.createNote(folderId, &error);
        if (!note || !notes.updateNote(
                         note->id, title,
                         html.isEmpty() ? QStringLiteral("<p>%1</p>").arg(title) : html, &error)) {
            qWarning("addNote: %s", qPrintable(error));
            return 0;
        }
        return note->id;
    }
    qint64 addFolder(const QString& name) {
        core::models::Folder folder;
        fixture.folders().createFolder(name, 0, folder, nullptr);
        return folder.id;
    }
    QString file(const QString& name) const { return files.filePath(name); }

    bool create() {
        if (!fixture.create()) {
            return false;
        }
        QWidget* root = &fixture.window();
        list = findNamed<NoteListView>(root, QStringLiteral("Note list"));
        title = findNamed<QLineEdit>(root, QStringLiteral("Note title"));
        editor = findNamed<QTextEdit>(root, QStringLiteral("Note body"));
        search = findNamed<QLineEdit>(root, QStringLiteral("Search notes"));
        view = findNamed<QComboBox>(root, QStringLiteral("Note view"));
        filter = findNamed<QComboBox>(root, QStringLiteral("Folder filter"));
        tabs = findNamed<QTabBar>(root, QStringLiteral("Open notes"));
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->textInteractionFlags() == Qt::TextSelectableByMouse) {
                statusLabel = label;
            }
        }
        return list && title && editor && search && view && filter && tabs && statusLabel;
    }

    QString statusBarText() { return fixture.window().statusBar()->currentMessage(); }
    bool trigger(const QString& menuText) {
        for (QAction* action : fixture.window().menuBar()->findChildren<QAction*>()) {
            if (action->text() == menuText) {
                action->trigger();
                processEvents();
                return true;
            }
        }
        qWarning("no menu entry '%s'", qPrintable(menuText));
        return false;
    }
    bool pick(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        if (index < 0) {
            return false;
        }
        combo->setCurrentIndex(index);
        processEvents();
        return true;
    }
    void typeInEditor(const QString& text) {
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, text);
    }

    QTemporaryDir files;
    WindowFixture fixture;
    NoteListView* list = nullptr;
    QLineEdit* title = nullptr;
    QTextEdit* editor = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* view = nullptr;
    QComboBox* filter = nullptr;
    QTabBar* tabs = nullptr;
    QLabel* statusLabel = nullptr;
};

QString autoBackupDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Quillarium/backups"));
}

QStringList autoBackups() {
    return QDir(autoBackupDirectory())
        .entryList({QStringLiteral("quillarium-auto-*.db")}, QDir::Files, QDir::Name);
}

} // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT

    // The automatic backups go under the user's data location: keep them in
    // a home of this test's own.
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    }
    void init() {
        if (QFileInfo(autoBackupDirectory()).isFile()) {
            QFile::remove(autoBackupDirectory());
        }
        QDir(autoBackupDirectory()).removeRecursively();
    }

    void importOpensTheFirstImportedNote() {
        FileWindow w;
        w.addNote(QStringLiteral("Existing"));
        QVERIFY(writeFile(w.file(QStringLiteral("a first.txt")), "line one\nline two\n"));
        QVERIFY(writeFile(w.file(QStringLiteral("b second.md")), "# Heading\n\n**bold** text\n"));
        QVERIFY(writeFile(w.file(QStringLiteral("c third.html")), "  \n\n"));
        QVERIFY(w.create());
        w.view->setCurrentIndex(int(NoteView::Archived));
        w.search->setText(QStringLiteral("Existing"));
        processEvents();

        FileDialogSeen seen;
        answerInTurn({fileDialog(seen, QStringLiteral("\"%1\" \"%2\" \"%3\"")
                                           .arg(w.file(QStringLiteral("a first.txt")),
                                                w.file(QStringLiteral("b second.md")),
                                                w.file(QStringLiteral("c third.html"))))});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Import…")));

        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("Import Notes"));
        QCOMPARE(seen.nameFilters,
                 QStringList{QStringLiteral("Notes (*.txt *.md *.markdown *.html *.htm)")});
        QCOMPARE(seen.fileMode, QFileDialog::ExistingFiles);

        // The third file is empty: two notes arrive, the first one is open in
        // the Active view with no search.
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Imported 2 notes"));
        QCOMPARE(w.statusBarText(), QStringLiteral("Imported 2 notes"));
        QCOMPARE(w.view->currentIndex(), int(NoteView::Active));
        QCOMPARE(w.search->text(), QString());
        QCOMPARE(w.title->text(), QStringLiteral("a first"));
        QVERIFY(w.editor->toPlainText().contains(QStringLiteral("line two")));
        // The Markdown file's leading heading is its title.
        QCOMPARE(listTitles(w.list), (QStringList{"Existing", "Heading", "a first"}));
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
        w.fixture.window().setFileProgressDelay(0);

        QStringList labels;
        QString title;
        bool modal = false;
        QTimer watcher;
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* progress = w.fixture.window().findChild<QProgressDialog*>();
            if (progress == nullptr || !progress->isVisible()) {
                return;
            }
            title = progress->windowTitle();
            modal = progress->windowModality() == Qt::WindowModal;
            if (labels.isEmpty() || labels.last() != progress->labelText()) {
                labels.append(progress->labelText());
            }
            if (progress->value() >= 3) {
                progress->cancel();
            }
        });
        watcher.start();
        QStringList quoted;
        for (const QString& path : std::as_const(paths)) {
            quoted.append(u'"' + path + u'"');
        }
        FileDialogSeen seen;
        answerInTurn({fileDialog(seen, quoted.join(u' '))});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Import…")));
        watcher.stop();

        QCOMPARE(title, QStringLiteral("Import Notes"));
        QVERIFY(modal);
        QVERIFY2(labels.contains(QStringLiteral("Importing 3 of 8…")),
                 qPrintable(labels.join(u',')));
        QCOMPARE(w.statusLabel->text(),
                 QStringLiteral("Imported 3 notes before the import was cancelled"));
        QCOMPARE(listTitles(w.list), (QStringList{"note 1", "note 2", "note 3"}));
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
            if (progress != nullptr && progress->isVisible() && progress->value() >= 3) {
                label = progress->labelText();
                progress->cancel();
            }
        });
        watcher.start();
        const QString directory = w.file(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(directory));
        FileDialogSeen seen;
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
        QCOMPARE(QDir(directory).entryList(QDir::Files).size(), 3);
    }

    // A quick import shows no progress at all.
    void quickImportShowsNoProgress() {
        FileWindow w;
        QVERIFY(writeFile(w.file(QStringLiteral("a.txt")), "a"));
        QVERIFY(writeFile(w.file(QStringLiteral("b.txt")), "b"));
        QVERIFY(w.create());
        bool shown = false;
        QTimer watcher;
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* progress = w.fixture.window().findChild<QProgressDialog*>();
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
        if (choice != w.filter->currentText()) {
            QVERIFY(w.pick(w.filter, choice));
        }

        FileDialogSeen seen;
        answerInTurn({fileDialog(seen, w.file(QStringLiteral("memo.txt")))});
        QVERIFY(w.trigger(QStringLiteral("&Import…")));

        QCOMPARE(w.statusLabel->text(), QStringLiteral("Imported 1 note"));
        const auto notes = w.fixture.notes().notes(NoteView::Active, std::nullopt, nullptr);
        QCOMPARE(notes.size(), size_t(1));
        QCOMPARE(notes.front().title, QStringLiteral("memo"));
        QCOMPARE(notes.front().folderId, intoFolder ? work : qint64(0));
        QCOMPARE(w.title->text(), QStringLiteral("memo"));
    }

    void importOfNothingUsableFails() {
        FileWindow w;
        const QString empty = w.file(QStringLiteral("empty.md"));
        QVERIFY(writeFile(empty, " \n"));
        QVERIFY(w.create());

        FileDialogSeen seen;
        BoxSeen box;
        answerInTurn({fileDialog(seen, empty), messageBox(box)});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Import…")));

        const QString error = QStringLiteral("File is empty: %1").arg(empty);
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Import failed"));
        QCOMPARE(w.statusBarText(), QStringLiteral("Import failed: %1").arg(error));
        QVERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("Import failed"));
        QCOMPARE(box.text, error);
        QVERIFY(w.fixture.notes().notes(NoteView::Active, std::nullopt, nullptr).empty());
    }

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
        w.fixture.window().statusBar()->clearMessage();
        w.statusLabel->setText(QStringLiteral("before"));

        FileDialogSeen seen;
        answerInTurn({fileDialog(seen, QString())});
        QVERIFY(w.trigger(command));
        QVERIFY(seen.seen);
        QCOMPARE(w.statusBarText(), QString());
        QCOMPARE(w.statusLabel->text(), QStringLiteral("before"));
        QCOMPARE(QDir(w.files.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(w.fixture.notes().notes(NoteView::Active, std::nullopt, nullptr).size(),
                 size_t(1));
    }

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
        QCOMPARE(w.title->text(), storedTitle);

        FileDialogSeen seen;
        answerInTurn({fileDialog(seen, QString())});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Export…")));
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("Export Note"));
        QCOMPARE(seen.fileName, suggestion);
        QCOMPARE(seen.nameFilters,
                 (QStringList{"Markdown (*.md)", "Text (*.txt)", "HTML (*.html)"}));
    }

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
        w.typeInEditor(QStringLiteral(" typed"));

        const QString path = w.file(fileName);
        FileDialogSeen seen;
        answerInTurn({fileDialog(seen, path, nameFilter)});
        QVERIFY(clickButton(&w.fixture.window(), QStringLiteral("Export…")));

        // Unsaved typing is saved first and therefore exported too.
        const QString written = readFile(path);
        QVERIFY2(written.contains(expected), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("typed")), qPrintable(written));
        if (!fileName.endsWith(QLatin1String(".html"))) {
            QVERIFY2(!written.contains(QStringLiteral("<b>")), qPrintable(written));
        }
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Exported"));
        QCOMPARE(w.statusBarText(), QStringLiteral("Exported to %1").arg(path));
    }

    void exportNeedsAnOpenNote() {
        FileWindow w;
        QVERIFY(w.create());
        // No note open: the button is disabled and the command refuses.
        auto* exportButton = findNamed<QPushButton>(&w.fixture.window(), QStringLiteral("Export…"));
        QVERIFY(exportButton && !exportButton->isEnabled());
        QVERIFY(w.trigger(QStringLiteral("&Export…")));
        QCOMPARE(w.statusBarText(), QStringLiteral("Select a note to export."));
    }

    void exportFailureIsReported() {
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.create());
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
        QVERIFY(w.fixture.notes().toggleArchived(old, nullptr));
        const qint64 gone = w.addNote(QStringLiteral("Gone"));
        QVERIFY(w.fixture.notes().softDeleteNote(gone, nullptr));
        QVERIFY(w.create());
        if (choice != w.filter->currentText()) {
            QVERIFY(w.pick(w.filter, choice));
        }
        // Whatever view is shown, the Active notes are exported.
        w.view->setCurrentIndex(int(NoteView::Archived));
        processEvents();
        w.statusLabel->setText(QStringLiteral("before"));

        const QString directory = w.file(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(directory));
        QString formatTitle;
        QString formatLabel;
        QStringList formatItems;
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
        QVERIFY(seen.dirsOnly);

        QStringList written = QDir(directory).entryList(QDir::Files, QDir::Name);
        QCOMPARE(written, files);
        if (files.isEmpty()) {
            QCOMPARE(w.statusBarText(), QStringLiteral("No notes to export."));
            QCOMPARE(w.statusLabel->text(), QStringLiteral("before"));
        } else {
            // "%1" in the message: where the status bar names the directory.
            QCOMPARE(w.statusLabel->text(), message.arg(QString()));
            QCOMPARE(w.statusBarText(), message.arg(QStringLiteral(" to ") + directory));
        }
    }

    void backupWritesACopy() {
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.create());
        w.typeInEditor(QStringLiteral(" typed"));

        const QString path = w.file(QStringLiteral("copy.db"));
        FileDialogSeen seen;
        answerInTurn({fileDialog(seen, path)});
        QVERIFY(w.trigger(QStringLiteral("&Backup Database…")));

        QCOMPARE(seen.title, QStringLiteral("Backup Database"));
        QCOMPARE(seen.nameFilters, QStringList{QStringLiteral("Database (*.db)")});
        QCOMPARE(QDir(seen.directory),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        QVERIFY2(QRegularExpression(QStringLiteral("^quillarium-\\d{8}-\\d{6}\\.db$"))
                     .match(seen.fileName)
                     .hasMatch(),
                 qPrintable(seen.fileName));
        QCOMPARE(w.statusBarText(), QStringLiteral("Database backed up to %1").arg(path));

        // The copy is a database holding the typed text, saved before the backup.
        TestDatabase copy;
        QVERIFY(QFile::copy(path, copy.path()));
        QVERIFY2(copy.open(), qPrintable(copy.lastError()));
        const auto notes = core::services::NoteService(copy.shared())
                               .notes(NoteView::Active, std::nullopt, nullptr);
        QCOMPARE(notes.size(), size_t(1));
        QVERIFY(notes.front().plainText.contains(QStringLiteral("typed")));
    }

    void backupFailureIsReported() {
        FileWindow w;
        QVERIFY(w.create());
        const QString blocker = w.file(QStringLiteral("blocker"));
        QVERIFY(writeFile(blocker, "not a directory"));
        FileDialogSeen seen;
        BoxSeen box;
        answerInTurn({fileDialog(seen, blocker + QStringLiteral("/copy.db")), messageBox(box)});
        QVERIFY(w.trigger(QStringLiteral("&Backup Database…")));

        const QString error = QStringLiteral("Cannot create backup directory '%1'.").arg(blocker);
        QCOMPARE(w.statusBarText(), QStringLiteral("Backup failed: %1").arg(error));
        QCOMPARE(box.title, QStringLiteral("Backup failed"));
        QCOMPARE(box.text, error);
    }

    void restoreReplacesEverythingShown() {
        FileWindow w;
        w.addFolder(QStringLiteral("Saved folder"));
        w.addNote(QStringLiteral("Kept A"));
        w.addNote(QStringLiteral("Kept B"));
        QVERIFY(w.fixture.clipboard().setRetentionDays(7, nullptr));
        const QString backup = w.file(QStringLiteral("backup.db"));
        QVERIFY(w.fixture.backups().backupTo(backup, nullptr));
        QVERIFY(w.fixture.clipboard().setRetentionDays(90, nullptr));
        w.addFolder(QStringLiteral("Later folder"));
        w.addNote(QStringLiteral("Later"));
        QVERIFY(w.create());
        QCOMPARE(w.title->text(), QStringLiteral("Later"));
        QCOMPARE(w.filter->count(), 4);
        auto* retention =
            findNamed<QComboBox>(&w.fixture.window(), QStringLiteral("Clipboard retention"));
        QVERIFY(retention);
        QCOMPARE(retention->currentText(), QStringLiteral("Keep 90 days"));
        w.typeInEditor(QStringLiteral(" unsaved"));

        FileDialogSeen seen;
        BoxSeen question;
        answerInTurn({fileDialog(seen, backup), messageBox(question, QMessageBox::Yes)});
        QVERIFY(w.trigger(QStringLiteral("R&estore Database…")));

        QCOMPARE(seen.title, QStringLiteral("Restore Database"));
        QCOMPARE(seen.nameFilters, QStringList{QStringLiteral("Database (*.db)")});
        QCOMPARE(seen.fileMode, QFileDialog::ExistingFile);
        QCOMPARE(QDir(seen.directory),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        QCOMPARE(question.title, QStringLiteral("Restore Database"));
        QCOMPARE(question.text,
                 QStringLiteral("Restore from this backup? The current database will be replaced "
                                "after a safety backup is created."));
        QCOMPARE(int(question.buttons), int(QMessageBox::Yes | QMessageBox::No));
        QCOMPARE(question.defaultButton, QMessageBox::No);

        // The window shows the restored database only: its notes, folders
        // and settings, and no tab or text of the replaced one.
        QCOMPARE(w.statusLabel->text(), QStringLiteral("Restored"));
        QCOMPARE(w.statusBarText(), QStringLiteral("Database restored from %1").arg(backup));
        QCOMPARE(listTitles(w.list), (QStringList{"Kept A", "Kept B"}));
        QCOMPARE(w.filter->count(), 3);
        QCOMPARE(w.filter->itemText(2), QStringLiteral("Saved folder"));
        QVERIFY(w.title->text().startsWith(QStringLiteral("Kept")));
        QVERIFY(!w.editor->toPlainText().contains(QStringLiteral("unsaved")));
        QCOMPARE(retention->currentText(), QStringLiteral("Keep 7 days"));
        for (int i = 0; i < w.tabs->count(); ++i) {
            QVERIFY(w.tabs->tabText(i).startsWith(QStringLiteral("Kept")));
        }
        const auto notes = w.fixture.notes().notes(NoteView::Active, std::nullopt, nullptr);
        QCOMPARE(notes.size(), size_t(2));
        for (const auto& note : notes) {
            QVERIFY(!note.plainText.contains(QStringLiteral("unsaved")));
        }

        // The replaced database is kept beside the live one.
        const QFileInfo live(w.fixture.database().path());
        QCOMPARE(QDir(live.absolutePath())
                     .entryList({live.fileName() + QStringLiteral(".pre-restore-*")}, QDir::Files)
                     .size(),
                 1);
    }

    void restoreThatDoesNotHappenKeepsTheWindow_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("declined") << false;
        QTest::newRow("unusable backup") << true;
    }
    void restoreThatDoesNotHappenKeepsTheWindow() {
        QFETCH(bool, confirm);
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
        const QString broken = w.file(QStringLiteral("broken.db"));
        QVERIFY(writeFile(broken, QByteArray()));
        QVERIFY(w.create());
        w.typeInEditor(QStringLiteral(" unsaved"));
        w.fixture.window().statusBar()->clearMessage();

        FileDialogSeen seen;
        BoxSeen question;
        BoxSeen warning;
        QList<Answer> answers{fileDialog(seen, broken),
                              messageBox(question, confirm ? QMessageBox::Yes : QMessageBox::No)};
        if (confirm) {
            answers << messageBox(warning);
        }
        answerInTurn(answers);
        QVERIFY(w.trigger(QStringLiteral("R&estore Database…")));

        QVERIFY(question.seen);
        QCOMPARE(warning.seen, confirm);
        if (confirm) {
            QCOMPARE(warning.title, QStringLiteral("Restore failed"));
            QVERIFY(warning.text.contains(broken));
            QCOMPARE(w.statusBarText(), QStringLiteral("Restore failed: %1").arg(warning.text));
        } else {
            QCOMPARE(w.statusBarText(), QString());
        }
        QCOMPARE(w.title->text(), QStringLiteral("Plan"));
        QVERIFY(w.editor->toPlainText().contains(QStringLiteral("unsaved")));
        QCOMPARE(listTitles(w.list), QStringList{"Plan"});
        QCOMPARE(w.tabs->count(), 1);
        // The live database is still open and usable.
        QVERIFY(w.fixture.backups().checkIntegrity(nullptr));
    }

    void integrityCheck_data() {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("healthy") << false;
        QTest::newRow("search index mismatch") << true;
    }
    void integrityCheck() {
        QFETCH(bool, damaged);
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.create());
        if (damaged) {
            w.fixture.database().exec(QStringLiteral(
                "INSERT INTO notes_fts (rowid, title, plain_text) VALUES (99, 'Ghost', 'ghost')"));
        }
        w.statusLabel->setText(QStringLiteral("before"));

        BoxSeen box;
        if (damaged) {
            answerInTurn({messageBox(box)});
        }
        QVERIFY(w.trigger(QStringLiteral("Check Database &Integrity")));

        if (!damaged) {
            QCOMPARE(w.statusBarText(), QStringLiteral("Database integrity check passed"));
            QCOMPARE(w.statusLabel->text(), QStringLiteral("Integrity OK"));
            return;
        }
        const QString error = QStringLiteral("Search index mismatch: 1 notes, 2 indexed rows.");
        QCOMPARE(w.statusBarText(), QStringLiteral("Integrity check failed: %1").arg(error));
        QCOMPARE(box.title, QStringLiteral("Integrity check failed"));
        QCOMPARE(box.text, error);
    }

    void lockedWindowRefusesFileCommands() {
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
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

        for (const QString& command :
             {QStringLiteral("&Import…"), QStringLiteral("&Export…"),
              QStringLiteral("Export &All…"), QStringLiteral("&Backup Database…"),
              QStringLiteral("R&estore Database…")}) {
            w.fixture.window().statusBar()->clearMessage();
            QVERIFY(w.trigger(command));
            processEvents(30);
            QCOMPARE(dialogs, 0);
            QCOMPARE(w.statusBarText(), QString());
        }
        QVERIFY(w.trigger(QStringLiteral("Check Database &Integrity")));
        QCOMPARE(w.statusBarText(), QStringLiteral("Database integrity check passed"));
        QCOMPARE(dialogs, 0);
        QCOMPARE(QDir(w.files.path()).entryList(QDir::Files), QStringList());
    }

    void automaticBackupAtStart_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("created");
        QTest::addColumn<QString>("message"); // %1: the backup directory
        QTest::newRow("off") << "off" << 0 << "";
        QTest::newRow("never made") << "due" << 1 << "Automatic backup created";
        QTest::newRow("interval passed") << "passed" << 1 << "Automatic backup created";
        QTest::newRow("not due yet") << "recent" << 0 << "";
        QTest::newRow("locked") << "locked" << 0 << "";
        QTest::newRow("directory blocked")
            << "blocked" << 0
            << "Automatic backup failed: Cannot create auto-backup directory '%1'.";
    }
    void automaticBackupAtStart() {
        QFETCH(QString, setup);
        QFETCH(int, created);
        QFETCH(QString, message);
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
        auto backups = w.fixture.backups();
        QVERIFY(backups.setAutoBackupEnabled(setup != QLatin1String("off"), nullptr));
        QVERIFY(backups.setAutoBackupIntervalDays(7, nullptr));
        auto& repository = w.fixture.database().repository();
        if (setup == QLatin1String("passed")) {
            QVERIFY(
                repository.setLastAutoBackupAt(QDateTime::currentDateTime().addDays(-8), nullptr));
        } else if (setup == QLatin1String("recent")) {
            QVERIFY(
                repository.setLastAutoBackupAt(QDateTime::currentDateTime().addDays(-6), nullptr));
        } else if (setup == QLatin1String("locked")) {
            QVERIFY(w.fixture.security().setLockPassword(QStringLiteral("secret"), nullptr));
        } else if (setup == QLatin1String("blocked")) {
            QVERIFY(QDir().mkpath(QFileInfo(autoBackupDirectory()).absolutePath()));
            QVERIFY(writeFile(autoBackupDirectory(), "in the way"));
        }

        QVERIFY(w.create());
        processEvents(50);

        QCOMPARE(autoBackups().size(), created);
        if (!message.isEmpty()) {
            QCOMPARE(w.statusBarText(), message.contains(QLatin1String("%1"))
                                            ? message.arg(autoBackupDirectory())
                                            : message);
        } else {
            QVERIFY2(!w.statusBarText().contains(QStringLiteral("backup")),
                     qPrintable(w.statusBarText()));
        }
        if (created > 0) {
            QVERIFY(backups.lastAutoBackupAt().isValid());
            QVERIFY(backups.lastAutoBackupAt().secsTo(QDateTime::currentDateTimeUtc()) < 60);
        }
        if (setup == QLatin1String("blocked")) {
            QVERIFY(QFile::remove(autoBackupDirectory()));
        }
    }
};

QTEST_MAIN(FileCommandsTest)
#include "tst_file_commands.moc"
