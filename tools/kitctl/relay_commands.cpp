// `kitctl relay …`: the client side of the maker's relay service without a window. This file holds the group's
// table (installation identity, refusal codes); the quota, consent, calls and balance verbs join it from files of
// their own through `SubcommandRegistrar("relay", …)`. It also adds `kitctl ai describe`, the user-facing text of an
// AI error as `ai complete` prints it.

#include "tools/kitctl/kitctl.h"

#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/relay_error_code.h"
#include "kit/ai_providers/zelvo_relay_identity.h"
#include "kit/vocabulary/ai_status_localization.h"
#include "kit/base/json_nesting.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <stdexcept>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Answers questions about the relay client without contacting the relay: whether a text is a valid
// installation identity, which error a refusal's status, header and body stand for, and how an AI
// error is worded for the user. The first two are the `relay` group's own verbs, dispatched from a
// table here, and the third registers itself under `ai`. Results are printed as JSON, with null
// where there is no code, error or token. For the wording, a JSON error object is first rebuilt as
// an exception, since that is what the describing code takes.
const char *const kRelayUsage =
    "usage: kitctl relay identity TEXT\n"
    "       kitctl relay error-code --status N [--header V] < body\n"
    "       kitctl relay quota|decide|complete|credits|balance|recovery … (see each verb's usage)\n";

std::string relayReadStandardInput()
{
    return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

int relayIdentity(const QStringList &args)
{
    const ParsedArguments arguments =
        parseArguments(args, {QStringLiteral("usage: kitctl relay identity TEXT"), {}, {}, 1, 1, DatabaseUse::None});
    // A text that is not a valid identity is an answer, not a failure: it prints "valid": false
    // with a null token, and the exit code is still success.
    const std::optional<ZelvoRelayIdentity> identity = ZelvoRelayIdentity::installation(arguments.positional.first());
    printLine(json{{"valid", identity.has_value()},
                   {"token", identity ? json(identity->token.toStdString()) : json(nullptr)}}
                  .dump());
    return kExitSuccess;
}

int relayErrorCode(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QStringLiteral("usage: kitctl relay error-code --status N [--header V] < body"),
               {QStringLiteral("status"), QStringLiteral("header")},
               {},
               0,
               0,
               DatabaseUse::None});
    const std::optional<QString> statusText = arguments.option(QStringLiteral("status"));
    if (!statusText)
        throw UsageError(QStringLiteral("--status is required"));
    bool ok = false;
    const int status = statusText->toInt(&ok);
    // toInt() clears `ok` for text that is not a number, and the bounds are inclusive: 100 and 599
    // pass, 99 and 600 do not.
    if (!ok || status < 100 || status > 599)
        throw UsageError(QStringLiteral("--status takes an HTTP status from 100 to 599"));
    QList<QPair<QByteArray, QByteArray>> headers;
    // The option supplies only the header's value, as its name is fixed. Without the option the
    // list stays empty and the code can come only from the body.
    if (const std::optional<QString> header = arguments.option(QStringLiteral("header")))
        headers.append({QByteArrayLiteral("X-Zelvo-Relay-Error"), header->toUtf8()});
    const std::string body = relayReadStandardInput();
    const std::optional<QString> code =
        zelvoRelayErrorCode(QByteArray::fromStdString(body), headers);
    // The mapping gets the status as well as the code, so it is asked even when no code was found.
    const std::optional<ModelProviderError> error = ZelvoRelayErrorMapping::error(code, status);
    printLine(json{{"code", code ? json(code->toStdString()) : json(nullptr)},
                   {"error", error ? json(ModelProviderError::caseName(error->errorCase()).toStdString()) : json(nullptr)}}
                  .dump());
    return kExitSuccess;
}

int relayDispatch(const QStringList &args)
{
    // Only the verbs defined in this file are listed; the group's other verbs are added by
    // `SubcommandRegistrar` objects in their own files.
    static const Subcommands subcommands = {
        {QStringLiteral("identity"), relayIdentity},
        {QStringLiteral("error-code"), relayErrorCode},
    };
    return dispatchSubcommand("relay", kRelayUsage, subcommands, args);
}

const Registrar relayCommand(
    {"relay", "the built-in relay service: identity, refusal codes, quota, consent, calls and balance", relayDispatch});

// --- ai describe ---

