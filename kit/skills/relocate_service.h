#pragma once

#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/canonical_language.h"
#include "kit/skills/aggregation_suggestion.h"
#include "kit/skills/organize_item.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

namespace zelvo {

class ModelProvider;
class ModelRequest;
struct GroupRecord;

/// Where relocation puts one loose file.
struct FilePlacement
{
    QString fileRefId;
    Placement placement;
    friend bool operator==(const FilePlacement &, const FilePlacement &) = default;
};

/// One candidate group as the relocation prompt shows it.
struct GroupProfile
{
    QString leafId;
    QString name;
    /// The distinct purposes and topics of its members, cut to the caller's limit.
    QString profile;
    /// The group's note, shown to the model as its intent.
    std::optional<QString> note;
    std::optional<QString> summary;
    friend bool operator==(const GroupProfile &, const GroupProfile &) = default;
};

struct RelocateContext
{
    QString spaceName;
    /// The space's description.
    std::optional<QString> intent;
    /// The loose files.
    QList<OrganizeItem> newItems;
    QList<GroupProfile> existingGroups;
    std::shared_ptr<ModelProvider> provider;
    CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
};

struct RelocateResult
{
    /// One per new item, in item order.
    QList<FilePlacement> placements;
    friend bool operator==(const RelocateResult &, const RelocateResult &) = default;
};

/// What a relocation run came to.
struct RelocateOutcome
{
    struct Decided
    {
        RelocateResult result;
    };
    /// The model was not asked, failed, or gave an unusable answer.
    struct NotRun
    {
        /// The provider's error; none when something else failed (its text is in `message`).
        std::optional<ModelProviderError> error;
        QString message;
    };
    struct Cancelled
    {
    };
    std::variant<Decided, NotRun, Cancelled> value;
};

/// What a suggestion needs of a file.
struct RelocateFileMeta
{
    QString fileRefId;
    /// The loose card.
    QString cardId;
    QString filePath;
    QString displayName;
    FileType fileType = FileType::Other;
};

/// Asks the text model, for each loose file, whether it belongs to one of the space's leaf groups or stays loose,
/// and turns the answer into placements and labelled suggestions. Never moves a card.
class RelocateService final
{
public:
    /// Never throws: every failure is in the outcome; `stop` (or a cancelled call) gives `Cancelled`.
    static QCoro::Task<RelocateOutcome> relocate(RelocateContext context, std::stop_token stop = {});

    static ModelRequest buildRequest(const RelocateContext &context);
    static QString userText(const RelocateContext &context);
    static QString systemPrompt();

    /// The leaf groups' profiles in their order: distinct purposes then topics of the members, joined with "、" and
    /// cut to `maxProfileChars` characters.
    static QList<GroupProfile> groupProfiles(const QList<GroupRecord> &leafGroups,
                                             const QHash<QString, QList<OrganizeItem>> &membersByGroup,
                                             qsizetype maxProfileChars);
    /// One placement per new id, undecided files loose; none when the reply is not the expected JSON.
    static std::optional<QList<FilePlacement>> parse(const QString &reply, const QStringList &newIds,
                                                     const QSet<QString> &validLeafIds);
    /// The group placements of files that have a meta, as suggestions.
    static QList<AggregationSuggestion> suggestions(const RelocateResult &result,
                                                    const QHash<QString, RelocateFileMeta> &metaByRef,
                                                    const QHash<QString, QString> &groupNameByLeafId);
    /// "→ 放入「name」" for a group placement; the folder holding the file otherwise.
    static QString relocationLabel(const AggregationSuggestion &suggestion);
};

} // namespace zelvo
