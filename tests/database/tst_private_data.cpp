// What the user removed is gone from the file and from later backups, and the
// files that hold the notes are readable by their owner alone.

#include "core/services/ImportExportService.h"
#include "core/services/NoteService.h"
#include "database/SQLiteNoteRepository.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using quillarium::core::models::Note;
using quillarium::core::services::ImportExportService;
using quillarium::core::services::NoteService;
using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::fileBytes;

namespace {

// No other token of these texts starts with "x", so the index stores the word
// whole at the start of its term, where a byte search finds it.
const QString Secret = QStringLiteral("XylophoneShadow");

// Every casing of the word in the raw bytes of a file: as written, upper, lower.
bool fileMentions(const QString& path, const QString& word) {
    const QByteArray bytes = fileBytes(path);
    return bytes.contains(word.toUtf8()) || bytes.contains(word.toUpper().toUtf8()) ||
           bytes.contains(word.toLower().toUtf8()) ||
           bytes.toLower().contains(word.toLower().toUtf8());
}

qint64 addNote(SQLiteNoteRepository& repository, const QString& title, const QString& text) {
    Note note;
    note.title = title;
    note.contentHtml = QStringLiteral("<p>%1</p>").arg(text);
    note.plainText = text;
    return repository.createNote(note, nullptr) ? note.id : 0;
}

bool editNote(SQLiteNoteRepository& repository, qint64 id, const QString& text) {
    const auto note = repository.findNote(id, nullptr);
    if (!note) {
        return false;
    }
    Note changed = *note;
    changed.contentHtml = QStringLiteral("<p>%1</p>").arg(text);
    changed.plainText = text;
    return repository.updateNote(changed, nullptr);
}

// Some ordinary content written in several transactions, so that the index
// holds several segments as it does after a while of use.
void addSurroundings(SQLiteNoteRepository& repository) {
    for (int i = 0; i < 6; ++i) {
        addNote(repository, QStringLiteral("Groceries %1").arg(i),
                QStringLiteral("bread milk apples number %1").arg(i));
        repository.recordClipboardEntry(QStringLiteral("copied line %1 about lemons").arg(i),
                                        QStringLiteral("editor"), 30, nullptr);
    }
}

#ifdef Q_OS_UNIX
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 0777);
}
#endif

} // namespace

class PrivateDataTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void removedWordsLeaveFileAndBackups_data();
    void removedWordsLeaveFileAndBackups();
    void filesAreCreatedPrivate();
};

void PrivateDataTest::removedWordsLeaveFileAndBackups_data() {
    QTest::addColumn<QString>("removal");
    QTest::newRow("Clear History") << QStringLiteral("clear history");
    QTest::newRow("Delete Item") << QStringLiteral("delete item");
    QTest::newRow("word edited out of a note") << QStringLiteral("edit note");
}

