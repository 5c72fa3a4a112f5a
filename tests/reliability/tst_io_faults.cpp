// Failing writes and syncs, and a full disk.
//
// Storage: a child program performs one write (a new note, an edited note, a
// clipboard entry, a setting, a backup) on a copy of a prepared database
// while strace makes its Nth pwrite64 fail with ENOSPC (and every one after
// it: a full disk), or only its Nth pwrite64 or fsync/fdatasync fail with EIO
// (a transient fault, after which the child tries the same write again). N
// runs over every write and sync the operation makes. Whatever N is, the
// write either succeeds completely or reports its failure, and the file stays
// a sound database holding exactly what it held before; the same write then
// succeeds once the fault is gone.
//
// Window: the process's file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored) makes
// every write that would grow a file fail, so the save of an edited note
// fails inside the real window; the note stays dirty and keeps its text.

#include "IoFaultProbe.h"

#include "support/WindowFixture.h"

#include "ui/windows/NoteListView.h"
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <csignal>
#include <iterator>
#include <sys/resource.h>

using quillarium::ui::windows::NoteListView;
using namespace quillarium::tests::iofault;
using quillarium::core::models::Note;
using quillarium::tests::findNamed;
using quillarium::tests::processEvents;
using quillarium::tests::WindowFixture;

namespace {

// The fault strace injects. A persistent fault hits the Nth call and every
// later one; a transient one only the Nth, and the child then retries.
struct Fault {
    const char* name;
    QString syscalls;     // as strace names them, comma-separated
    QString errorName;    // errno strace returns
    bool persistent;      // when=N+ rather than when=N
    QString expectedText; // what SQLite's message then says
};

const Fault Faults[] = {
    {"full disk", QStringLiteral("pwrite64"), QStringLiteral("ENOSPC"), true,
     QStringLiteral("database or disk is full")},
    {"write error", QStringLiteral("pwrite64"), QStringLiteral("EIO"), false,
     QStringLiteral("disk I/O error")},
    {"sync error", QStringLiteral("fdatasync,fsync"), QStringLiteral("EIO"), false,
     QStringLiteral("disk I/O error")},
};

// What the child printed.
struct ChildRun {
    bool started = false; // it opened the database and tried the write
    bool firstOk = false;
    QString firstError;
    QString stateAfterFailure; // hash of the dump taken right after a failed first try
    bool retried = false;
    bool retryOk = false;
    QString output;             // everything it printed, for the failure messages
    bool exitedCleanly = false; // no crash, no sanitizer report
};

QString stateHash(const QString& dump) {
    return QString::fromLatin1(
        QCryptographicHash::hash(dump.toUtf8(), QCryptographicHash::Sha256).toHex());
}

ChildRun parseChild(const QString& output) {
    ChildRun run;
    run.output = output;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const bool ok = line.endsWith(QLatin1String(" OK"));
        const QString detail = line.section(QLatin1Char('\t'), 1);
        if (word == QLatin1String("FIRST")) {
            run.started = true;
            run.firstOk = ok;
            run.firstError = detail;
        } else if (word == QLatin1String("RETRY")) {
            run.retried = true;
            run.retryOk = ok;
        } else if (line.startsWith(QLatin1String("STATE\t"))) {
            run.stateAfterFailure = detail;
        }
    }
    return run;
}

// Runs the child on `database`, under strace when `straceArguments` holds its options.
ChildRun runChild(const QStringList& straceArguments, const QString& database, const QString& write,
                  bool retry) {
    QStringList childArguments{database, write,
                               retry ? QStringLiteral("retry") : QStringLiteral("once")};
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!straceArguments.isEmpty()) {
        // LeakSanitizer (in a sanitizer build) cannot work while strace
        // traces the child, and would fail its exit.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":detect_leaks=0"));
        process.setProcessEnvironment(environment);
    }
    if (straceArguments.isEmpty()) {
        process.start(QStringLiteral(IO_FAULT_CHILD), childArguments);
    } else {
        process.start(QStringLiteral("strace"), straceArguments +
                                                    QStringList{QStringLiteral(IO_FAULT_CHILD)} +
                                                    childArguments);
    }
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    ChildRun run = parseChild(QString::fromUtf8(process.readAllStandardOutput()));
    run.output += QString::fromUtf8(process.readAllStandardError());
    run.exitedCleanly = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

