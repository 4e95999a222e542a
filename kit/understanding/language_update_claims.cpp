/*
 * Keeps a mutex-guarded set of database-and-file pairs. `claim` inserts a pair and hands back a
 * shared handle whose destructor runs a callback that removes it again, so the pair stays claimed
 * for as long as a copy of the handle lives.
 */
#include "kit/understanding/language_update_claims.h"

#include <QSet>

namespace zelvo {

struct LanguageUpdateClaims::Keys
{
    std::mutex lock;
    QSet<Key> keys;
};

size_t qHash(const LanguageUpdateClaims::Key &key, size_t seed) noexcept
{
    return qHashMulti(seed, quintptr(key.database), key.refID);
}

LanguageUpdateClaims::Claim::~Claim()
{
    if (m_releaseAction)
        m_releaseAction();
}

LanguageUpdateClaims::LanguageUpdateClaims() : m_keys(std::make_shared<Keys>()) {}

LanguageUpdateClaims::~LanguageUpdateClaims() = default;

LanguageUpdateClaims &LanguageUpdateClaims::shared()
{
    static LanguageUpdateClaims claims;
    return claims;
}

std::shared_ptr<LanguageUpdateClaims::Claim> LanguageUpdateClaims::claim(const DatabaseQueue *db,
                                                                         const QString &refID)
{
    Q_ASSERT(db);
    const Key key{db, refID};
    {
        // The lookup and the insertion share one lock: were it released in between, two threads
        // could both find the pair absent and both get a claim.
        std::lock_guard guard(m_keys->lock);
        if (m_keys->keys.contains(key))
            return nullptr;
        m_keys->keys.insert(key);
    }
    // The release holds the set weakly: a claim kept past the claims object releases nothing.
    return std::make_shared<Claim>([weakKeys = std::weak_ptr<Keys>(m_keys), key] {
        // The temporary strong reference keeps the mutex alive until the guard below has unlocked
        // it.
        if (const std::shared_ptr<Keys> keys = weakKeys.lock()) {
            std::lock_guard guard(keys->lock);
            keys->keys.remove(key);
        }
    });
}

bool LanguageUpdateClaims::isClaimed(const DatabaseQueue *db, const QString &refID) const
{
    std::lock_guard guard(m_keys->lock);
    return m_keys->keys.contains(Key{db, refID});
}

} // namespace zelvo
