// BackgroundSearch with a searcher whose statements wait until released or
// interrupted, so that a search can be caught while it runs.
#include "core/services/BackgroundSearch.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QWaitCondition>

#include <memory>

using quillarium::core::models::SearchResult;
using quillarium::core::services::BackgroundSearch;

namespace {

// What the searcher thread and the test share.
struct Gate {
    QMutex mutex;
    QWaitCondition changed;
    int released = 0;    // statements allowed to finish
    int interrupts = 0;  // interrupt() calls
    int running = 0;     // statements waiting now
    QStringList started; // queries whose ranking began
    bool destroyedOnSearchThread = false;
    bool destroyed = false;
};

// A searcher whose two statements each block on the shared gate. This lets a test hold a search
// mid-run, interrupt it, or let a set number of statements finish.
class GatedSearcher : public quillarium::core::repositories::NoteSearcher {
public:
    explicit GatedSearcher(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate))
        , m_thread(QThread::currentThread()) {}
    ~GatedSearcher() override {
        const QMutexLocker locker(&m_gate->mutex);
        m_gate->destroyed = true;
        // This lets the test check that the searcher is destroyed on the thread that ran its
        // statements.
        m_gate->destroyedOnSearchThread = QThread::currentThread() == m_thread;
    }
    std::optional<std::vector<qint64>> rankNotes(const QString& query, QString* error) override {
        {
            const QMutexLocker locker(&m_gate->mutex);
            // The query is recorded before blocking, so a search shows up in `started` even if it
            // is interrupted later.
            m_gate->started.append(query);
        }
        if (!wait(error))
            return std::nullopt;
        // Every ranking is the same five ids, so tests can predict windows and offsets.
        return std::vector<qint64>{1, 2, 3, 4, 5};
    }
    std::optional<std::vector<SearchResult>>
    noteResults(const QString& query, const std::vector<qint64>& ids, QString* error) override {
        if (!wait(error))
            return std::nullopt;
        std::vector<SearchResult> results;
        for (const qint64 id : ids) {
            SearchResult result;
            result.note.id = id;
            // The query is used as the title, so each result shows which search produced it.
            result.note.title = query;
            results.push_back(result);
        }
        return results;
    }
    void interrupt() override {
        const QMutexLocker locker(&m_gate->mutex);
        ++m_gate->interrupts;
        m_interrupted = true;
        // If no statement is waiting, the flag set here is cleared by the next wait() before it
        // blocks.
        m_gate->changed.wakeAll();
    }

private:
    // Blocks until released (true) or interrupted (false, "interrupted").
    bool wait(QString* error) {
        QMutexLocker locker(&m_gate->mutex);
        // The thread is the one of the first call.
        m_thread = QThread::currentThread();
        // As in SQLite, an interrupt that came while nothing ran is forgotten
        // when the next statement starts.
        m_interrupted = false;
        ++m_gate->running;
        m_gate->changed.wakeAll();
        // wakeAll also fires for changes that concern neither condition, so the loop checks both
        // again after each wake.
        while (m_gate->released == 0 && !m_interrupted)
            m_gate->changed.wait(&m_gate->mutex);
        --m_gate->running;
        if (m_interrupted) {
            m_interrupted = false;
            *error = QStringLiteral("interrupted");
            return false;
        }
        // Each finished statement consumes one release. `released = 2` therefore lets exactly one
        // search both rank and fetch results.
        --m_gate->released;
        return true;
    }

    std::shared_ptr<Gate> m_gate;
    QThread* m_thread;
    bool m_interrupted = false;
};

// Polls the condition with qWait, which processes events between checks. The final call reports
// the outcome, so a timeout returns false.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QTest::qWait(2);
    return condition();
}

} // namespace

class BackgroundSearchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void laterSearchInterruptsAndSupersedes();
    void cancelledSearchDeliversNothing();
    void fetchDeliversOnlyForTheLatestSearch();
    void firstBatchReachesTheKeptNote_data();
    void firstBatchReachesTheKeptNote();
    void destructionInterruptsAndEndsTheThread();
};

