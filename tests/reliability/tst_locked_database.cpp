// Another program keeps the database file locked (BEGIN EXCLUSIVE) for longer
// than the five-second busy time-out: writes wait that long, then fail with a
// message, change nothing, and go through once the lock is gone.

#include "reliability/StorageChild.h"
#include "support/WindowFixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include <functional>

using quillarium::core::models::Note;
using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::fileBytes;
using quillarium::tests::findNamed;
using quillarium::tests::StorageChild;
using quillarium::tests::TestDatabase;
using quillarium::tests::WindowFixture;

namespace {

// SQLite's text for a busy file, and the driver's for a transaction it could not begin.
const QString kLockedMessage = QStringLiteral("database is locked Unable to begin transaction");
constexpr qint64 kBusyTimeoutMs = 5000;
constexpr qint64 kTimerSlackMs = 300;
// However slow the machine, a failure this late no longer looks like the time-out.
constexpr qint64 kLatestFailureMs = 15000;

// A second program holding an exclusive lock on the file until release().
class LockHolder {
public:
    bool take(const QString& path) {
        if (!m_child.start({QStringLiteral("lock"), path})) {
            return false;
        }
        const bool locked = !m_child.waitForLine(QStringLiteral("locked"), 30000).isEmpty();
        if (!locked) {
            qWarning("%s", qPrintable(m_child.lines().join(QLatin1Char('\n'))));
        }
        return locked;
    }
    bool release() {
        m_child.send("release\n");
        return !m_child.waitForLine(QStringLiteral("released"), 30000).isEmpty() &&
               m_child.waitForExit(30000) && m_child.exitCode() == 0;
    }

private:
    StorageChild m_child;
};

using Write = std::function<bool(SQLiteNoteRepository&, qint64 noteId, QString* error)>;

} // namespace

Q_DECLARE_METATYPE(Write)

class LockedDatabaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writeFailsAfterTheBusyTimeoutAndChangesNothing_data();
    void writeFailsAfterTheBusyTimeoutAndChangesNothing();
    void windowSaveFailsKeepsTheTextAndSucceedsLater();
};

void LockedDatabaseTest::writeFailsAfterTheBusyTimeoutAndChangesNothing_data() {
    QTest::addColumn<Write>("write");
    QTest::newRow("create a note")
        << Write([](SQLiteNoteRepository& repository, qint64, QString* error) {
               Note note;
               note.title = QStringLiteral("Gamma");
               note.plainText = QStringLiteral("gamma body");
               note.contentHtml = QStringLiteral("<p>gamma body</p>");
               return repository.createNote(note, error);
           });
    QTest::newRow("update a note")
        << Write([](SQLiteNoteRepository& repository, qint64 noteId, QString* error) {
               Note note;
               note.id = noteId;
               note.title = QStringLiteral("Alpha edited");
               note.plainText = QStringLiteral("edited body");
               note.contentHtml = QStringLiteral("<p>edited body</p>");
               return repository.updateNote(note, error);
           });
    // Recording reads before it writes.
    QTest::newRow("record a clipboard entry") << Write(
        [](SQLiteNoteRepository& repository, qint64, QString* error) {
            return repository
                .recordClipboardEntry(QStringLiteral("copied while locked"), QString(), 30, error)
                .has_value();
        });
}

void LockedDatabaseTest::writeFailsAfterTheBusyTimeoutAndChangesNothing() {
    QFETCH(Write, write);
    TestDatabase db;
    QVERIFY2(db.open(), qPrintable(db.lastError()));
    Note alpha;
    alpha.title = QStringLiteral("Alpha");
    alpha.plainText = QStringLiteral("alpha body");
    alpha.contentHtml = QStringLiteral("<p>alpha body</p>");
    QString error;
    QVERIFY2(db.repository().createNote(alpha, &error), qPrintable(error));
    const QByteArray before = fileBytes(db.path());

    LockHolder holder;
    QVERIFY(holder.take(db.path()));
    QElapsedTimer clock;
    clock.start();
    error = QStringLiteral("untouched");
    QVERIFY(!write(db.repository(), alpha.id, &error));
    const qint64 waited = clock.elapsed();
    QCOMPARE(error, kLockedMessage);
    QVERIFY2(waited >= kBusyTimeoutMs - kTimerSlackMs && waited < kLatestFailureMs,
             qPrintable(QStringLiteral("failed after %1 ms").arg(waited)));
    QVERIFY(holder.release());
    QCOMPARE(fileBytes(db.path()), before);

    // The same write goes through once the other program has let go.
    error.clear();
    QVERIFY2(write(db.repository(), alpha.id, &error), qPrintable(error));
    QVERIFY2(db.repository().checkIntegrity(&error), qPrintable(error));
}

void LockedDatabaseTest::windowSaveFailsKeepsTheTextAndSucceedsLater() {
    WindowFixture fixture;
    QVERIFY(fixture.database().open());
    auto notes = fixture.notes();
    QString error;
    const std::optional<Note> created = notes.createNote(0, &error);
    QVERIFY2(created, qPrintable(error));
    QVERIFY2(notes.updateNote(created->id, QStringLiteral("Alpha"),
                              QStringLiteral("<p>alpha body</p>"), &error),
             qPrintable(error));
    QVERIFY(fixture.create());
    auto& window = fixture.window();
    auto* title = findNamed<QLineEdit>(&window, QStringLiteral("Note title"));
    auto* editor = findNamed<QTextEdit>(&window, QStringLiteral("Note body"));
    QLabel* status = nullptr;
    // The status label is the one label whose text can be selected.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->textInteractionFlags() == Qt::TextSelectableByMouse) {
            status = label;
        }
    }
    QVERIFY(title && editor && status);
    QCOMPARE(title->text(), QStringLiteral("Alpha"));
    const QByteArray before = fileBytes(fixture.database().path());

    // The keys go in before the lock is taken: the window reads a setting on
    // every key press, which would wait out the time-out by itself. Waiting for
    // the lock runs no events, so the save timer fires only afterwards.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral(" typed"));
    QCOMPARE(status->text(), QStringLiteral("Unsaved changes"));
    LockHolder holder;
    QVERIFY(holder.take(fixture.database().path()));
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Save failed"), 20000);
    const qint64 waited = clock.elapsed();
    // At most the rest of the 500 ms save delay, then the busy time-out.
    QVERIFY2(waited >= kBusyTimeoutMs - kTimerSlackMs && waited < 500 + kLatestFailureMs,
             qPrintable(QStringLiteral("failed after %1 ms").arg(waited)));
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Save failed: %1").arg(kLockedMessage));
    QCOMPARE(title->text(), QStringLiteral("Alpha"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("alpha body typed"));

    QVERIFY(holder.release());
    QCOMPARE(fileBytes(fixture.database().path()), before);
    // Still unsaved: the next save writes the text that was kept.
    QVERIFY(window.saveCurrent());
    const std::optional<Note> saved = notes.note(created->id, &error);
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(saved->title, QStringLiteral("Alpha"));
    QCOMPARE(saved->plainText, QStringLiteral("alpha body typed"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("alpha body typed"));
}

QTEST_MAIN(LockedDatabaseTest)
#include "tst_locked_database.moc"
