#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillarium::tests {

// One run of the storage child program (storage_child.cpp) as a separate
// process: its stdout is read line by line, it can be told to go on through
// stdin, and killed with SIGKILL at any moment. A child still running when the
// object goes away is killed.
class StorageChild {
public:
    StorageChild();
    ~StorageChild();
    StorageChild(const StorageChild&) = delete;
    StorageChild& operator=(const StorageChild&) = delete;

    // Starts the child with these arguments (mode first); false when it cannot run.
    bool start(const QStringList& arguments);
    // Waits for the next complete line at or after the last one found that
    // starts with `prefix`; returns it, or an empty string when the time ran
    // out or the child ended first.
    QString waitForLine(const QString& prefix, int timeoutMs);
    // The same for a line that starts with any of `prefixes`.
    QString waitForLine(const QStringList& prefixes, int timeoutMs);
    // Writes to the child's stdin.
    void send(const QByteArray& bytes);
    // SIGKILL, then waits until the process is gone.
    void kill();
    // Waits for the child to end by itself; false when it is still running.
    bool waitForExit(int timeoutMs);
    bool isRunning() const;
    // Exit code of a child that ended normally, -1 for a killed or crashed one.
    int exitCode() const;

    // Every complete line printed so far; a last line cut off by a kill is not
    // included.
    QStringList lines();

    // Whether this build runs under AddressSanitizer, where every child starts
    // and runs several times slower and the tests do fewer rounds.
    static bool sanitizedBuild();

private:
    void collect();

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    int m_nextLine = 0;
};

} // namespace quillarium::tests
