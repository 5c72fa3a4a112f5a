#pragma once

#include "core/repositories/NoteWriter.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace quillarium::core::services {

// Saves note bodies on a thread of its own, so that saving a long note does
// not hold the thread of the window: the body is encoded there as
// NoteService::updateNote encodes it (after DocumentCodec::withoutImpliedFormats,
// as the window stores a body) and written through a writer of its own. Saves
// run in the order given; one that has not started when a later one is given
// is skipped. The outcome of each save arrives on the thread that owns this
// object, through the delivery function, unless cancel() was called after the
// save was given.
class BackgroundNoteSaver : public QObject {
public:
    struct Save {
        qint64 noteId = 0;
        QString title;
        bool scratchpad = false;
        QString html; // as the editor writes it
    };
    struct Outcome {
        quint64 ticket = 0;
        bool saved = false;
        QString error;
    };
    using WriterFactory = std::function<std::unique_ptr<repositories::NoteWriter>()>;

    BackgroundNoteSaver(WriterFactory factory, std::function<void(const Outcome&)> deliver,
                        QObject* parent = nullptr);
    // Cancels, then waits for the thread to end.
    ~BackgroundNoteSaver() override;

    BackgroundNoteSaver(const BackgroundNoteSaver&) = delete;
    BackgroundNoteSaver& operator=(const BackgroundNoteSaver&) = delete;

    // Starts a save; returns its ticket.
    quint64 save(Save save);
    // Nothing of the saves given so far is written or delivered any more. A
    // write under way is waited for, so that a save made right after this
    // one is never followed by an older body.
    void cancel();

private:
    WriterFactory m_factory;
    std::function<void(const Outcome&)> m_deliver;
    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread
    quint64 m_issued = 0;
    std::atomic<quint64> m_latest{0};    // the last ticket given
    std::atomic<quint64> m_cancelled{0}; // tickets up to this one are dropped
    QMutex m_writing;                    // held while a body is written
};

} // namespace quillarium::core::services
