// The menu bar, the desktop-setting toggles, closing the window, files handed
// over on the command line, and stored settings brought into the window.
// The desktop toggles write real start-at-login and "Open with" entries, so
// every test points the XDG folders at temporary ones first.

#include "support/WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <optional>

using namespace quillarium;
using namespace quillarium::tests;
using core::models::NoteView;

namespace {

// The status label is found as the first QLabel whose text can be selected with the mouse. The
// result is nullptr when no label has that flag.
QLabel* statusLabelOf(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) {
            return label;
        }
    }
    return nullptr;
}

// Matches the exact action text, mnemonic '&' included, so callers pass strings such as "E&xit".
// The menus are searched in menu-bar order and the first match wins. "&New Note" exists in both
// File and Note, so it would resolve to the File entry.
QAction* menuAction(QMainWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}

// Returns true only when the file opened for writing and every byte was written. An existing file
// at the path is truncated.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Puts a plain file where the platform layer wants to create a folder, so
// that its next write fails.
void blockFolder(const QString& path) {
    QDir(path).removeRecursively();
    QVERIFY(writeFile(path, "not a folder"));
}

// What the next message box said; it is then closed with its OK button.
struct Shown {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    bool seen = false;
};
// The box is answered through the shared modal helper. The handler records the title, text and
// buttons, then clicks OK when the box offers it.
void answerMessageBox(Shown& shown) {
    answerNextModal([&shown](QWidget* dialog) {
        shown.seen = true;
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) {
            dialog->close();
            return;
        }
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.buttons = box->standardButtons();
        box->button(box->standardButtons().testFlag(QMessageBox::Ok) ? QMessageBox::Ok
                                                                     : QMessageBox::NoButton)
            ->click();
    });
}

// Selects which store a desktopToggles row makes fail: the autostart folder, the applications
// folder, or the settings table.
enum class Breakage { Autostart, Applications, Setting };

} // namespace

// QtTest calls init() before each test function and cleanup() after it. Every test therefore gets
// fresh XDG folders, a fresh file folder and a fresh fixture.
class MenusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void menuEntries();
    void desktopToggles_data();
    void desktopToggles();
    void closeWithFailedSaveStaysOpen();
    void closeToTrayWithoutTrayQuits();
    void exitEndsTheEventLoopFromTheTray();
    void openFiles_data();
    void openFiles();
    void openFilesIntoFolder_data();
    void openFilesIntoFolder();
    void openFilesWhileLockedIsRefused();
    void syncSettingsChromeShowsStoredSettings();
    void editorFont();
    void aboutBox();
    void credentialsWhileLockedOpensNothing();
    void importKeyOutsideTheEditor();

private:
    bool openWindow();
    // Valid only after openWindow() has built the window.
    ui::windows::MainWindow& window() { return m_fixture->window(); }
    // Reads the status bar's temporary message, which is separate from the selectable status
    // label.
    QString statusBarText() { return window().statusBar()->currentMessage(); }

    // Each QTemporaryDir is removed when its unique_ptr is replaced in the next init() or
    // destroyed at the end.
    std::unique_ptr<QTemporaryDir> m_configHome;
    std::unique_ptr<QTemporaryDir> m_dataHome;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<WindowFixture> m_fixture;
};

void MenusTest::init() {
    m_configHome = std::make_unique<QTemporaryDir>();
    m_dataHome = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<QTemporaryDir>();
    // The XDG variables are set before the fixture exists, so the window and any DesktopService
    // made later write start-at-login and "Open with" entries into these temporary folders.
    qputenv("XDG_CONFIG_HOME", m_configHome->path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_dataHome->path().toLocal8Bit());
    m_fixture = std::make_unique<WindowFixture>();
    // Only the database is opened here. Each test can seed data before openWindow() builds the
    // window.
    QVERIFY2(m_fixture->database().open(), qPrintable(m_fixture->database().lastError()));
}

void MenusTest::cleanup() {
    // Resetting the fixture here tears down its window and database before the next init()
    // replaces the folders.
    m_fixture.reset();
}

bool MenusTest::openWindow() {
    return m_fixture->create();
}

