// A locked window is sealed: no key reaches the content under the overlay,
// no dialog opened before the lock goes on working after it, and nothing the
// user saw can be brought back or copied out while locked.

#include "support/WindowFixture.h"
#include "ui/windows/NoteListView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>

using quillarium::tests::answerNextModal;
using quillarium::tests::fileBytes;
using quillarium::tests::findNamed;
using quillarium::tests::processEvents;
using quillarium::tests::WindowFixture;
using quillarium::ui::windows::MainWindow;
using quillarium::ui::windows::NoteListView;

namespace {

const QString Password = QStringLiteral("open sesame");
const QString SecretTitle = QStringLiteral("Marzipan heist");
const QString SecretBody = QStringLiteral("the vault code is zeppelin");
const QString OutsideText = QStringLiteral("copied elsewhere");

QTimer* autoLockTimer(MainWindow& window) {
    // The window's own two timers: the save timer (500 ms) and this one.
    const auto timers = window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    for (QTimer* timer : timers) {
        if (timer->isSingleShot() && timer->interval() != 500) {
            return timer;
        }
    }
    return nullptr;
}

// Lets the inactivity timer run out now, as if the user had walked away.
void expireAutoLock(MainWindow& window) {
    QTimer* timer = autoLockTimer(window);
    QVERIFY(timer != nullptr);
    // Its timeout, as when the minute has passed (the dialogs run inside a
    // timer of the test, so a timer started here would not fire in time).
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
    QCoreApplication::processEvents();
}

QAction* menuEntry(MainWindow& window, const QString& text) {
    const auto menus = window.menuBar()->findChildren<QMenu*>();
    for (QMenu* menu : menus) {
        const auto actions = menu->actions();
        for (QAction* action : actions) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}

QAction* lockNowEntry(MainWindow& window) {
    auto* button = findNamed<QToolButton>(&window, QStringLiteral("Lock"));
    const auto actions = button->menu()->actions();
    for (QAction* action : actions) {
        if (action->text() == QStringLiteral("Lock Now")) {
            return action;
        }
    }
    return nullptr;
}

bool isLocked(MainWindow& window) {
    return findNamed<QWidget>(&window, QStringLiteral("lockOverlay"))->isVisible();
}

// Every text the window shows anywhere, for looking for note content.
QStringList shownTexts(MainWindow& window) {
    QStringList texts{window.windowTitle(), window.statusBar()->currentMessage()};
    for (auto* field : window.findChildren<QLineEdit*>()) {
        texts << field->text() << field->selectedText();
    }
    for (auto* editor : window.findChildren<QTextEdit*>()) {
        texts << editor->toPlainText();
    }
    for (auto* label : window.findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (auto* view : window.findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
            texts << model->index(row, 0).data().toString();
        }
    }
    for (auto* tabs : window.findChildren<QTabBar*>()) {
        for (int index = 0; index < tabs->count(); ++index) {
            texts << tabs->tabText(index);
        }
    }
    return texts;
}

QString noteTextShown(MainWindow& window) {
    static const QRegularExpression counts(QStringLiteral("\\b\\d+ (notes?|results?)\\b"));
    for (const QString& text : shownTexts(window)) {
        if (text.contains(QStringLiteral("Marzipan"), Qt::CaseInsensitive) ||
            text.contains(QStringLiteral("zeppelin"), Qt::CaseInsensitive) ||
            text.contains(QStringLiteral("Groceries"), Qt::CaseInsensitive) ||
            counts.match(text).hasMatch()) {
            return text;
        }
    }
    return QString();
}

// Rejects, and counts, every dialog that opens while it runs.
class DialogGuard {
public:
    DialogGuard() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                m_seen << dialog->windowTitle();
                dialog->reject();
            }
        });
        m_timer.start(10);
    }
    QStringList seen() const { return m_seen; }

private:
    QTimer m_timer;
    QStringList m_seen;
};

