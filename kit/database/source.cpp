/*
 * Converts Source to and from its stored text through one shared table, so both directions agree
 * on the spelling.
 */
#include "kit/database/source.h"

#include "kit/database/enum_names.h"

namespace zelvo {

namespace {
constexpr auto kNames = makeEnumNames<Source>(std::pair{Source::Ai, "ai"}, std::pair{Source::User, "user"});
} // namespace

QString sourceRawValue(Source source)
{
    return kNames.toText(source);
}

std::optional<Source> sourceFromRawValue(QStringView text)
{
    return kNames.fromText(text);
}

} // namespace zelvo