// Each menu becomes "[title]" and each separator becomes "-". Each entry becomes its text, then
// "|shortcut" in PortableText when it has one, then "|checkable". The single comparison therefore
// checks order, mnemonics, shortcuts and checkability together.
void MenusTest::menuEntries() {
    QVERIFY(openWindow());
    QStringList entries;
    for (QAction* menu : window().menuBar()->actions()) {
        entries << QStringLiteral("[%1]").arg(menu->text());
        for (QAction* action : menu->menu()->actions()) {
            if (action->isSeparator()) {
                entries << QStringLiteral("-");
                continue;
            }
            QString entry = action->text();
            if (!action->shortcut().isEmpty()) {
                entry += QLatin1Char('|') + action->shortcut().toString(QKeySequence::PortableText);
            }
            if (action->isCheckable()) {
                entry += QStringLiteral("|checkable");
            }
            entries << entry;
        }
    }
    QCOMPARE(entries, (QStringList{"[&File]",
                                   "&New Note|Ctrl+N",
                                   "&Import…|Ctrl+I",
                                   "&Export…|Ctrl+E",
                                   "Export &All…",
                                   "&Print…|Ctrl+P",
                                   "Export as P&DF…",
                                   "-",
                                   "&Backup Database…",
                                   "R&estore Database…",
                                   "Check Database &Integrity",
                                   "-",
                                   "E&xit|Ctrl+Q",
                                   "[&Edit]",
                                   "&Undo|Ctrl+Z",
                                   "&Redo|Ctrl+Y",
                                   "-",
                                   "Cu&t|Ctrl+X",
                                   "&Copy|Ctrl+C",
                                   "&Paste|Ctrl+V",
                                   "Paste as Plain Text|Ctrl+Shift+V",
                                   "Select &All|Ctrl+A",
                                   "-",
                                   "&Find in Note…|Ctrl+Shift+F",
                                   "R&eplace in Note…|Ctrl+H",
                                   "Find &Next|F3",
                                   "Find Pre&vious|Shift+F3",
                                   "[&View]",
                                   "&Active|Ctrl+1|checkable",
                                   "&Pinned|Ctrl+2|checkable",
                                   "Ar&chived|Ctrl+3|checkable",
                                   "&Trash|Ctrl+4|checkable",
                                   "Scratchpa&d|Ctrl+5|checkable",
                                   "C&lipboard|Ctrl+6|checkable",
                                   "-",
                                   "Focus &Search|Ctrl+F",
                                   "&Open Scratchpad|Ctrl+Shift+P",
                                   "Clipboard &History|Ctrl+Shift+H",
                                   "-",
                                   "Zoom &In|Ctrl++",
                                   "Zoom O&ut|Ctrl+-",
                                   "&Reset Zoom|Ctrl+0",
                                   "[F&ormat]",
                                   "&Bold|Ctrl+B",
                                   "&Italic|Ctrl+I",
                                   "&Underline|Ctrl+U",
                                   "&Strikethrough|Ctrl+Shift+X",
                                   "-",
                                   "&Normal Text",
                                   "Heading &1",
                                   "Heading &2",
                                   "-",
                                   "Bulleted &List",
                                   "Nu&mbered List",
                                   "&Checklist|Ctrl+Shift+C",
                                   "-",
                                   "Align Le&ft",
                                   "Align C&enter",
                                   "Align &Right",
                                   "&Justify",
                                   "-",
                                   "Increase In&dent",
                                   "Decre&ase Indent",
                                   "-",
                                   "Insert Lin&k…",
                                   "[&Note]",
                                   "&New Note|Ctrl+N",
                                   "-",
                                   "&Pin",
                                   "&Archive",
                                   "-",
                                   "&Move to Trash",
                                   "&Restore",
                                   "&Delete Permanently…",
                                   "&Empty Trash…",
                                   "-",
                                   "Close Tab|Ctrl+W",
                                   "Next Tab|Ctrl+Tab",
                                   "Previous Tab|Ctrl+Shift+Tab",
                                   "[&Tools]",
                                   "&Credentials…",
                                   "[&Settings]",
                                   "&Settings…|Ctrl+,",
                                   "-",
                                   "Start at Login|checkable",
                                   "Close to Tray|checkable",
                                   "Notifications|checkable",
                                   "Register File Associations|checkable",
                                   "[&Help]",
                                   "&About Quillarium"}));
    // Fresh database, empty XDG folders: only notifications are on.
    QVERIFY(!menuAction(window(), "Start at Login")->isChecked());
    QVERIFY(!menuAction(window(), "Close to Tray")->isChecked());
    QVERIFY(menuAction(window(), "Notifications")->isChecked());
    QVERIFY(!menuAction(window(), "Register File Associations")->isChecked());
}

