// `kitctl layout < snapshot.json`: lays a canvas snapshot out and prints every position, frame and depth as JSON.

#include "tools/kitctl/kitctl.h"

#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/database/json_decoding_error.h"
#include "kit/base/json_nesting.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <string>

namespace zelvo::kitctl {

namespace {

int layout(const QStringList &args)
{
    // Called only to check the words, since the result is dropped: the command takes no positional
    // words or options and opens no database.
    parseArguments(args, {QStringLiteral("usage: kitctl layout < snapshot.json"), {}, {}, 0, 0, DatabaseUse::None});
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // Tested on the raw text, before the parser builds anything from input nested too deeply.
    if (!jsonNestingWithin(text))
        throw CommandError(QStringLiteral("invalidJson"), jsonNestingRefusal());
    nlohmann::json input;
    try {
        input = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &error) {
        throw CommandError(QStringLiteral("invalidJson"), QString::fromUtf8(error.what()));
    }
    // Separates input that is not JSON ("invalidJson") from well-formed JSON that is no valid
    // snapshot ("invalidSnapshot").
    try {
        printLine(layoutSnapshotJson(input).dump(2));
        return kExitSuccess;
    } catch (const JsonDecodingError &error) {
        throw CommandError(QStringLiteral("invalidSnapshot"), error.description());
    }
}

// Leaves drawsImages false: the layout is printed as text.
const Registrar layoutCommand({"layout", "lays out the canvas snapshot read from standard input", layout});

} // namespace

} // namespace zelvo::kitctl
