/*
 * Builds, compares and names the requests a tool hands to the coordinator; nothing here carries
 * one out. Each factory wraps its arguments in one alternative of the variant, and that
 * alternative is what later tells the kinds apart. Equality visits two variants together and
 * compares like with like, using canonical text equality for ids and texts. The text mappings for
 * verbs and cases are plain switches and comparisons beside it.
 */
#include "kit/tools/imperative_action.h"

#include "kit/tools/canonical_text_equality.h"

namespace zelvo {

namespace {

// Visitor over a pair of alternatives. For two of the same type the exact overload beats the
// template; mixed pairs fall to the template. A new alternative needs its own overload here:
// without one it still compiles, but through the template, and two identical values would compare
// unequal.
struct ImperativeActionSameness
{
    bool operator()(const ImperativeAction::Relocate &a, const ImperativeAction::Relocate &b) const
    {
        return CanonicalTextEquality::same(a.fileRefIds, b.fileRefIds);
    }
    bool operator()(const ImperativeAction::SmartOrganize &a, const ImperativeAction::SmartOrganize &b) const
    {
        return CanonicalTextEquality::same(a.fileRefIds, b.fileRefIds)
               && CanonicalTextEquality::same(a.instruction, b.instruction);
    }
    bool operator()(const ImperativeAction::RevealSearchHits &a, const ImperativeAction::RevealSearchHits &b) const
    {
        // The order is part of the value: hits [a, b] and [b, a] are different requests, unlike
        // the sets of `Relocate`.
        return CanonicalTextEquality::same(a.orderedFileRefIds, b.orderedFileRefIds);
    }
    bool operator()(const ImperativeAction::SubdivideGroup &a, const ImperativeAction::SubdivideGroup &b) const
    {
        return CanonicalTextEquality::same(a.groupId, b.groupId)
               && CanonicalTextEquality::same(a.instruction, b.instruction);
    }
    bool operator()(const ImperativeAction::SmartRenameGroup &a, const ImperativeAction::SmartRenameGroup &b) const
    {
        return CanonicalTextEquality::same(a.groupId, b.groupId);
    }
    bool operator()(const ImperativeAction::FileAction &a, const ImperativeAction::FileAction &b) const
    {
        // The verb counts too: opening and previewing the same files are not equal.
        return a.action == b.action && CanonicalTextEquality::same(a.orderedFileRefIds, b.orderedFileRefIds);
    }
    bool operator()(const ImperativeAction::OpenWithApplication &a,
                    const ImperativeAction::OpenWithApplication &b) const
    {
        return CanonicalTextEquality::same(a.bundleIdentifier, b.bundleIdentifier)
               && CanonicalTextEquality::same(a.lastKnownPath, b.lastKnownPath)
               && CanonicalTextEquality::same(a.orderedFileRefIds, b.orderedFileRefIds);
    }
    // Taken when the two actions are of different kinds, whatever their fields hold.
    template <typename A, typename B>
    bool operator()(const A &, const B &) const
    {
        return false;
    }
};

} // namespace

QString fileActionVerbRawValue(FileActionVerb verb)
{
    switch (verb) {
    case FileActionVerb::Open:
        return QStringLiteral("open");
    case FileActionVerb::Preview:
        return QStringLiteral("preview");
    case FileActionVerb::Reveal:
        return QStringLiteral("reveal");
    }
    // Each verb returns above; only a value outside the enum could arrive here.
    Q_UNREACHABLE();
    return QString();
}

std::optional<FileActionVerb> fileActionVerbFromRawValue(QStringView text)
{
    // The texts repeat those of `fileActionVerbRawValue`, so a new verb has to be added to both
    // functions.
    if (text == u"open")
        return FileActionVerb::Open;
    if (text == u"preview")
        return FileActionVerb::Preview;
    if (text == u"reveal")
        return FileActionVerb::Reveal;
    return std::nullopt;
}

// Like the other factories that take containers or texts, it receives them by value and moves them
// in, so a caller done with its set can move it and avoid a copy.
ImperativeAction ImperativeAction::relocate(QSet<QString> fileRefIds)
{
    return {Relocate{std::move(fileRefIds)}};
}

// Absent arguments stay absent. No file set means the whole space, which is not the same as an
// empty set, so the two must not be folded together.
ImperativeAction ImperativeAction::smartOrganize(std::optional<QSet<QString>> fileRefIds,
                                                 std::optional<QString> instruction)
{
    return {SmartOrganize{std::move(fileRefIds), std::move(instruction)}};
}

ImperativeAction ImperativeAction::revealSearchHits(QStringList orderedFileRefIds)
{
    return {RevealSearchHits{std::move(orderedFileRefIds)}};
}

ImperativeAction ImperativeAction::subdivideGroup(QString groupId, std::optional<QString> instruction)
{
    return {SubdivideGroup{std::move(groupId), std::move(instruction)}};
}

ImperativeAction ImperativeAction::smartRenameGroup(QString groupId)
{
    return {SmartRenameGroup{std::move(groupId)}};
}

ImperativeAction ImperativeAction::fileAction(FileActionVerb action, QStringList orderedFileRefIds)
{
    return {FileAction{action, std::move(orderedFileRefIds)}};
}

ImperativeAction ImperativeAction::openWithApplication(QString bundleIdentifier, std::optional<QString> lastKnownPath,
                                                       QStringList orderedFileRefIds)
{
    return {OpenWithApplication{std::move(bundleIdentifier), std::move(lastKnownPath), std::move(orderedFileRefIds)}};
}

bool operator==(const ImperativeAction &a, const ImperativeAction &b)
{
    // Dispatches on both alternatives at once: `revealSearchHits` of [a] against `fileAction` of
    // [a] reaches the template and is false, though the lists agree.
    return std::visit(ImperativeActionSameness{}, a.value, b.value);
}

// Usually fed from `actionCase()`, which casts the variant's index to `Case`. The enum and the
// variant must therefore keep the same order: `FileAction` is index 5 in both, and moving it in
// one alone would give wrong names.
QString imperativeActionCaseName(ImperativeAction::Case actionCase)
{
    switch (actionCase) {
    case ImperativeAction::Case::Relocate:
        return QStringLiteral("relocate");
    case ImperativeAction::Case::SmartOrganize:
        return QStringLiteral("smartOrganize");
    case ImperativeAction::Case::RevealSearchHits:
        return QStringLiteral("revealSearchHits");
    case ImperativeAction::Case::SubdivideGroup:
        return QStringLiteral("subdivideGroup");
    case ImperativeAction::Case::SmartRenameGroup:
        return QStringLiteral("smartRenameGroup");
    case ImperativeAction::Case::FileAction:
        return QStringLiteral("fileAction");
    case ImperativeAction::Case::OpenWithApplication:
        return QStringLiteral("openWithApplication");
    }
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
