#pragma once

#include "kit/updates/app_update_controller.h"

#include <QPointer>
#include <QUrl>

#include <functional>

class QMessageBox;

namespace zelvo {

/// Shows the result of an update check in a message box that does not block: a new release with its notes and a
/// button that opens its release page in the browser (nothing is downloaded), any other result as a plain message.
/// A newer result replaces a box still open.
class AppUpdateDialogPresenter final : public AppUpdatePresenter
{
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    /// `openUrl` opens the release page (the desktop's browser by default).
    explicit AppUpdateDialogPresenter(UrlOpener openUrl = {});
    ~AppUpdateDialogPresenter() override;

    void present(const AppUpdateResult &result) override;

    /// The box on screen, if any.
    QMessageBox *dialog() const;

private:
    UrlOpener m_openUrl;
    QPointer<QMessageBox> m_dialog;
};

} // namespace zelvo
