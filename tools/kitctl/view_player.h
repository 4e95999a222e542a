#pragma once

#include <QSize>
#include <QtCore/qnamespace.h>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {
class SessionCoordinator;
} // namespace zelvo

namespace zelvo::kitctl {

/// The space of a `session play --view` run shown as the window shows it: an offscreen canvas host (view,
/// controller, context menu and keys, the window's canvas delegate) attached to the space's coordinator. It runs the
/// steps that act through the view; a later player may drive the same host.
class ViewPlayer final
{
public:
    /// `settle` lets the space's queued work finish after each step.
    ViewPlayer(std::shared_ptr<SessionCoordinator> coordinator, QSize size, std::function<void()> settle);
    ~ViewPlayer();

    /// Whether this build can show a view (it needs the application's widgets).
    static bool available();

    /// The result of a view step; none when `op` is not one. Throws `ViewStepError` for a refused step.
    std::optional<nlohmann::json> run(const QString &op, const nlohmann::json &step);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

/// Reads a step's "modifiers" list ("ctrl", "shift", "alt") into `modifiers`; the reason when it is malformed.
std::optional<QString> readStepModifiers(const nlohmann::json &step, Qt::KeyboardModifiers &modifiers);

/// A view step that cannot run: its case ("invalidArgument", "noMenu", "noItem", ...) and why.
struct ViewStepError
{
    std::string errorCase;
    QString message;
};

} // namespace zelvo::kitctl
