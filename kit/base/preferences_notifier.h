#pragma once

#include <QObject>
#include <QString>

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

    /// Emits `changed` on the notifier's thread: at once from that thread, queued from any other.
    void announce(const QString &key);

Q_SIGNALS:
    void changed(const QString &key);
};

} // namespace zelvo
