// `kitctl relay credits|balance|recovery`: how the AI tab and the recovery card present the relay's credits: the one
// formatter of credit amounts, the balance card worked out from a quota report, and the kind of a refusal.

#include "tools/kitctl/kitctl.h"

#include "kit/ai_providers/builtin_balance_presentation.h"
#include "kit/ai_providers/builtin_recovery_kind.h"
#include "kit/ai_providers/zelvo_quota_snapshot.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Prints what the credit presentation code works out from plain input: the text of one amount, the
// balance card of a quota report, and the recovery kind and actions for a refusal. Amounts all
// pass through one formatter, and quota reports through one decoder, whether they come from
// standard input or from a file. Each command opens no database, prints one JSON object and
// refuses bad arguments by throwing `UsageError`.
const char *const kRelayCreditsUsage = "usage: kitctl relay credits N\n";
const char *const kRelayBalanceUsage = "usage: kitctl relay balance < snapshot.json\n";
const char *const kRelayRecoveryUsage =
    "usage: kitctl relay recovery [--reason exhausted|topupRequired|maintenance] [--snapshot FILE]\n";

std::string relayCreditsText(qint64 amount)
{
    return BuiltinBalancePresentation::creditsText(amount).toStdString();
}

/// A report the relay's quota endpoint could have sent; one it could not is reported as `ZelvoQuotaDecodingError`.
ZelvoQuotaSnapshot relayDecodeSnapshot(const QByteArray &bytes)
{
    return ZelvoQuotaSnapshot::decode(bytes);
}

// Turns either form of the breakdown into an object whose "kind" tells a reader which other keys
// to expect. A total has its numbers at the top level, while buckets nest them under "gift" and
// "paid".
json relayBreakdownJson(const BuiltinBalancePresentation::Breakdown &breakdown)
{
    if (const auto *total = std::get_if<BuiltinBalancePresentation::Total>(&breakdown)) {
        return {{"kind", "total"},
                {"remaining", total->remaining},
                {"granted", total->granted},
                {"text", relayCreditsText(total->remaining) + " / " + relayCreditsText(total->granted)}};
    }
    // Total is ruled out above, so Buckets is the one other form handled; std::get throws if the
    // variant holds anything else.
    const auto &buckets = std::get<BuiltinBalancePresentation::Buckets>(breakdown);
    // Both keys start as null, so a bucket that is absent shows as null and can be told from one
    // with nothing left.
    json result{{"kind", "buckets"}, {"gift", nullptr}, {"paid", nullptr}};
    if (buckets.gift) {
        result["gift"] = {{"granted", buckets.gift->granted},
                          {"used", buckets.gift->used},
                          {"remaining", buckets.gift->remaining},
                          {"text", relayCreditsText(buckets.gift->remaining) + " / "
                                       + relayCreditsText(buckets.gift->granted)}};
    }
    // The paid bucket is a bare amount without a granted figure, so its text has no " / " part,
    // unlike the gift bucket's.
    if (buckets.paid)
        result["paid"] = {{"remaining", *buckets.paid}, {"text", relayCreditsText(*buckets.paid)}};
    return result;
}

int relayCredits(const QStringList &args)
{
    const ParsedArguments arguments =
        parseArguments(args, {QString::fromLatin1(kRelayCreditsUsage), {}, {}, 1, 1, DatabaseUse::None});
    bool ok = false;
    // The whole text must be a number: "12abc", "1.5" and 9223372036854775808, one above the
    // signed 64-bit maximum, all clear `ok`.
    const qint64 amount = arguments.positional.first().toLongLong(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("N is a whole number of credits (signed 64-bit): %1")
                             .arg(arguments.positional.first()));
    printLine(json{{"amount", amount}, {"text", relayCreditsText(amount)}}.dump());
    return kExitSuccess;
}

int relayBalance(const QStringList &args)
{
    // The result is not needed; the call is there to refuse stray arguments before the command
    // starts waiting on standard input.
    parseArguments(args, {QString::fromLatin1(kRelayBalanceUsage), {}, {}, 0, 0, DatabaseUse::None});
    // Stream buffer iterators take the bytes as they are, whitespace included, up to the end of
    // input.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const ZelvoQuotaSnapshot snapshot
        = relayDecodeSnapshot(QByteArray::fromStdString(input));
    const BuiltinBalancePresentation presentation = BuiltinBalancePresentation::make(snapshot);
    printLine(json{{"remainingCredits", presentation.remainingCredits},
                   {"headline", relayCreditsText(presentation.remainingCredits)},
                   {"status", presentation.status
                                  ? json(builtinBalanceStatusName(*presentation.status).toStdString())
                                  : json(nullptr)},
                   {"breakdown", relayBreakdownJson(presentation.breakdown)}}
                  .dump());
    return kExitSuccess;
}

// An absent option gives nullopt, which is a valid input to the resolver, while an unknown word is
// an error. The comparison is case-sensitive, so "Exhausted" is refused.
std::optional<BuiltinQuotaRecoveryReason> relayReasonOption(const ParsedArguments &arguments)
{
    const std::optional<QString> raw = arguments.option(QStringLiteral("reason"));
    if (!raw)
        return std::nullopt;
    if (*raw == QLatin1String("exhausted"))
        return BuiltinQuotaRecoveryReason::Exhausted;
    if (*raw == QLatin1String("topupRequired"))
        return BuiltinQuotaRecoveryReason::TopupRequired;
    if (*raw == QLatin1String("maintenance"))
        return BuiltinQuotaRecoveryReason::Maintenance;
    throw UsageError(QStringLiteral("unknown reason: %1 (exhausted, topupRequired, maintenance)").arg(*raw));
}

int relayRecovery(const QStringList &args)
{
    const ParsedArguments arguments
        = parseArguments(args, {QString::fromLatin1(kRelayRecoveryUsage),
                                {QStringLiteral("reason"), QStringLiteral("snapshot")}, {}, 0, 0, DatabaseUse::None});
    const std::optional<BuiltinQuotaRecoveryReason> reason = relayReasonOption(arguments);
    std::optional<ZelvoQuotaSnapshot> snapshot;
    // Reason and snapshot are independent: either, both or neither may be given, and the resolver
    // receives nullopt for what is left out. A file that cannot be opened is an error and is not
    // treated as a missing snapshot.
    if (const std::optional<QString> path = arguments.option(QStringLiteral("snapshot"))) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw UsageError(QStringLiteral("cannot read the snapshot file %1: %2").arg(*path, file.errorString()));
        snapshot = relayDecodeSnapshot(file.readAll());
    }
    const BuiltinRecoveryKind kind = resolveBuiltinRecoveryKind(reason, snapshot);
    json actions = json::array();
    // The array keeps the order in which builtinRecoveryActions lists the actions.
    for (BuiltinRecoveryAction action : builtinRecoveryActions(kind))
        actions.push_back(builtinRecoveryActionName(action).toStdString());
    printLine(json{{"kind", builtinRecoveryKindName(kind).toStdString()}, {"actions", actions}}.dump());
    return kExitSuccess;
}

// The three registrars add their verbs to the `relay` group, whose top-level command and usage
// text are in relay_commands.cpp.
const SubcommandRegistrar relayCreditsCommand("relay", "credits", relayCredits);
const SubcommandRegistrar relayBalanceCommand("relay", "balance", relayBalance);
const SubcommandRegistrar relayRecoveryCommand("relay", "recovery", relayRecovery);

} // namespace

} // namespace zelvo::kitctl
