/*
 * Turns the notices a canvas view sends to its delegate into lines of text, so that a test can
 * compare content and order with a plain list of strings. Selection, group and association notices
 * append to one log; the other callbacks do nothing or just return an answer.
 */
#pragma once

#include "kit/canvas_view/canvas_view_delegate.h"

#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace zelvo::testing_canvas_view {

/// A delegate that writes down the selection, association and edit notices it hears, one line each.
class SelectionRecorder final : public CanvasViewDelegate
{
public:
    QStringList log;
    bool allowsEdits = true;

    // Sorted because a QSet has no fixed order: the set of b and a always gives "a,b".
    static QString ids(const QSet<QString> &set)
    {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list.join(',');
    }

    void didChangeSelection(CanvasView &, const QSet<QString> &cardIds) override
    {
        log.append("cards:" + ids(cardIds));
    }
    // Both sets share one line, as in "cards:a groups:g".
    void didChangeSelection(CanvasView &, const QSet<QString> &cardIds, const QSet<QString> &groupIds) override
    {
        log.append("cards:" + ids(cardIds) + " groups:" + ids(groupIds));
    }
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
    void didSelectGroup(CanvasView &, const QString &groupId) override { log.append("group:" + groupId); }
    nlohmann::json runCommand(CanvasView &, const QString &id, const nlohmann::json &arguments) override
    {
        // Only an association that asks to be selected is logged, and a missing "select" counts as
        // false. "from" and "to" must then be present as strings.
        if (id == u"createAssociation" && arguments.value("select", false))
            log.append("associate:" + QString::fromStdString(arguments["from"].get<std::string>()) + "->"
                       + QString::fromStdString(arguments["to"].get<std::string>()));
        return nullptr;
    }
    void didSelectAssociation(CanvasView &, const QString &id) override { log.append("association:" + id); }
    bool allowsOrderChanges(CanvasView &) override { return allowsEdits; }
};

} // namespace zelvo::testing_canvas_view
