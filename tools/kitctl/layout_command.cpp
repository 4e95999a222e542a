// `kitctl layout < snapshot.json`: lays a canvas snapshot out and prints every position, frame and depth as JSON.

#include "tools/kitctl/kitctl.h"

#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/database/json_decoding_error.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <string>

namespace zelvo::kitctl {

namespace {

int layout(const QStringList &args)
{
    if (!args.isEmpty())
        return failWith(QStringLiteral("usage: kitctl layout < snapshot.json"), QStringLiteral("usage"));
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    nlohmann::json input;
    try {
        input = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &error) {
        return failWith(QString::fromUtf8(error.what()), QStringLiteral("invalidJson"));
    }
    try {
        printLine(layoutSnapshotJson(input).dump(2));
        return 0;
    } catch (const JsonDecodingError &error) {
        return failWith(error.description(), QStringLiteral("invalidSnapshot"));
    }
}

const Registrar layoutCommand({"layout", "lays out the canvas snapshot read from standard input", layout});

} // namespace

} // namespace zelvo::kitctl
