/*
 * Runs note searches on a private worker thread. One lazily created searcher is used only on that
 * thread, and the newest ticket wins. start() supersedes the previous ticket, which interrupts
 * that search's running statement, and queues a job. The job ranks every hit, then loads results
 * for a first window of the ranking. fetch() queues more results for an existing ticket. Each step
 * runs through runStep, which rechecks the ticket and retries once after a stray interrupt. post()
 * hands a batch to the owner thread only if its ticket is still the latest. m_lock ties the
 * running marker, the searcher and the interrupt count together.
 */
#include "core/services/BackgroundSearch.h"

#include <QMutexLocker>

#include <algorithm>

namespace quillarium::core::services {

BackgroundSearch::BackgroundSearch(SearcherFactory factory,
                                   std::function<void(const Batch&)> deliver, QObject* parent)
    : QObject(parent)
    , m_factory(std::move(factory))
    , m_deliver(std::move(deliver))
    , m_worker(new QObject) {
    m_thread.setObjectName(QStringLiteral("Note search"));
    m_worker->moveToThread(&m_thread);
    // The searcher's connection belongs to the search thread and is closed there.
    connect(
        &m_thread, &QThread::finished, m_worker,
        [this] {
            const QMutexLocker locker(&m_lock);
            m_searcher.reset();
        },
        Qt::DirectConnection);
    m_thread.start();
}

BackgroundSearch::~BackgroundSearch() {
    // Ticket 0 is never issued, so this drops every pending step and interrupts the running one,
    // which keeps wait() short.
    supersede(0);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

quint64 BackgroundSearch::latestTicket() const {
    return m_latest.load();
}

void BackgroundSearch::supersede(quint64 ticket) {
    // The new ticket is stored before the lock is taken. A beginStep that comes after this sees
    // the new ticket, and one that came before has already set m_running, which is then
    // interrupted.
    m_latest.store(ticket);
    const QMutexLocker locker(&m_lock);
    // A step of the same ticket is left running, and an idle searcher is never interrupted, since
    // that could fail its next statement.
    if (m_running != 0 && m_running != ticket && m_searcher) {
        m_searcher->interrupt();
        ++m_interrupts;
    }
}

void BackgroundSearch::cancel() {
    supersede(0);
}

void BackgroundSearch::reconnect() {
    cancel();
    // Queued to the worker so the searcher is destroyed on its own thread; searcher() then makes a
    // new one on the next search.
    QMetaObject::invokeMethod(m_worker, [this] {
        const QMutexLocker locker(&m_lock);
        m_searcher.reset();
    });
}

bool BackgroundSearch::interruptedSince(quint64 interrupts) {
    const QMutexLocker locker(&m_lock);
    return m_interrupts != interrupts;
}

quint64 BackgroundSearch::interruptCount() {
    const QMutexLocker locker(&m_lock);
    return m_interrupts;
}

// Checking the ticket and marking it running under one lock closes the race with supersede: either
// supersede sees this step running, or the step sees it is no longer latest.
bool BackgroundSearch::beginStep(quint64 ticket) {
    const QMutexLocker locker(&m_lock);
    if (ticket != m_latest.load()) {
        return false;
    }
    m_running = ticket;
    return true;
}

void BackgroundSearch::endStep() {
    const QMutexLocker locker(&m_lock);
    // Cleared so that a later supersede does not interrupt a step that has already ended.
    m_running = 0;
}

// An interrupt meant for the search before may land just as that one ends and
// fail this one instead: a step is then tried once more. Nothing runs (nullopt)
// once a later search has taken over.
template <typename Step>
auto BackgroundSearch::runStep(quint64 ticket, QString* error, Step&& step)
    -> decltype(step(error)) {
    decltype(step(error)) result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The interrupt count is read before the step starts, so any interrupt during the step
        // shows as a change.
        const quint64 interrupts = interruptCount();
        if (!beginStep(ticket)) {
            return std::nullopt;
        }
        // The error is cleared so a failed first attempt leaves no message behind a retry.
        error->clear();
        result = step(error);
        endStep();
        // A failure with no interrupt since the start is a real error and is returned as it is. On
        // a retry, beginStep drops the step if a later search has taken over.
        if (result || !interruptedSince(interrupts)) {
            break;
        }
    }
    return result;
}

repositories::NoteSearcher* BackgroundSearch::searcher() {
    const QMutexLocker locker(&m_lock);
    if (!m_searcher) {
        // Created on the first call, which is on the search thread, so the searcher is tied to
        // that thread. The lock lets supersede see whether a searcher exists.
        m_searcher = m_factory();
    }
    return m_searcher.get();
}

void BackgroundSearch::post(quint64 ticket, Batch batch) {
    batch.ticket = ticket;
    QMetaObject::invokeMethod(
        this,
        [this, batch = std::move(batch)] {
            // Batches of a superseded or cancelled search, including those of fetch, are dropped
            // here on the owner thread.
            if (batch.ticket == m_latest.load()) {
                m_deliver(batch);
            }
        },
        Qt::QueuedConnection);
}

quint64 BackgroundSearch::start(const QString& query, std::size_t window, qint64 keepNoteId,
                                std::size_t reach) {
    const quint64 ticket = ++m_issued;
    // Supersede is called before the job is queued, so a long search of the previous ticket is
    // interrupted instead of delaying this one.
    supersede(ticket);
    QMetaObject::invokeMethod(m_worker, [this, ticket, query, window, keepNoteId, reach] {
        repositories::NoteSearcher* search = searcher();
        Batch batch;
        batch.query = query;
        const std::optional<std::vector<qint64>> ranking = runStep(
            ticket, &batch.error, [&](QString* error) { return search->rankNotes(query, error); });
        // A ranking finished for a superseded search is thrown away without delivery.
        if (ticket != m_latest.load()) {
            return;
        }
        if (!ranking) {
            batch.failed = true;
            post(ticket, std::move(batch));
            return;
        }
        batch.ranking = std::move(*ranking);
        std::size_t count = std::min(window, batch.ranking.size());
        const std::size_t within = std::min(reach, batch.ranking.size());
        // Example: window 50, 200 hits, reach 120. If keepNoteId is at index 80, count becomes 81.
        // If it is at index 30 or at 150, count stays 50. The loop never runs when keepNoteId is
        // 0.
        for (std::size_t i = count; keepNoteId != 0 && i < within; ++i) {
            if (batch.ranking[i] == keepNoteId) {
                count = i + 1;
                break;
            }
        }
        batch.requested = count;
        const std::vector<qint64> first(batch.ranking.begin(),
                                        batch.ranking.begin() + static_cast<std::ptrdiff_t>(count));
        std::optional<std::vector<models::SearchResult>> results =
            runStep(ticket, &batch.error,
                    [&](QString* error) { return search->noteResults(query, first, error); });
        if (ticket != m_latest.load()) {
            return;
        }
        if (!results) {
            batch.failed = true;
            // The ranking is cleared on failure, so the receiver gets no ranking without its first
            // results.
            batch.ranking.clear();
        } else {
            batch.results = std::move(*results);
        }
        post(ticket, std::move(batch));
    });
    return ticket;
}

void BackgroundSearch::fetch(quint64 ticket, const QString& query, std::vector<qint64> ids,
                             std::size_t offset) {
    // No supersede here: a fetch continues the search of `ticket` and is skipped by beginStep once
    // a newer search exists.
    QMetaObject::invokeMethod(m_worker, [this, ticket, query, ids = std::move(ids), offset] {
        repositories::NoteSearcher* search = searcher();
        Batch batch;
        batch.query = query;
        // The offset goes back with the batch so the receiver knows where these results sit in the
        // ranking.
        batch.offset = offset;
        std::optional<std::vector<models::SearchResult>> results =
            runStep(ticket, &batch.error,
                    [&](QString* error) { return search->noteResults(query, ids, error); });
        if (ticket != m_latest.load()) {
            return;
        }
        if (!results) {
            batch.failed = true;
        } else {
            batch.results = std::move(*results);
        }
        post(ticket, std::move(batch));
    });
}

} // namespace quillarium::core::services
