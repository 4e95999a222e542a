// `kitctl shelf place|snap|zone|size|origin`: the shelf panel's placement arithmetic, JSON in and out. Rectangles
// are [x, y, width, height] in points with y growing upward; anchors are the stored form
// ({"edge", "verticalFraction", "screenID"}).

#include "tools/kitctl/kitctl.h"

#include "app/shelf/shelf_panel_anchor.h"
#include "app/shelf/shelf_panel_placement.h"
#include "kit/base/json_nesting.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Exposes the panel's pure geometry functions: one JSON object comes in as the single argument,
// and one line of JSON goes out. Each command reads its input through the shared helpers, which
// check shape and range and raise `invalidInput`, then calls ShelfPanelPlacement or
// ShelfCanvasDragTarget and prints the result. Nothing is stored and no database is opened, so a
// result depends on the argument alone.
const char *const kPlaceUsage = R"(place '{"size":[w,h],"visibleFrame":[x,y,w,h],"anchor":{...}}')";
const char *const kSnapUsage = R"(snap '{"frame":[x,y,w,h],"visibleFrame":[x,y,w,h]}')";
const char *const kZoneUsage = R"(zone '{"visibleFrame":[x,y,w,h],"anchor":{...}}')";
const char *const kSizeUsage = R"(size '{"fileRows":n,"groupHeaders":n,"includesHint":false}')";
const char *const kOriginUsage = R"(origin '{"size":[w,h],"visibleFrame":[x,y,w,h]}')";

CommandError shelfArithmeticInputError(const QString &message)
{
    return CommandError(QStringLiteral("invalidInput"), message);
}

// Turns the only positional into a JSON object or throws. The text must reach the program as one
// argument, so it has to be quoted in a shell.
json shelfArithmeticInput(const QStringList &args, const char *usage)
{
    CommandSpec spec;
    spec.usage = QStringLiteral("usage: kitctl shelf %1").arg(QString::fromLatin1(usage));
    spec.minPositional = 1;
    spec.maxPositional = 1;
    spec.database = DatabaseUse::None;
    const ParsedArguments parsed = parseArguments(args, spec);
    const QByteArray text = parsed.positional.first().toUtf8();
    // Checked on the raw text before parsing, so input nested too deeply does not reach the
    // parser.
    if (!jsonNestingWithin(std::string_view(text.constData(), std::size_t(text.size()))))
        throw shelfArithmeticInputError(jsonNestingRefusal());
    // With exceptions switched off, malformed text yields a discarded value. It then shares the
    // error of valid JSON that is no object, such as [1,2].
    json input = json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (input.is_discarded() || !input.is_object())
        throw shelfArithmeticInputError(QStringLiteral("the argument is not a JSON object"));
    return input;
}

// Refuses strings, booleans and null instead of converting them. `what` is the key that the error
// message names.
double shelfArithmeticNumber(const json &value, const char *what)
{
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw shelfArithmeticInputError(QStringLiteral("%1 holds something that is not a finite number")
                                            .arg(QLatin1String(what)));
    return value.get<double>();
}

// Reads a required rectangle. A missing key, a value that is no array and a wrong length raise the
// same error, and the length check must come before the indexing. Zero width or height passes; -1
// does not.
ShelfRect shelfArithmeticRect(const json &input, const char *key)
{
    const auto it = input.find(key);
    if (it == input.end() || !it->is_array() || it->size() != 4)
        throw shelfArithmeticInputError(QStringLiteral("\"%1\" must be [x, y, width, height]").arg(QLatin1String(key)));
    const ShelfRect rect{shelfArithmeticNumber((*it)[0], key), shelfArithmeticNumber((*it)[1], key),
                         shelfArithmeticNumber((*it)[2], key), shelfArithmeticNumber((*it)[3], key), false};
    if (rect.width < 0 || rect.height < 0)
        throw shelfArithmeticInputError(QStringLiteral("\"%1\" has a negative size").arg(QLatin1String(key)));
    return rect;
}

// Follows the rules of shelfArithmeticRect for a pair under the fixed key "size".
ShelfSize shelfArithmeticSize(const json &input)
{
    const auto it = input.find("size");
    if (it == input.end() || !it->is_array() || it->size() != 2)
        throw shelfArithmeticInputError(QStringLiteral("\"size\" must be [width, height]"));
    const ShelfSize size{shelfArithmeticNumber((*it)[0], "size"), shelfArithmeticNumber((*it)[1], "size")};
    if (size.width < 0 || size.height < 0)
        throw shelfArithmeticInputError(QStringLiteral("\"size\" is negative"));
    return size;
}

// Tells no anchor from a bad one: a missing key or null gives nullopt, while a value that cannot
// be decoded is an error.
std::optional<ShelfPanelAnchor> shelfArithmeticAnchor(const json &input)
{
    const auto it = input.find("anchor");
    if (it == input.end() || it->is_null())
        return std::nullopt;
    // Goes back to text so that ShelfPanelAnchor's own decoder judges it, which keeps this command
    // to the form the decoder accepts.
    const std::string text = it->dump();
    std::optional<ShelfPanelAnchor> anchor = ShelfPanelAnchor::decoded(QByteArray(text.data(), qsizetype(text.size())));
    if (!anchor)
        throw shelfArithmeticInputError(
            QStringLiteral("\"anchor\" must hold \"edge\" (left or right) and \"verticalFraction\""));
    return anchor;
}

