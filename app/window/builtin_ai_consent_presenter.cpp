/*
 * Keeps one consent sheet in step with the consent centre. The centre's change signal and the
 * window's show and hide events lead to sync(), which compares what should be on screen with
 * m_sheet and opens or closes the sheet.
 */
#include "app/window/builtin_ai_consent_presenter.h"

#include "kit/ai_providers/client/builtin_ai_consent_center.h"

#include <QWidget>

namespace zelvo {

BuiltinAIConsentPresenter::BuiltinAIConsentPresenter(QWidget &window, const QUuid &hostId,
                                                     BuiltinAIConsentCenter &center,
                                                     BuiltinAIConsentSheetActions actions)
    : QObject(&window)
    , m_window(&window)
    , m_hostId(hostId)
    , m_center(&center)
    , m_actions(std::move(actions))
{
    Q_ASSERT(!hostId.isNull());
    connect(&center, &BuiltinAIConsentCenter::changed, this, &BuiltinAIConsentPresenter::sync);
    // Installed on a window that is already on screen: it missed its show.
    if (window.isVisible())
        hostShown();
}

BuiltinAIConsentPresenter::~BuiltinAIConsentPresenter()
{
    // Closed quietly, so that going away does not count as a refusal by the user.
    if (m_sheet) {
        m_sheet->closeQuietly();
        delete m_sheet.data();
    }
    if (m_registered && m_center)
        m_center->unregisterPresentationHost(m_hostId);
}

void BuiltinAIConsentPresenter::hostShown()
{
    if (!m_center)
        return;
    m_registered = true;
    m_center->registerPresentationHost(m_hostId);
    sync();
}

void BuiltinAIConsentPresenter::hostHidden()
{
    // Makes a repeated hide harmless, since only a registered host is taken off.
    if (!m_center || !m_registered)
        return;
    m_registered = false;
    m_center->unregisterPresentationHost(m_hostId);
    sync();
}

void BuiltinAIConsentPresenter::sync()
{
    // The QPointers turn null when the window or the centre is destroyed, which counts as not
    // presented.
    const bool presented = m_center && m_registered && m_window && m_center->isPresented(m_hostId);
    if (presented && !m_sheet) {
        QWidget *anchor = m_window->window();
        m_sheet = new BuiltinAIConsentView(*m_center, m_actions, anchor);
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_sheet->setWindowModality(Qt::WindowModal);
        connect(m_sheet, &BuiltinAIConsentView::dismissed, this, &BuiltinAIConsentPresenter::sheetDismissed);
        m_sheet->show();
        m_sheet->raise();
        m_sheet->activateWindow();
    } else if (!presented && m_sheet) {
        BuiltinAIConsentView *sheet = m_sheet;
        // Cleared before closing, so a nested sync() finds no sheet to close again; the sheet
        // deletes itself on close.
        m_sheet = nullptr;
        sheet->closeQuietly();
    }
}

void BuiltinAIConsentPresenter::sheetDismissed()
{
    // Cleared first, so a sync() during decline() does not touch the closing sheet.
    m_sheet = nullptr;
    // The sheet went without a choice: the waiting requests are answered with a refusal.
    if (m_center)
        m_center->decline();
}

} // namespace zelvo
