#include "platform/TerminationRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// A signal handler may do next to nothing: it writes one byte into a pipe, and a
// socket notifier on the pipe's other end runs the real handler from the event
// loop.

namespace quillarium::platform {
namespace {

int wakeUpPipe[2] = {-1, -1};

void forwardSignal(int /*signal*/) {
    const int savedErrno = errno;
    const char byte = 1;
    if (::write(wakeUpPipe[1], &byte, 1) < 0) {
        // A full pipe already holds a pending request.
    }
    errno = savedErrno;
}

} // namespace

bool onTerminationRequest(std::function<void()> handler) {
    if (wakeUpPipe[0] != -1 || ::pipe2(wakeUpPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    auto* notifier =
        new QSocketNotifier(wakeUpPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler = std::move(handler)] {
                         char bytes[16];
                         while (::read(wakeUpPipe[0], bytes, sizeof bytes) > 0) {
                         }
                         handler();
                     });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace quillarium::platform
