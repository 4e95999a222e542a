#include "app/preview/file_quick_preview.h"

#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"

namespace zelvo {

FileQuickPreview::FileQuickPreview(const std::shared_ptr<SessionCoordinator> &coordinator, QWidget *host,
                                   QuickLookEmbedView::Services services)
    : QObject(host)
    , m_coordinator(coordinator)
    , m_host(host)
    , m_controller(std::move(services))
{
    Q_ASSERT(coordinator);
    m_controller.onSelectionChanged = [this](const std::optional<QUrl> &url) {
        if (const auto c = m_coordinator.lock())
            c->viewRequests().setQuickPreviewSelection(url);
    };
    connect(&coordinator->viewRequests(), &ViewRequests::fieldChanged, this, [this](ViewRequests::Field field) {
        if (field == ViewRequests::Field::previewURL || field == ViewRequests::Field::previewItems)
            sync();
    });
    sync();
}

FileQuickPreview::~FileQuickPreview()
{
    m_controller.dismantle();
}

QObject *FileQuickPreview::attach(const std::shared_ptr<SessionCoordinator> &coordinator, QWidget *host)
{
    return new FileQuickPreview(coordinator, host);
}

void FileQuickPreview::sync()
{
    const auto coordinator = m_coordinator.lock();
    if (!coordinator)
        return;
    const ViewRequests &requests = coordinator->viewRequests();
    // With no platform panel here, every selection opens the application's panel.
    m_controller.update(requests.previewURL(), requests.previewItems(), m_host);
}

} // namespace zelvo
