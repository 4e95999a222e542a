/*
 * Turns the outcome of a tool run into JSON: a result goes to the encoder in the outer namespace,
 * while each kind of error becomes an object with a "kind" and a description. Ordered JSON keeps
 * the fields as written.
 */
#include "tools/kitctl/tool_result_json.h"

#include "kit/agent/strict_json_error.h"
#include "kit/command_bar/produced_json.h"
#include "kit/tools/command_error.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

using nlohmann::ordered_json;

std::string resultUtf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

ordered_json skillResultJson(const SkillResult &result)
{
    // The qualifier is needed: this function has the same name and parameter.
    return zelvo::skillResultJson(result);
}

ordered_json decodingErrorJson(const StrictJsonError &error)
{
    return {{"kind", "decoding"}, {"path", resultUtf8(error.path())}, {"description", resultUtf8(error.description())}};
}

ordered_json commandErrorJson(const zelvo::CommandError &error)
{
    ordered_json report{{"kind", "command"},
                        {"case", resultUtf8(commandErrorCaseName(error.errorCase()))},
                        {"toolId", resultUtf8(error.toolId())}};
    // An InvalidParams error without a reason still gets the key, as null; other cases leave it
    // out.
    if (error.errorCase() == zelvo::CommandError::Case::InvalidParams)
        report["reason"] = error.reason() ? ordered_json(resultUtf8(invalidParamsReasonRawValue(*error.reason())))
                                          : ordered_json(nullptr);
    if (error.errorCase() == zelvo::CommandError::Case::BlockTargetMismatch)
        report["selectedBlockName"] = resultUtf8(error.selectedBlockName());
    report["description"] = error.what();
    return report;
}

} // namespace zelvo::kitctl