std::string describeText(const json &object, const char *key)
{
    // A missing key and a value that is not a string both give an empty string, so callers cannot
    // tell them apart.
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

/// The error an `ai complete` error object stands for; "other" (or any case the provider layer does not have) is an
/// error of another kind with the object's "description".
std::exception_ptr describedError(const json &object)
{
    if (!object.is_object())
        throw UsageError(QStringLiteral("each error is a JSON object with \"case\" and \"detail\""));
    // Accepts both the bare error object and one wrapped as {"error": {...}}. An "error" that is
    // not an object is ignored and the outer object is used. Both branches are references into the
    // input, so nothing is copied.
    const json &error = object.contains("error") && object["error"].is_object() ? object["error"] : object;
    const QString caseName = QString::fromStdString(describeText(error, "case"));
    const QString detail = QString::fromStdString(describeText(error, "detail"));
    using Case = ModelProviderError::Case;
    // Finds the case by comparing names over the enumerators' numeric range. This relies on them
    // running without gaps from 0 to BuiltinPaused; a case added after that one would be missed
    // until the bound is moved.
    for (int index = 0; index <= static_cast<int>(Case::BuiltinPaused); ++index) {
        const auto errorCase = static_cast<Case>(index);
        if (ModelProviderError::caseName(errorCase) != caseName)
            continue;
        switch (errorCase) {
        case Case::Network:
            return std::make_exception_ptr(ModelProviderError::network(detail));
        case Case::InvalidRequest:
            return std::make_exception_ptr(ModelProviderError::invalidRequest(detail));
        case Case::InvalidResponse:
            return std::make_exception_ptr(ModelProviderError::invalidResponse(detail));
        case Case::ResponseDefect:
            // For this case the detail holds the defect's token, so it is matched against each
            // listed defect. A token that matches none is rebuilt as NotHTTP. A new defect must be
            // added to the list to be recognized.
            for (const ResponseDefect defect :
                 {ResponseDefect::NotHTTP, ResponseDefect::EmptyBody, ResponseDefect::GroupNameParsing,
                  ResponseDefect::RenameParsing, ResponseDefect::UnterminatedReasoningBlock}) {
                if (responseDefectToken(defect) == detail)
                    return std::make_exception_ptr(ModelProviderError::responseDefect(defect));
            }
            return std::make_exception_ptr(ModelProviderError::responseDefect(ResponseDefect::NotHTTP));
        default:
            // The remaining cases are made from the case alone, so a "detail" given with them does
            // not reach the exception.
            return std::make_exception_ptr(ModelProviderError::of(errorCase));
        }
    }
    const std::string description = describeText(error, "description");
    // {"case": "other", "description": "disk full"} becomes a runtime error saying "disk full";
    // without a description the text is the case name, "other".
    return std::make_exception_ptr(std::runtime_error(description.empty() ? caseName.toStdString() : description));
}

json describeJson(const json &object)
{
    const std::exception_ptr error = describedError(object);
    // Unwraps in the same way as describedError, so the detail sanitized here is the one the
    // exception was built from. The two must be changed together.
    const json &inner = object.contains("error") && object["error"].is_object() ? object["error"] : object;
    const std::optional<QString> sanitized =
        ReportingProvider::sanitizedDetail(QString::fromStdString(describeText(inner, "detail")));
    // The same exception is described twice, once in the current language context and once in the
    // fixed zh-Hans one, so the second text does not vary with the language setting.
    return {{"current", ReportingProvider::describe(error, AIStatusLocalization::Context::current()).toStdString()},
            {"canonicalZhHans",
             ReportingProvider::describe(error, AIStatusLocalization::Context::canonicalZhHans()).toStdString()},
            {"sanitizedDetail", sanitized ? json(sanitized->toStdString()) : json(nullptr)}};
}

int aiDescribe(const QStringList &args)
{
    parseArguments(args, {QStringLiteral("usage: kitctl ai describe < error.json"), {}, {}, 0, 0, DatabaseUse::None});
    const std::string text = relayReadStandardInput();
    // The depth is checked on the raw text, before parsing, so input that is nested too deeply is
    // refused before a tree is built from it.
    if (!jsonNestingWithin(text))
        throw UsageError(QStringLiteral("standard input: ") + jsonNestingRefusal());
    // The last argument turns parse exceptions off; malformed input gives a discarded value
    // instead, which is tested next.
    const json input = json::parse(text, nullptr, false);
    if (input.is_discarded())
        throw UsageError(QStringLiteral("standard input holds an error object or an array of them"));
    if (!input.is_array()) {
        printLine(describeJson(input).dump());
        return kExitSuccess;
    }
    // An array gives an array in the same order, and an empty one prints []. Printing waits until
    // all items are described, so one that is not an object ends the command with no partial
    // output.
    json results = json::array();
    for (const json &item : input)
        results.push_back(describeJson(item));
    printLine(results.dump());
    return kExitSuccess;
}

const SubcommandRegistrar aiDescribeCommand("ai", "describe", aiDescribe);

} // namespace

} // namespace zelvo::kitctl
