// `kitctl relocate slot|fingerprint`: where a card goes inside a group, and the fingerprint of candidate groups.
//
//   kitctl relocate slot < {"group": {"x", "y"}, "occupied": [rects], "blocking": [rects], "size": {"w", "h"}}
//       → {"x", "y"}: the first free slot of the group's grid (a rect is {"x", "y", "w", "h"}).
//   kitctl relocate fingerprint < [{"id", "name", "note"?}] (or {"groups": [...]})
//       → {"fingerprint"}: the candidate groups' fingerprint that judged cards are kept under.

#include "tools/kitctl/kitctl.h"

#include "kit/base/json_nesting.h"
#include "kit/coordinator/relocation/relocation_rules.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <iterator>
#include <string>

namespace zelvo::kitctl {

namespace {

using json = nlohmann::json;

constexpr const char *relocateUsage = "usage: kitctl relocate slot|fingerprint < input.json";

// Reads standard input to its end and checks the nesting depth before parsing, so input nested too
// deeply is refused without reaching the parser. That refusal and a syntax error both come out as
// "invalidJson", so callers handle one kind of error.
json relocateReadInput(const char *usage)
{
    Q_UNUSED(usage);
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (!jsonNestingWithin(text))
        throw CommandError(QStringLiteral("invalidJson"), jsonNestingRefusal());
    try {
        return json::parse(text);
    } catch (const json::exception &error) {
        throw CommandError(QStringLiteral("invalidJson"), QString::fromUtf8(error.what()));
    }
}

// Fetches a required number. A missing key, a value of another type such as the text "12", and an
// `object` that is not a JSON object all end in the same "invalidInput" error, which names the
// key.
double relocateNumber(const json &object, const char *key)
{
    // For a value that is not an object the search is replaced by end(), so it counts as a missing
    // key. The end() test must stay first in the condition below, since the later tests
    // dereference the iterator.
    const auto found = object.is_object() ? object.find(key) : object.end();
    if (found == object.end() || !found->is_number() || !std::isfinite(found->get<double>()))
        throw CommandError(QStringLiteral("invalidInput"),
                           QStringLiteral("\"%1\" must be a finite number").arg(QString::fromUtf8(key)));
    return found->get<double>();
}

// Reads an optional list of rectangles. A missing key gives an empty list, but a key that is
// present with another type, null included, is refused. Each rectangle needs all four numbers, and
// one bad entry refuses the whole input.
QList<QRectF> relocateRects(const json &input, const char *key)
{
    QList<QRectF> rects;
    const auto found = input.find(key);
    if (found == input.end())
        return rects;
    if (!found->is_array())
        throw CommandError(QStringLiteral("invalidInput"),
                           QStringLiteral("\"%1\" must be an array of rectangles").arg(QString::fromUtf8(key)));
    for (const json &rect : *found)
        rects.append(QRectF(relocateNumber(rect, "x"), relocateNumber(rect, "y"), relocateNumber(rect, "w"),
                            relocateNumber(rect, "h")));
    return rects;
}

int relocateSlot(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl relocate slot < {\"group\",\"occupied\",\"blocking\",\"size\"}"),
                          {}, {}, 0, 0, DatabaseUse::None});
    const json input = relocateReadInput(relocateUsage);
    // The object test comes first and also covers the later contains() and find() calls on the
    // input. The type of "group" itself is not tested here: relocateNumber refuses it when it is
    // not an object.
    if (!input.is_object() || !input.contains("group"))
        throw CommandError(QStringLiteral("invalidInput"), QStringLiteral("\"group\" is required"));
    // Only the corner is taken from the input; the other members of the record keep their
    // defaults.
    GroupRecord group;
    group.x = relocateNumber(input.at("group"), "x");
    group.y = relocateNumber(input.at("group"), "y");
    // The fallback applies only when "size" is absent. A size with just "w" is refused rather than
    // completed from the fallback. Zero is accepted, so {"w": 0, "h": 40} passes while {"w": -1,
    // "h": 40} does not.
    QSizeF size = RelocationRules::fallbackCardSize;
    if (input.contains("size")) {
        size = QSizeF(relocateNumber(input.at("size"), "w"), relocateNumber(input.at("size"), "h"));
        if (size.width() < 0 || size.height() < 0)
            throw CommandError(QStringLiteral("invalidInput"), QStringLiteral("\"size\" must not be negative"));
    }
    // The search starts at the content origin worked out from the group's corner, not at the
    // corner given in the input. Occupied and blocking rectangles are passed as separate lists, so
    // swapping the two arguments would still compile.
    const QPointF at = RelocationRules::masonrySlotAmong(RelocationRules::groupContentOrigin(group),
                                                         relocateRects(input, "occupied"),
                                                         relocateRects(input, "blocking"), size);
    printLine(QString::fromStdString(json{{"x", at.x()}, {"y", at.y()}}.dump()));
    return kExitSuccess;
}

int relocateFingerprint(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl relocate fingerprint < groups.json"), {}, {}, 0, 0,
                          DatabaseUse::None});
    const json input = relocateReadInput(relocateUsage);
    // Accepts both the bare array and the object form. Both branches are const lvalues, so the
    // reference binds to part of `input` without a copy and is valid as long as `input` is. An
    // object without "groups" stands for itself here and is then refused as not being an array.
    const json &list = input.is_object() && input.contains("groups") ? input.at("groups") : input;
    if (!list.is_array())
        throw CommandError(QStringLiteral("invalidInput"), QStringLiteral("expected an array of groups"));
    QList<GroupRecord> groups;
    for (const json &entry : list) {
        // Only the id is mandatory. A name or note of the wrong type is treated as absent, so
        // {"id": "a", "name": 5} gives group "a" with its default name and no error.
        if (!entry.is_object() || !entry.contains("id") || !entry.at("id").is_string())
            throw CommandError(QStringLiteral("invalidInput"), QStringLiteral("every group needs a text \"id\""));
        GroupRecord group;
        group.id = QString::fromStdString(entry.at("id").get<std::string>());
        if (entry.contains("name") && entry.at("name").is_string())
            group.name = QString::fromStdString(entry.at("name").get<std::string>());
        if (entry.contains("note") && entry.at("note").is_string())
            group.note = QString::fromStdString(entry.at("note").get<std::string>());
        // Groups are handed on in input order, repeated ids included; nothing is sorted or merged
        // before the fingerprint is computed.
        groups.append(group);
    }
    const QString fingerprint = RelocationRules::relocationCandidateFingerprint(groups);
    printLine(QString::fromStdString(json{{"fingerprint", fingerprint.toStdString()}}.dump()));
    return kExitSuccess;
}

int relocate(const QStringList &args)
{
    // Built once, on the first call. A new subcommand needs an entry here and a mention in
    // relocateUsage, which is kept by hand.
    static const Subcommands subcommands{
        {QStringLiteral("slot"), relocateSlot},
        {QStringLiteral("fingerprint"), relocateFingerprint},
    };
    return dispatchSubcommand("relocate", relocateUsage, subcommands, args);
}

// Constructing this object during static initialization is what registers the command; nothing
// else here refers to relocate().
const Registrar relocateCommand({"relocate", "finds a card's slot in a group and fingerprints candidate groups",
                                 relocate});

} // namespace

} // namespace zelvo::kitctl