// settingKey stays empty for the two rows that write desktop files. breakage is stored as an int
// so the column uses a type QtTest already handles.
void MenusTest::desktopToggles_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("startsChecked");
    QTest::addColumn<QString>("checkedMessage");
    QTest::addColumn<QString>("uncheckedMessage");
    QTest::addColumn<QString>("failureMessage");
    QTest::addColumn<int>("breakage");
    QTest::addColumn<QString>("settingKey");

    QTest::newRow("start at login")
        << "Start at Login" << false << "Will start at login"
        << "Removed from login items"
        << "Start at login failed: Could not update the startup registry entry."
        << int(Breakage::Autostart) << "";
    QTest::newRow("file associations")
        << "Register File Associations" << false << "File associations registered"
        << "File associations removed"
        << "File association failed: Could not register file associations."
        << int(Breakage::Applications) << "";
    QTest::newRow("close to tray")
        << "Close to Tray" << false << "Closing will minimize to tray"
        << "Closing will quit"
        << "Close to tray setting failed: Close to tray setting failed: " << int(Breakage::Setting)
        << "close_to_tray";
    QTest::newRow("notifications")
        << "Notifications" << true << "Notifications on"
        << "Notifications off"
        << "Notification setting failed: Notifications setting failed: " << int(Breakage::Setting)
        << "notifications_enabled";
}

// Each toggle writes at once and reports for 2500 ms; a failed write puts the
// mark back to the stored state and reports the failure until replaced.
void MenusTest::desktopToggles() {
    QFETCH(QString, entry);
    QFETCH(bool, startsChecked);
    QFETCH(QString, checkedMessage);
    QFETCH(QString, uncheckedMessage);
    QFETCH(QString, failureMessage);
    QFETCH(int, breakage);
    QFETCH(QString, settingKey);

    QVERIFY(openWindow());
    // A separate DesktopService on the shared database reads what was actually stored,
    // independently of the window's check marks.
    core::services::DesktopService desktop(m_fixture->database().shared());
    // Picks the getter that matches the menu entry. The two settings rows are told apart by name,
    // with Notifications as the fallback.
    const auto stored = [&] {
        if (entry == "Start at Login") {
            return desktop.startAtLoginEnabled();
        }
        if (entry == "Register File Associations") {
            return desktop.fileAssociationRegistered();
        }
        return entry == "Close to Tray" ? desktop.closeToTrayEnabled()
                                        : desktop.notificationsEnabled();
    };
    QAction* action = menuAction(window(), entry);
    QVERIFY(action != nullptr);
    QCOMPARE(action->isChecked(), startsChecked);

    // Triggering twice flips the mark and the stored value, then flips both back, and each step
    // reports its own message.
    action->trigger();
    QCOMPARE(action->isChecked(), !startsChecked);
    QCOMPARE(stored(), !startsChecked);
    QCOMPARE(statusBarText(), startsChecked ? uncheckedMessage : checkedMessage);
    action->trigger();
    QCOMPARE(action->isChecked(), startsChecked);
    QCOMPARE(stored(), startsChecked);
    QCOMPARE(statusBarText(), startsChecked ? checkedMessage : uncheckedMessage);
    if (entry == "Register File Associations") {
        // Unchecking removed the entry again rather than writing it.
        QVERIFY(!QFileInfo::exists(
            m_dataHome->filePath("applications/org.quillarium.Quillarium.desktop")));
    }

    // The file rows keep the row's message unchanged. The Setting branch rebuilds it from the live
    // driver error.
    QString expected = failureMessage;
    switch (Breakage(breakage)) {
    case Breakage::Autostart:
        blockFolder(m_configHome->filePath("autostart"));
        break;
    case Breakage::Applications:
        blockFolder(m_dataHome->filePath("applications"));
        break;
    case Breakage::Setting: {
        // Both INSERT and UPDATE are aborted, but only for this row's key, because a write can
        // take either path.
        for (const char* operation : {"INSERT", "UPDATE"}) {
            m_fixture->database().exec(
                QStringLiteral("CREATE TRIGGER block_%1 BEFORE %1 ON settings WHEN NEW.key = '%2' "
                               "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END")
                    .arg(QLatin1String(operation), settingKey));
        }
        // The driver's part of the message, as the window will receive it.
        QString error;
        // The same write is made directly on the service to capture the exact error text. It
        // fails, so the stored value is unchanged.
        const bool written = entry == "Close to Tray"
                                 ? desktop.setCloseToTrayEnabled(!startsChecked, &error)
                                 : desktop.setNotificationsEnabled(!startsChecked, &error);
        QVERIFY(!written);
        // section(": ", 1) keeps everything after the first ": ". For the close-to-tray row that
        // is "Close to tray setting failed: ", so the error must start with the service prefix.
        // The expected message is then the window prefix, ": ", and the full error.
        QVERIFY(error.startsWith(failureMessage.section(QStringLiteral(": "), 1)));
        expected =
            QStringLiteral("%1: %2").arg(failureMessage.section(QStringLiteral(": "), 0, 0), error);
        break;
    }
    }

    // The failed write leaves the mark and the stored value at the starting state.
    action->trigger();
    QCOMPARE(action->isChecked(), startsChecked);
    QCOMPARE(stored(), startsChecked);
    QCOMPARE(statusBarText(), expected);
    // 2700 ms is past the 2500 ms that a success message lasts, so a message still shown then is
    // the failure one, which stays until replaced.
    processEvents(2700);
    QCOMPARE(statusBarText(), expected);
}

