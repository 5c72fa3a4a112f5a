// A restore killed at any step: the next start of the program must find either
// the database as it was before or the restored one, whole, never an empty or
// damaged file. (Restores refused outright, from files that are not usable
// backups, are covered with the other backup tests.)

#include "database/SQLiteNoteRepository.h"
#include "reliability/ContentDigest.h"
#include "reliability/StorageChild.h"
#include "reliability/WriteLedger.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using quillarium::core::models::Note;
using quillarium::core::models::NoteView;
using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::clipDigest;
using quillarium::tests::noteDigest;
using quillarium::tests::StorageChild;
using quillarium::tests::WriteLedger;

namespace {

// A database of `count` notes (and a few clipboard entries) whose texts all
// carry `label`, large enough that copying it takes many steps.
bool buildDatabase(const QString& path, const QString& label, int count, int bodyWords) {
    SQLiteNoteRepository repository(path);
    QString error;
    if (!repository.open(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Note note;
        note.title = QStringLiteral("%1 note %2").arg(label).arg(i);
        note.plainText =
            QStringList(bodyWords, QStringLiteral("%1 words %2 Grüße").arg(label).arg(i))
                .join(QLatin1Char(' '));
        note.contentHtml = QStringLiteral("<p>%1</p>").arg(note.plainText);
        if (!repository.createNote(note, &error) ||
            (i % 10 == 0 &&
             !repository.recordClipboardEntry(QStringLiteral("%1 clip %2").arg(label).arg(i),
                                              QString(), 0, &error))) {
            qWarning("%s", qPrintable(error));
            return false;
        }
    }
    return true;
}

// What the next start of the program finds at `path`: a fingerprint of every
// note and clipboard entry, or an empty one (with the reason) when the file
// cannot be opened or is not sound.
QByteArray startAndFingerprint(const QString& path, QString* error) {
    const QString problems = WriteLedger().verify(path);
    if (!problems.isEmpty()) {
        *error = problems;
        return {};
    }
    SQLiteNoteRepository repository(path);
    if (!repository.open(error) || !repository.checkIntegrity(error)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Note& note : repository.listNotes(NoteView::Active, error)) {
        hash.addData(noteDigest(note.title, note.contentHtml, note.plainText));
    }
    for (const auto& entry : repository.listClipboardEntries(error)) {
        hash.addData(clipDigest(entry.content));
    }
    return hash.result().toHex();
}

bool copyOver(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

class RestoreFaultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killedRestoreLeavesOneWholeDatabase_data();
    void killedRestoreLeavesOneWholeDatabase();

private:
    // Restores the other state into `m_live` in a child, killed by `kill`
    // (called once the child is about to restore); checks what the next start
    // finds, and returns which state that is (0 or 1), or -1 with the reason.
    int restoreAndKill(const std::function<void(StorageChild&)>& kill, QString* failure);

    QTemporaryDir m_dir;
    QString m_live;
    QString m_backups[2];
    QByteArray m_fingerprints[2];
    int m_current = 0;
    qint64 m_restoreUs = 0;
};

void RestoreFaultsTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_live = m_dir.filePath(QStringLiteral("live/notes.db"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("live"))));
    const QString labels[2] = {QStringLiteral("previous"), QStringLiteral("restored")};
    for (int state = 0; state < 2; ++state) {
        const QString source = m_dir.filePath(labels[state] + QStringLiteral("-source.db"));
        QVERIFY(buildDatabase(source, labels[state], 150 - 50 * state, 200 + 200 * state));
        m_backups[state] = m_dir.filePath(labels[state] + QStringLiteral("-backup.db"));
        SQLiteNoteRepository repository(source);
        QString error;
        QVERIFY2(repository.open(&error) && repository.backupTo(m_backups[state], &error),
                 qPrintable(error));
        m_fingerprints[state] = startAndFingerprint(m_backups[state], &error);
        QVERIFY2(!m_fingerprints[state].isEmpty(), qPrintable(error));
    }
    QVERIFY(m_fingerprints[0] != m_fingerprints[1]);
    QVERIFY(copyOver(m_backups[0], m_live));
    m_current = 0;