QStringList injection(const Fault& fault, int n) {
    return {QStringLiteral("-f"),
            QStringLiteral("-qq"),
            QStringLiteral("-o"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-e"),
            QStringLiteral("trace=%1").arg(fault.syscalls),
            QStringLiteral("-e"),
            QStringLiteral("inject=%1:error=%2:when=%3%4")
                .arg(fault.syscalls, fault.errorName, QString::number(n),
                     fault.persistent ? QStringLiteral("+") : QString())};
}

// How many calls of the fault's system calls the write makes, all told.
int callsOfWrite(const Fault& fault, const QString& database, const QString& write,
                 const QString& logPath) {
    const ChildRun run =
        runChild({QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), logPath,
                  QStringLiteral("-e"), QStringLiteral("trace=%1").arg(fault.syscalls)},
                 database, write, false);
    if (!run.firstOk) {
        return -1;
    }
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return static_cast<int>(log.readAll().count('\n'));
}

qint64 count(const QString& path, const QString& sql) {
    return scalar(path, sql).toLongLong();
}

// The change `write` makes is in `path`, exactly once; a backup is a sound copy of `before`.
bool effectPresent(const QString& write, const QString& path, const QString& before,
                   qint64 notesBefore, qint64 clipsBefore, QString* why) {
    auto fail = [why](const QString& text) {
        *why = text;
        return false;
    };
    if (write == CreateNote) {
        if (count(path, QStringLiteral("SELECT COUNT(*) FROM notes")) != notesBefore + 1 ||
            count(path, QStringLiteral("SELECT COUNT(*) FROM notes WHERE title = '%1'")
                            .arg(NewNoteTitle)) != 1 ||
            count(path, QStringLiteral(
                            "SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'zebrafinch'")) !=
                1) {
            return fail(QStringLiteral("the new note is not stored and indexed exactly once"));
        }
    } else if (write == UpdateNote) {
        if (scalar(path, QStringLiteral("SELECT title FROM notes WHERE id = %1").arg(UpdatedNoteId))
                    .toString() != UpdatedTitle ||
            count(path, QStringLiteral(
                            "SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'quetzal'")) !=
                1 ||
            count(path, QStringLiteral(
                            "SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'marmot'")) !=
                0) {
            return fail(QStringLiteral("the edited note or its index entry is not as written"));
        }
    } else if (write == RecordClipboard) {
        if (count(path, QStringLiteral("SELECT COUNT(*) FROM clipboard_history")) !=
                clipsBefore + 1 ||
            count(path, QStringLiteral("SELECT COUNT(*) FROM clipboard_fts WHERE clipboard_fts "
                                       "MATCH 'axolotl'")) != 1) {
            return fail(
                QStringLiteral("the clipboard entry is not stored and indexed exactly once"));
        }
    } else if (write == WriteSetting) {
        if (scalar(path,
                   QStringLiteral("SELECT value FROM settings WHERE key = 'auto_lock_minutes'"))
                .toString() != QString::number(AutoLockMinutes)) {
            return fail(QStringLiteral("the setting is not stored"));
        }
    } else if (write == Backup) {
        const QString backup = path + QStringLiteral(".bak");
        QString error;
        if (!databaseIntact(backup, &error)) {
            return fail(QStringLiteral("backup is not sound: ") + error);
        }
        if (databaseDump(backup, &error) != before || databaseDump(path, &error) != before) {
            return fail(QStringLiteral("backup differs from the database"));
        }
    }
    return true;
}

// A process-wide file-size limit: writes that would grow a file beyond it
// fail with EFBIG (SIGXFSZ, which would kill the process, is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_ok = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_ok = false;
};

} // namespace

class IoFaultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void faultyWriteFailsCleanlyOrSucceeds_data();
    void faultyWriteFailsCleanlyOrSucceeds();
    void failedSaveInTheWindowKeepsTheNote();

private:
    QTemporaryDir m_dir;
    QString m_pristine;
    QString m_pristineDump;
    qint64 m_notes = 0;
    qint64 m_clips = 0;
};