void MenusTest::closeWithFailedSaveStaysOpen() {
    QString error;
    auto note = m_fixture->notes().createNote(0, &error);
    QVERIFY2(note.has_value(), qPrintable(error));
    QVERIFY(openWindow());
    window().loadNote(note->id);
    auto* editor = findNamed<QTextEdit>(&window(), "Note body");
    QTest::keyClicks(editor, QStringLiteral("keep this"));
    // The trigger aborts every update of a note, so saving the typed text fails with this message.
    m_fixture->database().exec("CREATE TRIGGER block_notes BEFORE UPDATE ON notes "
                               "BEGIN SELECT RAISE(ABORT, 'disk is gone'); END");

    // The question about the unsaved changes is answered with Cancel.
    const auto cancelNextQuestion = [](Shown& shown) {
        // Records the box, then clicks the button whose text is exactly "Cancel". A box without
        // one is just closed, and a dialog that is not a message box is closed after only seen is
        // set.
        answerNextModal([&shown](QWidget* dialog) {
            shown.seen = true;
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box == nullptr) {
                dialog->close();
                return;
            }
            shown.title = box->windowTitle();
            shown.text = box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("Cancel")) {
                    button->click();
                    return;
                }
            }
            box->close();
        });
    };
    Shown shown;
    cancelNextQuestion(shown);
    // close() returns false, so the window refused to close while the save failed.
    QVERIFY(!window().close());
    QVERIFY(shown.seen);
    QCOMPARE(shown.title, QStringLiteral("Quillarium"));
    // The box repeats the status bar's failure text. For example, "Save failed: X" in the status
    // bar gives "Your changes could not be saved: X" in the box.
    QCOMPARE(shown.text, QStringLiteral("Your changes could not be saved: %1")
                             .arg(statusBarText().section(QStringLiteral("Save failed: "), 1)));
    QVERIFY(shown.text.contains(QStringLiteral("disk is gone")));
    QVERIFY(window().isVisible());
    // Cancelling keeps the unsaved text in the editor.
    QCOMPARE(editor->toPlainText(), QStringLiteral("keep this"));

    // File > Exit asks the same way.
    Shown again;
    cancelNextQuestion(again);
    // File > Exit shows the same question with the same text, and Cancel keeps the window open.
    menuAction(window(), "E&xit")->trigger();
    QVERIFY(again.seen);
    QCOMPARE(again.text, shown.text);
    QVERIFY(window().isVisible());

    // Once the database works again, closing saves and closes.
    m_fixture->database().exec("DROP TRIGGER block_notes");
    QVERIFY(window().close());
    QVERIFY(!window().isVisible());
    auto saved = m_fixture->notes().note(note->id, &error);
    QVERIFY2(saved.has_value(), qPrintable(error));
    QCOMPARE(saved->plainText, QStringLiteral("keep this"));
}

