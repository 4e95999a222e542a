#include "kit/base/preferences.h"

#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences_notifier.h"
#include "kit/base/version.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

#include <map>
#include <mutex>
#include <utility>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcPreferences, "ai.zelvo.app.preferences")

std::mutex g_standardMutex;
std::shared_ptr<Preferences> g_standard;

// Whether writing `written` over `stored` leaves the stored value as it was. A value read back from the file is
// text ("true", "5") while the one written may be a bool or a number, so values of different types compare by
// their text form.
bool preferencesSameValue(const QVariant &stored, const QVariant &written)
{
    if (stored.isValid() != written.isValid())
        return false;
    if (!stored.isValid())
        return true;
    if (stored.metaType() == written.metaType())
        return stored == written;
    const bool storedIsText = stored.metaType().id() == QMetaType::QString;
    const bool writtenIsText = written.metaType().id() == QMetaType::QString;
    if (storedIsText == writtenIsText)
        return stored == written;
    if (!stored.canConvert<QString>() || !written.canConvert<QString>())
        return false;
    return stored.toString() == written.toString();
}

} // namespace

/// What the memory holds and what the file still lacks. Shared with the write tasks, which may outlive the store.
struct Preferences::State
{
    /// What the file still lacks of one key: the key (with every key under it) removed, then the value written.
    struct PendingChange
    {
        bool removeFirst = false;
        std::optional<QVariant> value;
    };

    QString filePath;
    QThreadPool *writerPool = nullptr;

    mutable std::mutex mutex; // guards everything below
    QVariantMap values;
    /// The changes not yet handed to a write, by key, applied in key order (a group's key before its keys).
    std::map<QString, PendingChange> pending;
    /// A write task is queued and has not yet taken `pending`.
    bool writeQueued = false;
    /// The last write failed: the next one writes every value, as the changes it lost are not known to the file.
    bool rewriteAll = false;
    bool lastWriteFailed = false;
    quint64 fileWrites = 0;

    /// Held while the file is written: one write at a time, in the order the changes were taken.
    std::mutex fileMutex;
};

namespace {

/// The pool whose one thread writes the preference files, in the order their changes were made.
QThreadPool &preferenceWritesPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("preference-writes"), QThread::InheritPriority, 1);
    return pool;
}

/// Whether `key` is as QSettings stores it: no slash at either end, no empty group between two slashes.
bool isNormalKey(QStringView key)
{
    return !key.startsWith(u'/') && !key.endsWith(u'/') && !key.contains(u"//");
}

/// The key as QSettings stores it. A key that is so already (as nearly every key the application asks for) is
/// answered as it is, sharing its text: a read allocates nothing.
QString normalizedKey(const QString &key)
{
    if (isNormalKey(key))
        return key;
    QString normalized;
    normalized.reserve(key.size());
    for (const QChar c : key) {
        if (c == u'/' && (normalized.isEmpty() || normalized.endsWith(u'/')))
            continue;
        normalized.append(c);
    }
    if (normalized.endsWith(u'/'))
        normalized.chop(1);
    return normalized;
}

/// Whether `key` is `group` or lies under it; every key lies under the empty group.
bool isInGroup(const QString &key, const QString &group)
{
    if (group.isEmpty() || key == group)
        return true;
    return key.size() > group.size() && key.startsWith(group) && key.at(group.size()) == u'/';
}

template<typename Iterator>
const QString &keyAt(const Iterator &it)
{
    if constexpr (requires { it.key(); })
        return it.key();
    else
        return it->first;
}

