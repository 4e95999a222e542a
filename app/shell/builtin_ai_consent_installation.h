#pragma once

#include <QUuid>

#include <functional>

class QWidget;

namespace zelvo {

class BuiltinAIConsentCenter;
class BuiltinAIConsentPresenter;

/// Makes `window` a presentation host of the relay consent prompt under `hostId` (see `BuiltinAIConsentPresenter`):
/// the sheet links to the privacy page in the application's language; its "用自己的密钥" runs `chooseModelsTab`
/// (may be empty) and then `openSettings`. The caller connects the window's shown and hidden signals to the
/// presenter's `hostShown`/`hostHidden`. Owned by the window.
BuiltinAIConsentPresenter *installBuiltinAIConsentHost(QWidget &window, const QUuid &hostId,
                                                       BuiltinAIConsentCenter &center,
                                                       std::function<void()> chooseModelsTab,
                                                       std::function<void()> openSettings);

} // namespace zelvo