void IoFaultsTest::initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty(),
             "strace is missing (scripts/install-deps.sh installs it)");
    QVERIFY(m_dir.isValid());

    // A database with a bit of everything; one note is long enough to need
    // overflow pages, so edits touch many pages of the file.
    m_pristine = m_dir.filePath(QStringLiteral("pristine.db"));
    {
        quillarium::database::SQLiteNoteRepository repository(m_pristine);
        QString error;
        QVERIFY2(repository.open(&error), qPrintable(error));
        quillarium::core::models::Folder folder;
        folder.name = QStringLiteral("Work");
        QVERIFY2(repository.createFolder(folder, &error), qPrintable(error));
        const QString longText = QStringLiteral("lorem ipsum dolor sit amet ").repeated(1500);
        const QList<std::pair<QString, QString>> notes = {
            {QStringLiteral("Groceries"), QStringLiteral("milk and a marmot")},
            {QStringLiteral("Long read"), longText},
            {QStringLiteral("Meeting"), QStringLiteral("agenda for monday")},
            {QStringLiteral("Old"), QStringLiteral("to be trashed")}};
        for (const auto& [title, text] : notes) {
            Note note;
            note.title = title;
            note.plainText = text;
            note.contentHtml = QStringLiteral("<p>%1</p>").arg(text);
            note.folderId = title == QLatin1String("Meeting") ? folder.id : 0;
            QVERIFY2(repository.createNote(note, &error), qPrintable(error));
        }
        QVERIFY(repository.softDeleteNote(4, &error));
        QVERIFY(repository.togglePinned(3, &error));
        for (const QString& clip :
             {QStringLiteral("first copied"), QStringLiteral("second copied")}) {
            QVERIFY(repository.recordClipboardEntry(clip, QStringLiteral("editor"), 30, &error));
        }
        QVERIFY(repository.setNotificationsEnabled(false, &error));
    }
    QString error;
    m_pristineDump = databaseDump(m_pristine, &error);
    QVERIFY2(!m_pristineDump.isEmpty(), qPrintable(error));
    QVERIFY2(databaseIntact(m_pristine, &error), qPrintable(error));
    m_notes = count(m_pristine, QStringLiteral("SELECT COUNT(*) FROM notes"));
    m_clips = count(m_pristine, QStringLiteral("SELECT COUNT(*) FROM clipboard_history"));

    // strace must be able to trace here at all (ptrace may be forbidden).
    QProcess probe;
    probe.start(QStringLiteral("strace"), {QStringLiteral("-qq"), QStringLiteral("-o"),
                                           QStringLiteral("/dev/null"), QStringLiteral("true")});
    QVERIFY(probe.waitForFinished(10000));
    QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
}

void IoFaultsTest::faultyWriteFailsCleanlyOrSucceeds_data() {
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("faultKind");
    const QList<std::pair<const char*, QString>> writes = {{"create note", CreateNote},
                                                           {"update note", UpdateNote},
                                                           {"record clipboard", RecordClipboard},
                                                           {"write setting", WriteSetting},
                                                           {"backup", Backup}};
    for (const auto& [label, write] : writes) {
        for (int kind = 0; kind < int(std::size(Faults)); ++kind) {
            QTest::addRow("%s, %s", label, Faults[kind].name) << write << kind;
        }
    }
}

