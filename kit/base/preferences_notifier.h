#pragma once

#include <QObject>
#include <QString>

#include <atomic>

namespace zelvo {

/// Announces the keys of one `Preferences` store that a write or a removal changed. It lives on the GUI thread
/// (the application's main thread): a change made on any other thread is announced there, on a later turn of its
/// event loop, so a widget can connect with itself as the context and be sure to run on its own thread.
///
/// A write of the value already stored announces nothing, nor does the removal of an absent key.
class PreferencesNotifier final : public QObject
{
    Q_OBJECT
public:
    explicit PreferencesNotifier(QObject *parent = nullptr);
    ~PreferencesNotifier() override;

    /// Emits `changed` on the notifier's thread: at once from that thread, queued from any other. Nothing is queued
    /// while nobody listens.
    void announce(const QString &key);

    /// Ends a notifier owned by a store that ends on any thread. On its own thread, or with no announcement queued
    /// to it, it is deleted at once; otherwise it is deleted on its own thread, after the announcements queued to it
    /// (deleting it here could race their delivery there, or drop them).
    static void release(PreferencesNotifier *notifier);

Q_SIGNALS:
    void changed(const QString &key);

private:
    /// An announcement was queued to the notifier's thread from another one.
    std::atomic<bool> m_queuedAcrossThreads{false};
};

} // namespace zelvo
