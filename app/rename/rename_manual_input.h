#pragma once

#include "app/rename/rename_view_state.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace zelvo {

class RenameNameField;

/// The inspector's name field for one card's file: the whole name, extension included, filled once from the file's
/// current name and then the user's own. Return in the field hands the text as typed to the space's manual rename,
/// "重命名" does so while the name is not blank, "取消" and Escape close the input. Field and button wait while the
/// space checks the file again.
class RenameManualInput final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "inspector.renameManual";

    explicit RenameManualInput(RenameViewActions actions, QWidget *parent = nullptr);
    ~RenameManualInput() override;

    /// Shows `state`; the first one fills the field, later ones never overwrite what the user typed.
    void setState(const RenameManualViewState &state);
    const RenameManualViewState &state() const { return m_state; }
    QString name() const;

    RenameNameField *field() const { return m_field; }
    QAbstractButton *renameButton() const { return m_rename; }
    QAbstractButton *cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refreshControls();
    void submit();

    RenameViewActions m_actions;
    RenameManualViewState m_state;
    bool m_didInit = false;
    bool m_focused = false;
    RenameNameField *m_field = nullptr;
    QAbstractButton *m_rename = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

} // namespace zelvo