void PrivateDataTest::removedWordsLeaveFileAndBackups() {
    QFETCH(QString, removal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("notes.db"));
    auto repository = std::make_unique<SQLiteNoteRepository>(path);
    QString error;
    QVERIFY2(repository->open(&error), qPrintable(error));

    addSurroundings(*repository);
    qint64 noteId = 0;
    qint64 clipId = 0;
    if (removal == QStringLiteral("edit note")) {
        noteId = addNote(*repository, QStringLiteral("Plans"),
                         QStringLiteral("meet at the %1 tonight").arg(Secret));
        QVERIFY(noteId != 0);
    } else {
        const auto clip =
            repository->recordClipboardEntry(QStringLiteral("the code word is %1").arg(Secret),
                                             QStringLiteral("browser"), 30, nullptr);
        QVERIFY(clip);
        clipId = clip->id;
    }
    addSurroundings(*repository);
    // The search below finds the word where it is.
    QVERIFY(fileMentions(path, Secret));

    if (removal == QStringLiteral("clear history")) {
        QVERIFY2(repository->clearClipboardHistory(&error), qPrintable(error));
        QVERIFY(repository->listClipboardEntries(nullptr).empty());
    } else if (removal == QStringLiteral("delete item")) {
        QVERIFY2(repository->deleteClipboardEntry(clipId, &error), qPrintable(error));
    } else {
        QVERIFY(editNote(*repository, noteId, QStringLiteral("meet at the station tonight")));
    }

    // A backup made afterwards holds none of it.
    const QString backup = dir.filePath(QStringLiteral("after.db"));
    QVERIFY2(repository->backupTo(backup, &error), qPrintable(error));
    QVERIFY(!fileMentions(backup, Secret));

    // Nor does the database file, at the latest once the program started again.
    repository.reset();
    repository = std::make_unique<SQLiteNoteRepository>(path);
    QVERIFY2(repository->open(&error), qPrintable(error));
    QVERIFY(!fileMentions(path, Secret));
    // Searching still works on what is left.
    QCOMPARE(repository->searchNotes(QStringLiteral("bread"), nullptr).size(), size_t(12));
    QVERIFY(repository->searchNotes(Secret, nullptr).empty());
}

void PrivateDataTest::filesAreCreatedPrivate() {
#ifndef Q_OS_UNIX
    QSKIP("File modes are a property of Unix file systems.");
#else
    const mode_t previousMask = ::umask(022);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // A data folder the program creates, and the database in it.
    const QString dataFolder = dir.filePath(QStringLiteral("share/Quillarium"));
    const QString path = dataFolder + QStringLiteral("/notes.db");
    auto repository = std::make_shared<SQLiteNoteRepository>(path);
    QString error;
    QVERIFY2(repository->open(&error), qPrintable(error));
    const qint64 noteId = addNote(*repository, QStringLiteral("Mode"), QStringLiteral("text"));
    QVERIFY(noteId != 0);
    QCOMPARE(modeOf(dataFolder), 0700);
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("share"))), 0755); // a parent, as usual
    QCOMPARE(modeOf(path), 0600);

    // Backups, in a folder the program creates, and the safety copy of a restore.
    const QString backupFolder = dir.filePath(QStringLiteral("backups"));
    const QString backup = backupFolder + QStringLiteral("/manual.db");
    QVERIFY2(repository->backupTo(backup, &error), qPrintable(error));
    QCOMPARE(modeOf(backupFolder), 0700);
    QCOMPARE(modeOf(backup), 0600);
    QVERIFY2(repository->restoreFrom(backup, &error), qPrintable(error));
    const QStringList safetyCopies =
        QDir(dataFolder).entryList({QStringLiteral("notes.db.pre-restore-*")}, QDir::Files);
    QCOMPARE(safetyCopies.size(), 1);
    QCOMPARE(modeOf(QDir(dataFolder).filePath(safetyCopies.first())), 0600);
    QCOMPARE(modeOf(path), 0600); // the restored database too

    // Exports go where the user chose and follow the user's umask.
    ImportExportService exporter(std::make_shared<NoteService>(repository));
    const QString exported = dir.filePath(QStringLiteral("Mode.md"));
    QVERIFY2(exporter.exportNote(noteId, exported, ImportExportService::Format::Markdown, &error),
             qPrintable(error));
    QCOMPARE(modeOf(exported), 0644);
    repository.reset();

    // An existing database keeps the mode its owner gave it.
    const QString shared = dir.filePath(QStringLiteral("shared.db"));
    QFile file(shared);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
    SQLiteNoteRepository existing(shared);
    QVERIFY2(existing.open(&error), qPrintable(error));
    QVERIFY(addNote(existing, QStringLiteral("Kept"), QStringLiteral("mode")) != 0);
    QCOMPARE(modeOf(shared), 0644);
#endif
}

QTEST_GUILESS_MAIN(PrivateDataTest)
#include "tst_private_data.moc"
