#pragma once

#include "app/shelf/shelf_login_item_servicing.h"
#include "app/shell/login_item.h"

#include <QString>

namespace zelvo {

/// The application's login item as the XDG autostart entry of `LoginItem`: no entry (or one the desktop switched
/// off) is not registered, an entry whose program is there is enabled, an entry whose program is gone is not found.
/// Nothing awaits approval on this platform.
class SystemShelfLoginItemService final : public ShelfLoginItemServicing
{
public:
    /// `executable` is the application's program; `autostartFolder` empty: the user's.
    explicit SystemShelfLoginItemService(QString executable, QString autostartFolder = {});

    int status() const override;
    /// Writes the entry for the program. Throws `ShelfLoginItemError` when the program is not there or the entry
    /// cannot be written.
    void registerItem() override;
    /// Removes the entry. Throws `ShelfLoginItemError` when it cannot be removed.
    void unregister() override;

    const LoginItem &loginItem() const { return m_item; }

private:
    QString m_executable;
    LoginItem m_item;
};

} // namespace zelvo