// A null rectangle prints as JSON null, which keeps it apart from a real one of zero size.
json shelfArithmeticRectJson(const ShelfRect &rect)
{
    if (rect.isNull())
        return nullptr;
    return json::array({rect.x, rect.y, rect.width, rect.height});
}

// Parses the encoded bytes again so that the anchor is printed as a nested object, not as a quoted
// string. It becomes null if encoding fails.
json shelfArithmeticAnchorJson(const ShelfPanelAnchor &anchor)
{
    const std::optional<QByteArray> data = anchor.encoded();
    return data ? json::parse(data->constBegin(), data->constEnd()) : json(nullptr);
}

int shelfPlace(const QStringList &args)
{
    const json input = shelfArithmeticInput(args, kPlaceUsage);
    // Size, visible frame and anchor are read in this order, so input with several mistakes
    // reports the first of them.
    const ShelfSize size = shelfArithmeticSize(input);
    const ShelfRect visible = shelfArithmeticRect(input, "visibleFrame");
    // Without an anchor the panel goes where it goes without a saved one: right edge, vertically centred.
    const ShelfRect frame = ShelfPanelPlacement::frame(shelfArithmeticAnchor(input).value_or(ShelfPanelAnchor{}),
                                                       size, visible);
    printLine(json{{"frame", shelfArithmeticRectJson(frame)}}.dump());
    return 0;
}

// Prints the snapped frame together with its anchor, which can be passed on to `place`.
int shelfSnap(const QStringList &args)
{
    const json input = shelfArithmeticInput(args, kSnapUsage);
    // C++ leaves the order of these two reads open, so with both rectangles wrong either error may
    // be reported.
    const ShelfPanelPlacement::Snapped snapped =
        ShelfPanelPlacement::snap(shelfArithmeticRect(input, "frame"), shelfArithmeticRect(input, "visibleFrame"));
    printLine(json{{"frame", shelfArithmeticRectJson(snapped.frame)}, {"anchor", shelfArithmeticAnchorJson(snapped.anchor)}}
                  .dump());
    return 0;
}

int shelfZone(const QStringList &args)
{
    const json input = shelfArithmeticInput(args, kZoneUsage);
    // The optional anchor is passed on as it is, without the default that `place` fills in, so
    // hiddenZone itself decides what having no anchor means.
    const ShelfRect zone =
        ShelfCanvasDragTarget::hiddenZone(shelfArithmeticAnchor(input), shelfArithmeticRect(input, "visibleFrame"));
    printLine(json{{"zone", shelfArithmeticRectJson(zone)}}.dump());
    return 0;
}

int shelfSize(const QStringList &args)
{
    const json input = shelfArithmeticInput(args, kSizeUsage);
    const auto count = [&](const char *key) {
        // A missing count is 0: {"fileRows":3} asks for three rows, no headers and no hint.
        const auto it = input.find(key);
        if (it == input.end())
            return 0;
        // Refuses -1 and 2.5, and 2.0 as well, since it is parsed as a floating-point number. The
        // upper limit keeps the conversion to int below within range.
        if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 100000)
            throw shelfArithmeticInputError(QStringLiteral("\"%1\" must be a count").arg(QLatin1String(key)));
        return int(it->get<std::uint64_t>());
    };
    const auto hint = input.find("includesHint");
    // Checked before get<bool>() is called, which would throw the library's own error for a value
    // such as 1.
    if (hint != input.end() && !hint->is_boolean())
        throw shelfArithmeticInputError(QStringLiteral("\"includesHint\" must be true or false"));
    const ShelfSize size = ShelfPanelPlacement::panelContentSize(count("fileRows"), count("groupHeaders"),
                                                                 hint != input.end() && hint->get<bool>());
    printLine(json{{"size", json::array({size.width, size.height})}}.dump());
    return 0;
}

int shelfOrigin(const QStringList &args)
{
    const json input = shelfArithmeticInput(args, kOriginUsage);
    // A whole frame is computed but only its corner printed; with y growing upward, that is the
    // bottom left one.
    const ShelfRect frame =
        ShelfPanelPlacement::defaultFrame(shelfArithmeticSize(input), shelfArithmeticRect(input, "visibleFrame"));
    printLine(json{{"origin", json::array({frame.x, frame.y})}}.dump());
    return 0;
}

// Each registrar adds one verb to the `shelf` group at start-up; the name here must match the one
// in the usage string above.
const SubcommandRegistrar placeCommand("shelf", "place", shelfPlace);
const SubcommandRegistrar snapCommand("shelf", "snap", shelfSnap);
const SubcommandRegistrar zoneCommand("shelf", "zone", shelfZone);
const SubcommandRegistrar sizeCommand("shelf", "size", shelfSize);
const SubcommandRegistrar originCommand("shelf", "origin", shelfOrigin);

} // namespace

} // namespace zelvo::kitctl