// Without a system tray (Qt's offscreen platform has none) the close-to-tray
// setting cannot hide the window where nothing could bring it back.
void MenusTest::closeToTrayWithoutTrayQuits() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        QSKIP("this platform has a system tray");
    }
    QVERIFY(openWindow());
    // Turning the setting on still stores it and reports it. No tray icon is created, and close()
    // is accepted, so the window does not disappear into a missing tray.
    menuAction(window(), "Close to Tray")->trigger();
    QCOMPARE(statusBarText(), QStringLiteral("Closing will minimize to tray"));
    QVERIFY(core::services::DesktopService(m_fixture->database().shared()).closeToTrayEnabled());
    QVERIFY(window().findChild<QSystemTrayIcon*>() == nullptr);

    QVERIFY(window().close());
    QVERIFY(!window().isVisible());
}

// A window hidden in the tray is no longer a visible last window, so closing
// it alone would not end the program: the quit request has to.
void MenusTest::exitEndsTheEventLoopFromTheTray() {
    QVERIFY(openWindow());
    // Hiding the window leaves no visible window, the state a tray-hidden window is in.
    window().hide();
    // The zero-delay timer fires only once exec() below has started the event loop, so Exit is
    // triggered from inside that loop.
    QTimer::singleShot(0, &window(), [this] { menuAction(window(), "E&xit")->trigger(); });
    // A safety net that ends with the test: left pending, it would end a
    // later test's dialog (or every later one) with its exit.
    QTimer safety;
    safety.setSingleShot(true);
    // A quit from Exit ends exec() with 0. If that never happens, this timer ends it with 7 after
    // 3000 ms, and the comparison fails instead of hanging.
    connect(&safety, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
    safety.start(3000);
    // The timer is a local object, so leaving this test stops it.
    QCOMPARE(QApplication::exec(), 0);
}

// titles are the expected Active note titles in creation order. The rows expect a file that fails
// to stop the import of the files after it, while the files before it are kept: "all fail" imports
// nothing, although alpha.txt is valid. In that row, %1 is filled with the first path.
void MenusTest::openFiles_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("message");

    QTest::newRow("one") << QStringList{"alpha.txt"} << QStringList{"alpha"} << "Imported 1 note";
    QTest::newRow("three in order") << QStringList{"gamma.html", "alpha.txt", "beta.md"}
                                    << QStringList{"gamma", "alpha", "Beta"} << "Imported 3 notes";
    QTest::newRow("third fails") << QStringList{"beta.md", "alpha.txt", "missing.txt"}
                                 << QStringList{"Beta", "alpha"} << "Imported 2 notes";
    QTest::newRow("all fail") << QStringList{"missing.txt", "alpha.txt"} << QStringList{}
                              << "Import failed: Cannot open file: %1";
}

void MenusTest::openFiles() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, titles);
    QFETCH(QString, message);

    // The text file and the HTML file are titled by their base names, as the rows' titles show.
    QVERIFY(writeFile(m_files->filePath("alpha.txt"), "first line\nsecond line\n"));
    // The Markdown file is titled by its leading heading.
    QVERIFY(writeFile(m_files->filePath("beta.md"), "# Beta\n\nSome *text*.\n"));
    QVERIFY(writeFile(m_files->filePath("gamma.html"), "<p>Gamma <b>bold</b></p>"));
    QVERIFY(openWindow());
    auto* search = findNamed<QLineEdit>(&window(), "Search notes");
    auto* views = findNamed<QComboBox>(&window(), "Note view");
    auto* statusLabel = statusLabelOf(&window());
    // The view is moved to Archived and a search is entered, so the test can see an import switch
    // back to Active and clear the search.
    views->setCurrentIndex(int(NoteView::Archived));
    search->setText(QStringLiteral("nothing"));
    const QString labelBefore = statusLabel->text();

    QList<QString> paths;
    for (const QString& file : files) {
        paths << m_files->filePath(file);
    }
    window().openFiles(paths);

    QString error;
    const auto notes = m_fixture->notes().notes(NoteView::Active, &error);
    // The QMap orders notes by id, which puts titles in creation order, whatever order notes()
    // returns.
    QMap<qint64, QString> byId;
    for (const auto& note : notes) {
        byId.insert(note.id, note.title);
    }
    QCOMPARE(QStringList(byId.values()), titles);

    // When nothing is imported, only the status bar reports the failure with the first path. The
    // label and the Archived view stay as they were.
    if (titles.isEmpty()) {
        QCOMPARE(statusBarText(), message.arg(paths.first()));
        QCOMPARE(statusLabel->text(), labelBefore);
        QCOMPARE(views->currentIndex(), int(NoteView::Archived));
        return;
    }
    // On success, the label and the status bar both show the count.
    QCOMPARE(statusLabel->text(), message);
    QCOMPARE(statusBarText(), message);
    QCOMPARE(views->currentIndex(), int(NoteView::Active));
    QCOMPARE(search->text(), QString());
    // The first imported note is open.
    QCOMPARE(findNamed<QLineEdit>(&window(), "Note title")->text(), titles.first());
}

