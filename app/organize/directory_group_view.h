#pragma once

#include "kit/coordinator/space_parts.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;

namespace zelvo {

class ReviewActionFade;
class ReviewRow;

/// One folder of the review's new files: a header with the folder's name under its parent, its count, "全部加入"
/// (the folder as one group named after it) and ignoring the folder for good, then one row per pending file with
/// "加入" and ignoring it. The whole group waits while an ingest cannot begin.
class DirectoryGroupView final : public QWidget
{
    Q_OBJECT
public:
    DirectoryGroupView(std::shared_ptr<SessionCoordinator> coordinator, QString dir, QStringList files,
                       std::function<void()> onIgnoreDirectory, std::function<void()> onAfterAction,
                       QWidget *parent = nullptr);
    ~DirectoryGroupView() override;

    const QString &dir() const { return m_dir; }
    const QStringList &files() const { return m_files; }
    /// The add-all button's tooltip: the refusal, "全部加入，按文件夹成组", or nothing for a source folder.
    QString mergeAllHelp() const;

    QWidget *header() const { return m_header; }
    QAbstractButton *mergeAllButton() const { return m_mergeAll; }
    QAbstractButton *ignoreDirectoryButton() const { return m_ignoreDirectory; }
    const ReviewActionFade &headerFade() const { return *m_headerFade; }
    QList<ReviewRow *> rows() const;

private:
    QWidget *makeHeader();
    /// What every file row of the folder shows alike, looked up once for all of them.
    struct FileRowTexts
    {
        std::optional<QString> refusal;
        QString add;
        QString ignore;
        QString ignoreHelp;
    };
    QWidget *makeFileRow(const QString &path, const FileRowTexts &texts);

    SpaceParts m_space;
    QString m_dir;
    QStringList m_files;
    std::function<void()> m_onIgnoreDirectory;
    std::function<void()> m_onAfterAction;
    QWidget *m_header = nullptr;
    QAbstractButton *m_mergeAll = nullptr;
    QAbstractButton *m_ignoreDirectory = nullptr;
    ReviewActionFade *m_headerFade = nullptr;
};

} // namespace zelvo
