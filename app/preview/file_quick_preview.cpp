/*
 * Keeps the quick preview controller and the space's view requests in step, in both directions. A
 * change of the preview file or list runs sync(), which hands both to the controller, and a
 * selection reported by the controller is written back to the requests.
 */
#include "app/preview/file_quick_preview.h"

#include "kit/coordinator/view_requests/view_requests.h"

namespace zelvo {

FileQuickPreview::FileQuickPreview(const std::shared_ptr<ViewRequests> &requests, QWidget *host,
                                   QuickLookEmbedView::Services services)
    : QObject(host)
    , m_requests(requests)
    , m_host(host)
    , m_controller(std::move(services))
{
    Q_ASSERT(requests);
    // The requests are locked afresh for each report, so one that arrives after they are gone is
    // dropped.
    m_controller.onSelectionChanged = [this](const std::optional<QUrl> &url) {
        if (const auto open = m_requests.lock())
            open->setQuickPreviewSelection(url);
    };
    connect(requests.get(), &ViewRequests::fieldChanged, this, [this](ViewRequests::Field field) {
        if (field == ViewRequests::Field::previewURL || field == ViewRequests::Field::previewItems)
            sync();
    });
    // fieldChanged only tells of later changes, so a file already set needs this first pass.
    sync();
}

FileQuickPreview::~FileQuickPreview()
{
    m_controller.dismantle();
}

QObject *FileQuickPreview::attach(const std::shared_ptr<ViewRequests> &requests, QWidget *host)
{
    return new FileQuickPreview(requests, host);
}

void FileQuickPreview::sync()
{
    const std::shared_ptr<const ViewRequests> open = m_requests.lock();
    if (!open)
        return;
    const ViewRequests &requests = *open;
    // With no platform panel here, every selection opens the application's panel.
    m_controller.update(requests.previewURL(), requests.previewItems(), m_host);
}

} // namespace zelvo