void MenusTest::openFilesIntoFolder_data() {
    QTest::addColumn<QString>("filter");
    QTest::newRow("all folders") << "All folders";
    QTest::newRow("unassigned") << "Unassigned";
    QTest::newRow("a folder") << "Work";
}

void MenusTest::openFilesIntoFolder() {
    QFETCH(QString, filter);
    core::models::Folder folder;
    QString error;
    QVERIFY2(m_fixture->folders().createFolder("Work", 0, folder, &error), qPrintable(error));
    QVERIFY(writeFile(m_files->filePath("alpha.txt"), "text\n"));
    QVERIFY(openWindow());
    auto* folders = findNamed<QComboBox>(&window(), "Folder filter");
    // The filter is chosen by visible text. findText returns -1 for an unknown entry, which fails
    // the check before any import.
    const int index = folders->findText(filter);
    QVERIFY(index >= 0);
    folders->setCurrentIndex(index);

    window().openFiles({m_files->filePath("alpha.txt")});
    const auto notes = m_fixture->notes().notes(NoteView::Active, &error);
    QCOMPARE(notes.size(), size_t(1));
    // Only a real folder filter sends the import into that folder. "All folders" and "Unassigned"
    // both import with folder id 0.
    QCOMPARE(notes.front().folderId, filter == "Work" ? folder.id : qint64(0));
}

void MenusTest::openFilesWhileLockedIsRefused() {
    // Any stored salt and hash pair is enough for hasLock(), so the window starts locked without a
    // real password.
    m_fixture->database().exec("INSERT INTO settings (key, value) VALUES ('app_lock_salt', "
                               "'0011'), ('app_lock_hash', '2233')");
    QVERIFY(writeFile(m_files->filePath("alpha.txt"), "text\n"));
    QVERIFY(openWindow());
    QVERIFY(m_fixture->security().hasLock());
    const QString label = statusLabelOf(&window())->text();
    const QString bar = statusBarText();

    window().openFiles({m_files->filePath("alpha.txt")});
    QString error;
    // No note is created while the window is locked.
    QCOMPARE(m_fixture->notes().notes(NoteView::Active, &error).size(), size_t(0));
    QCOMPARE(statusLabelOf(&window())->text(), label);
    // Nothing is imported behind the lock; the status bar says what to do.
    QVERIFY(statusBarText() != bar);
    QCOMPARE(statusBarText(), QStringLiteral("Unlock Quillarium, then open the files again."));
}

void MenusTest::syncSettingsChromeShowsStoredSettings() {
    QVERIFY(openWindow());
    auto& db = m_fixture->database();
    // The settings are written behind the open window's back, so nothing changes in the window
    // until syncSettingsChrome() is called.
    for (const auto& [key, value] :
         QList<std::pair<QString, QString>>{{"clipboard_retention_days", "14"},
                                            {"auto_lock_minutes", "10"},
                                            {"close_to_tray", "1"},
                                            {"notifications_enabled", "0"},
                                            {"clear_clipboard_on_lock", "1"},
                                            {"clipboard_monitoring", "1"}}) {
        db.exec("INSERT INTO settings (key, value) VALUES (?, ?) "
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                {key, value});
    }
    // An autostart entry in the temporary config folder is what Start at Login reads as enabled.
    QVERIFY(QDir().mkpath(m_configHome->filePath("autostart")));
    QVERIFY(writeFile(m_configHome->filePath("autostart/org.quillarium.Quillarium.desktop"),
                      "[Desktop Entry]\n"));
    // The status bar is emptied, so any message a handler posted during the sync would show up
    // below.
    window().statusBar()->clearMessage();

    window().syncSettingsChrome();
    QVERIFY(menuAction(window(), "Start at Login")->isChecked());
    QVERIFY(menuAction(window(), "Close to Tray")->isChecked());
    QVERIFY(!menuAction(window(), "Notifications")->isChecked());
    QVERIFY(!menuAction(window(), "Register File Associations")->isChecked());
    QVERIFY(findNamed<QCheckBox>(&window(), "Monitor clipboard")->isChecked());
    QVERIFY(findNamed<QCheckBox>(&window(), "Clear clipboard on lock")->isChecked());
    // A value without a matching combo item shows the fallback entry, as at start-up.
    QCOMPARE(findNamed<QComboBox>(&window(), "Clipboard retention")->currentText(),
             QStringLiteral("Keep 30 days"));
    QCOMPARE(findNamed<QComboBox>(&window(), "Auto-lock interval")->currentText(),
             QStringLiteral("Auto-lock: Never"));

    // No handler ran: nothing reported, nothing written back.
    QCOMPARE(statusBarText(), QString());
    // The odd values are still stored unchanged, which shows no combo handler wrote over them.
    QCOMPARE(db.scalar("SELECT value FROM settings WHERE key = 'clipboard_retention_days'"),
             QVariant(QStringLiteral("14")));
    QCOMPARE(db.scalar("SELECT value FROM settings WHERE key = 'auto_lock_minutes'"),
             QVariant(QStringLiteral("10")));
}

