#pragma once

#include <QListView>
#include <QString>
#include <QStringList>

namespace zelvo {

/// The list of one kind of ignore rule: each path written with "~" for the home folder (the full path as help)
/// and a release mark at its end. Only the rows in view are drawn, so thousands of rules cost no more than a few;
/// more than six scroll inside 132 points.
class WorkspaceIgnoredPathList final : public QListView
{
    Q_OBJECT

public:
    static constexpr int visibleRowsWithoutScrolling = 6;
    static constexpr int scrollingHeight = 132;
    static constexpr int rowHeight = 20;

    WorkspaceIgnoredPathList(const QStringList &paths, const QString &releaseHelp, QWidget *parent = nullptr);
    ~WorkspaceIgnoredPathList() override;

    const QStringList &paths() const { return m_paths; }
    bool scrolls() const { return m_paths.size() > visibleRowsWithoutScrolling; }
    /// Where the release mark of a row is drawn, in the viewport.
    QRect releaseRect(int row) const;

Q_SIGNALS:
    void releaseRequested(const QString &path);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QStringList m_paths;
    QString m_releaseHelp;
};

} // namespace zelvo
