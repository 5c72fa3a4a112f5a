/*
 * Runs the storage child as a process and turns its stdout into lines. collect moves whatever has
 * arrived into m_lines, keeping an unfinished tail in m_pending. waitForLine scans those lines
 * from the cursor m_nextLine, which only moves forward within one run. start resets all three, and
 * kill, waitForExit and lines call collect so output printed just before the end is kept.
 */
#include "reliability/StorageChild.h"

#include <QDeadlineTimer>

#include <algorithm>

#ifndef QUILLARIUM_STORAGE_CHILD
#error "QUILLARIUM_STORAGE_CHILD must name the storage child program"
#endif

namespace quillarium::tests {

StorageChild::StorageChild() {
    // Warnings and sanitizer reports of the child show up in the test's output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

StorageChild::~StorageChild() {
    if (isRunning()) {
        kill();
    }
}

bool StorageChild::start(const QStringList& arguments) {
    // Clears the state of an earlier run, so a reused object does not match that run's lines.
    m_pending.clear();
    m_lines.clear();
    m_nextLine = 0;
    m_process.start(QStringLiteral(QUILLARIUM_STORAGE_CHILD), arguments);
    if (!m_process.waitForStarted(10000)) {
        qWarning("storage child did not start: %s", qPrintable(m_process.errorString()));
        return false;
    }
    return true;
}

QString StorageChild::waitForLine(const QString& prefix, int timeoutMs) {
    return waitForLine(QStringList{prefix}, timeoutMs);
}

QString StorageChild::waitForLine(const QStringList& prefixes, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        collect();
        // Lines that do not match are passed over for good. For example, with lines "a" and "b x",
        // waiting for "b" returns "b x", and the next call starts at the third line.
        for (; m_nextLine < m_lines.size(); ++m_nextLine) {
            const QString& line = m_lines.at(m_nextLine);
            if (std::any_of(prefixes.begin(), prefixes.end(),
                            [&line](const QString& prefix) { return line.startsWith(prefix); })) {
                return m_lines.at(m_nextLine++);
            }
        }
        // For an ended child, lines that arrive in this last collect are kept for lines() but are
        // not matched before returning empty.
        if (!isRunning() || deadline.hasExpired()) {
            collect();
            return {};
        }
        // Wakes at least every 100 ms, so a child that ended without printing is noticed through
        // isRunning.
        m_process.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 100)));
    }
}

void StorageChild::send(const QByteArray& bytes) {
    m_process.write(bytes);
    // Waits up to 1 s for the bytes to leave; whether they did is not checked.
    m_process.waitForBytesWritten(1000);
}

void StorageChild::kill() {
    m_process.kill();
    m_process.waitForFinished(30000);
    collect();
}

bool StorageChild::waitForExit(int timeoutMs) {
    const bool finished =
        m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    collect();
    return finished;
}

bool StorageChild::isRunning() const {
    return m_process.state() != QProcess::NotRunning;
}

int StorageChild::exitCode() const {
    // Also -1 while the child is still running.
    if (isRunning() || m_process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return m_process.exitCode();
}

QStringList StorageChild::lines() {
    collect();
    return m_lines;
}

bool StorageChild::sanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

void StorageChild::collect() {
    m_pending.append(m_process.readAllStandardOutput());
    qsizetype end = 0;
    // Only bytes up to a '\n' become lines. For example, "ok\npar" gives the line "ok" and keeps
    // "par" until its newline arrives.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
}

} // namespace quillarium::tests
