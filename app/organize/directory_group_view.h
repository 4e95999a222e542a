#pragma once

#include "kit/coordinator/space_parts.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace zelvo {

class ReviewActionFade;
class ReviewRow;

/// One folder of the review's new files: a header with the folder's name under its parent, its count, "全部加入"
/// (the folder as one group named after it) and ignoring the folder for good, then one row per pending file with
/// "加入" and ignoring it. The whole group waits while an ingest cannot begin.
///
/// A folder of many files (a camera import) builds a screenful of its file rows at once and the rest a few a turn,
/// in order, keeping their place meanwhile: it is as high as it will be from the start, and no turn builds more than
/// a screenful. Its actions act on all its files, built or not.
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
    /// The file rows built so far, in order.
    QList<ReviewRow *> rows() const;
    /// Whether every file has its row.
    bool allRowsBuilt() const { return m_builtRows == m_files.size(); }
    /// How many file rows a turn builds after the first screenful.
    static constexpr int rowsPerLaterTurn = 8;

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
    /// Builds the next `count` file rows (fewer at the end) before the place kept for the rest.
    void buildRows(qsizetype count);
    /// How many file rows fill a screen.
    qsizetype screenfulOfRows() const;
    /// Builds a slice of the rest and schedules the next turn's while some are left.
    void buildRowsLater();
    /// Keeps the height the rows not built yet will take.
    void keepPlaceOfUnbuiltRows();

    SpaceParts m_space;
    QString m_dir;
    QStringList m_files;
    std::function<void()> m_onIgnoreDirectory;
    std::function<void()> m_onAfterAction;
    QWidget *m_header = nullptr;
    QAbstractButton *m_mergeAll = nullptr;
    QAbstractButton *m_ignoreDirectory = nullptr;
    ReviewActionFade *m_headerFade = nullptr;
    FileRowTexts m_texts;
    QVBoxLayout *m_column = nullptr;
    // Where the file rows not built yet will stand, as high as they will be.
    QWidget *m_unbuilt = nullptr;
    // The height of a file row and the spacing after it, from the first one built.
    int m_rowPitch = 0;
    qsizetype m_builtRows = 0;
};

} // namespace zelvo
