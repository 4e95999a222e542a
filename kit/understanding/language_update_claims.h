#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace zelvo {

class DatabaseQueue;

/// Which queued files an understanding run is working on, so that at most one run at a time re-analyses a file of
/// the language-update queue. Claims are per database queue object and file: two databases open in one process
/// never block each other's files. Thread-safe; the lock is held only for the set operation.
class LanguageUpdateClaims final
{
public:
    struct Key
    {
        /// Compared by identity, never dereferenced.
        const DatabaseQueue *database = nullptr;
        QString refID;

        friend bool operator==(const Key &, const Key &) = default;
    };

    /// Held while the file is analysed and written; destroying the last holder releases the file, once, on any
    /// thread. A claim may outlive the claims object that made it (releasing then does nothing).
    class Claim final
    {
    public:
        explicit Claim(std::function<void()> releaseAction) : m_releaseAction(std::move(releaseAction)) {}
        ~Claim();
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;

    private:
        std::function<void()> m_releaseAction;
    };

    LanguageUpdateClaims();
    ~LanguageUpdateClaims();
    LanguageUpdateClaims(const LanguageUpdateClaims &) = delete;
    LanguageUpdateClaims &operator=(const LanguageUpdateClaims &) = delete;

    /// The process's claims.
    static LanguageUpdateClaims &shared();

    /// The claim of the file of this database, or null when a run already holds it.
    std::shared_ptr<Claim> claim(const DatabaseQueue *db, const QString &refID);
    /// Whether the file of this database is claimed now.
    bool isClaimed(const DatabaseQueue *db, const QString &refID) const;

private:
    struct Keys;
    std::shared_ptr<Keys> m_keys;
};

size_t qHash(const LanguageUpdateClaims::Key &key, size_t seed = 0) noexcept;

} // namespace zelvo