    // How long a whole restore takes here, which the kills then spread over.
    QElapsedTimer clock;
    QString failure = QStringLiteral("uninterrupted restore: ");
    const int state = restoreAndKill(
        [&clock](StorageChild& child) {
            clock.start();
            child.waitForLine(QStringLiteral("restored"), 60000);
        },
        &failure);
    m_restoreUs = clock.nsecsElapsed() / 1000;
    QVERIFY2(state == 1, qPrintable(failure));
}

void RestoreFaultsTest::killedRestoreLeavesOneWholeDatabase_data() {
    QTest::addColumn<QString>("moment");
    QTest::newRow("at increasing delays") << QStringLiteral("delays");
    QTest::newRow("as the safety copy appears") << QStringLiteral("safety copy");
}

void RestoreFaultsTest::killedRestoreLeavesOneWholeDatabase() {
    QFETCH(QString, moment);
    const bool sanitized = StorageChild::sanitizedBuild();
    int outcomes[2] = {0, 0};
    if (moment == QLatin1String("delays")) {
        // From the start of the restore to somewhat past its end, closer
        // together early on, where the file is copied (the reopening after it
        // takes the larger part of the time).
        const int kills = sanitized ? 15 : 40;
        for (int i = 0; i < kills; ++i) {
            const double share = static_cast<double>(i) / (kills - 1);
            const auto delayUs =
                static_cast<unsigned long>(static_cast<double>(m_restoreUs) * 1.2 * share * share);
            const int previous = m_current;
            QString failure = QStringLiteral("kill after %1 us: ").arg(delayUs);
            const int state = restoreAndKill(
                [delayUs](StorageChild& child) {
                    QThread::usleep(delayUs);
                    child.kill();
                },
                &failure);
            QVERIFY2(state >= 0, qPrintable(failure));
            ++outcomes[state == previous ? 0 : 1];
        }
        qInfo("restore takes %lld us; kills left %d previous, %d restored databases", m_restoreUs,
              outcomes[0], outcomes[1]);
    } else {
        const QDir folder(QFileInfo(m_live).absolutePath());
        const QStringList pattern = {QFileInfo(m_live).fileName() +
                                     QStringLiteral(".pre-restore-*")};
        for (int i = 0; i < 3; ++i) {
            const qsizetype before = folder.entryList(pattern, QDir::Files).size();
            QString failure = QStringLiteral("kill as the safety copy appears: ");
            const int state = restoreAndKill(
                [&](StorageChild& child) {
                    const QDeadlineTimer deadline(30000);
                    while (!deadline.hasExpired() &&
                           folder.entryList(pattern, QDir::Files).size() == before) {
                    }
                    child.kill();
                },
                &failure);
            QVERIFY2(state >= 0, qPrintable(failure));
        }
    }
}

int RestoreFaultsTest::restoreAndKill(const std::function<void(StorageChild&)>& kill,
                                      QString* failure) {
    const int target = 1 - m_current;
    StorageChild child;
    if (!child.start({QStringLiteral("restore"), m_live, m_backups[target]}) ||
        child.waitForLine(QStringLiteral("ready"), 60000).isEmpty()) {
        *failure += child.lines().join(QLatin1Char('\n'));
        return -1;
    }
    kill(child);
    child.kill();
    const bool restored = child.lines().contains(QStringLiteral("restored"));

    QString error;
    const QByteArray found = startAndFingerprint(m_live, &error);
    if (found.isEmpty()) {
        *failure += QStringLiteral("the next start finds no sound database: ") + error;
        return -1;
    }
    const int state = found == m_fingerprints[target]      ? target
                      : found == m_fingerprints[m_current] ? m_current
                                                           : -1;
    if (state < 0 || (restored && state != target)) {
        *failure += state < 0 ? QStringLiteral("the next start finds neither database")
                              : QStringLiteral("the next start finds the previous database "
                                               "after a completed restore");
        return -1;
    }
    m_current = state;
    return state;
}

QTEST_GUILESS_MAIN(RestoreFaultsTest)
#include "tst_restore_faults.moc"
