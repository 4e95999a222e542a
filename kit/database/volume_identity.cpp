#include "kit/database/volume_identity.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zelvo {

namespace {

std::optional<QByteArray> realPath(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return QByteArray(resolved.get());
}

// Undoes the octal escapes ("\040" for a space) the kernel writes into fields of the mount table.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

// The mount sources of the mount-table entries whose device is `device`.
std::vector<QByteArray> mountSources(const QString &mountInfoPath, dev_t device)
{
    std::vector<QByteArray> sources;
    QFile file(mountInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return sources;
    const QByteArray wanted = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    for (const QByteArray &line : file.readAll().split('\n')) {
        // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields[2] != wanted)
            continue;
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (separator < 0 || separator + 2 >= fields.size())
            continue;
        sources.push_back(unescapeMountField(fields[separator + 2]));
    }
    return sources;
}

} // namespace

struct SystemVolumeIdentityResolver::Cache
{
    struct Entry
    {
        std::optional<QString> uuid;
        std::chrono::steady_clock::time_point readAt;
    };
    // Short enough that a volume mounted or reformatted meanwhile is seen almost at once.
    static constexpr std::chrono::seconds kLifetime{2};

    std::mutex mutex;
    std::unordered_map<quint64, Entry> entries;
};

SystemVolumeIdentityResolver::SystemVolumeIdentityResolver(QString mountInfoPath, QString byUuidFolder)
    : m_mountInfoPath(std::move(mountInfoPath)), m_byUuidFolder(std::move(byUuidFolder)),
      m_cache(std::make_shared<Cache>())
{
}

std::optional<QString> SystemVolumeIdentityResolver::uuid(const QString &path) const
{
    struct stat fileInfo {};
    if (::stat(QFile::encodeName(path).constData(), &fileInfo) != 0)
        return std::nullopt;
    const quint64 device = quint64(fileInfo.st_dev);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_cache->mutex);
        const auto it = m_cache->entries.find(device);
        if (it != m_cache->entries.end() && now - it->second.readAt < Cache::kLifetime)
            return it->second.uuid;
    }
    std::optional<QString> found = uuidOfDevice(device);
    std::lock_guard lock(m_cache->mutex);
    m_cache->entries[device] = Cache::Entry{found, now};
    return found;
}

std::optional<QString> SystemVolumeIdentityResolver::uuidOfDevice(quint64 device) const
{
    struct stat fileInfo {};
    fileInfo.st_dev = dev_t(device);

    // The mount table names the device a file system was mounted from; its resolved path is what the by-uuid links
    // point at. File systems like btrfs report an anonymous device number, so the table is the only bridge there.
    std::vector<QByteArray> sourceDevices;
    for (const QByteArray &source : mountSources(m_mountInfoPath, fileInfo.st_dev)) {
        if (!source.startsWith('/'))
            continue;
        if (std::optional<QByteArray> resolved = realPath(source))
            sourceDevices.push_back(*resolved);
    }

    const QDir folder(m_byUuidFolder);
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QByteArray link = QFile::encodeName(folder.filePath(name));
        const std::optional<QByteArray> target = realPath(link);
        if (!target)
            continue;
        if (std::find(sourceDevices.begin(), sourceDevices.end(), *target) != sourceDevices.end())
            return name;
        // Where the table names no usable source ("/dev/root"), the block device itself still carries the number.
        struct stat deviceInfo {};
        if (::stat(target->constData(), &deviceInfo) == 0 && S_ISBLK(deviceInfo.st_mode)
            && deviceInfo.st_rdev == fileInfo.st_dev)
            return name;
    }
    return std::nullopt;
}

namespace {

struct ProcessResolver
{
    std::mutex mutex;
    std::shared_ptr<const VolumeIdentityResolver> resolver = std::make_shared<SystemVolumeIdentityResolver>();
};

ProcessResolver &processResolver()
{
    // Never destroyed: a thread still asking for a volume while the process ends finds it whole.
    static auto *process = new ProcessResolver;
    return *process;
}

} // namespace

std::optional<QString> VolumeIdentity::uuid(const QString &path)
{
    const std::shared_ptr<const VolumeIdentityResolver> active = resolver();
    try {
        return active->uuid(path);
    } catch (...) {
        // A volume without a readable identity is described by its device alone.
        logCaughtException(lcDatabase(), "VolumeIdentity", QStringLiteral("no volume UUID for %1").arg(path));
        return std::nullopt;
    }
}

std::shared_ptr<const VolumeIdentityResolver> VolumeIdentity::resolver()
{
    ProcessResolver &process = processResolver();
    std::lock_guard lock(process.mutex);
    return process.resolver;
}

std::shared_ptr<const VolumeIdentityResolver>
VolumeIdentity::setResolver(std::shared_ptr<const VolumeIdentityResolver> resolver)
{
    if (!resolver)
        resolver = std::make_shared<SystemVolumeIdentityResolver>();
    ProcessResolver &process = processResolver();
    std::lock_guard lock(process.mutex);
    std::swap(process.resolver, resolver);
    return resolver;
}

} // namespace zelvo
