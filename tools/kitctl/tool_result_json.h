#pragma once

#include "kit/tools/skill_result.h"

#include <nlohmann/json_fwd.hpp>

namespace zelvo {
class CommandError;
class StrictJsonError;
} // namespace zelvo

namespace zelvo::kitctl {

/// A result as one-key objects named by their cases ({"canvas":{"createGroup":{…}}}, {"message":"…"}): sets come out
/// sorted by code point, absent values as null.
nlohmann::ordered_json skillResultJson(const SkillResult &result);

/// {"kind":"decoding","path","description"} of a parameter problem.
nlohmann::ordered_json decodingErrorJson(const StrictJsonError &error);
/// {"kind":"command","case","toolId","reason"?,"selectedBlockName"?,"description"}.
nlohmann::ordered_json commandErrorJson(const zelvo::CommandError &error);

} // namespace zelvo::kitctl
