/*
 * Keeps one instance per user through a Qt local socket named m_name. A starting instance first
 * connects: if one answers, otherInstanceRaised sends the line "raise" and the caller can end;
 * otherwise listen makes this process the server. The server reads each incoming connection line
 * by line and calls onRaise for every "raise" line, so a bare connect from otherInstanceAnswers
 * changes nothing.
 */
#include "platform/single_instance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

namespace ortavis::platform {

SingleInstance::SingleInstance(QString name) : m_name(std::move(name)) {}
SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName() {
    const QByteArray over = qgetenv("ORTAVIS_INSTANCE");
    if (!over.isEmpty()) return QString::fromLocal8Bit(over);
    // A per-user name from the numeric user id, e.g. "ortavis-1000" for uid 1000.
    return QStringLiteral("ortavis-%1").arg(::getuid());
}

bool SingleInstance::otherInstanceRaised() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // No connection within 300 ms is taken to mean that no instance runs.
    if (!socket.waitForConnected(300)) return false;
    socket.write("raise\n");
    // Waits for the request to leave before disconnecting, so it is not lost when this process
    // ends right after.
    socket.waitForBytesWritten(300);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::otherInstanceAnswers() const {
    // Connecting to its own server would count as an answer, so the listening instance reports
    // false.
    if (m_server && m_server->isListening()) return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    const bool answered = socket.waitForConnected(300);
    socket.abort();
    return answered;
}

bool SingleInstance::listen(std::function<void()> onRaise) {
    m_server = std::make_unique<QLocalServer>();
    // UserAccessOption restricts the socket to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left behind by a crashed instance: nobody answered on it, so take it over.
        QLocalServer::removeServer(m_name);
        // If this second listen fails too, listen returns false and m_server stays created but not
        // listening.
        if (!m_server->listen(m_name)) return false;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [server = m_server.get(), onRaise] {
                         while (QLocalSocket* s = server->nextPendingConnection()) {
                             // Only a start that asks for it raises the window; a look
                             // whether this instance runs says nothing.
                             auto request = [s, onRaise] {
                                 while (s->canReadLine())
                                     if (s->readLine().trimmed() == "raise" && onRaise) onRaise();
                             };
                             // Complete lines are handled as they arrive, since one request may
                             // come in several pieces.
                             QObject::connect(s, &QLocalSocket::readyRead, s, request);
                             // otherInstanceRaised disconnects right after writing, so lines still
                             // buffered are read once more before the socket is freed.
                             QObject::connect(s, &QLocalSocket::disconnected, s, [s, request] {
                                 request();
                                 s->deleteLater();
                             });
                         }
                     });
    return true;
}

} // namespace ortavis::platform
