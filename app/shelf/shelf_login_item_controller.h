#pragma once

#include "app/shelf/shelf_login_item_servicing.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

/// Keeps the system login item of the application in line with the user's wish and presents its real status. It
/// never registers on its own: only a reconciliation (at launch and after a settings change) changes the
/// registration; becoming active or opening the settings only reads the status again. GUI thread only.
class ShelfLoginItemController final : public QObject
{
    Q_OBJECT
public:
    /// Reads the status once: enabled and requires approval as they are, anything else as not registered.
    explicit ShelfLoginItemController(std::shared_ptr<ShelfLoginItemServicing> service, QObject *parent = nullptr);
    ~ShelfLoginItemController() override;

    ShelfLoginItemStatus status() const { return m_status; }
    /// The description of the last failed registration or removal; none after a reconciliation that succeeded.
    const std::optional<QString> &lastErrorDescription() const { return m_lastErrorDescription; }
    bool wantsEnabled() const { return m_wantsEnabled; }

    /// Registers or removes the login item so that it matches `wantsEnabled`, as far as the system's status asks
    /// for it, then presents the status. A refusal is kept in `lastErrorDescription`, not retried.
    void reconcile(bool wantsEnabled);
    /// Reads the system's status again and presents it; a missing application is news only while it is wanted.
    void refreshPresentedStatus();

Q_SIGNALS:
    void statusChanged(zelvo::ShelfLoginItemStatus status);
    void lastErrorDescriptionChanged();

private:
    int systemStatus() const;
    void setLastErrorDescription(std::optional<QString> description);

    std::shared_ptr<ShelfLoginItemServicing> m_service;
    ShelfLoginItemStatus m_status = ShelfLoginItemStatus::NotRegistered;
    std::optional<QString> m_lastErrorDescription;
    bool m_wantsEnabled = false;
};

} // namespace zelvo
