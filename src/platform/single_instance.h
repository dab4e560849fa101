#pragma once

#include <functional>
#include <memory>

#include <QString>

class QLocalServer;

namespace ortavis::platform {

// One running instance per user: the first one listens on a local socket; a later one finds it,
// asks it to come to the front and ends.
class SingleInstance {
public:
    explicit SingleInstance(QString name);
    ~SingleInstance();

    // True when another instance answers; it has then been asked to raise its window.
    bool otherInstanceRaised();
    // True when another instance answers (it is not disturbed); false for the instance that
    // listens itself.
    bool otherInstanceAnswers() const;
    // Becomes the first instance; onRaise runs whenever a later instance starts.
    bool listen(std::function<void()> onRaise);

    // The socket name for this user ($ORTAVIS_INSTANCE overrides it, for tests).
    static QString defaultName();

private:
    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace ortavis::platform
