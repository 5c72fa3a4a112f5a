#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

namespace quillarium::platform {

// Keeps one program per database. The first program on a database holds a
// lock file and listens on a local socket (a named pipe on Windows), both
// named after the database's canonical path in the user's runtime (or
// temporary) folder. A later start on the same database hands its file
// arguments to that program instead of opening the database, and ends. A lock
// left by a program that crashed is taken over.
class SingleInstance {
public:
    enum class Role {
        First,      // This program owns the database; files handed over arrive through the handler.
        HandedOver, // Another program owns it and has received the files.
        Failed,     // Another program owns it but did not answer; the error says so.
    };

    // `answerTimeoutMs` bounds the wait for the owning program's answer.
    explicit SingleInstance(const QString& databasePath, int answerTimeoutMs = 5000);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the database, or hands `files` to the program that has it.
    Role start(const QStringList& files, QString* error);

    // Called, in the event loop of the first program, once per later start
    // with the files that start named (possibly none). Starts that arrive
    // before a handler is set are passed on when it is set.
    void setHandler(std::function<void(const QStringList&)> handler);

    // The lock file and socket names for a database (for tests and messages).
    static QString keyFor(const QString& databasePath);
    static QString lockFilePath(const QString& databasePath);

private:
    void acceptConnection();
    void deliver(const QStringList& files);

    QString m_databasePath;
    int m_answerTimeoutMs;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void(const QStringList&)> m_handler;
    QList<QStringList> m_pending;
};

} // namespace quillarium::platform
