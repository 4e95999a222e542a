/*
 * Answers a client's Secret Service calls from memory, on a D-Bus daemon started for the tests. A
 * method call enters through handleMessage, is counted, and answer routes it by interface and
 * object path to a handler that builds the reply at once; sending that reply may then be held or
 * delayed. Items and call counts share one non-recursive mutex, which handlers and helpers take
 * themselves, so none of them may be called with it held. The bus address has to be obtained
 * before a service is constructed on it, and clients find the service by its well-known name only
 * after setPresent(true).
 */
#include "tests/kit/keychain/fake_secret_service.h"

#include "tests/support/temp_dir.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QTimer>

#include <sys/prctl.h>

#include <csignal>

namespace zelvo::test {

namespace {

/// A secret as the Secret Service sends it: (oayays).
struct FakeDBusSecret
{
    QDBusObjectPath session;
    // Stays empty in the secrets sent from here and is ignored in those received, because the
    // plain session algorithm has no parameters.
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

using FakeSecretMap = QMap<QDBusObjectPath, FakeDBusSecret>;
using FakeAttributes = QMap<QString, QString>;

} // namespace
} // namespace zelvo::test

// The macro specializes a template of the global namespace, so it has to stand outside
// zelvo::test; that is why the namespace is closed above and reopened below.
Q_DECLARE_METATYPE(zelvo::test::FakeDBusSecret)
Q_DECLARE_METATYPE(zelvo::test::FakeSecretMap)

namespace zelvo::test {

namespace {

// QtDBus derives the type's D-Bus signature from what this operator streams, so the order and
// types of the fields are the wire format. beginStructure and endStructure make the four values
// one struct instead of four separate arguments.
QDBusArgument &operator<<(QDBusArgument &argument, const FakeDBusSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

// Has to read the fields in the same order as the operator above writes them.
const QDBusArgument &operator>>(const QDBusArgument &argument, FakeDBusSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

const QString kFakeServiceName = QStringLiteral("org.freedesktop.secrets");
const QString kFakeRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kFakeCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString kFakeItemPrefix = QStringLiteral("/org/freedesktop/secrets/collection/login/");
const QString kFakeAliasPrefix = QStringLiteral("/org/freedesktop/secrets/aliases/");
const QString kFakeSessionPrefix = QStringLiteral("/org/freedesktop/secrets/session/");
// D-Bus does not allow an empty object path, so "/" stands for "none": no prompt to show, or no
// collection behind an alias.
const QString kFakeNoPrompt = QStringLiteral("/");

// Without this registration QtDBus can neither marshal these types inside a QVariant nor know
// their signatures. The static initializer makes repeated calls, one per service constructed, cost
// nothing.
void registerFakeSecretTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<FakeDBusSecret>();
        qDBusRegisterMetaType<FakeSecretMap>();
        qDBusRegisterMetaType<FakeAttributes>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Answers an empty string when the config file cannot be opened, the daemon does not start or
// print within the time limits, or its first line is blank. The environment variable is changed
// only on success.
QString startPrivateBus()
{
    static test::TempDir *folder = new test::TempDir; // kept: the bus lives as long as the process
    const QString config = folder->filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The daemon creates its socket inside the temporary folder, which replaces %1. The policy has
    // to allow owning names, or setPresent could not claim the service name.
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(folder->path())
                   .toUtf8());
    file.close();
    // Never deleted, so never killed: the daemon ends with this process (the parent's death signals it).
    static QProcess *daemon = new QProcess;
    daemon->setProgram(QStringLiteral("dbus-daemon"));
    daemon->setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    // Runs in the child between fork and exec; the setting survives the exec. Linux ties the
    // signal to the thread that started the child, so the first call belongs on a thread that
    // lives as long as the bus is needed.
    daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon->start();
    // The first wait covers the launch, the second the address the daemon prints on its standard
    // output once it listens. Each may take up to five seconds, so a failing start can block for
    // about ten.
    if (!daemon->waitForStarted(5000) || !daemon->waitForReadyRead(5000))
        return {};
    const QString address = QString::fromUtf8(daemon->readLine()).trimmed();
    if (address.isEmpty())
        return {};
    // Affects session bus connections opened from here on; one that is already open keeps its old
    // bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return address;
}

QDBusObjectPath fakePath(const QString &path)
{
    return QDBusObjectPath(path);
}

} // namespace

QString PrivateSessionBus::address()
{
    // The result is kept even when it is empty, so a failed start is not tried again in this
    // process.
    static const QString address = startPrivateBus();
    return address;
}

// The object's own address makes the connection name unique among live fakes, so several can exist
// side by side without sharing a connection.
FakeSecretService::FakeSecretService(const QString &busAddress)
    : m_connectionName(QStringLiteral("fake-secret-service-%1").arg(quintptr(this))),
      m_connection(QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    // Comes before the object is registered, so the types are known when the first call arrives.
    registerFakeSecretTypes();
    // SubPath routes calls for the root and for paths below it to handleMessage, so items and
    // sessions need no objects of their own.
    m_connection.registerVirtualObject(kFakeRoot, this, QDBusConnection::SubPath);
}

// Undoes the setup in reverse: first the name, so clients stop finding the service, then the
// object tree, then the named connection.
FakeSecretService::~FakeSecretService()
{
    setPresent(false);
    m_connection.unregisterObject(kFakeRoot, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeSecretService::setPresent(bool present)
{
    if (present == m_present)
        return true;
    const bool done = present ? m_connection.registerService(kFakeServiceName)
                              : m_connection.unregisterService(kFakeServiceName);
    // The flag follows only what the bus granted. If another connection owns the name,
    // registerService fails, this answers false and a later call tries again.
    if (done)
        m_present = present;
    return done;
}

// Applies to calls that arrive afterwards; replies already scheduled keep their delay. Zero or
// less sends at once.
void FakeSecretService::setReplyDelay(int milliseconds)
{
    m_delay = milliseconds;
}

void FakeSecretService::setHoldingReplies(bool holding)
{
    m_holding = holding;
    if (holding)
        return;
    // The list is emptied before sending, so heldReplies is back at 0. Held replies go out
    // immediately, without the reply delay.
    std::vector<QDBusMessage> held;
    held.swap(m_held);
    for (const QDBusMessage &reply : held)
        m_connection.send(reply);
}

int FakeSecretService::heldReplies() const
{
    return int(m_held.size());
}

// Looks at items in the string order of their paths, in which ".../10" comes before ".../2", and
// answers the first match. An item without a "user" attribute reads as an empty user. An empty
// stored secret gives an empty array, not nullopt.
std::optional<QByteArray> FakeSecretService::secretForUser(const QString &user) const
{
    const QMutexLocker locker(&m_mutex);
    for (const Item &item : m_items) {
        if (item.attributes.value(QStringLiteral("user")) != user)
            continue;
        if (item.attributes.value(QStringLiteral("type")) == QLatin1String("base64"))
            return QByteArray::fromBase64(item.secret);
        return item.secret;
    }
    return std::nullopt;
}

int FakeSecretService::calls(const QString &member) const
{
    const QMutexLocker locker(&m_mutex);
    return m_calls.value(member);
}

QString FakeSecretService::introspect(const QString &) const
{
    return {};
}

// Returning false leaves a message that is not a method call to QtDBus. Calls that end in an error
// reply are counted too.
bool FakeSecretService::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    {
        // The lock ends with this block because the handlers behind answer lock the same mutex;
        // holding it longer would deadlock.
        const QMutexLocker locker(&m_mutex);
        ++m_calls[message.member()];
    }
    // The call takes effect here, before any holding or delay. A test can therefore find a new
    // item through secretForUser while the client still waits for its CreateItem reply.
    const QDBusMessage reply = answer(message);
    // Holding takes precedence over the delay.
    if (m_holding) {
        message.setDelayedReply(true);
        m_held.push_back(reply);
        return true;
    }
    if (m_delay <= 0) {
        connection.send(reply);
        return true;
    }
    message.setDelayedReply(true);
    QDBusConnection sender = connection;
    // The timer is bound to this object, so a reply still pending when the fake is destroyed is
    // never sent. The connection is captured by value because the reference parameter does not
    // outlive this call.
    QTimer::singleShot(m_delay, this, [sender, reply]() mutable { sender.send(reply); });
    return true;
}

// Property calls are picked out first because they can address the service, a collection or an
// item alike. The rest is chosen by path: ".../collection/login" goes to collectionCall,
// ".../collection/login/3" to itemCall. Each path below the alias prefix counts as the one
// collection, whatever the alias is called.
QDBusMessage FakeSecretService::answer(const QDBusMessage &message)
{
    const QString path = message.path();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties"))
        return properties(message, path);
    if (path == kFakeRoot)
        return serviceCall(message);
    if (path == kFakeCollection || path.startsWith(kFakeAliasPrefix))
        return collectionCall(message);
    if (path.startsWith(kFakeItemPrefix))
        return itemCall(message, path);
    if (path.startsWith(kFakeSessionPrefix) && message.member() == QLatin1String("Close"))
        return message.createReply();
    return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"), path);
}

QDBusMessage FakeSecretService::serviceCall(const QDBusMessage &message)
{
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (member == QLatin1String("OpenSession")) {
        // libsecret offers an encrypted session first and falls back to "plain" when it gets this
        // NotSupported error, so the error name matters.
        if (args.value(0).toString() != QLatin1String("plain"))
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                            QStringLiteral("only plain"));
        // Sessions are only numbered, not remembered; later calls echo the session path they were
        // given.
        const QString session = kFakeSessionPrefix + QString::number(m_nextSession++);
        return message.createReply({QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(fakePath(session))});
    }
    if (member == QLatin1String("SearchItems")) {
        const auto attributes = qdbus_cast<FakeAttributes>(args.value(0));
        // The two lists are the unlocked and the locked matches. Nothing here is ever locked, so
        // the second is empty.
        return message.createReply({QVariant::fromValue(matching(attributes)), QVariant::fromValue(QList<QDBusObjectPath>())});
    }
    // Reports the given objects as done without checking or changing them; Locked stays false even
    // after Lock.
    if (member == QLatin1String("Unlock") || member == QLatin1String("Lock")) {
        const auto objects = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
        return message.createReply({QVariant::fromValue(objects), QVariant::fromValue(fakePath(kFakeNoPrompt))});
    }
    if (member == QLatin1String("ReadAlias")) {
        const QString alias = args.value(0).toString();
        return message.createReply(QVariant::fromValue(fakePath(alias == QLatin1String("default") ? kFakeCollection : kFakeNoPrompt)));
    }
    if (member == QLatin1String("GetSecrets")) {
        const auto objects = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
        const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(args.value(1));
        FakeSecretMap secrets;
        const QMutexLocker locker(&m_mutex);
        // Paths without an item are left out of the map instead of failing the whole call.
        for (const QDBusObjectPath &object : objects) {
            const auto item = m_items.constFind(object.path());
            if (item != m_items.constEnd())
                secrets.insert(object, {session, {}, item->secret, item->contentType});
        }
        return message.createReply(QVariant::fromValue(secrets));
    }
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
}

QDBusMessage FakeSecretService::collectionCall(const QDBusMessage &message)
{
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (member == QLatin1String("CreateItem")) {
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0));
        const auto secret = qdbus_cast<FakeDBusSecret>(args.value(1));
        const bool replace = args.value(2).toBool();
        Item item;
        item.attributes = qdbus_cast<FakeAttributes>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
        item.label = properties.value(QStringLiteral("org.freedesktop.Secret.Item.Label")).toString();
        item.secret = secret.value;
        item.contentType = secret.contentType;
        QString path;
        {
            // One lock spans search and insert, so the chosen path cannot change in between.
            const QMutexLocker locker(&m_mutex);
            // Without replace the loop body never runs, and an item with equal attributes is added
            // beside the old one. With it the whole attribute maps must be equal: {user: a, type:
            // base64} does not replace {user: a}.
            for (auto it = m_items.begin(); replace && it != m_items.end(); ++it) {
                if (it->attributes == item.attributes) {
                    path = it.key();
                    break;
                }
            }
            // A replaced item keeps its path and uses up no number; a new one takes the next, as
            // in ".../login/1" and then ".../login/2".
            if (path.isEmpty())
                path = kFakeItemPrefix + QString::number(m_nextItem++);
            m_items.insert(path, item);
        }
        return message.createReply({QVariant::fromValue(fakePath(path)), QVariant::fromValue(fakePath(kFakeNoPrompt))});
    }
    if (member == QLatin1String("SearchItems"))
        return message.createReply(QVariant::fromValue(matching(qdbus_cast<FakeAttributes>(args.value(0)))));
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
}

QDBusMessage FakeSecretService::itemCall(const QDBusMessage &message, const QString &path)
{
    const QString member = message.member();
    // Held until the return, because the iterator found below is used for erasing and reading.
    const QMutexLocker locker(&m_mutex);
    const auto item = m_items.find(path);
    if (item == m_items.end())
        return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"), path);
    if (member == QLatin1String("Delete")) {
        m_items.erase(item);
        return message.createReply(QVariant::fromValue(fakePath(kFakeNoPrompt)));
    }
    if (member == QLatin1String("GetSecret")) {
        const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(message.arguments().value(0));
        FakeDBusSecret secret{session, {}, item->secret, item->contentType};
        return message.createReply(QVariant::fromValue(secret));
    }
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
}

QDBusMessage FakeSecretService::properties(const QDBusMessage &message, const QString &path)
{
    // An unknown item path gives an empty map, so GetAll answers with no properties while Get
    // fails with InvalidArgs.
    const QVariantMap all = propertiesOf(path);
    if (message.member() == QLatin1String("GetAll"))
        return message.createReply(all);
    if (message.member() == QLatin1String("Get")) {
        // Argument 0 is the interface name, which is not checked; argument 1 is the property.
        const QString name = message.arguments().value(1).toString();
        if (!all.contains(name))
            return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), name);
        return message.createReply(QVariant::fromValue(QDBusVariant(all.value(name))));
    }
    // Reached by Set and other members, so properties cannot be changed over the bus.
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"), path);
}

