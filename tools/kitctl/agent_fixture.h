#pragma once

#include "kit/agent/read_context.h"
#include "kit/agent_loop/agent_prompt.h"
#include "kit/ai_providers/locale_provider.h"
#include "kit/base/canonical_language.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/store/understanding_facts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>

namespace zelvo::kitctl {

// The fixture of `kitctl agent context|read|run`: a frozen space as the session's agent command hands it over,
//   {"instruction": "…", "now": nanoseconds since 1970,
//    "records": [{"id", "currentPath", "originalPath", "fileType", "mtime", "status", "sessionId"}…] (in order),
//    "understandings": {fileId: {"purpose", "topic", "entities": […], "summary", "tags": […], "note"}},
//    "groups": [{"id", "name", "kind", "parentId", "slot", "note", "summary", "blockConfig"}…],
//    "cards": [{"id", "fileRefId", "groupId", "slot"}…],
//    "selectedCardIds": […], "selectedBlockId": "…", "anchor": "zh-Hans"|"en" (the space's content language),
//    "outputLanguage": "zh-Hans"|"en"}
// Only "id" of each record, group and card is required; other keys of the fixture are refused. The fixture is read
// with the strict reader of model-written JSON, so a repeated key or deep nesting is refused as it is there.

/// What a fixture holds: the inputs of one agent run.
struct AgentFixture
{
    QString instruction;
    qint64 now = 0;
    QList<FileRefRecord> records;
    QHash<QString, UnderstandingFacts> understandings;
    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    QStringList selectedCardIds;
    std::optional<QString> selectedBlockId;
    CanonicalLanguage anchor = CanonicalLanguage::ZhHans;
    LLMOutputLanguage outputLanguage = LLMOutputLanguage::SimplifiedChinese;
};

/// The fixture in a JSON value; a fault is a `JsonDecodingError`.
AgentFixture agentFixtureFromJson(const nlohmann::json &input);
/// The fixture on standard input, through the strict reader.
AgentFixture agentReadFixture();
/// The frozen space of the fixture.
ReadContext agentFixtureContext(const AgentFixture &fixture);
/// The groups as the agent command shows them to the model: by name, then id; a block carries its id, its stages
/// and whether it is the fixture's selected block.
QList<RouterGroupContext> agentFixtureGroups(const AgentFixture &fixture);
/// Sorted by code point (the order of their UTF-8 bytes), as a JSON array.
nlohmann::json agentJsonStrings(QStringList values);
/// Runs `body`; a strict-JSON refusal prints as {"error":{"kind","path","description"}} and fails the command.
int agentReportingStrictErrors(const std::function<int()> &body);
/// The files of the selected cards, each once.
int agentFixtureSelectionCount(const AgentFixture &fixture);

} // namespace zelvo::kitctl
