/*
 * Compares the user's wish with the login item status the system reports, registers or unregisters
 * where the two differ, and presents the result through change signals. A reconciliation stores
 * the wish, clears the last error, calls the service if needed and then reads the status again, so
 * what is shown comes from the system and not from the request. The stored wish also decides how a
 * missing application is presented later.
 */
#include "app/shelf/shelf_login_item_controller.h"

#include "kit/base/caught_exception.h"

#include <QLoggingCategory>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcShelfLoginItem, "ai.zelvo.app.shelf-login-item")


} // namespace

ShelfLoginItemController::ShelfLoginItemController(std::shared_ptr<ShelfLoginItemServicing> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
{
    Q_ASSERT(m_service);
    // Set directly, without a signal, as nobody can be connected yet. No wish is known at this
    // point either, so a status of not found stays NotRegistered.
    const int status = systemStatus();
    if (status == ShelfLoginItemServicing::statusEnabled)
        m_status = ShelfLoginItemStatus::Enabled;
    else if (status == ShelfLoginItemServicing::statusRequiresApproval)
        m_status = ShelfLoginItemStatus::RequiresApproval;
}

ShelfLoginItemController::~ShelfLoginItemController() = default;

// Folds values outside 0 to 3 into not found, so the callers handle four cases only: a reported 7
// comes back as 3.
int ShelfLoginItemController::systemStatus() const
{
    const int status = m_service->status();
    return status >= ShelfLoginItemServicing::statusNotRegistered && status <= ShelfLoginItemServicing::statusNotFound ? status
                                                                                            : ShelfLoginItemServicing::statusNotFound;
}

void ShelfLoginItemController::reconcile(bool wantsEnabled)
{
    // Stored before the refresh below, which needs it to present a status of not found.
    m_wantsEnabled = wantsEnabled;
    setLastErrorDescription(std::nullopt);
    const int status = systemStatus();
    try {
        // An item that waits for approval is already registered, so it is not registered again,
        // but it is removed when no longer wanted.
        if (wantsEnabled && (status == ShelfLoginItemServicing::statusNotRegistered || status == ShelfLoginItemServicing::statusNotFound))
            m_service->registerItem();
        else if (!wantsEnabled && (status == ShelfLoginItemServicing::statusEnabled || status == ShelfLoginItemServicing::statusRequiresApproval))
            m_service->unregister();
    } catch (const std::exception &error) {
        const QString description = QString::fromUtf8(error.what());
        qCWarning(lcShelfLoginItem).noquote()
            << QStringLiteral("[ShelfLoginItemController] %1 failed: %2")
                   .arg(wantsEnabled ? QStringLiteral("register") : QStringLiteral("unregister"), description);
        setLastErrorDescription(description);
    } catch (...) {
        // Catches what does not derive from std::exception, so nothing thrown by the service
        // leaves this function.
        logCaughtException(lcShelfLoginItem(), "ShelfLoginItemController", QStringLiteral("reconcile failed"));
        setLastErrorDescription(describeCaughtException());
    }
    // Runs after a failure too, because the system's status may have changed all the same.
    refreshPresentedStatus();
}

void ShelfLoginItemController::refreshPresentedStatus()
{
    ShelfLoginItemStatus presented = ShelfLoginItemStatus::NotRegistered;
    switch (systemStatus()) {
    case ShelfLoginItemServicing::statusNotRegistered:
        presented = ShelfLoginItemStatus::NotRegistered;
        break;
    case ShelfLoginItemServicing::statusEnabled:
        presented = ShelfLoginItemStatus::Enabled;
        break;
    case ShelfLoginItemServicing::statusRequiresApproval:
        presented = ShelfLoginItemStatus::RequiresApproval;
        break;
    default:
        // With status 3, a wanted item shows NotFound, while an unwanted one shows NotRegistered.
        presented = m_wantsEnabled ? ShelfLoginItemStatus::NotFound : ShelfLoginItemStatus::NotRegistered;
        break;
    }
    if (presented == m_status)
        return;
    m_status = presented;
    Q_EMIT statusChanged(m_status);
}

void ShelfLoginItemController::setLastErrorDescription(std::optional<QString> description)
{
    // Equal descriptions send no signal, so clearing an error that was not set stays silent.
    if (description == m_lastErrorDescription)
        return;
    m_lastErrorDescription = std::move(description);
    Q_EMIT lastErrorDescriptionChanged();
}

} // namespace zelvo