QVariantMap FakeSecretService::propertiesOf(const QString &path) const
{
    const QMutexLocker locker(&m_mutex);
    if (path == kFakeRoot)
        return {{QStringLiteral("Collections"), QVariant::fromValue(QList<QDBusObjectPath>{fakePath(kFakeCollection)})}};
    if (path == kFakeCollection || path.startsWith(kFakeAliasPrefix)) {
        QList<QDBusObjectPath> items;
        for (const QString &item : m_items.keys())
            items.append(fakePath(item));
        return {{QStringLiteral("Items"), QVariant::fromValue(items)},
                {QStringLiteral("Label"), QStringLiteral("Login")},
                {QStringLiteral("Locked"), false},
                {QStringLiteral("Created"), QVariant::fromValue(quint64(0))},
                {QStringLiteral("Modified"), QVariant::fromValue(quint64(0))}};
    }
    const auto item = m_items.constFind(path);
    if (item == m_items.constEnd())
        return {};
    return {{QStringLiteral("Locked"), false},
            {QStringLiteral("Attributes"), QVariant::fromValue(item->attributes)},
            {QStringLiteral("Label"), item->label},
            {QStringLiteral("Created"), QVariant::fromValue(quint64(0))},
            {QStringLiteral("Modified"), QVariant::fromValue(quint64(0))}};
}

// An item matches when it has all wanted attributes; extra ones do not matter. {user: a} finds an
// item with {user: a, type: base64}, and an empty request finds every item.
QList<QDBusObjectPath> FakeSecretService::matching(const QMap<QString, QString> &attributes) const
{
    const QMutexLocker locker(&m_mutex);
    QList<QDBusObjectPath> found;
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
        bool all = true;
        // value() answers an empty string for a missing key, so contains() is needed to tell an
        // absent attribute from one stored as empty.
        for (auto wanted = attributes.constBegin(); wanted != attributes.constEnd() && all; ++wanted)
            all = it->attributes.value(wanted.key()) == wanted.value() && it->attributes.contains(wanted.key());
        if (all)
            found.append(fakePath(it.key()));
    }
    return found;
}

} // namespace zelvo::test
