/*
 * Saves note bodies on a private worker thread, using tickets and a write mutex. save() takes the
 * next ticket, marks it latest and queues the job. The job drops itself if a newer save was given
 * or it was cancelled. Otherwise it encodes the body outside the lock, then writes it under
 * m_writing through a new writer, and queues the outcome to this object's thread. cancel() takes
 * the same mutex, so a cancel either waits for a write in progress or stops the write before it
 * starts.
 */
#include "core/services/BackgroundNoteSaver.h"

#include "core/services/DocumentCodec.h"
#include "core/services/NoteService.h"

#include <QMutexLocker>

#include <utility>

namespace quillarium::core::services {

// The worker has no parent so that it can be moved to m_thread.
BackgroundNoteSaver::BackgroundNoteSaver(WriterFactory factory,
                                         std::function<void(const Outcome&)> deliver,
                                         QObject* parent)
    : QObject(parent)
    , m_factory(std::move(factory))
    , m_deliver(std::move(deliver))
    , m_worker(new QObject) {
    m_thread.setObjectName(QStringLiteral("Note saving"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

// cancel() comes first so queued saves drop themselves and the thread can finish.
BackgroundNoteSaver::~BackgroundNoteSaver() {
    cancel();
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

quint64 BackgroundNoteSaver::save(Save save) {
    const quint64 ticket = ++m_issued;
    m_latest.store(ticket);
    QMetaObject::invokeMethod(m_worker, [this, ticket, save = std::move(save)] {
        // Example: saves 5 and 6 are given before the worker starts 5; latest is then 6, so only
        // body 6 is encoded and written.
        if (ticket != m_latest.load() || ticket <= m_cancelled.load()) {
            return; // superseded before it started, or no longer wanted
        }
        // Encoding happens outside the mutex, so cancel() is held up only by the write and not by
        // encoding.
        const NoteService::EncodedBody body =
            NoteService::encodeBody(DocumentCodec::withoutImpliedFormats(save.html));
        Outcome outcome;
        outcome.ticket = ticket;
        {
            const QMutexLocker locker(&m_writing);
            // Checked again under the lock: a cancel() that came during encoding must stop this
            // write, or an older body could land after a newer save.
            if (ticket <= m_cancelled.load()) {
                return;
            }
            // A writer per save: its connection never outlives the file it
            // opened (a restore replaces the file).
            const std::unique_ptr<repositories::NoteWriter> writer = m_factory();
            outcome.saved = NoteService::writeEncodedBody(*writer, save.noteId, save.title,
                                                          save.scratchpad, body, &outcome.error);
        }
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome)] {
                // Cancellation is checked again on the owner thread, because cancel() may come
                // after the write but before delivery; the body may already be written.
                if (outcome.ticket > m_cancelled.load()) {
                    m_deliver(outcome);
                }
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void BackgroundNoteSaver::cancel() {
    // Taking the lock waits for any write in progress, so once cancel returns no earlier save can
    // still write.
    const QMutexLocker locker(&m_writing);
    m_cancelled.store(m_issued);
}

} // namespace quillarium::core::services
