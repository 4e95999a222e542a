#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <variant>

namespace zelvo {

/// The three read-only actions on files.
enum class FileActionVerb {
    /// Each file with its default application.
    Open,
    /// Inside the application.
    Preview,
    /// Selected in the system's file manager.
    Reveal,
};

/// "open", "preview", "reveal".
QString fileActionVerbRawValue(FileActionVerb verb);
/// Exactly one of the three texts ("Open" is none).
std::optional<FileActionVerb> fileActionVerbFromRawValue(QStringView text);

/// A side effect that a write tool cannot perform itself and asks the open space's coordinator to perform: a flow
/// that may ask a model and produce its own proposal, a search reveal, or opening files. Files are named by their
/// reference id, groups by their group id.
struct ImperativeAction
{
    /// Place the cards of these files into the existing groups that fit them best.
    struct Relocate
    {
        QSet<QString> fileRefIds;
    };
    /// Organize these files (none: the whole space) into new groups, following the instruction when there is one.
    struct SmartOrganize
    {
        std::optional<QSet<QString>> fileRefIds;
        std::optional<QString> instruction;
    };
    /// Show these files as search hits, best first.
    struct RevealSearchHits
    {
        QStringList orderedFileRefIds;
    };
    /// Organize the members of this group into subgroups.
    struct SubdivideGroup
    {
        QString groupId;
        std::optional<QString> instruction;
    };
    /// A model's name suggestion for this group.
    struct SmartRenameGroup
    {
        QString groupId;
    };
    struct FileAction
    {
        FileActionVerb action = FileActionVerb::Open;
        QStringList orderedFileRefIds;
    };
    /// `lastKnownPath` is where the application was last found on disk.
    struct OpenWithApplication
    {
        QString bundleIdentifier;
        std::optional<QString> lastKnownPath;
        QStringList orderedFileRefIds;
    };

    /// In declaration order, as the alternatives of `value`.
    enum class Case {
        Relocate,
        SmartOrganize,
        RevealSearchHits,
        SubdivideGroup,
        SmartRenameGroup,
        FileAction,
        OpenWithApplication
    };

    std::variant<Relocate, SmartOrganize, RevealSearchHits, SubdivideGroup, SmartRenameGroup, FileAction,
                 OpenWithApplication>
        value;

    static ImperativeAction relocate(QSet<QString> fileRefIds);
    static ImperativeAction smartOrganize(std::optional<QSet<QString>> fileRefIds, std::optional<QString> instruction);
    static ImperativeAction revealSearchHits(QStringList orderedFileRefIds);
    static ImperativeAction subdivideGroup(QString groupId, std::optional<QString> instruction);
    static ImperativeAction smartRenameGroup(QString groupId);
    static ImperativeAction fileAction(FileActionVerb action, QStringList orderedFileRefIds);
    static ImperativeAction openWithApplication(QString bundleIdentifier, std::optional<QString> lastKnownPath,
                                                QStringList orderedFileRefIds);

    Case actionCase() const { return Case(value.index()); }

    /// Field by field: `fileRefIds` as sets (an absent set equals only an absent set), ordered lists in order, texts
    /// under canonical equivalence.
    friend bool operator==(const ImperativeAction &a, const ImperativeAction &b);
};

/// "relocate", "smartOrganize", "revealSearchHits", "subdivideGroup", "smartRenameGroup", "fileAction",
/// "openWithApplication".
QString imperativeActionCaseName(ImperativeAction::Case actionCase);

} // namespace zelvo
