#pragma once

#include "kit/ai_providers/builtin_quota_recovery_reason.h"

#include <functional>
#include <memory>

class QWidget;

namespace zelvo {

class AppModel;
class IdleQuiescenceMonitor;
class SessionWindow;

/// The quota recovery panel as the audit dock and the organize proposal host it: "改用自己的密钥" stores the
/// own-key service and opens the settings on their AI tab through `openModelSettings`.
std::function<QWidget *(BuiltinQuotaRecoveryReason reason, bool showsMessage, QWidget *parent)>
builtinQuotaPanelFactory(std::weak_ptr<AppModel> model, std::function<void()> openModelSettings);

/// The command bar of every space the window shows, with the application's AI status, links and settings; it fades
/// with the chrome of `idleMonitor`. A space shows its bar once its command controller is offered to the bar.
void installCommandBarHosting(SessionWindow &window, std::weak_ptr<AppModel> model, IdleQuiescenceMonitor *idleMonitor,
                              std::function<void()> openModelSettings);

} // namespace zelvo
