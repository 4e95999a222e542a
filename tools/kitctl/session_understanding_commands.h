#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace zelvo {
class ModelProvider;
class SessionCoordinator;
}

namespace zelvo::kitctl {

struct ParsedArguments;

/// A refused understanding operation of the player: reported as its own line, and the script goes on.
struct UnderstandingPlayError
{
    std::string errorCase;
    QString message;
};

/// The value options of `session play` that name the model services of "understand".
QStringList understandingPlayOptions();
/// Takes the model services of "understand" from the player's command line (none without them).
void setUnderstandingPlayProviders(const ParsedArguments &arguments);
/// The text and vision services those options name; none without them.
std::shared_ptr<ModelProvider> understandingPlayTextProvider();
std::shared_ptr<ModelProvider> understandingPlayVisionProvider();

/// The player's understanding operations, or nothing for another name:
///   understandingMetadata {"ref"}         the file's summary, source, purpose, topic, entities, note and tags, or null
///   setNote {"ref", "note"}               (null clears)   setTags {"ref", "tags"}   setFileSummary {"ref", "summary"}
///                                         each {"stored": bool}
///   understand {"refs", "force"?}          one batch with the space's callbacks: {"progress", "results",
///                                         "understandingBatchStopError"}
/// Throws `UnderstandingPlayError` for a refused one.
std::optional<nlohmann::json> runUnderstandingOperation(SessionCoordinator &coordinator, const QString &op,
                                                        const nlohmann::json &step);

/// The observed fields of the space's understanding batches, for "state".
void addUnderstandingState(nlohmann::json &state, const SessionCoordinator &coordinator);

} // namespace zelvo::kitctl
