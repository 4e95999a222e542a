#pragma once

#include <QString>

#include <optional>
#include <span>

namespace zelvo {

class Preferences;

/// The titled sections of the inspector that the user folds and unfolds, in the order they are declared.
enum class InspectorDetailSection { Preview, Metadata, RelatedFiles, Summary, Notes, Tags, GroupMembers };

namespace InspectorDetailSections {

std::span<const InspectorDetailSection> all();
/// The case name: "preview", "metadata", "relatedFiles", "summary", "notes", "tags", "groupMembers".
QString rawValue(InspectorDetailSection section);
std::optional<InspectorDetailSection> fromRawValue(const QString &text);
/// The localized header ("预览", "文件信息", …).
QString title(InspectorDetailSection section);
/// "inspector.detail.section.<case>.expanded".
QString settingsKey(InspectorDetailSection section);

} // namespace InspectorDetailSections

/// Remembers per section, for every space and window and across restarts, whether the user left it open. No cache:
/// each read and write goes to the preferences. A section never stored reads as expanded.
class InspectorSectionExpansionStore final
{
public:
    /// Over the application's preferences.
    InspectorSectionExpansionStore();
    explicit InspectorSectionExpansionStore(Preferences &preferences);

    bool isExpanded(InspectorDetailSection section) const;
    void setExpanded(bool expanded, InspectorDetailSection section) const;

private:
    Preferences *m_preferences;
};

} // namespace zelvo
