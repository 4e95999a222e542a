#pragma once

#include "kit/database/plan_item_record.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zelvo::kitctl {

/// A plan item as kitctl prints it.
nlohmann::json planItemJson(const PlanItemRecord &item);

/// Appends to `out` exactly the bytes of `planItemJson(item).dump()`, written straight from the record: a run's
/// report prints every item of the plan, tens of thousands of them, and building a JSON object per item cost more
/// than the renames.
void appendPlanItemJson(std::string &out, const PlanItemRecord &item);

} // namespace zelvo::kitctl
