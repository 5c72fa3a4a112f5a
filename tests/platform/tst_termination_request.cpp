#include "platform/TerminationRequest.h"

#include <QTest>

#include <csignal>

using namespace quillarium::platform;

class TerminationRequestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each signal reaches the handler once, from the event loop rather than from
    // inside the signal handler; the process lives on.
    void signalsRunTheHandlerFromTheEventLoop() {
        int requests = 0;
        QVERIFY(onTerminationRequest([&requests] { ++requests; }));
        QVERIFY(!onTerminationRequest([] {})); // once per process

        QCOMPARE(std::raise(SIGTERM), 0);
        QCOMPARE(requests, 0);
        QTRY_COMPARE(requests, 1);
        QCOMPARE(std::raise(SIGINT), 0);
        QTRY_COMPARE(requests, 2);
        QTest::qWait(50);
        QCOMPARE(requests, 2);
    }
};

QTEST_GUILESS_MAIN(TerminationRequestTest)
#include "tst_termination_request.moc"
