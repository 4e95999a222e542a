#pragma once

#include "kit/database/file_ref_record.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QWidget>

class QLabel;

namespace zelvo {

/// The notice shown instead of a live preview when the file is not where it was ("找不到") or has been moved to the
/// Trash ("已删除"): a dot in the missing-status colour beside the title, the detail below, centred in all the space
/// offered.
class PreviewUnavailableView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "preview.unavailable";

    struct Texts
    {
        QString title;
        QString detail;
        friend bool operator==(const Texts &, const Texts &) = default;
    };
    /// `missing` reads as not found; every other status as deleted.
    static Texts texts(FileRefRecord::Status status, const KitTextContext &context = KitTextContext::current());

    explicit PreviewUnavailableView(FileRefRecord::Status status, QWidget *parent = nullptr);

    FileRefRecord::Status status() const { return m_status; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *detailLabel() const { return m_detail; }
    QWidget *dot() const { return m_dot; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshColors();

    FileRefRecord::Status m_status;
    QWidget *m_dot = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
};

} // namespace zelvo
