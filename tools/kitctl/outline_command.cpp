// `kitctl outline`: prints the outline tree of a space or a snapshot file, and the placement fingerprint of a
// selection.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/outline_snapshot_input.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/file_type.h"
#include "kit/outline/outline_tree.h"
#include "kit/plan/pending_semantics.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace zelvo::kitctl {

namespace {

// Builds the outline tree of a canvas snapshot and prints it as JSON, together with a fingerprint
// of where a selection sits. `outline` reads the snapshot, gathers the cards waiting for a move
// and passes both to `OutlineTree::build`. The resulting groups are converted recursively by
// `outlineNodeJson`, and the cards, inside groups or loose, by `outlineLeafJson`. The fingerprint
// is computed separately from the snapshot's groups and cards, so neither the tree nor the pending
// marks affect it.
constexpr const char *kOutlineUsage =
    "usage: kitctl outline (--db FILE --space ID | --snapshot FILE.json) [--pending CARD,...] [--select CARD,...] "
    "[--select-group ID]";

// "type" and "status" are present even when the card has none, with null as their value, so a
// reader need not test for the keys.
nlohmann::json outlineLeafJson(const OutlineTree::CardLeaf &leaf)
{
    nlohmann::json result{{"id", leaf.id.toStdString()}, {"title", leaf.title.toStdString()}};
    result["type"] = leaf.fileType ? nlohmann::json(fileTypeRawValue(*leaf.fileType).toStdString()) : nullptr;
    // Three results are possible: null, "fileMissing" and "pendingMove". The last stands for every
    // status other than `FileMissing`, so a status added to the enum would need a branch of its
    // own here.
    if (!leaf.status)
        result["status"] = nullptr;
    else
        result["status"] = *leaf.status == CardStatusPresentation::FileMissing ? "fileMissing" : "pendingMove";
    return result;
}

// Calls itself for each subgroup, so the JSON nests as deeply as the groups do. "cards" holds only
// the leaves directly in this node.
nlohmann::json outlineNodeJson(const OutlineTree::GroupNode &node)
{
    nlohmann::json subgroups = nlohmann::json::array();
    for (const OutlineTree::GroupNode &sub : node.subgroups)
        subgroups.push_back(outlineNodeJson(sub));
    nlohmann::json cards = nlohmann::json::array();
    for (const OutlineTree::CardLeaf &leaf : node.cards)
        cards.push_back(outlineLeafJson(leaf));
    // "cardCount" is the node's own figure, not the length of the "cards" array beside it.
    return {{"id", node.id.toStdString()},
            {"name", node.name.toStdString()},
            {"cardCount", node.cardCount},
            {"groups", subgroups},
            {"cards", cards}};
}

int outline(const QStringList &args)
{
    // The source option and the database use depend on which source the raw arguments name, so
    // both are found before the parsing that needs this spec.
    CommandSpec spec{QString::fromLatin1(kOutlineUsage),
                     {outlineSourceOption(args), QStringLiteral("pending"), QStringLiteral("select"),
                      QStringLiteral("select-group")},
                     {},
                     0,
                     0,
                     outlineSourceDatabaseUse(args)};
    const Invocation invocation = parseAndOpen(args, spec);
    const CanvasSnapshot snapshot = readOutlineSnapshot(invocation, spec.usage);
    const ParsedArguments &parsed = invocation.arguments;

    // The cards the window would mark as waiting for a move, and those named on the command line.
    const std::vector<CardRecord> cards(snapshot.cards.cbegin(), snapshot.cards.cend());
    // Copied into vectors for `pendingCardIds`; the tree and the fingerprint below take the
    // snapshot's own containers.
    const std::vector<GroupRecord> groups(snapshot.groups.cbegin(), snapshot.groups.cend());
    QSet<QString> pending = PendingSemantics::pendingCardIds(cards, groups, snapshot.refsById);
    // `--pending` can only add marks, not remove them. With a and b found by `pendingCardIds` and
    // `--pending b,c` given, the set becomes a, b and c, with b held once. This has to happen
    // before the tree is built, which takes the finished set.
    pending.unite(outlineIdList(parsed, QStringLiteral("pending")));

    const OutlineTree::Snapshot tree =
        OutlineTree::build(snapshot.groups, snapshot.cards, snapshot.refsById, pending);
    nlohmann::json roots = nlohmann::json::array();
    for (const OutlineTree::GroupNode &node : tree.groups)
        roots.push_back(outlineNodeJson(node));
    // Cards outside the groups are listed apart, under "looseCards"; the explicit array prints []
    // when there are none.
    nlohmann::json loose = nlohmann::json::array();
    for (const OutlineTree::CardLeaf &leaf : tree.looseCards)
        loose.push_back(outlineLeafJson(leaf));

    // An empty `--select-group` counts as no selected group, so the fingerprint is not asked for a
    // group whose id is the empty string.
    std::optional<QString> selectedGroup = parsed.option(QStringLiteral("select-group"));
    if (selectedGroup && selectedGroup->isEmpty())
        selectedGroup.reset();
    nlohmann::json fingerprint = nlohmann::json::array();
    // The entries are printed in the order returned, without sorting, so two outputs can be
    // compared directly for a changed placement.
    for (const QString &entry : OutlineTree::placementFingerprint(outlineIdList(parsed, QStringLiteral("select")),
                                                                  selectedGroup, snapshot.groups, snapshot.cards))
        fingerprint.push_back(entry.toStdString());

    // "isEmpty" is the tree's own answer, printed beside the arrays instead of being derived from
    // them.
    printLine(QString::fromStdString(nlohmann::json{{"groups", roots},
                                                    {"looseCards", loose},
                                                    {"isEmpty", tree.isEmpty()},
                                                    {"fingerprint", fingerprint}}
                                         .dump(2)));
    return kExitSuccess;
}

// Registration is a side effect of constructing this object, so nothing else has to refer to it by
// name.
const Registrar outlineCommand({"outline", "prints the outline tree of a space or snapshot and a selection's place",
                                outline});

} // namespace

} // namespace zelvo::kitctl
