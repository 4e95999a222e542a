// What every web engine test of this executable needs before the test main makes the application object.

#include "app/preview/document_web_view.h"
#include "app/preview/media_preview_player.h"

// The web engine's own code (not ours) frees some objects with a sized delete of another size, and keeps allocations
// for the life of the process; both are reported from inside libQt6WebEngineCore only.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
// The PDF library keeps a little of each loaded document's reading state, the PDF view's kinetic scrolling registers
// a gesture recogniser that the widgets library never frees, and the media back end leaves a few of FFmpeg's
// options allocated.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libQt6Pdf.so\nleak:QScroller::grabGesture\n"
           "leak:libffmpegmediaplugin.so\nleak:libavutil.so\n";
}

namespace {

// The document scheme is registered before any application object exists, as the engine requires; the media back
// end is chosen as the application chooses it.
[[maybe_unused]] const bool webEnginePrepared = [] {
    zelvo::DocumentWebView::prepareApplication();
    zelvo::MediaPreviewPlayer::prepareApplication();
    return true;
}();

} // namespace