void BackgroundSearchTest::laterSearchInterruptsAndSupersedes() {
    auto gate = std::make_shared<Gate>();
    std::vector<BackgroundSearch::Batch> delivered;
    BackgroundSearch search(
        [gate] { return std::make_unique<GatedSearcher>(gate); },
        [&](const BackgroundSearch::Batch& batch) { delivered.push_back(batch); });
    search.start(QStringLiteral("a"), 2);
    QVERIFY(waitUntil([&] {
        const QMutexLocker locker(&gate->mutex);
        return gate->running == 1;
    }));
    // Two more keys before the first search is done: the running one is
    // interrupted, the second is never started, the third is delivered.
    search.start(QStringLiteral("ab"), 2);
    const quint64 last = search.start(QStringLiteral("abc"), 2);
    {
        const QMutexLocker locker(&gate->mutex);
        QVERIFY(gate->interrupts >= 1);
        // Two releases are just enough for "abc" to rank and load its first results, since "a" was
        // already interrupted and "ab" never reached ranking.
        gate->released = 2;
        gate->changed.wakeAll();
    }
    QVERIFY(waitUntil([&] { return !delivered.empty(); }));
    // The pause gives a stray second delivery time to arrive before the count is checked.
    QTest::qWait(20);
    QCOMPARE(delivered.size(), std::size_t(1));
    const auto& batch = delivered.front();
    QCOMPARE(batch.ticket, last);
    QCOMPARE(batch.query, QStringLiteral("abc"));
    QVERIFY(!batch.failed);
    QCOMPARE(batch.ranking, (std::vector<qint64>{1, 2, 3, 4, 5}));
    QCOMPARE(batch.offset, std::size_t(0));
    // There are two results because the window passed to start was 2. Result ids follow the
    // ranking, so the second is id 2.
    QCOMPARE(batch.results.size(), std::size_t(2));
    QCOMPARE(batch.results[1].note.id, qint64(2));
    const QMutexLocker locker(&gate->mutex);
    // "ab" is absent: it was superseded before its ranking began.
    QCOMPARE(gate->started, (QStringList{"a", "abc"}));
}

void BackgroundSearchTest::cancelledSearchDeliversNothing() {
    auto gate = std::make_shared<Gate>();
    int delivered = 0;
    BackgroundSearch search([gate] { return std::make_unique<GatedSearcher>(gate); },
                            [&](const BackgroundSearch::Batch&) { ++delivered; });
    search.start(QStringLiteral("a"), 2);
    QVERIFY(waitUntil([&] {
        const QMutexLocker locker(&gate->mutex);
        return gate->running == 1;
    }));
    search.cancel();
    // Cancelling leaves no current search, which the test expects to show as ticket 0.
    QCOMPARE(search.latestTicket(), quint64(0));
    QTest::qWait(30);
    QCOMPARE(delivered, 0);
    const QMutexLocker locker(&gate->mutex);
    // Exactly one interrupt is expected: the one that ends the blocked ranking of "a".
    QCOMPARE(gate->interrupts, 1);
}