/// Walks the entries of `map` (a QMap or a std::map keyed by QString) that are `group` or lie under it, in key
/// order. The keys that start with the group's name lie together in key order, those under it among them ("g-x"
/// sorts between "g" and "g/x"), so the walk starts at the group's name and ends at the first key that does not
/// start with it. With `Erase`, erases every such entry and answers whether there was one; without, answers at the
/// first one found.
template<bool Erase, typename Map>
bool walkGroup(Map &map, const QString &group)
{
    auto it = [&] {
        if constexpr (requires { map.lowerBound(group); })
            return map.lowerBound(group);
        else
            return map.lower_bound(group);
    }();
    bool found = false;
    while (it != map.end() && (group.isEmpty() || keyAt(it).startsWith(group))) {
        if (!isInGroup(keyAt(it), group)) {
            ++it;
            continue;
        }
        if constexpr (Erase) {
            found = true;
            it = map.erase(it);
        } else {
            return true;
        }
    }
    return found;
}

/// Whether `map` holds `group` or a key under it.
bool holdsGroup(const QVariantMap &map, const QString &group) { return walkGroup<false>(map, group); }

/// Erases `group` and every key under it.
template<typename Map>
void eraseGroup(Map &map, const QString &group)
{
    walkGroup<true>(map, group);
}

/// Every value of the settings' file, by key.
QVariantMap readAll(const QSettings &settings)
{
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

/// Applies the changes (or, with `everything`, puts every value in place of what the file holds) to the file and
/// writes it; answers how the write went.
QSettings::Status writeFile(const QString &filePath, const std::map<QString, Preferences::State::PendingChange> &changes,
                            const std::optional<QVariantMap> &everything)
{
    QSettings settings(filePath, QSettings::IniFormat);
    if (everything) {
        settings.clear();
        for (auto it = everything->cbegin(); it != everything->cend(); ++it)
            settings.setValue(it.key(), it.value());
    } else {
        for (const auto &[key, change] : changes) {
            if (change.removeFirst)
                settings.remove(key);
            if (change.value)
                settings.setValue(key, *change.value);
        }
    }
    // QSettings writes a new file beside the old one and renames it into place once it is on disk.
    settings.sync();
    return settings.status();
}

/// Notes a write that ended; after a failed one the next write writes every value again.
void noteWrite(Preferences::State &state, bool written)
{
    const std::lock_guard lock(state.mutex);
    ++state.fileWrites;
    state.lastWriteFailed = !written;
    if (!written)
        state.rewriteAll = true;
}

/// Writes what `state` has not yet written: the changes taken now, or every value after a failed write. With
/// nothing changed since a failed write, writes again only when `retryFailed`. Returns once the file is written or
/// its write failed; never holds the state's lock while it waits for the disk.
void writePending(Preferences::State &state, bool retryFailed)
{
    const std::lock_guard fileLock(state.fileMutex);
    std::map<QString, Preferences::State::PendingChange> changes;
    std::optional<QVariantMap> everything;
    {
        const std::lock_guard lock(state.mutex);
        // From here on a change needs a write of its own: this one has taken what there is.
        state.writeQueued = false;
        if (state.pending.empty() && !(state.rewriteAll && retryFailed))
            return;
        changes.swap(state.pending);
        if (std::exchange(state.rewriteAll, false))
            everything = state.values;
    }
    QSettings::Status status = QSettings::AccessError;
    try {
        status = writeFile(state.filePath, changes, everything);
    } catch (...) {
        // The changes taken are not in the file: the next write writes them with every other value.
        noteWrite(state, false);
        throw;
    }
    noteWrite(state, status == QSettings::NoError);
    if (status != QSettings::NoError) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("[Preferences] could not write %1 (%2): the values stay in memory and are written again "
                              "with the next change")
                   .arg(state.filePath,
                        status == QSettings::AccessError ? QStringLiteral("no access") : QStringLiteral("format error"));
    }
}

/// Has a write of the state's changes queued on its pool, unless one is queued already. Called with the lock held.
void queueWriteLocked(const std::shared_ptr<Preferences::State> &state)
{
    if (std::exchange(state->writeQueued, true))
        return;
    NamedPools::start(*state->writerPool, [weak = std::weak_ptr<Preferences::State>(state)] {
        // A store that is gone wrote its changes as it ended.
        const std::shared_ptr<Preferences::State> living = weak.lock();
        if (!living)
            return;
        try {
            writePending(*living, false);
        } catch (...) {
            logCaughtException(lcPreferences(), "Preferences", QStringLiteral("writing %1").arg(living->filePath));
        }
    });
}

} // namespace

