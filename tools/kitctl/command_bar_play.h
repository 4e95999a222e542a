#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace zelvo {
class CommandBarSpaceOperations;
class SessionCoordinator;
} // namespace zelvo

namespace zelvo::kitctl {

/// A refused bar operation: a case name and a message.
struct CommandBarPlayError
{
    std::string errorCase;
    QString message;
};

/// The command bar of a played space: its model wired as the bar's view wires it, with the given command
/// controller; no widget. Each operation answers the bar's state after it.
///   bar.submit {"text"}      types the instruction and presses Return; waits until the bar stops thinking
///   bar.edit {"text"}        changes the field's text
///   bar.confirm, bar.cancel, bar.dismiss
///   bar.understand           starts the offered understanding; waits until the batch ends
///   bar.tick {"file", "included"}   ticks or unticks a slot suggestion
///   bar.state                {"bar": {"state", "text"?, "expanded", "unread", "input", ...}}
class CommandBarPlayer
{
public:
    CommandBarPlayer(std::shared_ptr<SessionCoordinator> coordinator, std::shared_ptr<CommandBarSpaceOperations> space);
    ~CommandBarPlayer();
    CommandBarPlayer(const CommandBarPlayer &) = delete;
    CommandBarPlayer &operator=(const CommandBarPlayer &) = delete;

    /// The result of a bar operation, nothing for another name; throws `CommandBarPlayError` for a refused one.
    std::optional<nlohmann::json> run(const QString &op, const nlohmann::json &step);

    /// The command controller of a played space, where the space offers one; none leaves the bar operations
    /// refused.
    static std::shared_ptr<CommandBarSpaceOperations> spaceOperations(const std::shared_ptr<SessionCoordinator> &);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zelvo::kitctl
