/*
 * Builds the object field by field in list order, moving each value out of the list.
 */
#include "tools/kitctl/json_object.h"

namespace zelvo::kitctl {

nlohmann::json jsonObject(std::initializer_list<JsonField> fields)
{
    nlohmann::json object = nlohmann::json::object();
    for (const JsonField &field : fields)
        object.emplace(field.key, std::move(field.value));
    return object;
}

} // namespace zelvo::kitctl