void IoFaultsTest::faultyWriteFailsCleanlyOrSucceeds() {
    QFETCH(QString, write);
    QFETCH(int, faultKind);
    const Fault& fault = Faults[faultKind];

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto freshCopy = [&](const QString& name) {
        const QString path = dir.filePath(name);
        return QFile::copy(m_pristine, path) ? path : QString();
    };

    const QString calibration = freshCopy(QStringLiteral("calibration.db"));
    QVERIFY(!calibration.isEmpty());
    const int calls =
        callsOfWrite(fault, calibration, write, dir.filePath(QStringLiteral("calls.log")));
    QVERIFY2(calls > 0, "the write makes none of the calls the fault needs");
    QString why;
    QVERIFY2(effectPresent(write, calibration, m_pristineDump, m_notes, m_clips, &why),
             qPrintable(why));

    int failures = 0;
    for (int n = 1; n <= calls + 1; ++n) {
        const QString path = freshCopy(QStringLiteral("run-%1.db").arg(n));
        QVERIFY(!path.isEmpty());
        const ChildRun run = runChild(injection(fault, n), path, write, !fault.persistent);
        const QByteArray where = QStringLiteral("fault at call %1 of %2; child said: %3")
                                     .arg(n)
                                     .arg(calls)
                                     .arg(run.output)
                                     .toUtf8();
        QVERIFY2(run.started && run.exitedCleanly, where.constData());
        QString error;
        if (run.firstOk) {
            QVERIFY2(databaseIntact(path, &error), qPrintable(error + QLatin1Char(' ') + where));
            QVERIFY2(effectPresent(write, path, m_pristineDump, m_notes, m_clips, &why),
                     qPrintable(why + QLatin1Char(' ') + where));
            continue;
        }
        ++failures;
        // The failure names the fault, not some other cause.
        QVERIFY2(run.firstError.contains(fault.expectedText), where.constData());
        if (fault.persistent) {
            // The disk is still full when the program ends; the next start
            // finds the database exactly as it was before the write.
            QVERIFY2(databaseIntact(path, &error), qPrintable(error + QLatin1Char(' ') + where));
            QCOMPARE(databaseDump(path, &error), m_pristineDump);
            if (write == Backup) {
                QVERIFY2(!QFile::exists(path + QStringLiteral(".bak")),
                         "a failed backup left a partial file behind");
            }
            // Space is freed: the same write now succeeds.
            const ChildRun again = runChild({}, path, write, false);
            QVERIFY2(again.firstOk && again.exitedCleanly,
                     qPrintable(again.output + QLatin1Char(' ') + where));
        } else {
            // Right after the failure the file holds what it held before, and
            // the same repository writes successfully on the next try.
            QCOMPARE(run.stateAfterFailure, stateHash(m_pristineDump));
            QVERIFY2(run.retried && run.retryOk, where.constData());
        }
        QVERIFY2(databaseIntact(path, &error), qPrintable(error + QLatin1Char(' ') + where));
        QVERIFY2(effectPresent(write, path, m_pristineDump, m_notes, m_clips, &why),
                 qPrintable(why + QLatin1Char(' ') + where));
    }
    // Some fault must have been seen, or nothing was tested.
    QVERIFY(failures > 0);
}

void IoFaultsTest::failedSaveInTheWindowKeepsTheNote() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    auto notes = fixture.notes();
    QString error;
    const auto other = notes.createNote(0, &error);
    QVERIFY(other && notes.updateNote(other->id, QStringLiteral("Other"),
                                      QStringLiteral("<p>other body</p>"), &error));
    const auto note = notes.createNote(0, &error);
    QVERIFY(note && notes.updateNote(note->id, QStringLiteral("Groceries"),
                                     QStringLiteral("<p>milk</p>"), &error));
    QVERIFY(fixture.create());
    auto& window = fixture.window();
    auto* title = findNamed<QLineEdit>(&window, QStringLiteral("Note title"));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    auto* list = findNamed<NoteListView>(&window, QStringLiteral("Note list"));
    QLabel* status = nullptr;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->textInteractionFlags() == Qt::TextSelectableByMouse) {
            status = label;
        }
    }
    QVERIFY(title && editor && list && status);
    window.loadNote(note->id);
    QCOMPARE(title->text(), QStringLiteral("Groceries"));

    {
        // No file may grow: the save cannot write its journal.
        FileSizeLimit full(0);
        QVERIFY(full.ok());
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral(" and bread"));
        // The save timer fires and the save fails.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Save failed"), 3000);
        QString expected;
        QVERIFY(!notes.updateNote(note->id, title->text(), editor->toHtml(), &expected));
        QVERIFY2(expected.contains(QLatin1String("disk I/O error")), qPrintable(expected));
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Save failed: %1").arg(expected));
        QCOMPARE(editor->toPlainText(), QStringLiteral("milk and bread"));

        // Picking another note does not throw the text away.
        int otherRow = -1;
        for (int row = 0; row < list->count(); ++row) {
            if (list->rowData(row, Qt::UserRole).toLongLong() == other->id) {
                otherRow = row;
            }
        }
        QVERIFY(otherRow >= 0);
        list->setCurrentRow(otherRow);
        processEvents();
        QCOMPARE(title->text(), QStringLiteral("Groceries"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("milk and bread"));
        QCOMPARE(notes.note(note->id, &error)->plainText, QStringLiteral("milk"));
    }

    // Space again: the next save writes the kept text, so the note was still dirty.
    QVERIFY(window.saveCurrent());
    QCOMPARE(notes.note(note->id, &error)->plainText, QStringLiteral("milk and bread"));
    QVERIFY2(databaseIntact(fixture.database().path(), &error), qPrintable(error));
}

QTEST_MAIN(IoFaultsTest)
#include "tst_io_faults.moc"
