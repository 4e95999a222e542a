#pragma once

#include "kit/planner/plan_builder.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace zelvo::kitctl {

/// What keeps one item of a draft from running, in words ("the destination is a file", "the destination is a
/// dangling link", "the destination is the folder itself"), looking at the disk where the issue alone does not say.
QString blockedIssueInWords(const PlanBuilder::DraftItem &item, const PlanBuilder::Issue &issue);

/// Every blocked item of the draft with its issues: {"fileRefId","fromPath","toPath","issues":[{"kind","message"}]}.
nlohmann::json blockedItemsJson(const PlanBuilder::Draft &draft);

/// "draft has N blocked item(s):" followed by one line per item, "<from> → <to>: <issue>".
QString blockedItemsMessage(const PlanBuilder::Draft &draft);

} // namespace zelvo::kitctl
