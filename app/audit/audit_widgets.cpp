/*
 * Supplies the folder chooser and the row of collision choices. The chooser is returned as a
 * function that runs a modal dialog and gives a folder, or nothing; the row reports a new choice
 * through its callback.
 */
#include "app/audit/audit_widgets.h"

#include "app/window/audit_dock_localization.h"
#include "app/audit/audit_views_localization.h"
#include "kit/canvas_view/folder_picker_dialog.h"
#include "kit/vocabulary/design_tokens.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>

namespace zelvo {

FolderChooser fileDialogFolderChooser()
{
    return [](QWidget *parent, const FolderRequest &request) -> std::optional<FolderChoice> {
        QFileDialog dialog(parent, request.message, request.startDirectory.value_or(QString()));
        FolderPickerDialog::prepare(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Without a label in the request the dialog keeps its own text on the button.
        if (!request.acceptLabel.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
        QCheckBox *remember = nullptr;
        if (request.offerRemember) {
            remember = new QCheckBox(AuditViewsLocalization::text(AuditViewsLocalization::Key::RememberFolder), &dialog);
            remember->setObjectName(QStringLiteral("folderChooser.remember"));
            // rowCount is the index of the first free row: a grid with rows 0 to 3 gets the
            // checkbox in row 4, across all its columns.
            if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
                grid->addWidget(remember, grid->rowCount(), 0, 1, grid->columnCount());
        }
        // Cancelling and accepting without a selection both give nullopt, so callers have one case
        // to handle.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QString path = dialog.selectedFiles().constFirst();
        if (path.isEmpty())
            return std::nullopt;
        // The checkbox is null when the request did not offer it, and the answer is then false.
        return FolderChoice{path, remember && remember->isChecked()};
    };
}

QWidget *makeCollisionSegments(int selected, bool enabled, const QString &help, std::function<void(int)> onChoose,
                               QWidget *parent)
{
    using Key = AuditDockLocalization::Key;
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *group = new QButtonGroup(box);
    group->setExclusive(true);
    // The position in these arrays is the button id and the number onChoose gets, so both must
    // keep the order append, skip, overwrite.
    const Key keys[] = {Key::AppendIndex, Key::Skip, Key::Overwrite};
    const char *names[] = {"appendIndex", "skip", "overwrite"};
    for (int i = 0; i < 3; ++i) {
        auto *segment = new QToolButton(box);
        segment->setObjectName(QString::fromLatin1(names[i]));
        segment->setText(AuditDockLocalization::text(keys[i]));
        segment->setFont(DesignTokens::Fonts::caption());
        segment->setCheckable(true);
        segment->setChecked(i == selected);
        segment->setEnabled(enabled);
        group->addButton(segment, i);
        row->addWidget(segment);
    }
    row->addStretch(1);
    box->setEnabled(enabled);
    box->setToolTip(help);
    QObject::connect(group, &QButtonGroup::idClicked, box, [selected, onChoose = std::move(onChoose)](int id) {
        // The comparison is with the choice the row was built with: built with 1, a click on
        // segment 1 reports nothing and a click on 2 calls onChoose(2).
        if (id != selected && onChoose)
            onChoose(id);
    });
    return box;
}

} // namespace zelvo
