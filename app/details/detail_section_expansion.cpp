/*
 * Gives each inspector section its fixed text, its heading and its settings key, and keeps the
 * open or folded flag under that key. The raw value links these: settingsKey is built from it and
 * fromRawValue searches by it. Changing a raw value therefore orphans the flag already stored, and
 * the section reads as expanded again.
 */
#include "app/details/detail_section_expansion.h"

#include "app/details/details_localization.h"

#include "kit/base/preferences.h"

#include <array>

namespace zelvo {

namespace {

// Both all() and fromRawValue depend on this list, so a new section has to be added here and the
// count raised. Raising the count alone would leave a zero-valued last entry, which is Preview.
constexpr std::array<InspectorDetailSection, 7> allDetailSections{
    InspectorDetailSection::Preview, InspectorDetailSection::Metadata, InspectorDetailSection::RelatedFiles,
    InspectorDetailSection::Summary, InspectorDetailSection::Notes,    InspectorDetailSection::Tags,
    InspectorDetailSection::GroupMembers,
};

} // namespace

// The span views a constant with static storage, so it stays valid after the call.
std::span<const InspectorDetailSection> InspectorDetailSections::all()
{
    return allDetailSections;
}

QString InspectorDetailSections::rawValue(InspectorDetailSection section)
{
    switch (section) {
    case InspectorDetailSection::Preview:
        return QStringLiteral("preview");
    case InspectorDetailSection::Metadata:
        return QStringLiteral("metadata");
    case InspectorDetailSection::RelatedFiles:
        return QStringLiteral("relatedFiles");
    case InspectorDetailSection::Summary:
        return QStringLiteral("summary");
    case InspectorDetailSection::Notes:
        return QStringLiteral("notes");
    case InspectorDetailSection::Tags:
        return QStringLiteral("tags");
    case InspectorDetailSection::GroupMembers:
        return QStringLiteral("groupMembers");
    }
    // The cases above cover the whole enum, so only a value cast from outside it gets here. With
    // no default case, the compiler can warn about an unhandled new section.
    Q_UNREACHABLE();
    return QString();
}

// The match is exact and case-sensitive: "relatedFiles" is found, "relatedfiles" gives nullopt.
std::optional<InspectorDetailSection> InspectorDetailSections::fromRawValue(const QString &text)
{
    for (InspectorDetailSection section : allDetailSections) {
        if (rawValue(section) == text)
            return section;
    }
    return std::nullopt;
}

QString InspectorDetailSections::title(InspectorDetailSection section)
{
    switch (section) {
    case InspectorDetailSection::Preview:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "预览"));
    case InspectorDetailSection::Metadata:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "文件信息"));
    case InspectorDetailSection::RelatedFiles:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "相关文件"));
    case InspectorDetailSection::Summary:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "摘要"));
    case InspectorDetailSection::Notes:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "备注"));
    case InspectorDetailSection::Tags:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "标签"));
    case InspectorDetailSection::GroupMembers:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "成员"));
    }
    Q_UNREACHABLE();
    return QString();
}

QString InspectorDetailSections::settingsKey(InspectorDetailSection section)
{
    return QStringLiteral("inspector.detail.section.") + rawValue(section) + QStringLiteral(".expanded");
}

InspectorSectionExpansionStore::InspectorSectionExpansionStore() : m_preferences(&Preferences::standard()) {}

// Only the address is kept, so the preferences must outlive the store and its copies.
InspectorSectionExpansionStore::InspectorSectionExpansionStore(Preferences &preferences) : m_preferences(&preferences)
{
}

bool InspectorSectionExpansionStore::isExpanded(InspectorDetailSection section) const
{
    return m_preferences->boolValue(InspectorDetailSections::settingsKey(section), true);
}

// Can be const because it changes the preferences pointed to, not the store's own member.
void InspectorSectionExpansionStore::setExpanded(bool expanded, InspectorDetailSection section) const
{
    m_preferences->setValue(InspectorDetailSections::settingsKey(section), expanded);
}

} // namespace zelvo