// A window that has been in use: two notes open in tabs, text selected in
// the editor, something else on the clipboard; then locked with Lock Now.
struct UsedWindow {
    WindowFixture fixture;
    MainWindow* window = nullptr;

    bool start(bool clearClips) {
        if (!fixture.database().open()) {
            return false;
        }
        auto notes = fixture.notes();
        for (const auto& [title, body] :
             {std::pair{QStringLiteral("Groceries"), QStringLiteral("bread and milk")},
              std::pair{SecretTitle, SecretBody}}) {
            const auto note = notes.createNote(0, nullptr);
            if (!note || !notes.updateNote(note->id, title, QStringLiteral("<p>%1</p>").arg(body),
                                           nullptr)) {
                return false;
            }
        }
        auto security = fixture.security();
        if (!security.setClearClipboardOnLockEnabled(clearClips, nullptr) ||
            !security.setAutoLockMinutes(1, nullptr) || !fixture.create()) {
            return false;
        }
        window = &fixture.window();
        auto* list = findNamed<NoteListView>(window, QStringLiteral("Note list"));
        list->setCurrentRow(1);
        processEvents();
        list->setCurrentRow(0);
        processEvents();
        auto* editor = findNamed<QTextEdit>(window, QStringLiteral("Note body"));
        editor->setFocus();
        editor->selectAll();
        QGuiApplication::clipboard()->setText(OutsideText);
        return security.setLockPassword(Password, nullptr);
    }

    bool lock() {
        lockNowEntry(*window)->trigger();
        processEvents();
        // Keys reach the focus widget of the active window only.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) {
            return false;
        }
        return isLocked(*window) && QApplication::focusWidget() != nullptr;
    }
};

// One key press as a user makes it: to whatever has the keyboard focus.
void press(MainWindow& window, const QString& keys) {
    const QKeyCombination combination = QKeySequence::fromString(keys)[0];
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : &window;
    }
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    QCoreApplication::processEvents();
}

QStringList repeated(const QStringList& keys, int times) {
    QStringList all;
    for (int i = 0; i < times; ++i) {
        all << keys;
    }
    return all;
}

} // namespace

class LockSealTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keyboardReachesNothingUnderTheOverlay_data();
    void keyboardReachesNothingUnderTheOverlay();
    void autoLockCancelsOpenDialogs_data();
    void autoLockCancelsOpenDialogs();
    void lockDropsUndoAndSelections();
    void contentAddedWhileLockedIsSealed();

private:
    QTemporaryDir m_noBus;
};

void LockSealTest::initTestCase() {
    // Setting a password also copies it to the desktop's secret store: point
    // that at a bus that does not exist so no real keyring is ever written.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QStringLiteral("unix:path=%1").arg(m_noBus.filePath(QStringLiteral("bus"))).toUtf8());
}

