#pragma once

#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvo {

class Clock;

/// The moves and renames that folder watchers saw recently (both ends of a rename inside the watched trees). A
/// bookmark whose file left its path and its folder is looked up here, so that a file moved into another watched
/// folder, or inside a renamed folder, is followed instead of being marked missing. Bounded in time and size;
/// thread-safe. Callers check the identity of the file found at the answer.
class RecentFileMoves final
{
public:
    static constexpr std::chrono::milliseconds defaultLifetime{std::chrono::minutes(10)};
    static constexpr size_t capacity = 20000;

    /// `clock` measures expiry; empty means `Clock::system()`.
    explicit RecentFileMoves(std::shared_ptr<Clock> clock = {}, std::chrono::milliseconds lifetime = defaultLifetime);
    ~RecentFileMoves();
    RecentFileMoves(const RecentFileMoves &) = delete;
    RecentFileMoves &operator=(const RecentFileMoves &) = delete;

    /// The application's record, fed by every watcher and read when bookmarks are resolved.
    static const std::shared_ptr<RecentFileMoves> &shared();
    /// Lets bookmark resolution consult `shared()` (replacing any other lookup installed there).
    static void installForBookmarks();

    /// Records that the item at `from` (a file or a folder) is now at `to`.
    void record(const QString &from, const QString &to);
    /// Where the item that was at `oldPath` is now, following in order every later move of it or of a folder above
    /// it; nothing when no recorded move concerns it.
    std::optional<QString> currentPath(const QString &oldPath) const;

private:
    struct Move
    {
        QString from;
        QString to;
        qint64 expiresAt;
    };

    std::optional<QString> follow(const QString &path, qint64 now) const;

    std::shared_ptr<Clock> m_clock;
    qint64 m_lifetime;
    mutable std::mutex m_mutex;
    std::deque<Move> m_moves;
};

} // namespace zelvo
