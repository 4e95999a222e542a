#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class ModelSettings;

/// The GUI thread's way to the keys: reads and writes run one after another on a worker, and their answers come back
/// as queued calls on the application thread, where the queue lives, so that nothing there waits on the keychain. Writes to one account are
/// coalesced, newest wins: a write still waiting when a newer one for the same account arrives is dropped, and only
/// the newest one's callback runs. Answers for a queue that is gone are dropped; a queue that goes does not wait for
/// its work (the keychain may need this thread's event loop to answer it).
class ModelKeyQueue final : public QObject
{
    Q_OBJECT

public:
    /// `settings` must outlive the queue's work.
    explicit ModelKeyQueue(std::shared_ptr<const ModelSettings> settings, QObject *parent = nullptr);
    ~ModelKeyQueue() override;

    /// The keys of the accounts "text" and "vision" (none when absent or unreadable).
    void readKeys(std::function<void(std::optional<QString> text, std::optional<QString> vision)> done);
    /// Stores a non-empty key, or clears the account for an empty one; `done` learns whether it took effect.
    void write(const QString &account, const QString &key, std::function<void(bool tookEffect)> done);
    /// Blocks until the queued work is done (tests and shutdown); on the application thread its event loop turns
    /// meanwhile, so the keychain can answer, and the answers' callbacks may run.
    void waitForIdle();
    /// For the application's quit, on its thread: lets every queue's work finish (for at most `waitMs`), turning the
    /// event loop meanwhile, so that a key committed on the way out still reaches the keychain before it closes.
    static void finishAll(int waitMs = 3000);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace zelvo
