#include "app/shell/single_instance.h"

#include "app/shell/app_menu_log.h"
#include "kit/base/version.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace zelvo {

namespace {
constexpr char kShowMessage[] = "show\n";
}

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_name(name.isEmpty() ? defaultName() : std::move(name))
{
}

QString SingleInstance::defaultName()
{
    // The user's runtime folder is private to them and emptied at log-out; without one the socket goes to the
    // temporary folder under a name that carries the user id.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo folder(runtime);
    if (!runtime.isEmpty() && folder.isAbsolute() && folder.isDir())
        return QDir(runtime).filePath(QString::fromLatin1(kApplicationIdentifier) + QStringLiteral(".instance"));
    return QString::fromLatin1(kApplicationIdentifier) + QStringLiteral("-") + QString::number(::getuid());
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::notifyRunningInstance(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowMessage);
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    // Ask first: with access options Qt binds elsewhere and renames over the name, which would steal it.
    if (notifyRunningInstance(200))
        return false;
    // Nobody answers: any socket there was left by an instance that crashed.
    QLocalServer::removeServer(m_name);
    auto *server = new QLocalServer(this);
    // Only this user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_name)) {
        qCWarning(lcMenus) << "[SingleInstance] cannot listen:" << server->errorString();
        delete server;
        return true; // run anyway: a second window beats no window
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Any other message is ignored; only a request to show the window is known.
                if (socket->readAll().startsWith("show"))
                    Q_EMIT showRequested();
            });
        }
    });
    return true;
}

} // namespace zelvo