Preferences::Preferences(const QString &filePath) : Preferences(filePath, preferenceWritesPool()) {}

Preferences::Preferences(const QString &filePath, QThreadPool &writerPool)
    : m_state(std::make_shared<State>())
    , m_notifier(new PreferencesNotifier)
{
    Q_ASSERT(writerPool.maxThreadCount() == 1);
    m_state->writerPool = &writerPool;
    const QSettings settings(filePath, QSettings::IniFormat);
    m_state->filePath = settings.fileName();
    m_state->values = readAll(settings);
}

Preferences::~Preferences()
{
    try {
        sync();
    } catch (...) {
        logCaughtException(lcPreferences(), "Preferences", QStringLiteral("writing %1 at its end").arg(m_state->filePath));
    }
}

void Preferences::NotifierRelease::operator()(PreferencesNotifier *notifier) const
{
    PreferencesNotifier::release(notifier);
}

Preferences &Preferences::standard()
{
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_shared<Preferences>(domainFilePath(QString::fromLatin1(kApplicationIdentifier)));
    return *g_standard;
}

void Preferences::setStandardForTesting(std::shared_ptr<Preferences> preferences)
{
    std::lock_guard lock(g_standardMutex);
    g_standard = std::move(preferences);
}

QString Preferences::domainFilePath(const QString &domain)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(domain + QStringLiteral(".conf"));
}

std::optional<QVariantMap> Preferences::persistentDomain(const QString &domain)
{
    const QString path = domainFilePath(domain);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return readAll(QSettings(path, QSettings::IniFormat));
}

QString Preferences::filePath() const
{
    return m_state->filePath; // set once, when the store is made
}

bool Preferences::contains(const QString &key) const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->values.contains(normalizedKey(key));
}

QVariant Preferences::value(const QString &key, const QVariant &defaultValue) const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->values.value(normalizedKey(key), defaultValue);
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    const QString stored = normalizedKey(key);
    {
        const std::lock_guard lock(m_state->mutex);
        const auto found = m_state->values.constFind(stored);
        if (found != m_state->values.cend() && preferencesSameValue(*found, value))
            return;
        m_state->values.insert(stored, value);
        m_state->pending[stored].value = value;
        queueWriteLocked(m_state);
    }
    // Outside the lock: a listener called at once may read the store.
    m_notifier->announce(stored);
}

void Preferences::remove(const QString &key)
{
    const QString group = normalizedKey(key);
    {
        const std::lock_guard lock(m_state->mutex);
        const bool stored = m_state->values.contains(group);
        if (!holdsGroup(m_state->values, group))
            return;
        eraseGroup(m_state->values, group);
        // The removal takes the place of the changes it undoes; a later write under the group comes after it.
        eraseGroup(m_state->pending, group);
        m_state->pending[group] = State::PendingChange{true, std::nullopt};
        queueWriteLocked(m_state);
        if (!stored)
            return;
    }
    m_notifier->announce(group);
}

QStringList Preferences::keys() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->values.keys();
}

bool Preferences::boolValue(const QString &key, bool defaultValue) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return defaultValue;
    // INI files give back "true"/"false" text; QVariant converts both that and numbers.
    return stored.toBool();
}

QString Preferences::stringValue(const QString &key, const QString &defaultValue) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toString() : defaultValue;
}

void Preferences::sync()
{
    // Written here rather than waited for on the pool: the pool may be held by a long write of another store.
    writePending(*m_state, true);
}

quint64 Preferences::fileWriteCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->fileWrites;
}

bool Preferences::lastWriteFailed() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->lastWriteFailed;
}

} // namespace zelvo
