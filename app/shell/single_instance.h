#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace zelvo {

/// One running instance per user: the first launch listens on a local socket; a later launch finds it there, asks
/// it to show its main window, and ends.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    /// `name` empty: `defaultName()`.
    explicit SingleInstance(QString name = {}, QObject *parent = nullptr);

    /// The socket of this user's instance: in `$XDG_RUNTIME_DIR` when it names a folder, else a name carrying the
    /// application identifier and the user id in the temporary folder.
    static QString defaultName();
    ~SingleInstance() override;

    /// Asks a running instance to show its window. True when one answered; then this launch should end.
    bool notifyRunningInstance(int timeoutMs = 1000) const;
    /// Starts listening as the running instance (replacing a socket a crashed instance left behind). False when
    /// another instance already listens.
    bool listen();
    QString name() const { return m_name; }

Q_SIGNALS:
    /// A later launch asked for the main window.
    void showRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace zelvo
