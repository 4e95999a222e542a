#include "app/settings/ai_content_language_view.h"

namespace zelvo {

AIContentLanguageView::AIContentLanguageView(AppModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("settings.models.contentLanguage"));
}

AIContentLanguageView::~AIContentLanguageView() = default;

} // namespace zelvo
