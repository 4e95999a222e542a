#pragma once

#include "app/preview/quick_preview_panel.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace zelvo {

class ViewRequests;

/// Binds the quick preview panel to a space's preview file and list: setting the file opens the panel (over the
/// host's window), clearing it closes the panel, and stepping or closing in the panel writes the file back. There is
/// no system preview panel here, so every kind of file opens the application's own.
class FileQuickPreview final : public QObject
{
    Q_OBJECT

public:
    /// Lives as a child of `host`, the widget whose window the panel opens over. `requests` are the space's, sharing
    /// ownership of its coordinator; the binding holds them weakly.
    FileQuickPreview(const std::shared_ptr<ViewRequests> &requests, QWidget *host,
                     QuickLookEmbedView::Services services = {});
    ~FileQuickPreview() override;

    /// What the shell hands the canvas area, given the space's view requests.
    static QObject *attach(const std::shared_ptr<ViewRequests> &requests, QWidget *host);

    QuickPreviewController &controller() { return m_controller; }

private:
    void sync();

    std::weak_ptr<ViewRequests> m_requests;
    QPointer<QWidget> m_host;
    QuickPreviewController m_controller;
};

} // namespace zelvo
