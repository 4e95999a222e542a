/*
 * Offers a choice between every file kind and a chosen set of kinds, and reports it without
 * keeping it. The constructor builds the widgets from the selection it is given, and m_types stays
 * as it was from then on. A click works out a whole new selection through segmentSelection() or
 * toggled() and hands it to the host; the checkboxes follow when the host builds a new picker. The
 * static functions hold the selection rules apart from the widgets.
 */
#include "app/workspace/source_file_types_picker.h"

#include "app/widgets/panel_widgets.h"
#include "app/window/audit_dock_localization.h"
#include "app/window/workspace_presentation_localization.h"
#include "kit/vocabulary/design_tokens.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {
namespace {

using PickerTexts = WorkspacePresentationLocalization;
using PickerKey = WorkspacePresentationLocalization::Key;

} // namespace

SourceFileTypesPicker::SourceFileTypesPicker(std::optional<QSet<FileType>> types,
                                             std::function<void(const QSet<FileType> &)> onSelect, QWidget *parent)
    : QWidget(parent), m_types(std::move(types)), m_onSelect(std::move(onSelect))
{
    Q_ASSERT(m_onSelect);
    Q_ASSERT(!m_types || !m_types->isEmpty());
    setObjectName(QStringLiteral("sourceFileTypesPicker"));
    const PickerTexts::Context context = PickerTexts::Context::current();
    namespace Colors = DesignTokens::Colors;
    namespace Fonts = DesignTokens::Fonts;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *top = new QVBoxLayout;
    top->setSpacing(8);
    top->addWidget(makeAuditLabel(PickerTexts::text(PickerKey::sourceFileTypes, context), Fonts::caption(),
                                  Colors::textSecondary(), this));
    auto *segments = new QWidget(this);
    segments->setAccessibleName(PickerTexts::text(PickerKey::sourceFileTypes, context));
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // A button group is exclusive by default: clicking one segment unchecks the other, and
    // clicking the checked one leaves it checked but still emits clicked, which the handler has to
    // sort out.
    auto *group = new QButtonGroup(segments);
    const auto makeSegment = [&](const QString &title, bool specific) {
        auto *button = new QPushButton(title, segments);
        button->setObjectName(specific ? QStringLiteral("sourceFileTypes.specific")
                                       : QStringLiteral("sourceFileTypes.all"));
        button->setCheckable(true);
        button->setFont(Fonts::body());
        // With no set, the "all" segment compares false with false and is checked. With a set such
        // as {Doc}, the specific segment compares true with true.
        button->setChecked(m_types.has_value() == specific);
        group->addButton(button);
        segmentRow->addWidget(button, 1);
        connect(button, &QAbstractButton::clicked, this, [this, specific] {
            // Choosing the segment already shown reports nothing.
            if (m_types.has_value() == specific)
                return;
            m_onSelect(segmentSelection(specific));
        });
        return button;
    };
    m_all = makeSegment(PickerTexts::text(PickerKey::allFileTypes, context), false);
    m_specific = makeSegment(PickerTexts::text(PickerKey::specificFileTypes, context), true);
    top->addWidget(segments);
    column->addLayout(top);

    // Without a set no boxes are made, m_boxes stays empty and checkbox() answers null.
    if (m_types) {
        // Cells of at least 112 points: two columns in the panel's width.
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(12);
        int index = 0;
        for (FileType type : checkboxOrder()) {
            auto *box = new QCheckBox(PickerTexts::fileTypeName(type, context), this);
            box->setObjectName(QStringLiteral("sourceFileTypes.") + fileTypeRawValue(type));
            box->setFont(Fonts::body());
            box->setMinimumWidth(112);
            box->setChecked(m_types->contains(type));
            // The last kind left cannot be switched off.
            box->setEnabled(!(m_types->size() == 1 && m_types->contains(type)));
            connect(box, &QCheckBox::clicked, this, [this, type](bool on) {
                // The new set is worked out from m_types, not read back from the boxes. An empty
                // result reports nothing.
                if (const std::optional<QSet<FileType>> next = toggled(*m_types, type, on))
                    m_onSelect(*next);
            });
            // Fills row by row: index 0 goes to row 0, column 0 and index 3 to row 1, column 1.
            // Seven kinds take four rows, the last holding one box.
            grid->addWidget(box, index / 2, index % 2, Qt::AlignLeft);
            m_boxes.append(box);
            ++index;
        }
        column->addLayout(grid);
    }

    column->addWidget(makeAuditLabel(PickerTexts::text(PickerKey::sourceFileTypesHelp, context), Fonts::caption(),
                                     Colors::textSecondary(), this, true));
}

SourceFileTypesPicker::~SourceFileTypesPicker() = default;

const QList<FileType> &SourceFileTypesPicker::checkboxOrder()
{
    static const QList<FileType> order{FileType::Doc,       FileType::Image,   FileType::Video, FileType::Audio,
                                       FileType::Installer, FileType::Archive, FileType::Other};
    return order;
}

QString SourceFileTypesPicker::summary(const std::optional<QSet<FileType>> &types)
{
    const PickerTexts::Context context = PickerTexts::Context::current();
    if (!types)
        return PickerTexts::text(PickerKey::allFileTypes, context);
    QStringList names;
    // A QSet has no order of its own, so the names are gathered by walking the fixed list of
    // kinds; otherwise their order could differ from run to run.
    for (FileType type : allFileTypes()) {
        if (types->contains(type))
            names.append(PickerTexts::fileTypeName(type, context));
    }
    return AuditDockLocalization::list(names, context.text);
}

// Works on a copy. {Doc, Image} with Image switched off gives {Doc}; {Doc} with Doc switched off
// gives none, which the caller takes as no change to report.
std::optional<QSet<FileType>> SourceFileTypesPicker::toggled(const QSet<FileType> &types, FileType type, bool on)
{
    QSet<FileType> next = types;
    if (on)
        next.insert(type);
    else
        next.remove(type);
    if (next.isEmpty())
        return std::nullopt;
    return next;
}

// The specific choice starts with documents because a set may not be empty. "All" is reported as
// the full set, since the callback takes a set and has no form for none; the edit panel turns a
// full set back into no entry.
QSet<FileType> SourceFileTypesPicker::segmentSelection(bool specific)
{
    if (specific)
        return {FileType::Doc};
    return QSet<FileType>(allFileTypes().cbegin(), allFileTypes().cend());
}

// The boxes were appended in checkboxOrder(), so a kind's place there is its index in m_boxes. A
// kind outside that order gives -1 and so null.
QCheckBox *SourceFileTypesPicker::checkbox(FileType type) const
{
    const qsizetype index = checkboxOrder().indexOf(type);
    return index >= 0 && index < m_boxes.size() ? m_boxes.at(index) : nullptr;
}

} // namespace zelvo
