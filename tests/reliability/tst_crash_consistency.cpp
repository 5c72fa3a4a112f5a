// A writer process is killed (SIGKILL) at random moments, again and again, on
// one database file; after every kill the file must be sound and hold every
// write the writer had seen succeed.

#include "reliability/StorageChild.h"
#include "reliability/WriteLedger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using quillarium::tests::StorageChild;
using quillarium::tests::WriteLedger;

namespace {

// The run is reproducible from its seed (up to the timing of the kills);
// QUILLARIUM_RELIABILITY_SEED picks another one.
quint32 runSeed() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("QUILLARIUM_RELIABILITY_SEED").toUInt(&ok);
    return ok ? seed : 20240611u;
}

// Copies the database and its rollback journal, if a kill left one, as they are.
bool copyDatabaseFiles(const QString& from, const QString& to) {
    for (const QString& suffix : {QString(), QStringLiteral("-journal")}) {
        QFile::remove(to + suffix);
        if (QFile::exists(from + suffix) && !QFile::copy(from + suffix, to + suffix)) {
            return false;
        }
    }
    return true;
}

} // namespace

class CrashConsistencyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedWritersLoseNoAcknowledgedWrite();
};

void CrashConsistencyTest::killedWritersLoseNoAcknowledgedWrite() {
    const quint32 seed = runSeed();
    const int kills = StorageChild::sanitizedBuild() ? 100 : 200;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString live = dir.filePath(QStringLiteral("notes.db"));
    const QString snapshot = dir.filePath(QStringLiteral("snapshot.db"));

    QRandomGenerator random(seed);
    WriteLedger ledger;
    qint64 readyMs = 50;
    int earlyKills = 0;
    int journalsLeft = 0;
    QElapsedTimer clock;
    for (int round = 0; round < kills; ++round) {
        const QString where = QStringLiteral("seed %1, kill %2: ").arg(seed).arg(round);
        StorageChild child;
        clock.start();
        QVERIFY(child.start({QStringLiteral("write"), live, QString::number(seed + round),
                             QStringLiteral("0"), QStringLiteral("0"),
                             QStringLiteral("k%1").arg(round), QStringLiteral("all")}));
        // Some kills land while the child opens the file (and rolls back what the
        // previous one left); the first child always gets to create the schema.
        if (round > 0 && random.bounded(100) < 15) {
            ++earlyKills;
            QThread::usleep(random.bounded(static_cast<quint32>(readyMs) * 1000u + 1u));
        } else {
            QVERIFY2(!child.waitForLine(QStringLiteral("ready"), 60000).isEmpty(),
                     qPrintable(where + child.lines().join(QLatin1Char('\n'))));
            readyMs = qMax<qint64>(1, clock.elapsed());
            // The kill finds a writer at work: one write at least has been
            // acknowledged, however slowly a busy machine runs the child.
            QVERIFY2(!child.waitForLine({QStringLiteral("note "), QStringLiteral("clip ")}, 60000)
                          .isEmpty(),
                     qPrintable(where + child.lines().join(QLatin1Char('\n'))));
            QThread::usleep(random.bounded(30000u));
        }
        child.kill();
        const QStringList lines = child.lines();
        for (const QString& line : lines) {
            QVERIFY2(!line.startsWith(QLatin1String("open-failed")) &&
                         !line.startsWith(QLatin1String("start-failed")),
                     qPrintable(where + line));
        }
        ledger.take(lines);

        // The check works on a copy, so that the next child is the one that
        // finds the hot journal and rolls it back.
        if (QFileInfo(live + QStringLiteral("-journal")).size() > 0) {
            ++journalsLeft;
        }
        QVERIFY(copyDatabaseFiles(live, snapshot));
        const QString problems = ledger.verify(snapshot);
        QVERIFY2(problems.isEmpty(), qPrintable(where + problems));
    }
    const QString where = QStringLiteral("seed %1, after the last kill: ").arg(seed);
    const QString problems = ledger.verify(live);
    QVERIFY2(problems.isEmpty(), qPrintable(where + problems));
    QVERIFY2(ledger.failures().isEmpty(), qPrintable(where + ledger.failures().join('\n')));
    qInfo("seed %u: %d kills (%d while opening, %d leaving a journal), %d acknowledged writes",
          seed, kills, earlyKills, journalsLeft, ledger.acknowledged());
    // The kills must have hit writers at work (each kill after the child was
    // ready waited for a write), often inside a transaction.
    QVERIFY2(ledger.acknowledged() >= kills - earlyKills,
             qPrintable(where + QStringLiteral("too few writes")));
    QVERIFY2(journalsLeft >= kills / 10, qPrintable(where + QStringLiteral("too few journals")));
}

QTEST_GUILESS_MAIN(CrashConsistencyTest)
#include "tst_crash_consistency.moc"
