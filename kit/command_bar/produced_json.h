#pragma once

#include "kit/command_bar/produced.h"

#include <nlohmann/json_fwd.hpp>

namespace zelvo {

/// A result as one-key objects named by their cases ({"canvas":{"createGroup":{…}}}, {"message":"…"}): sets come out
/// sorted by code point, absent values as null.
nlohmann::ordered_json skillResultJson(const SkillResult &result);

/// {"scope","undetermined","result","effect","effectiveHitCount","decision"}: the ids sorted by code point, the
/// result as `skillResultJson` writes it, the decision as it reads back (null when none).
nlohmann::ordered_json producedJson(const Produced &produced);

} // namespace zelvo
