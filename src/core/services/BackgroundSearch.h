#pragma once

#include "core/models/SearchResult.h"
#include "core/repositories/NoteSearcher.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillarium::core::services {

// Note search on a thread of its own, so that the thread of the window never
// waits for it. Each search supersedes the one before: a superseded search is
// interrupted where it runs and nothing of it is delivered. Results arrive on
// the thread that owns this object, through the delivery function, in batches:
// the first holds the ranking of every hit and the results of its first
// hits; later ones the results of the hits asked for with fetch().
class BackgroundSearch : public QObject {
public:
    struct Batch {
        quint64 ticket = 0;
        QString query;
        bool failed = false;
        QString error;
        std::vector<qint64> ranking;               // first batch only: every hit in order
        std::size_t offset = 0;                    // position of results[0] in the ranking
        std::vector<models::SearchResult> results; // hits from `offset` on
        std::size_t requested = 0;                 // hits asked for: some may have gone since
    };
    using SearcherFactory = std::function<std::unique_ptr<repositories::NoteSearcher>()>;

    BackgroundSearch(SearcherFactory factory, std::function<void(const Batch&)> deliver,
                     QObject* parent = nullptr);
    // Interrupts what runs and waits for the thread to end.
    ~BackgroundSearch() override;

    BackgroundSearch(const BackgroundSearch&) = delete;
    BackgroundSearch& operator=(const BackgroundSearch&) = delete;

    // Starts a search for `query`; the first batch holds the results of its
    // first `window` hits, and further on up to the hit of `keepNoteId` when
    // that lies within the first `reach` hits (so an open note can stay
    // selected). Returns its ticket.
    quint64 start(const QString& query, std::size_t window, qint64 keepNoteId = 0,
                  std::size_t reach = 0);
    // Asks for the results of `ids`, at `offset` of the ranking of search
    // `ticket`; delivered only while that search is the latest.
    void fetch(quint64 ticket, const QString& query, std::vector<qint64> ids, std::size_t offset);
    // Abandons the running search: nothing more of it is delivered.
    void cancel();
    // Closes the search connection; the next search opens a new one (after
    // the database file was replaced, as a restore does).
    void reconnect();
    // The ticket of the latest search, 0 before the first or after cancel().
    quint64 latestTicket() const;

private:
    void supersede(quint64 ticket);
    // On the search thread: whether `ticket` is still wanted, marking it as running.
    bool beginStep(quint64 ticket);
    void endStep();
    quint64 interruptCount();
    bool interruptedSince(quint64 interrupts);
    // One step of search `ticket` on the searcher, tried again when an
    // interrupt meant for an earlier search failed it.
    template <typename Step>
    auto runStep(quint64 ticket, QString* error, Step&& step) -> decltype(step(error));
    repositories::NoteSearcher* searcher();
    void post(quint64 ticket, Batch batch);

    SearcherFactory m_factory;
    std::function<void(const Batch&)> m_deliver;
    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread
    std::atomic<quint64> m_latest{0};
    quint64 m_issued = 0;
    QMutex m_lock; // guards m_searcher's existence and m_running
    std::unique_ptr<repositories::NoteSearcher> m_searcher;
    quint64 m_running = 0;
    quint64 m_interrupts = 0; // interrupt() calls so far
};

} // namespace quillarium::core::services
