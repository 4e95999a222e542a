/*
 * Reads the stored language generation and the re-analysis queue from the database, and keeps the
 * claims on queued files in a set shared by the whole process. Calls that take a Database run
 * inside the caller's access, so a check can share a transaction with the write it guards. Calls
 * that take a DatabaseQueue open their own read, and their answer may be outdated once it returns.
 * Claims exist in memory only, so they exclude runs in this process and no others.
 */
#include "kit/understanding/understanding_language_gate.h"

#include "kit/base/error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <QSet>

#include <mutex>

namespace zelvo {

namespace {

class UlgStaleGeneration final : public Error
{
public:
    UlgStaleGeneration() : Error(std::string("stale content-language generation")) {}
};

struct UlgClaims
{
    std::mutex mutex;
    // Queue address and file id together, so the same id in two databases does not collide.
    QSet<QPair<quintptr, QString>> keys;
};

UlgClaims &ulgClaims()
{
    static UlgClaims claims;
    return claims;
}

} // namespace

QString UnderstandingLanguageGate::generation(Database &db)
{
    const std::optional<SqlValue> value =
        db.fetchScalar(QStringLiteral("SELECT value FROM app_meta WHERE key = 'ai_language_generation'"));
    // A missing row and a NULL both read as "initial", so isCurrent accepts "initial" until a
    // value is stored.
    return value && !value->isNull() ? value->toText() : QStringLiteral("initial");
}

bool UnderstandingLanguageGate::isEligiblePending(Database &db, const QString &refId)
{
    // The join drops queue entries whose file reference row is gone; isPending reads the queue
    // alone and still reports those.
    const std::optional<SqlValue> value = db.fetchScalar(
        QStringLiteral("SELECT EXISTS(SELECT 1 FROM ai_language_updates u\nJOIN file_refs f ON f.id = u.file_ref_id\n"
                       "WHERE u.file_ref_id = ? AND f.status NOT IN ('trashed', 'excluded', 'missing'))"),
        {SqlValue(refId)});
    return value && value->toInt64() != 0;
}

bool UnderstandingLanguageGate::isPending(DatabaseQueue &db, const QString &refId)
{
    return db.read([&](Database &database) {
        const std::optional<SqlValue> value = database.fetchScalar(
            QStringLiteral("SELECT EXISTS(SELECT 1 FROM ai_language_updates WHERE file_ref_id = ?)"), {SqlValue(refId)});
        return value && value->toInt64() != 0;
    });
}

bool UnderstandingLanguageGate::isCurrent(DatabaseQueue &db, const QString &wanted)
{
    return db.read([&](Database &database) { return generation(database) == wanted; });
}

void UnderstandingLanguageGate::throwStaleGeneration()
{
    throw UlgStaleGeneration();
}

std::shared_ptr<void> UnderstandingLanguageGate::claim(DatabaseQueue *db, const QString &refId)
{
    Q_ASSERT(db);
    const QPair<quintptr, QString> key{quintptr(db), refId};
    UlgClaims &claims = ulgClaims();
    {
        std::lock_guard lock(claims.mutex);
        if (claims.keys.contains(key))
            return nullptr;
        claims.keys.insert(key);
    }
    struct UlgClaim
    {
        QPair<quintptr, QString> key;
        ~UlgClaim()
        {
            // Runs on whichever thread drops the last reference, hence the lock.
            UlgClaims &held = ulgClaims();
            std::lock_guard lock(held.mutex);
            held.keys.remove(key);
        }
    };
    auto claimed = std::make_shared<UlgClaim>();
    claimed->key = key;
    // The shared_ptr<void> keeps the deleter made for UlgClaim, so the destructor still releases
    // the key.
    return claimed;
}

} // namespace zelvo
