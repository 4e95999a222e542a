#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo::test {

/// A session bus of the test's own (a dbus-daemon with no service files, so nothing is started on demand), kept
/// until the process ends: the GLib connection libsecret holds to it ends the process if the bus goes first.
class PrivateSessionBus final
{
public:
    /// Starts the daemon once and points DBUS_SESSION_BUS_ADDRESS at it; empty when dbus-daemon cannot start.
    static QString address();
};

/// The part of the Secret Service that libsecret's password calls use, over the plain session algorithm: one
/// unlocked collection behind the "default" alias, items found by exact attributes, each reply held back by a delay
/// the test sets. It serves on a connection of its own; `setPresent` takes its name on the bus or gives it up.
class FakeSecretService final : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit FakeSecretService(const QString &busAddress);
    ~FakeSecretService() override;

    bool setPresent(bool present);
    void setReplyDelay(int milliseconds);
    /// While holding, replies wait; letting go sends the held ones in order.
    void setHoldingReplies(bool holding);
    int heldReplies() const;
    /// The secret stored under an attribute "user" of this value (decoded when stored as base64), if any.
    std::optional<QByteArray> secretForUser(const QString &user) const;
    /// How many method calls arrived, by member name.
    int calls(const QString &member) const;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    struct Item
    {
        QMap<QString, QString> attributes;
        QString label;
        QByteArray secret;
        QString contentType;
    };

    QDBusMessage answer(const QDBusMessage &message);
    QDBusMessage serviceCall(const QDBusMessage &message);
    QDBusMessage collectionCall(const QDBusMessage &message);
    QDBusMessage itemCall(const QDBusMessage &message, const QString &path);
    QDBusMessage properties(const QDBusMessage &message, const QString &path);
    QVariantMap propertiesOf(const QString &path) const;
    QList<QDBusObjectPath> matching(const QMap<QString, QString> &attributes) const;

    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_present = false;
    int m_delay = 0;
    bool m_holding = false;
    std::vector<QDBusMessage> m_held;
    int m_nextItem = 1;
    int m_nextSession = 1;
    mutable QMutex m_mutex;
    QMap<QString, Item> m_items; // by object path
    QMap<QString, int> m_calls;
};

} // namespace zelvo::test
