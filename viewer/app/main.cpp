// Brevant, "Lumbra for Palm OS": the PDF viewer that drives the engine.
#include "platform/com/com_client.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_font.h"
#include "typelib/vistrel_typelib.h"
#include "viewer/app/application.h"
#include "viewer/app/first_view_ahead.h"
#include "viewer/app/gui_thread_pool_work.h"
#include "viewer/app/program.h"
#include "viewer/app/small_forms.h"
#include "viewer/app/tool_icons.h"
#include "viewer/app/toolkit_preload.h"
#include "viewer/components/components_startup.h"

namespace {

// Enough for the view's surface, the first page and its largest image at
// the window's first size.
constexpr std::size_t kFirstPagePixelBytes = std::size_t(6) << 20;

}  // namespace

int main(int argc, char** argv) {
    brevant::ComApartment apartment;
    // Read while Qt connects to the display and the main form is built: the
    // font configuration Qt's first text needs, and the engine library the
    // main form creates its control from.
    win::FontConfigurationPreload fonts;
    win::InprocServerPreload engine(VISTRELLib::CLSID_Vistrel);
    // The document named on the command line opened and its first view
    // rendered by the engine meanwhile; when it is the only argument and no
    // option, which the toolkit would take, it is the one the form opens.
    brevant::FirstViewPreload firstView(argc == 2 && argv[1][0] != '-'
                                            ? QString::fromLocal8Bit(argv[1])
                                            : QString());
    brevant::BrevantApplication app(argc, argv);
    brevant::setGuiThreadPoolWorkInPlace(true);
    // Once Qt is connected (listing while it connects slows it down): the
    // system's faces the engine's first page chooses its fonts from, and the
    // toolkit's image plugins and fonts the main form's first icon and text
    // need, the pictures of the main form's tool buttons and of the splash
    // window, and the memory of the view's surface and of the first page's
    // bitmaps.
    win::FontListPreload faces;
    brevant::ToolIconPreload icons;
    brevant::SplashPicturePreload splash;
    brevant::ToolkitPreload toolkit;
    win::PixelMemoryPreload pixels(kFirstPagePixelBytes);
    brevant::startComponents();
    return brevant::runProgram(app);
}
