#include "app/shelf/shelf_panel_position_store.h"

#include "kit/base/preferences.h"

#include <QByteArray>
#include <QVariant>

namespace zelvo {

std::optional<ShelfPanelAnchor> ShelfPanelPositionStore::load() const
{
    const QString key = QString::fromLatin1(anchorKey);
    if (!m_defaults.contains(key))
        return std::nullopt;
    const QVariant stored = m_defaults.value(key);
    // Data is what we write; a hand-edited preferences file may hold the same JSON as text.
    const QByteArray data = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
    return ShelfPanelAnchor::decoded(data);
}

void ShelfPanelPositionStore::save(const ShelfPanelAnchor &anchor)
{
    const std::optional<QByteArray> data = anchor.encoded();
    if (!data)
        return;
    m_defaults.setValue(QString::fromLatin1(anchorKey), *data);
}

} // namespace zelvo
