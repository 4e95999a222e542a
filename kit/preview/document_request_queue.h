#pragma once

#include "kit/preview/document_preview_error.h"
#include "kit/preview/document_resources.h"

#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace zelvo {

/// Answers the scheme requests of one document off the GUI thread, one after another in the order they came, and
/// hands each answer back on the thread this object lives on, unless the request was stopped meanwhile: a stopped
/// request is never answered. Lives on the GUI thread.
class DocumentRequestQueue final : public QObject
{
    Q_OBJECT

public:
    /// What a request gets: the answer, or why it failed.
    struct Outcome
    {
        std::optional<DocumentResources::Answer> answer;
        std::optional<DocumentPreviewError> error;
    };
    using Reply = std::function<void(const Outcome &)>;

    explicit DocumentRequestQueue(const QString &file, QObject *parent = nullptr);
    ~DocumentRequestQueue() override;

    const DocumentResources &resources() const { return *m_resources; }

    /// Starts answering `url` as request `id` (unique among the active ones); `reply` runs later on this object's
    /// thread, once, unless `stop(id)` comes first or this object is gone.
    void start(quint64 id, const QUrl &url, Reply reply);
    /// Forgets request `id`: work already queued still runs, its answer is dropped.
    void stop(quint64 id);
    bool isActive(quint64 id) const { return m_active.contains(id); }

    /// The one-thread pool every document's requests are read on.
    static QThreadPool &pool();

private:
    std::shared_ptr<const DocumentResources> m_resources;
    QSet<quint64> m_active;
};

} // namespace zelvo
