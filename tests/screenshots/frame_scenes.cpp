#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "support/fake_facilities.h"

namespace veltroa::screenshots {

namespace {

void frameAt(Gallery &gallery, const QString &name, QSize size, frame::Route route)
{
    test::FakeFacilities fakes;
    host::WindowConfig config = host::buildHostConfig().window;
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(config, appFrame);
    window.resize(size);
    appFrame->goTo(route);
    gallery.save(name, &window);
}

const Registration frame("frame", [](Gallery &gallery) {
    frameAt(gallery, QStringLiteral("frame-home-1280x800"), {1280, 800}, frame::Route::Home);
    frameAt(gallery, QStringLiteral("frame-home-960x600"), {960, 600}, frame::Route::Home);
    frameAt(gallery, QStringLiteral("frame-settings-1280x800"), {1280, 800}, frame::Route::Settings);
});

} // namespace

} // namespace veltroa::screenshots
