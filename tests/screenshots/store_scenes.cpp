// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "support/fake_facilities.h"

namespace veltroa::screenshots {

namespace {

// The status is put into the fake store before the frame is built, so it is already there when the
// frame starts. The window is declared after the fakes and therefore destroyed before them.
void withStore(Gallery &gallery, const QString &name, QSize size, const host::StoreStatus &status)
{
    test::FakeFacilities fakes;
    fakes.store.storeStatus = status;
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(host::buildHostConfig().window, appFrame);
    window.resize(size);
    gallery.save(name, &window);
}

const Registration store("store", [](Gallery &gallery) {
    // One picture without a path and one with a long path in the smaller window, where room is
    // tightest.
    withStore(gallery, QStringLiteral("store-read-only-1280x800"), {1280, 800}, {false, {}});
    withStore(gallery, QStringLiteral("store-set-aside-960x600"), {960, 600},
              {true, QStringLiteral("/home/ann/.local/share/com.veltroa.app/store.sqlite3.damaged-20251206-054640")});
});

} // namespace

} // namespace veltroa::screenshots
