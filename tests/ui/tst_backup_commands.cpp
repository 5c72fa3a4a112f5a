// The main window's backup commands: backup, restore, the integrity check and
// the automatic backup at start, driven through the File menu and answered
// dialogs.

#include "FileCommandsSupport.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace quillarium;
using namespace quillarium::tests;
using namespace quillarium::tests::file_commands;
using core::models::NoteView;

// QtTest runs each private slot as a test in the order declared, calling initTestCase once before
// all of them and init before every test function and every data row.
class BackupCommandsTest : public QObject {
    Q_OBJECT

    // The automatic backups go under the user's data location: keep them in
    // a home of this test's own.
    QTemporaryDir m_home;

private Q_SLOTS:
    // If the own home cannot be set up, QVERIFY fails here, and QtTest then runs none of the test
    // functions, so no run can write into the real data location.
    void initTestCase() { QVERIFY(useOwnHome(m_home)); }
    // Clearing the automatic backups before each row lets automaticBackupAtStart count only the
    // backups made by its own window.
    void init() { removeAutoBackups(); }

    // The text typed after create() is still unsaved when the backup runs, so finding it in the
    // copy shows the command saves pending edits before copying the database.
    void backupWritesACopy() {
        FileWindow w;
        w.addNote(QStringLiteral("Plan"));
        QVERIFY(w.create());
        w.typeInEditor(QStringLiteral(" typed"));

        const QString path = w.file(QStringLiteral("copy.db"));
        FileDialogSeen seen;
        // The single queued answer picks path in the first modal dialog and fills seen with the
        // title, filters, directory and proposed file name that the dialog offered.
        answerInTurn({fileDialog(seen, path)});
        QVERIFY(w.trigger(QStringLiteral("&Backup Database…")));

        QCOMPARE(seen.title, QStringLiteral("Backup Database"));
        QCOMPARE(seen.nameFilters, QStringList{QStringLiteral("Database (*.db)")});
        QCOMPARE(QDir(seen.directory),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        // The proposed name must be "quillarium-", eight digits, a dash, six digits and ".db"; on
        // a mismatch the actual name is printed.
        QVERIFY2(QRegularExpression(QStringLiteral("^quillarium-\\d{8}-\\d{6}\\.db$"))
                     .match(seen.fileName)
                     .hasMatch(),
                 qPrintable(seen.fileName));
        QCOMPARE(w.statusBarText(), QStringLiteral("Database backed up to %1").arg(path));

        // The copy is a database holding the typed text, saved before the backup.
        TestDatabase copy;
        // The copy is opened through a TestDatabase of its own, so reading it leaves the backup
        // file untouched.
        QVERIFY(QFile::copy(path, copy.path()));
        QVERIFY2(copy.open(), qPrintable(copy.lastError()));
        // The copy's active notes are read through the normal note service, with the optional
        // argument left empty and no error out-parameter.
        const auto notes = core::services::NoteService(copy.shared())
                               .notes(NoteView::Active, std::nullopt, nullptr);
        QCOMPARE(notes.size(), size_t(1));
        QVERIFY(notes.front().plainText.contains(QStringLiteral("typed")));
    }

    // A regular file named blocker stands where the backup's directory would have to be made, so
    // the backup cannot create blocker/copy.db.
    void backupFailureIsReported() {
        FileWindow w;
        QVERIFY(w.create());
        const QString blocker = w.file(QStringLiteral("blocker"));
        QVERIFY(writeFile(blocker, "not a directory"));
        FileDialogSeen seen;
        BoxSeen box;
        // The answers are used in turn: the file dialog comes first, then the message box that
        // reports the failure.
        answerInTurn({fileDialog(seen, blocker + QStringLiteral("/copy.db")), messageBox(box)});
        QVERIFY(w.trigger(QStringLiteral("&Backup Database…")));

        // The same error text appears twice: bare in the box and after "Backup failed: " in the
        // status bar.
        const QString error = QStringLiteral("Cannot create backup directory '%1'.").arg(blocker);
        QCOMPARE(w.statusBarText(), QStringLiteral("Backup failed: %1").arg(error));
        QCOMPARE(box.title, QStringLiteral("Backup failed"));
        QCOMPARE(box.text, error);
    }

    // The backup is taken with one folder, two notes and a 7-day retention; afterwards the live
    // database gains a second folder, a third note and a 90-day retention, so every shown
    // difference can be traced to the restore.
    void restoreReplacesEverythingShown() {
        FileWindow w;
        w.addFolder(QStringLiteral("Saved folder"));
        w.addNote(QStringLiteral("Kept A"));
        w.addNote(QStringLiteral("Kept B"));
        QVERIFY(w.fixture.clipboard().setRetentionDays(7, nullptr));
        const QString backup = w.file(QStringLiteral("backup.db"));
        // The backup is made through the service, not the window, so its content is fixed before
        // the window exists.
        QVERIFY(w.fixture.backups().backupTo(backup, nullptr));
        QVERIFY(w.fixture.clipboard().setRetentionDays(90, nullptr));
        w.addFolder(QStringLiteral("Later folder"));
        w.addNote(QStringLiteral("Later"));
        QVERIFY(w.create());
        // The note added last is the one open in the editor after create().
        QCOMPARE(w.title->text(), QStringLiteral("Later"));
        // Four filter entries with two folders; after the restore there are three, and index 2
        // holds the saved folder.
        QCOMPARE(w.filter->count(), 4);
        auto* retention =
            findNamed<QComboBox>(&w.fixture.window(), QStringLiteral("Clipboard retention"));
        QVERIFY(retention);
        QCOMPARE(retention->currentText(), QStringLiteral("Keep 90 days"));
        // This unsaved text must reach neither the restored window nor the restored database.
        w.typeInEditor(QStringLiteral(" unsaved"));

        FileDialogSeen seen;
        BoxSeen question;
        // Yes is given to the confirmation question; the question's default button is No, as
        // checked below.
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
        // The buttons are compared as ints because QCOMPARE has no printer for the flags type.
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
        // Every open tab must belong to a restored note; a tab left over from "Later" would fail
        // here.
        for (int i = 0; i < w.tabs->count(); ++i) {
            QVERIFY(w.tabs->tabText(i).startsWith(QStringLiteral("Kept")));
        }
        // Reading through the note service shows that the unsaved text was not saved into the
        // restored database either.
        const auto notes = w.fixture.notes().notes(NoteView::Active, std::nullopt, nullptr);
        QCOMPARE(notes.size(), size_t(2));
        for (const auto& note : notes) {
            QVERIFY(!note.plainText.contains(QStringLiteral("unsaved")));
        }

        // The replaced database is kept beside the live one.
        const QFileInfo live(w.fixture.database().path());
        // Exactly one file named after the live database plus ".pre-restore-" and a suffix must
        // sit in the same directory: the safety backup announced in the question.
        QCOMPARE(QDir(live.absolutePath())
                     .entryList({live.fileName() + QStringLiteral(".pre-restore-*")}, QDir::Files)
                     .size(),
                 1);
    }

    // "declined" answers No to the question; "unusable backup" answers Yes and then meets a backup
    // file that cannot be restored.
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
        // An empty file serves as the unusable backup.
        QVERIFY(writeFile(broken, QByteArray()));
        QVERIFY(w.create());
        w.typeInEditor(QStringLiteral(" unsaved"));
        // The status bar is cleared so that the declined row can prove the command said nothing.
        w.fixture.window().statusBar()->clearMessage();

        FileDialogSeen seen;
        BoxSeen question;
        BoxSeen warning;
        QList<Answer> answers{fileDialog(seen, broken),
                              messageBox(question, confirm ? QMessageBox::Yes : QMessageBox::No)};
        // A failure warning appears only after Yes, so its answer is queued only in that row.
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
            // The status bar repeats the warning text after "Restore failed: ".
            QCOMPARE(w.statusBarText(), QStringLiteral("Restore failed: %1").arg(warning.text));
        } else {
            QCOMPARE(w.statusBarText(), QString());
        }
        // In both rows the window keeps its note, its unsaved text, its list and its single tab.
        QCOMPARE(w.title->text(), QStringLiteral("Plan"));
        QVERIFY(w.editor->toPlainText().contains(QStringLiteral("unsaved")));
        QCOMPARE(listTitles(w.list), QStringList{"Plan"});
        QCOMPARE(w.tabs->count(), 1);
        // The live database is still open and usable.
        QVERIFY(w.fixture.backups().checkIntegrity(nullptr));
    }

    // "healthy" leaves the database as created; "search index mismatch" adds a search row that
    // belongs to no note.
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
            // Row 99 in notes_fts has no note behind it, so the check finds 1 note ("Plan")
            // against 2 indexed rows (Plan's and the ghost's), as in the expected message.
            w.fixture.database().exec(QStringLiteral(
                "INSERT INTO notes_fts (rowid, title, plain_text) VALUES (99, 'Ghost', 'ghost')"));
        }
        // Setting the label to "before" makes the healthy row prove that the check itself writes
        // "Integrity OK".
        w.statusLabel->setText(QStringLiteral("before"));

        BoxSeen box;
        if (damaged) {
            // Only the damaged row shows a dialog, so only then is an answer queued.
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

    // Each row names a setup, the number of automatic backups expected after start, and the status
    // text; an empty message means the status must not mention a backup at all.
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
        // Every row except "off" enables automatic backups, all with a 7-day interval.
        QVERIFY(backups.setAutoBackupEnabled(setup != QLatin1String("off"), nullptr));
        QVERIFY(backups.setAutoBackupIntervalDays(7, nullptr));
        auto& repository = w.fixture.database().repository();
        // With the 7-day interval, a last backup 8 days ago is due ("passed") and one 6 days ago
        // is not ("recent").
        if (setup == QLatin1String("passed")) {
            QVERIFY(
                repository.setLastAutoBackupAt(QDateTime::currentDateTime().addDays(-8), nullptr));
        } else if (setup == QLatin1String("recent")) {
            QVERIFY(
                repository.setLastAutoBackupAt(QDateTime::currentDateTime().addDays(-6), nullptr));
        } else if (setup == QLatin1String("locked")) {
            // With a lock password set, the start makes no backup and says nothing.
            QVERIFY(w.fixture.security().setLockPassword(QStringLiteral("secret"), nullptr));
        } else if (setup == QLatin1String("blocked")) {
            // The parent is created first, then a plain file is written at the auto-backup
            // directory's own path, so that directory cannot be created.
            QVERIFY(QDir().mkpath(QFileInfo(autoBackupDirectory()).absolutePath()));
            QVERIFY(writeFile(autoBackupDirectory(), "in the way"));
        }

        QVERIFY(w.create());
        // Events are processed so that work queued during start runs before the backups are
        // counted.
        processEvents(50);

        QCOMPARE(autoBackups().size(), created);
        if (!message.isEmpty()) {
            QCOMPARE(w.statusBarText(), message.contains(QLatin1String("%1"))
                                            ? message.arg(autoBackupDirectory())
                                            : message);
        } else {
            // The check is case-sensitive, so "Automatic backup created" or "Automatic backup
            // failed" would both fail it, and the actual text is printed.
            QVERIFY2(!w.statusBarText().contains(QStringLiteral("backup")),
                     qPrintable(w.statusBarText()));
        }
        if (created > 0) {
            QVERIFY(backups.lastAutoBackupAt().isValid());
            // secsTo compares the local time with UTC as instants, so time zones do not matter;
            // under 60 seconds means the backup was stamped during this run.
            QVERIFY(backups.lastAutoBackupAt().secsTo(QDateTime::currentDateTimeUtc()) < 60);
        }
        if (setup == QLatin1String("blocked")) {
            // The blocking file is removed so that it does not stay in the shared home for the
            // tests that follow.
            QVERIFY(QFile::remove(autoBackupDirectory()));
        }
    }
};

// QTEST_MAIN creates the application and runs the class; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(BackupCommandsTest)
#include "tst_backup_commands.moc"
