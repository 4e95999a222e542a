/*
 * Keeps recent moves in the order they were recorded and replays them over an old path to find
 * where its item is now. A lookup tries the path as written first, then with its folder resolved.
 * A mutex guards the list and is not held while the disk is touched.
 */
#include "kit/fileref/recent_file_moves.h"

#include "kit/base/clock.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/resolved_folder_path.h"

#include <QDir>

namespace zelvo {

RecentFileMoves::RecentFileMoves(std::shared_ptr<Clock> clock, std::chrono::milliseconds lifetime)
    : m_clock(clock ? std::move(clock) : Clock::system()), m_lifetime(lifetime.count())
{
}

RecentFileMoves::~RecentFileMoves() = default;

const std::shared_ptr<RecentFileMoves> &RecentFileMoves::shared()
{
    static const auto instance = std::make_shared<RecentFileMoves>();
    return instance;
}

void RecentFileMoves::installForBookmarks()
{
    BookmarkRef::setMovedPathLookup([](const QString &oldPath) { return shared()->currentPath(oldPath); });
}

void RecentFileMoves::record(const QString &from, const QString &to)
{
    if (from.isEmpty() || to.isEmpty() || from == to)
        return;
    const qint64 now = m_clock->monotonicMilliseconds();
    std::lock_guard lock(m_mutex);
    // Every move gets the same lifetime, so the oldest are in front; at capacity the front one
    // goes even if unexpired.
    while (!m_moves.empty() && (m_moves.front().expiresAt <= now || m_moves.size() >= capacity))
        m_moves.pop_front();
    m_moves.push_back({QDir::cleanPath(from), QDir::cleanPath(to), now + m_lifetime});
}

std::optional<QString> RecentFileMoves::currentPath(const QString &oldPath) const
{
    const QString literal = QDir::cleanPath(oldPath);
    const qint64 now = m_clock->monotonicMilliseconds();
    if (const auto found = follow(literal, now))
        return found;
    const QString resolved = withResolvedFolder(literal);
    return resolved == literal ? std::nullopt : follow(resolved, now);
}

std::optional<QString> RecentFileMoves::follow(const QString &path, qint64 now) const
{
    std::lock_guard lock(m_mutex);
    QString current = path;
    bool moved = false;
    // Order matters, as each move applies to the result of the earlier ones: with "/a" to "/b",
    // then "/b/x" to "/c/x", the path "/a/x" becomes "/b/x" and then "/c/x".
    for (const Move &move : m_moves) {
        if (move.expiresAt <= now)
            continue;
        if (current == move.from) {
            current = move.to;
            // Below, `current` starts with `move.from` without equalling it, so it is longer and
            // `at` stays in range; the slash test keeps "/ab" from counting as inside "/a".
            moved = true;
        } else if (current.startsWith(move.from) && current.at(move.from.size()) == QLatin1Char('/')
                   && move.from.size() > 1) {
            current = move.to + current.mid(move.from.size());
            moved = true;
        }
    }
    // An item moved away and back yields its old path, not nothing.
    return moved ? std::optional<QString>(current) : std::nullopt;
}

} // namespace zelvo
