/*
 * Runs the body encoding on a private worker thread, using tickets to drop stale work. encode()
 * takes the next ticket, marks it latest and queues the job on the worker. The worker skips the
 * job if a newer ticket exists or it was cancelled, encodes the body, and queues delivery back to
 * this object's thread. cancel() raises the cancelled threshold to the last ticket issued, and the
 * destructor stops the thread before deleting the worker.
 */
#include "core/services/BackgroundBodyEncoder.h"

#include "core/services/DocumentCodec.h"

#include <utility>

namespace quillarium::core::services {

// The worker is created without a parent because Qt can only move an object without a parent to
// another thread.
BackgroundBodyEncoder::BackgroundBodyEncoder(Deliver deliver, QObject* parent)
    : QObject(parent)
    , m_deliver(std::move(deliver))
    , m_worker(new QObject) {
    m_thread.setObjectName(QStringLiteral("Note encoding"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

BackgroundBodyEncoder::~BackgroundBodyEncoder() {
    cancel();
    m_thread.quit();
    m_thread.wait();
    // The worker is deleted only after wait() returns, so no queued job can still run on it.
    delete m_worker;
}

quint64 BackgroundBodyEncoder::encode(const QString& html) {
    // m_issued is used only on the owner thread; the atomics are what the worker reads.
    const quint64 ticket = ++m_issued;
    m_latest.store(ticket);
    QMetaObject::invokeMethod(m_worker, [this, ticket, html] {
        // Example: encode gives tickets 1 and 2 before the worker reaches 1; latest is then 2, so
        // job 1 returns unencoded.
        if (ticket != m_latest.load() || ticket <= m_cancelled.load()) {
            return; // superseded before it started, or no longer wanted
        }
        NoteService::EncodedBody body =
            NoteService::encodeBody(DocumentCodec::withoutImpliedFormats(html));
        QMetaObject::invokeMethod(
            this,
            [this, ticket, body = std::move(body)] {
                // Checked again on the owner thread, because cancel() may come after encoding
                // ended but before delivery. Only cancellation is checked here, so a finished
                // older body is still delivered after a newer one was given.
                if (ticket > m_cancelled.load()) {
                    m_deliver(ticket, body);
                }
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void BackgroundBodyEncoder::cancel() {
    // Example: with tickets 1 to 3 issued, cancel stores 3; the next encode gets 4, which is above
    // the threshold and is delivered.
    m_cancelled.store(m_issued);
}

} // namespace quillarium::core::services
