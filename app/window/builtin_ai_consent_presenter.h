#pragma once

#include "app/window/builtin_ai_consent_view.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

namespace zelvo {

class BuiltinAIConsentCenter;

/// Makes a window a presentation host of the relay consent prompt: registers the window's host identifier with the
/// centre while the window is shown (`hostShown`/`hostHidden`, and on its own when the window is already visible),
/// and shows the consent sheet, window-modal over the window, exactly while the centre presents the prompt on this
/// host. When the user closes the sheet's window the host declines, so a waiting request never hangs on a sheet
/// that is gone; when the prompt moves to another host or is answered, the sheet goes without a choice.
///
/// A child of the window; going away with it unregisters the host.
class BuiltinAIConsentPresenter final : public QObject
{
    Q_OBJECT
public:
    BuiltinAIConsentPresenter(QWidget &window, const QUuid &hostId, BuiltinAIConsentCenter &center,
                              BuiltinAIConsentSheetActions actions);
    ~BuiltinAIConsentPresenter() override;

    QUuid hostId() const { return m_hostId; }
    bool isRegistered() const { return m_registered; }
    /// The sheet while it is shown.
    BuiltinAIConsentView *sheet() const { return m_sheet; }

    /// The window's content came on screen.
    void hostShown();
    /// The window's content went off screen (or is going away).
    void hostHidden();

private:
    void sync();
    void sheetDismissed();

    QPointer<QWidget> m_window;
    QUuid m_hostId;
    QPointer<BuiltinAIConsentCenter> m_center;
    BuiltinAIConsentSheetActions m_actions;
    QPointer<BuiltinAIConsentView> m_sheet;
    bool m_registered = false;
};

} // namespace zelvo
