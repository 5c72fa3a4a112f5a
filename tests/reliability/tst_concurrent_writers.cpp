// Two programs write to one database file at the same time (the program
// started twice). Neither may corrupt it or lose a write it saw succeed. A
// write may be refused only because the other side kept the file locked past
// the busy time-out, and then it must say so and leave nothing behind.

#include "database/SQLiteNoteRepository.h"
#include "reliability/StorageChild.h"
#include "reliability/WriteLedger.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using quillarium::database::SQLiteNoteRepository;
using quillarium::tests::StorageChild;
using quillarium::tests::WriteLedger;

namespace {

constexpr quint32 kSeed = 20240612u;
// A write refused sooner than this did not wait for the busy time-out.
constexpr qint64 kBusyTimeoutMs = 5000;
constexpr qint64 kTimerSlackMs = 300;

// Creates the schema, as the first start of the program does.
bool createDatabase(const QString& path) {
    SQLiteNoteRepository repository(path);
    QString error;
    if (!repository.open(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

QStringList writerArguments(const QString& path, quint32 seed, int writes, int pauseMs,
                            const QString& tag) {
    return {QStringLiteral("write"),  path, QString::number(seed), QString::number(writes),
            QString::number(pauseMs), tag,  QStringLiteral("own")};
}

// Every refused write waited out the busy time-out and reports the lock.
QString earlyRefusals(const QStringList& failures) {
    QStringList early;
    for (const QString& failure : failures) {
        // fail <kind> <digest> <elapsed ms> <message>
        const QStringList parts = failure.split(QLatin1Char(' '));
        if (parts.size() < 5 || parts.at(3).toLongLong() < kBusyTimeoutMs - kTimerSlackMs ||
            !failure.contains(QLatin1String("database is locked"))) {
            early << failure;
        }
    }
    return early.join(QLatin1Char('\n'));
}

} // namespace

class ConcurrentWritersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoProgramsStartingOnANewFileBothOpenIt();
    void twoWritersKeepEveryAcknowledgedWrite();
    void writesRefusedDuringALongLockLeaveNothingBehind();
};

void ConcurrentWritersTest::twoProgramsStartingOnANewFileBothOpenIt() {
    // Both find no schema and set out to create it: whichever comes second
    // must find the work done rather than fail.
    const int attempts = StorageChild::sanitizedBuild() ? 4 : 10;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("notes.db"));
        StorageChild first;
        StorageChild second;
        QVERIFY(first.start(writerArguments(path, kSeed + 50, 5, 0, QStringLiteral("a"))));
        QVERIFY(second.start(writerArguments(path, kSeed + 51, 5, 0, QStringLiteral("b"))));
        WriteLedger ledger;
        for (StorageChild* child : {&first, &second}) {
            QVERIFY2(!child->waitForLine(QStringLiteral("done"), 60000).isEmpty(),
                     qPrintable(QStringLiteral("attempt %1: ").arg(attempt) +
                                child->lines().join(QLatin1Char('\n'))));
            QVERIFY(child->waitForExit(30000));
            ledger.take(child->lines());
        }
        const QString problems = ledger.verify(path);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(ledger.acknowledged(), 10);
    }
}

void ConcurrentWritersTest::twoWritersKeepEveryAcknowledgedWrite() {
    const bool sanitized = StorageChild::sanitizedBuild();
    const int rounds = sanitized ? 2 : 3;
    const int writes = sanitized ? 150 : 250;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("notes.db"));
    QVERIFY(createDatabase(path));

    WriteLedger ledger;
    for (int round = 0; round < rounds; ++round) {
        const QString where = QStringLiteral("seed %1, round %2: ").arg(kSeed).arg(round);
        StorageChild first;
        StorageChild second;
        QVERIFY(first.start(
            writerArguments(path, kSeed + 2 * round, writes, 2, QStringLiteral("a%1").arg(round))));
        QVERIFY(second.start(writerArguments(path, kSeed + 2 * round + 1, writes, 2,
                                             QStringLiteral("b%1").arg(round))));
        for (StorageChild* child : {&first, &second}) {
            QVERIFY2(!child->waitForLine(QStringLiteral("done"), 240000).isEmpty(),
                     qPrintable(where + child->lines().join(QLatin1Char('\n'))));
            QVERIFY(child->waitForExit(30000));
            QCOMPARE(child->exitCode(), 0);
            ledger.take(child->lines());
        }
        const QString problems = ledger.verify(path);
        QVERIFY2(problems.isEmpty(), qPrintable(where + problems));
    }
    const QString early = earlyRefusals(ledger.failures());
    QVERIFY2(early.isEmpty(), qPrintable(QStringLiteral("seed %1: writes refused without waiting "
                                                        "for the busy time-out:\n%2")
                                             .arg(kSeed)
                                             .arg(early)));
    qInfo("%d acknowledged writes, %lld refused", ledger.acknowledged(),
          static_cast<long long>(ledger.failures().size()));
    QVERIFY(ledger.acknowledged() >= rounds * writes);
}

void ConcurrentWritersTest::writesRefusedDuringALongLockLeaveNothingBehind() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("notes.db"));
    QVERIFY(createDatabase(path));

    // Two writers that go on until they are killed.
    StorageChild writers[2];
    for (int i = 0; i < 2; ++i) {
        QVERIFY(writers[i].start(
            writerArguments(path, kSeed + 100 + i, 0, 4, QStringLiteral("w%1").arg(i))));
    }
    const auto acknowledge = [](StorageChild& child, int count) {
        for (int acknowledged = 0; acknowledged < count;) {
            const QString line = child.waitForLine(QString(), 60000);
            if (line.isEmpty() || line == QLatin1String("done")) {
                return false;
            }
            if (line.startsWith(QLatin1String("note ")) ||
                line.startsWith(QLatin1String("clip "))) {
                ++acknowledged;
            }
        }
        return true;
    };
    // Both are at work when a third program takes the file for longer than the
    // busy time-out; both go on once it lets go.
    for (StorageChild& writer : writers) {
        QVERIFY2(acknowledge(writer, 10), qPrintable(writer.lines().join(QLatin1Char('\n'))));
    }
    StorageChild holder;
    QVERIFY(holder.start({QStringLiteral("lock"), path}));
    QVERIFY2(!holder.waitForLine(QStringLiteral("locked"), 30000).isEmpty(),
             qPrintable(holder.lines().join(QLatin1Char('\n'))));
    QTest::qWait(static_cast<int>(kBusyTimeoutMs + 1500));
    holder.send("release\n");
    QVERIFY(!holder.waitForLine(QStringLiteral("released"), 30000).isEmpty());
    QVERIFY(holder.waitForExit(30000));
    for (StorageChild& writer : writers) {
        QVERIFY2(acknowledge(writer, 10), qPrintable(writer.lines().join(QLatin1Char('\n'))));
    }

    WriteLedger ledger;
    for (StorageChild& writer : writers) {
        writer.kill();
        const QStringList lines = writer.lines();
        // Each writer had a write refused by the lock.
        QVERIFY2(!lines.filter(QRegularExpression(QStringLiteral("^fail "))).isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        ledger.take(lines);
    }
    const QString problems = ledger.verify(path);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    qInfo("%d acknowledged writes, refused:\n%s", ledger.acknowledged(),
          qPrintable(ledger.failures().join(QLatin1Char('\n'))));
    const QString early = earlyRefusals(ledger.failures());
    QVERIFY2(early.isEmpty(), qPrintable(early));
}

QTEST_GUILESS_MAIN(ConcurrentWritersTest)
#include "tst_concurrent_writers.moc"
