/*
 * Helpers for tests of the main window's file and backup commands. Answers are closures:
 * fileDialog and messageBox write what a dialog showed into a struct owned by the caller and
 * captured by reference, so that struct must outlive the dialog, and answerInTurn chains several
 * answers so each arms the next before acting. FileWindow pairs a WindowFixture with a temporary
 * folder for test files; it opens the database when constructed so notes can be seeded, and
 * create() then builds the window and finds its widgets. The automatic-backup helpers look in a
 * folder under the data location, which useOwnHome moves into a temporary home.
 */
#pragma once

// What the tests of the main window's file and backup commands share: a
// window over a temporary database with the widgets they look at, answers
// for the file dialogs and message boxes those commands open, and a home of
// the test's own for the automatic backups.

#include "support/WindowFixture.h"

#include "ui/windows/NoteListView.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>

namespace quillarium::tests::file_commands {

using Answer = std::function<void(QWidget*)>;

// Answers the coming modal dialogs one after the other.
inline void answerInTurn(QList<Answer> answers) {
    // An empty list ends the chain, so the last answer arms nothing.
    if (answers.isEmpty()) {
        return;
    }
    // answers is a copy, so taking from it leaves the caller's list unchanged; the rest is
    // captured by value below.
    const Answer first = answers.takeFirst();
    answerNextModal([first, answers](QWidget* dialog) {
        // The next answer is armed before this one acts, because acting on this dialog may at once
        // open the next one. With answers A, B and C, the first poll arms a poll holding B and C,
        // then runs A.
        answerInTurn(answers);
        first(dialog);
    });
}

// What a file dialog showed when it opened.
struct FileDialogSeen {
    // Stays false when the answer was given a dialog of another kind, which it closes without
    // recording.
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
inline Answer fileDialog(FileDialogSeen& seen, const QString& answer,
                         const QString& nameFilter = {}) {
    // seen is captured by reference and written when the dialog appears, long after this function
    // has returned.
    return [&seen, answer, nameFilter](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        // Any other modal is closed so it cannot block the test.
        if (files == nullptr) {
            dialog->close();
            return;
        }
        // The name field is found by its object name. When it is absent, the dialog's settings are
        // still recorded, but it is cancelled.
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
            // An empty nameFilter leaves the filter the dialog chose itself.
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
    // Stays NoButton when the box has no default, since standardButton() of a null button gives
    // NoButton.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Records a message box and presses `press` (or closes it).
inline Answer messageBox(BoxSeen& seen, QMessageBox::StandardButton press = QMessageBox::Ok) {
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
        // button() is null when the box lacks the asked-for button; the box is then closed
        // instead.
        if (QAbstractButton* button = box->button(press)) {
            button->click();
        } else {
            box->close();
        }
    };
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // WriteOnly truncates an existing file. The result is true only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QString readFile(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty string, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QStringList listTitles(const ui::windows::NoteListView* list) {
    QStringList titles;
    for (int i = 0; i < list->count(); ++i) {
        titles << list->rowText(i);
    }
    // Sorted, so comparisons ignore the order the list shows.
    titles.sort();
    return titles;
}

class FileWindow {
public:
    FileWindow() {
        QVERIFY(files.isValid());
        // Opened now so notes and folders can be added before create(), which then uses this open
        // repository instead of reopening it.
        QVERIFY2(fixture.database().open(), qPrintable(fixture.database().lastError()));
    }

    // Returns 0 when creating or updating fails. Without html, the body is the title in a
    // paragraph: "Plans" gives <p>Plans</p>.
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
        // No error pointer is passed; the id read back is whatever createFolder left in folder.
        fixture.folders().createFolder(name, 0, folder, nullptr);
        return folder.id;
    }
    QString file(const QString& name) const { return files.filePath(name); }

    bool create() {
        if (!fixture.create()) {
            return false;
        }
        QWidget* root = &fixture.window();
        // Each widget is found by its accessible or object name through findWidgetNamed.
        list = findNamed<ui::windows::NoteListView>(root, QStringLiteral("Note list"));
        title = findNamed<QLineEdit>(root, QStringLiteral("Note title"));
        editor = findNamed<QTextEdit>(root, QStringLiteral("Note body"));
        search = findNamed<QLineEdit>(root, QStringLiteral("Search notes"));
        view = findNamed<QComboBox>(root, QStringLiteral("Note view"));
        filter = findNamed<QComboBox>(root, QStringLiteral("Folder filter"));
        tabs = findNamed<QTabBar>(root, QStringLiteral("Open notes"));
        for (QLabel* label : root->findChildren<QLabel*>()) {
            // The flags must equal TextSelectableByMouse exactly, not merely include it, and the
            // last such label wins.
            if (label->textInteractionFlags() == Qt::TextSelectableByMouse) {
                statusLabel = label;
            }
        }
        // False when any of the widgets could not be found.
        return list && title && editor && search && view && filter && tabs && statusLabel;
    }

    // The temporary message, not the outcome label kept beside it.
    QString statusBarText() { return fixture.window().statusBar()->currentMessage(); }
    bool trigger(const QString& menuText) {
        for (QAction* action : fixture.window().menuBar()->findChildren<QAction*>()) {
            // Exact text match, so an ampersand mnemonic in the entry's text must be given too;
            // the first matching action is triggered.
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
        // findText matches exactly and case-sensitively by default; -1 leaves the combo unchanged.
        const int index = combo->findText(text);
        if (index < 0) {
            return false;
        }
        combo->setCurrentIndex(index);
        processEvents();
        return true;
    }
    void typeInEditor(const QString& text) {
        // Moves to the end first, so the typed text is appended after the body.
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, text);
    }

    QTemporaryDir files;
    WindowFixture fixture;
    ui::windows::NoteListView* list = nullptr;
    QLineEdit* title = nullptr;
    QTextEdit* editor = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* view = nullptr;
    QComboBox* filter = nullptr;
    QTabBar* tabs = nullptr;
    QLabel* statusLabel = nullptr;
};

inline QString autoBackupDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Quillarium/backups"));
}

inline QStringList autoBackups() {
    // Sorted by name, so the order is fixed across runs.
    return QDir(autoBackupDirectory())
        .entryList({QStringLiteral("quillarium-auto-*.db")}, QDir::Files, QDir::Name);
}

// Points HOME at `home` and makes its Documents folder: the automatic backups
// go under the user's data location, and the file dialogs start in Documents.
inline bool useOwnHome(const QTemporaryDir& home) {
    if (!home.isValid()) {
        return false;
    }
    // HOME is set before test mode is switched on, so the standard locations derived from it fall
    // inside the temporary home.
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    // False when the Documents folder cannot be made, since the file dialogs start there.
    return QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

inline void removeAutoBackups() {
    // A plain file at that path is removed first, because removeRecursively only clears
    // directories.
    if (QFileInfo(autoBackupDirectory()).isFile()) {
        QFile::remove(autoBackupDirectory());
    }
    QDir(autoBackupDirectory()).removeRecursively();
}

} // namespace quillarium::tests::file_commands
