#include "kit/preview/document_request_queue.h"

#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcDocumentPreview, "ai.zelvo.document-preview")

DocumentRequestQueue::Outcome answerOf(const DocumentResources &resources, const QUrl &url)
{
    try {
        return {resources.answer(url), std::nullopt};
    } catch (const DocumentPreviewError &error) {
        return {std::nullopt, error};
    } catch (...) {
        logCaughtException(lcDocumentPreview(), "DocumentRequestQueue", QStringLiteral("answering a request"));
        return {std::nullopt, DocumentPreviewError(DocumentPreviewError::Case::Unreadable, url.toString())};
    }
}

} // namespace

DocumentRequestQueue::DocumentRequestQueue(const QString &file, QObject *parent)
    : QObject(parent)
    , m_resources(std::make_shared<const DocumentResources>(file))
{
}

DocumentRequestQueue::~DocumentRequestQueue() = default;

QThreadPool &DocumentRequestQueue::pool()
{
    // One thread: requests are read in the order they arrived, and a large file holds up no more than one thread.
    static QThreadPool &documentPool = NamedPools::create(QStringLiteral("document-preview"),
                                                          QThread::NormalPriority, 1);
    return documentPool;
}

void DocumentRequestQueue::start(quint64 id, const QUrl &url, Reply reply)
{
    Q_ASSERT(!m_active.contains(id));
    Q_ASSERT(reply);
    m_active.insert(id);
    // A plain callback, not a task: this library sits below the coroutine helpers and its one caller, the scheme
    // handler, answers a request through a callback too. The watcher is a child of this queue, so an answer comes from
    // a later turn of the event loop (even when the read is done already), never to a queue that is gone, and in the
    // order the requests came, as the pool has one thread.
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, reply = std::move(reply)] {
        watcher->deleteLater();
        // A request stopped meanwhile is never spoken to.
        if (!m_active.remove(id))
            return;
        reply(watcher->result());
    });
    // The work holds the resources, not this object, which may be gone before it runs.
    watcher->setFuture(
        runPooled(pool(), [resources = m_resources, url] { return answerOf(*resources, url); }));
}

void DocumentRequestQueue::stop(quint64 id)
{
    m_active.remove(id);
}

} // namespace zelvo
