#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace quillarium::platform {

namespace {

// The one byte the first program answers with once it holds the files.
constexpr char kReceived = 'K';

QString stateFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// The path a database is known by, whatever link or relative path named it.
QString canonicalDatabasePath(const QString& databasePath) {
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
        return canonical;
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

QByteArray encodeFiles(const QStringList& files) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << files;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed << payload;
    return message;
}

} // namespace

SingleInstance::SingleInstance(const QString& databasePath, int answerTimeoutMs)
    : m_databasePath(databasePath)
    , m_answerTimeoutMs(answerTimeoutMs) {}

SingleInstance::~SingleInstance() {
    if (m_server != nullptr) {
        m_server->close();
        delete m_server;
    }
}

QString SingleInstance::keyFor(const QString& databasePath) {
    // The state folder is the user's own, so two users never share a key.
    const QByteArray identity =
        (stateFolder() + QLatin1Char('\n') + canonicalDatabasePath(databasePath)).toUtf8();
    return QStringLiteral("quillarium-") +
           QString::fromLatin1(
               QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24));
}

QString SingleInstance::lockFilePath(const QString& databasePath) {
    return QDir(stateFolder()).filePath(keyFor(databasePath) + QStringLiteral(".lock"));
}

SingleInstance::Role SingleInstance::start(const QStringList& files, QString* error) {
    const QString key = keyFor(m_databasePath);
    QDir().mkpath(stateFolder());
    m_lock = std::make_unique<QLockFile>(lockFilePath(m_databasePath));
    // Only a lock whose program is gone is stale, never one that is merely old.
    m_lock->setStaleLockTime(0);

    const QDeadlineTimer deadline(m_answerTimeoutMs);
    for (;;) {
        if (m_lock->tryLock(0)) {
            // Any socket left under the key belongs to a program that is gone.
            QLocalServer::removeServer(key);
            m_server = new QLocalServer;
            m_server->setSocketOptions(QLocalServer::UserAccessOption);
            QObject::connect(m_server, &QLocalServer::newConnection,
                             [this] { acceptConnection(); });
            if (!m_server->listen(key)) {
                // The database is still ours; later starts wait and then say so.
                qWarning("Quillarium: cannot listen on %s: %s", qPrintable(key),
                         qPrintable(m_server->errorString()));
            }
            return Role::First;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            // The lock cannot be written at all (a read-only folder): run
            // without the guard rather than not at all.
            qWarning("Quillarium: cannot create lock file %s",
                     qPrintable(lockFilePath(m_databasePath)));
            return Role::First;
        }
        QLocalSocket socket;
        socket.connectToServer(key);
        if (socket.waitForConnected(qMax<qint64>(1, qMin<qint64>(500, deadline.remainingTime())))) {
            socket.write(encodeFiles(files));
            socket.flush();
            while (socket.bytesAvailable() == 0 && !deadline.hasExpired() &&
                   socket.state() == QLocalSocket::ConnectedState) {
                socket.waitForReadyRead(qMax<qint64>(1, deadline.remainingTime()));
            }
            QByteArray answer = socket.read(1);
            if (answer.size() == 1 && answer.at(0) == kReceived) {
                return Role::HandedOver;
            }
        }
        if (deadline.hasExpired()) {
            if (error != nullptr) {
                *error = QStringLiteral("Quillarium is already running with the database '%1' "
                                        "but does not answer. Close it, then try again.")
                             .arg(QDir::toNativeSeparators(m_databasePath));
            }
            return Role::Failed;
        }
        // The owner is starting up or just ending: look again shortly.
        QThread::msleep(50);
    }
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            QByteArray payload;
            in >> payload;
            if (!in.commitTransaction()) {
                return; // Not all there yet.
            }
            QStringList files;
            QDataStream content(payload);
            content >> files;
            socket->write(QByteArray(1, kReceived));
            socket->flush();
            socket->disconnectFromServer();
            deliver(files);
        });
    }
}

void SingleInstance::deliver(const QStringList& files) {
    if (!m_handler) {
        m_pending.append(files);
        return;
    }
    m_handler(files);
}

void SingleInstance::setHandler(std::function<void(const QStringList&)> handler) {
    m_handler = std::move(handler);
    const QList<QStringList> pending = std::exchange(m_pending, {});
    for (const QStringList& files : pending) {
        m_handler(files);
    }
}

} // namespace quillarium::platform