void LockSealTest::keyboardReachesNothingUnderTheOverlay_data() {
    QTest::addColumn<QStringList>("keys");
    // Space or Enter on the overlay's Unlock button gives the focus back to
    // the password field, so the chains below do not press them.
    const QStringList atEachStop{QStringLiteral("Ctrl+A"), QStringLiteral("Ctrl+C"),
                                 QStringLiteral("Ctrl+Z"), QStringLiteral("K")};
    QTest::newRow("Tab ×3, Down (the path once found)")
        << QStringList{QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                       QStringLiteral("Down")};
    QTest::newRow("Tab chain, Down and copy keys at each stop")
        << repeated(QStringList{QStringLiteral("Tab"), QStringLiteral("Down")} + atEachStop, 30);
    QTest::newRow("Tab chain, Up and copy keys at each stop")
        << repeated(QStringList{QStringLiteral("Tab"), QStringLiteral("Up")} + atEachStop, 30);
    QTest::newRow("Shift+Tab chain, arrows and copy keys at each stop") << repeated(
        QStringList{QStringLiteral("Shift+Tab"), QStringLiteral("Right"), QStringLiteral("Down")} +
            atEachStop,
        30);
    QTest::newRow("arrow keys") << QStringList{QStringLiteral("Down"),   QStringLiteral("Up"),
                                               QStringLiteral("Right"),  QStringLiteral("Left"),
                                               QStringLiteral("PgDown"), QStringLiteral("End"),
                                               QStringLiteral("Ctrl+A"), QStringLiteral("Ctrl+C")};
    QStringList mnemonics;
    for (const QString& entry :
         {QStringLiteral("Alt+F,N"), QStringLiteral("Alt+F,I"), QStringLiteral("Alt+F,E"),
          QStringLiteral("Alt+F,A"), QStringLiteral("Alt+F,B"), QStringLiteral("Alt+F,E"),
          QStringLiteral("Alt+S,S"), QStringLiteral("Alt+H,C")}) {
        mnemonics << entry.split(QLatin1Char(',')) << QStringLiteral("Escape")
                  << QStringLiteral("Escape");
    }
    QTest::newRow("menu mnemonics") << mnemonics;
    QTest::newRow("shortcuts") << QStringList{
        QStringLiteral("Ctrl+N"),       QStringLiteral("Ctrl+I"),
        QStringLiteral("Ctrl+E"),       QStringLiteral("Ctrl+,"),
        QStringLiteral("Ctrl+Shift+P"), QStringLiteral("Ctrl+Shift+H"),
        QStringLiteral("Ctrl+F"),       QStringLiteral("Down"),
        QStringLiteral("Ctrl+B"),       QStringLiteral("Ctrl+Shift+C"),
        QStringLiteral("Ctrl+A"),       QStringLiteral("Ctrl+C"),
        QStringLiteral("Ctrl+Z"),       QStringLiteral("Ctrl+Shift+Z"),
        QStringLiteral("Ctrl+Y")};
}

void LockSealTest::keyboardReachesNothingUnderTheOverlay() {
    QFETCH(QStringList, keys);
    UsedWindow used;
    QVERIFY(used.start(false));
    MainWindow& window = *used.window;
    QVERIFY(used.lock());
    QCOMPARE(noteTextShown(window), QString());
    const QByteArray stored = fileBytes(used.fixture.database().path());

    const DialogGuard guard;
    for (const QString& key : keys) {
        press(window, key);
    }
    processEvents(600); // longer than the save delay

    QVERIFY(isLocked(window));
    QCOMPARE(guard.seen(), QStringList());
    QCOMPARE(noteTextShown(window), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), OutsideText);
    // Only the overlay's own controls ever had the focus.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus == nullptr ||
            findNamed<QWidget>(&window, QStringLiteral("lockOverlay"))->isAncestorOf(focus) ||
            window.menuBar()->isAncestorOf(focus) || focus == window.menuBar());
    QVERIFY(fileBytes(used.fixture.database().path()) == stored);
}

void LockSealTest::autoLockCancelsOpenDialogs_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("dialogsBeforeTheLock");
    // The lock comes while the last of the dialogs is open; that dialog is then
    // answered as if the user's click had come in the same moment.
    QTest::newRow("Export All…, format") << QStringLiteral("Export &All…") << 0;
    QTest::newRow("Export All…, folder") << QStringLiteral("Export &All…") << 1;
    QTest::newRow("Export…") << QStringLiteral("&Export…") << 0;
    QTest::newRow("Import…") << QStringLiteral("&Import…") << 0;
    QTest::newRow("Backup Database…") << QStringLiteral("&Backup Database…") << 0;
    QTest::newRow("Restore Database…, file") << QStringLiteral("R&estore Database…") << 0;
    QTest::newRow("Restore Database…, question") << QStringLiteral("R&estore Database…") << 1;
    QTest::newRow("Settings…") << QStringLiteral("&Settings…") << 0;
    QTest::newRow("Credentials…") << QStringLiteral("&Credentials…") << 0;
    QTest::newRow("New Folder") << QStringLiteral("New Folder") << 0;
    QTest::newRow("Remove Password…") << QStringLiteral("Remove Password…") << 0;
}

