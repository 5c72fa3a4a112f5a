#pragma once

#include "core/services/NoteService.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace quillarium::core::services {

// Derives the stored form of note bodies (NoteService::encodeBody of the body
// without its implied formats) on a thread of its own, so that saving a long
// note does not hold the thread of the window. Bodies are encoded in the order
// given; one that has not started when a later one is given is skipped. Each
// result arrives on the thread that owns this object, through the delivery
// function, unless cancel() was called after its body was given.
class BackgroundBodyEncoder : public QObject {
public:
    using Deliver = std::function<void(quint64 ticket, const NoteService::EncodedBody& body)>;

    explicit BackgroundBodyEncoder(Deliver deliver, QObject* parent = nullptr);
    // Waits for the body being encoded, if any; nothing more is delivered.
    ~BackgroundBodyEncoder() override;

    BackgroundBodyEncoder(const BackgroundBodyEncoder&) = delete;
    BackgroundBodyEncoder& operator=(const BackgroundBodyEncoder&) = delete;

    // Starts encoding `html`, a body as the editor writes it; returns its ticket.
    quint64 encode(const QString& html);
    // Nothing of the bodies given so far is delivered any more.
    void cancel();

private:
    Deliver m_deliver;
    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread
    quint64 m_issued = 0;
    std::atomic<quint64> m_latest{0};    // the last ticket given
    std::atomic<quint64> m_cancelled{0}; // tickets up to this one are not delivered
};

} // namespace quillarium::core::services
