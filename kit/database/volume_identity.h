#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

/// Finds the UUID of the file system that holds a path. Behind an interface so that tests do not depend on the
/// machine's disks.
class VolumeIdentityResolver
{
public:
    virtual ~VolumeIdentityResolver() = default;
    /// The volume UUID of the file system holding `path`, or nothing (no such path, no UUID). Never throws.
    virtual std::optional<QString> uuid(const QString &path) const = 0;
};

/// The real resolver: the file's device is matched against the mount table ("/proc/self/mountinfo") and the links
/// of "/dev/disk/by-uuid". File systems without a block device of their own (tmpfs, overlay, network mounts) have
/// no UUID. Both locations can be replaced for tests. An answer is kept per device for two seconds, so that staging
/// many files of one volume reads the mount table once rather than once per file.
class SystemVolumeIdentityResolver final : public VolumeIdentityResolver
{
public:
    explicit SystemVolumeIdentityResolver(QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                                          QString byUuidFolder = QStringLiteral("/dev/disk/by-uuid"));

    std::optional<QString> uuid(const QString &path) const override;

private:
    struct Cache;

    std::optional<QString> uuidOfDevice(quint64 device) const;

    QString m_mountInfoPath;
    QString m_byUuidFolder;
    std::shared_ptr<Cache> m_cache;
};

/// The volume UUID of a path, through the process-wide resolver.
class VolumeIdentity final
{
public:
    VolumeIdentity() = delete;

    /// The UUID text of the volume holding `path`, or nothing when it cannot be read. Never throws.
    static std::optional<QString> uuid(const QString &path);

    /// The resolver `uuid` uses (the system one unless replaced).
    static std::shared_ptr<const VolumeIdentityResolver> resolver();
    /// Replaces the resolver; nullptr restores the system one. Returns the previous one.
    static std::shared_ptr<const VolumeIdentityResolver>
    setResolver(std::shared_ptr<const VolumeIdentityResolver> resolver);
};

/// Installs a resolver for the lifetime of the object (tests), then puts the previous one back.
class ScopedVolumeIdentityResolver final
{
public:
    explicit ScopedVolumeIdentityResolver(std::shared_ptr<const VolumeIdentityResolver> resolver)
        : m_previous(VolumeIdentity::setResolver(std::move(resolver)))
    {
    }
    ~ScopedVolumeIdentityResolver() { VolumeIdentity::setResolver(std::move(m_previous)); }
    ScopedVolumeIdentityResolver(const ScopedVolumeIdentityResolver &) = delete;
    ScopedVolumeIdentityResolver &operator=(const ScopedVolumeIdentityResolver &) = delete;

private:
    std::shared_ptr<const VolumeIdentityResolver> m_previous;
};

} // namespace zelvo