void LockSealTest::autoLockCancelsOpenDialogs() {
    QFETCH(QString, command);
    QFETCH(int, dialogsBeforeTheLock);
    UsedWindow used;
    QVERIFY(used.start(false));
    MainWindow& window = *used.window;
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    // Something to import and a backup to restore, both ready in the folder.
    const QString importFile = outside.filePath(QStringLiteral("incoming.md"));
    {
        QFile file(importFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Incoming\n\ntext\n");
    }
    const QString backupFile = outside.filePath(QStringLiteral("earlier.db"));
    QVERIFY(used.fixture.backups().backupTo(backupFile, nullptr));
    const QString exportFolder = outside.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(exportFolder));

    QAction* action = menuEntry(window, command);
    QPushButton* button = nullptr;
    if (action == nullptr) {
        button = findNamed<QPushButton>(&window, command);
        if (button == nullptr) {
            auto* lockButton = findNamed<QToolButton>(&window, QStringLiteral("Lock"));
            for (QAction* entry : lockButton->menu()->actions()) {
                if (entry->text() == command) {
                    action = entry;
                }
            }
        }
    }
    QVERIFY(action != nullptr || button != nullptr);

    // Fills in a real answer: a file, a folder, a name, Yes.
    const auto answer = [&](QWidget* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            // A folder of its own each time: the dialog remembers the last one,
            // which an earlier case may have removed.
            if (files->fileMode() == QFileDialog::Directory) {
                files->setDirectory(exportFolder);
            } else if (files->acceptMode() == QFileDialog::AcceptSave) {
                files->setDirectory(outside.path());
                files->selectFile(QStringLiteral("written.db"));
            } else {
                const QString name = command.contains(QStringLiteral("Import"))
                                         ? QStringLiteral("incoming.md")
                                         : QStringLiteral("earlier.db");
                files->setDirectory(outside.path());
                files->selectFile(name);
                // selectFile leaves the name field alone while it has the
                // focus, as it has when the dialog opens on a folder that exists.
                if (auto* field = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                    field->setText(name);
                }
            }
        } else if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
            if (input->comboBoxItems().isEmpty()) {
                input->setTextValue(QStringLiteral("Zeppelin folder"));
            }
        }
    };
    const auto confirm = [](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                yes->click();
                return;
            }
        }
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            // As the Open/Save button does once the chooser has checked the
            // name; its own check reads the folder in the background.
            static_cast<QDialog*>(files)->done(QDialog::Accepted);
        } else if (auto* plain = qobject_cast<QDialog*>(dialog)) {
            plain->accept();
        }
    };

    const QByteArray stored = fileBytes(used.fixture.database().path());
    const qsizetype notesBefore = used.fixture.notes().notes({}, std::nullopt, nullptr).size();
    std::unique_ptr<DialogGuard> guard;
    bool closedByLock = false;
    QStringList asked;
    std::function<void(int)> next = [&](int remaining) {
        answerNextModal([&, remaining](QWidget* dialog) {
            asked << dialog->windowTitle();
            answer(dialog);
            if (remaining > 0) {
                next(remaining - 1);
                confirm(dialog);
                return;
            }
            expireAutoLock(window);
            // Checked after the command returned: a failure here would leave
            // the dialog open and the test waiting.
            closedByLock = isLocked(window) && !dialog->isVisible();
            // The user's click arrives just after the lock.
            guard = std::make_unique<DialogGuard>();
            confirm(dialog);
        });
    };
    next(dialogsBeforeTheLock);
    if (action != nullptr) {
        action->trigger();
    } else {
        button->click();
    }
    processEvents(50);

    QCOMPARE(asked.size(), dialogsBeforeTheLock + 1);
    QVERIFY(closedByLock);
    QVERIFY(guard != nullptr);
    QVERIFY2(guard->seen().isEmpty(), qPrintable(guard->seen().join(u','))); // no later dialog
    QVERIFY(isLocked(window));
    QCOMPARE(noteTextShown(window), QString());
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        QVERIFY2(!(qobject_cast<QDialog*>(widget) && widget->isVisible()),
                 qPrintable(widget->windowTitle()));
    }
    // Nothing was written, exported, imported, backed up or restored.
    QVERIFY(fileBytes(used.fixture.database().path()) == stored);
    QCOMPARE(QDir(exportFolder).entryList(QDir::Files), QStringList());
    QVERIFY(!QFile::exists(outside.filePath(QStringLiteral("written.db"))));
    QCOMPARE(used.fixture.notes().notes({}, std::nullopt, nullptr).size(), notesBefore);
    QVERIFY(used.fixture.security().hasLock());
    QVERIFY(used.fixture.folders().folders(nullptr).empty());
}

