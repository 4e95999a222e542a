#pragma once

#include "kit/base/error.h"

#include <QString>

namespace zelvo {

/// The status of the login item as the settings present it.
enum class ShelfLoginItemStatus {
    /// The application is not registered to start at login.
    NotRegistered,
    /// Registered and allowed: it will start at login.
    Enabled,
    /// Registered, but the user must allow it in the system settings (never reported by the autostart entry).
    RequiresApproval,
    /// The login item is wanted, but the application cannot be found where it is installed, so it cannot be
    /// registered.
    NotFound,
};

/// The stored name of a status ("notRegistered", "enabled", "requiresApproval", "notFound").
QString shelfLoginItemStatusName(ShelfLoginItemStatus status);

/// The system's login-item service for the application itself, as the login-item controller needs it.
class ShelfLoginItemServicing
{
public:
    /// The system's status values; any other value counts as not found.
    static constexpr int statusNotRegistered = 0;
    static constexpr int statusEnabled = 1;
    static constexpr int statusRequiresApproval = 2;
    static constexpr int statusNotFound = 3;

    virtual ~ShelfLoginItemServicing() = default;

    /// The system's current status of the login item (the values above).
    virtual int status() const = 0;
    /// Registers the application as login item. Throws `ShelfLoginItemError`.
    virtual void registerItem() = 0;
    /// Removes the registration. Throws `ShelfLoginItemError`.
    virtual void unregister() = 0;
};

/// A registration or removal the system refused; `what()` is its description as the user may read it.
class ShelfLoginItemError : public Error
{
public:
    explicit ShelfLoginItemError(const QString &description);

    const QString &description() const { return m_description; }

private:
    QString m_description;
};

} // namespace zelvo
