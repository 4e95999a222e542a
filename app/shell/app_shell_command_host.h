#pragma once

#include "app/shell/app_command_host.h"

#include <functional>

namespace zelvo {

/// The host of the menus until the application model exists: no model and no open space, so the commands that
/// need neither (help, feedback) work and every other command is shown disabled.
class AppShellCommandHost final : public AppCommandHost
{
public:
    /// `openUrl` hands a link to the desktop (the default opens it with the user's browser or mail application).
    explicit AppShellCommandHost(std::function<bool(const QUrl &)> openUrl = {});

    AppCommandState state() const override;
    bool opensUrls() const override;
    bool openUrl(const QUrl &url) override;

private:
    std::function<bool(const QUrl &)> m_openUrl;
};

} // namespace zelvo