void LockSealTest::lockDropsUndoAndSelections() {
    UsedWindow used;
    QVERIFY(used.start(true));
    MainWindow& window = *used.window;
    auto* title = findNamed<QLineEdit>(&window, QStringLiteral("Note title"));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    QTest::keyClicks(title, QStringLiteral(" plan"));
    QVERIFY(title->isUndoAvailable());
    // Selected with the keyboard, which also offers it as the primary selection.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool selectionSupported = clipboard->supportsSelection();
    if (selectionSupported) {
        QVERIFY(clipboard->text(QClipboard::Selection).contains(QStringLiteral("zeppelin")));
    }

    QVERIFY(used.lock());
    QVERIFY(!title->isUndoAvailable());
    QVERIFY(!editor->document()->isUndoAvailable());
    QVERIFY(!editor->textCursor().hasSelection());
    // With "Clear clips" on both the clipboard and the primary selection are empty.
    QVERIFY(clipboard->text().isEmpty());
    if (selectionSupported) {
        QVERIFY(clipboard->text(QClipboard::Selection).isEmpty());
    }
    // Even reached somehow, undo brings nothing back.
    title->undo();
    editor->undo();
    QVERIFY(title->text().isEmpty());
    QVERIFY(editor->toPlainText().isEmpty());
    QCOMPARE(noteTextShown(window), QString());

    QTest::keyClicks(findNamed<QLineEdit>(&window, QStringLiteral("Unlock password")), Password);
    QTest::keyClick(findNamed<QLineEdit>(&window, QStringLiteral("Unlock password")),
                    Qt::Key_Return);
    processEvents();
    QVERIFY(!isLocked(window));
    QVERIFY(title->isEnabled());
    QVERIFY(editor->isEnabled());
    QVERIFY(findNamed<QToolButton>(&window, QStringLiteral("Lock"))->isEnabled());
    QVERIFY(menuEntry(window, QStringLiteral("&New Note"))->isEnabled());
    QCOMPARE(title->text(), SecretTitle + QStringLiteral(" plan"));
}

void LockSealTest::contentAddedWhileLockedIsSealed() {
    UsedWindow used;
    QVERIFY(used.start(false));
    MainWindow& window = *used.window;
    QVERIFY(used.lock());
    // A control another part of the window adds later, e.g. a find bar.
    auto* later = new QLineEdit(window.centralWidget());
    later->show();
    processEvents();
    QVERIFY(!later->isEnabled());
    QTest::keyClicks(findNamed<QLineEdit>(&window, QStringLiteral("Unlock password")), Password);
    QTest::keyClick(findNamed<QLineEdit>(&window, QStringLiteral("Unlock password")),
                    Qt::Key_Return);
    processEvents();
    QVERIFY(later->isEnabled());
}

QTEST_MAIN(LockSealTest)
#include "tst_lock_seal.moc"