void MenusTest::editorFont() {
    QVERIFY(openWindow());
    auto* editor = findNamed<QTextEdit>(&window(), "Note body");
    // The default editor font is the system fixed-width family at 12 points.
    QCOMPARE(editor->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QCOMPARE(editor->font().pointSize(), 12);

    QString error;
    QVERIFY2(core::services::DesktopService(m_fixture->database().shared())
                 .setEditorFont(QStringLiteral("Serif"), 15, &error),
             qPrintable(error));
    // The stored font reaches the editor only when applyEditorFont() is called.
    window().applyEditorFont();
    QCOMPARE(editor->font().family(), QStringLiteral("Serif"));
    QCOMPARE(editor->font().pointSize(), 15);
}

void MenusTest::aboutBox() {
    // The version is set before the window exists and appears in the About text. "&gt;" is the
    // rich-text escape for the ">" in "File > Backup".
    QCoreApplication::setApplicationVersion(QStringLiteral("4.5.6"));
    QVERIFY(openWindow());
    Shown shown;
    answerMessageBox(shown);
    menuAction(window(), "&About Quillarium")->trigger();
    QVERIFY(shown.seen);
    QCOMPARE(shown.title, QStringLiteral("About Quillarium"));
    QCOMPARE(shown.text,
             QStringLiteral(
                 "<b>Quillarium</b> 4.5.6<br><br>A lightweight, local-first desktop notes "
                 "application.<br><br>Notes, settings, and optional clipboard history stay on "
                 "this computer. There is no telemetry and no network connection is required for "
                 "core features. Note and clipboard contents are never written to logs.<br><br>Use "
                 "File &gt; Backup Database… for manual backups, and Settings for automatic "
                 "periodic backups."));
}

void MenusTest::credentialsWhileLockedOpensNothing() {
    m_fixture->database().exec("INSERT INTO settings (key, value) VALUES ('app_lock_salt', "
                               "'0011'), ('app_lock_hash', '2233')");
    QVERIFY(openWindow());
    QVERIFY(m_fixture->security().hasLock());
    bool opened = false;
    // A zero-delay timer also fires inside a modal dialog's own event loop, so any dialog the
    // entry opened would be seen and closed here.
    QTimer::singleShot(0, &window(), [&opened] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            opened = true;
            dialog->close();
        }
    });
    menuAction(window(), "&Credentials…")->trigger();
    // Events run for 50 ms, so the timer fires even when no dialog opens. opened staying false
    // means no modal widget was active.
    processEvents(50);
    QVERIFY(!opened);
}

// The editor keeps Ctrl+I for italic; everywhere else it is File > Import.
void MenusTest::importKeyOutsideTheEditor() {
    QVERIFY(openWindow());
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    auto* title = findNamed<QLineEdit>(&window(), "Note title");
    title->setFocus();
    processEvents();
    QString dialogTitle;
    // The file dialog is rejected so the import stops at once, and only its title is kept for the
    // check.
    answerNextModal([&dialogTitle](QWidget* dialog) {
        dialogTitle = dialog->windowTitle();
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            files->reject();
        } else {
            dialog->close();
        }
    });
    QTest::keySequence(title, QKeySequence(QStringLiteral("Ctrl+I")));
    QCOMPARE(dialogTitle, QStringLiteral("Import Notes"));
}

// QTEST_MAIN supplies main(). The moc include is needed for the Q_OBJECT class defined in this
// file.
QTEST_MAIN(MenusTest)
#include "tst_menus.moc"
