#pragma once

#include "app/shelf/shelf_login_item_servicing.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo::test {

/// A login-item service whose status the test sets; it records the calls, may refuse them, and moves to the status
/// the test chose for after a registration or removal.
class FakeShelfLoginItemService final : public ShelfLoginItemServicing
{
public:
    int systemStatus = statusNotRegistered;
    std::optional<int> statusAfterRegister = statusEnabled;
    std::optional<int> statusAfterUnregister = statusNotRegistered;
    std::optional<QString> registerFailure;
    std::optional<QString> unregisterFailure;
    QStringList calls;

    int status() const override { return systemStatus; }

    void registerItem() override
    {
        calls.append(QStringLiteral("register"));
        if (registerFailure)
            throw ShelfLoginItemError(*registerFailure);
        if (statusAfterRegister)
            systemStatus = *statusAfterRegister;
    }

    void unregister() override
    {
        calls.append(QStringLiteral("unregister"));
        if (unregisterFailure)
            throw ShelfLoginItemError(*unregisterFailure);
        if (statusAfterUnregister)
            systemStatus = *statusAfterUnregister;
    }
};

} // namespace zelvo::test