void BackgroundSearchTest::fetchDeliversOnlyForTheLatestSearch() {
    auto gate = std::make_shared<Gate>();
    // A large release count means no statement ever blocks in this test.
    gate->released = 100;
    std::vector<BackgroundSearch::Batch> delivered;
    BackgroundSearch search(
        [gate] { return std::make_unique<GatedSearcher>(gate); },
        [&](const BackgroundSearch::Batch& batch) { delivered.push_back(batch); });
    const quint64 first = search.start(QStringLiteral("x"), 2);
    QVERIFY(waitUntil([&] { return delivered.size() == 1; }));
    // Fetching ids 3 and 4 after the first window of 2 is expected to come back with offset 2 and
    // an empty ranking, since the ranking was already delivered.
    search.fetch(first, QStringLiteral("x"), {3, 4}, 2);
    QVERIFY(waitUntil([&] { return delivered.size() == 2; }));
    QCOMPARE(delivered[1].offset, std::size_t(2));
    QVERIFY(delivered[1].ranking.empty());
    QCOMPARE(delivered[1].results.size(), std::size_t(2));
    QCOMPARE(delivered[1].results[0].note.id, qint64(3));

    // A fetch for a search that a later one replaced is dropped.
    search.start(QStringLiteral("y"), 2);
    // This fetch names the replaced search "x", so only the batch for "y" is expected to arrive.
    search.fetch(first, QStringLiteral("x"), {5}, 4);
    QVERIFY(waitUntil([&] { return delivered.size() == 3; }));
    QTest::qWait(20);
    QCOMPARE(delivered.size(), std::size_t(3));
    QCOMPARE(delivered[2].query, QStringLiteral("y"));
}

void BackgroundSearchTest::firstBatchReachesTheKeptNote_data() {
    // The ranking is 1, 2, 3, 4, 5; the window is 2.
    QTest::addColumn<qint64>("keep");
    QTest::addColumn<int>("reach");
    QTest::addColumn<int>("results");
    QTest::newRow("no note kept") << qint64(0) << 5 << 2;
    QTest::newRow("kept note in the window") << qint64(2) << 5 << 2;
    QTest::newRow("kept note within reach") << qint64(4) << 5 << 4;
    QTest::newRow("kept note at the reach") << qint64(4) << 4 << 4;
    QTest::newRow("kept note beyond reach") << qint64(5) << 4 << 2;
    QTest::newRow("kept note not a hit") << qint64(9) << 5 << 2;
}

void BackgroundSearchTest::firstBatchReachesTheKeptNote() {
    QFETCH(qint64, keep);
    QFETCH(int, reach);
    QFETCH(int, results);
    auto gate = std::make_shared<Gate>();
    gate->released = 100;
    std::vector<BackgroundSearch::Batch> delivered;
    BackgroundSearch search(
        [gate] { return std::make_unique<GatedSearcher>(gate); },
        [&](const BackgroundSearch::Batch& batch) { delivered.push_back(batch); });
    search.start(QStringLiteral("x"), 2, keep, static_cast<std::size_t>(reach));
    QVERIFY(waitUntil([&] { return delivered.size() == 1; }));
    QCOMPARE(delivered[0].requested, std::size_t(results));
    QCOMPARE(delivered[0].results.size(), std::size_t(results));
    // Ids are ranked 1 to 5 in order, so the last result's id equals the result count.
    QCOMPARE(delivered[0].results.back().note.id, qint64(results));
}

void BackgroundSearchTest::destructionInterruptsAndEndsTheThread() {
    auto gate = std::make_shared<Gate>();
    int delivered = 0;
    auto search =
        std::make_unique<BackgroundSearch>([gate] { return std::make_unique<GatedSearcher>(gate); },
                                           [&](const BackgroundSearch::Batch&) { ++delivered; });
    search->start(QStringLiteral("a"), 2);
    QVERIFY(waitUntil([&] {
        const QMutexLocker locker(&gate->mutex);
        return gate->running == 1;
    }));
    QElapsedTimer timer;
    timer.start();
    // Destroying the search while its statement is blocked can only finish through an interrupt.
    // The timer shows that destruction does not hang.
    search.reset(); // never released: only the interrupt lets it end
    QVERIFY(timer.elapsed() < 2000);
    QTest::qWait(10);
    QCOMPARE(delivered, 0);
    const QMutexLocker locker(&gate->mutex);
    QVERIFY(gate->destroyed);
    // The searcher must be destroyed on the search thread, not on the test's thread.
    QVERIFY(gate->destroyedOnSearchThread);
}

QTEST_GUILESS_MAIN(BackgroundSearchTest)
#include "tst_background_search.moc"
