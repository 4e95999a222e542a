/*
 * Extracts the fallback reason from a proposal's origin and converts reasons to and from text
 * names. The reverse lookup compares against the forward switch, so each spelling exists once.
 */
#include "kit/skills/organize_proposal.h"

namespace zelvo {

std::optional<OrganizeProposal::FallbackReason> OrganizeProposal::fallbackReason() const
{
    if (const auto *fallback = std::get_if<RuleFallback>(&origin))
        return fallback->reason;
    return std::nullopt;
}

QString OrganizeProposal::fallbackReasonName(FallbackReason reason)
{
    // Without a default case, compilers can warn when a new reason lacks a name.
    switch (reason) {
    case FallbackReason::ProviderNotConfigured:
        return QStringLiteral("providerNotConfigured");
    case FallbackReason::ModelCallFailed:
        return QStringLiteral("modelCallFailed");
    case FallbackReason::UnparsableOutput:
        return QStringLiteral("unparsableOutput");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<OrganizeProposal::FallbackReason> OrganizeProposal::fallbackReasonFromName(QStringView name)
{
    // A new reason must be added to this list too, or its name will not be recognised. Matching is
    // exact, including case.
    for (const FallbackReason reason :
         {FallbackReason::ProviderNotConfigured, FallbackReason::ModelCallFailed, FallbackReason::UnparsableOutput}) {
        if (name == fallbackReasonName(reason))
            return reason;
    }
    return std::nullopt;
}

} // namespace zelvo
