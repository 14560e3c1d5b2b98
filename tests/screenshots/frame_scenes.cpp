// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "frame/nav_button.h"
#include "frame/search_box.h"
#include "frame/sidebar.h"
#include "host/host_config.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace veltroa::screenshots {

namespace {

// Takes one page at one window size. The window is neither shown nor activated here, as no focus
// is wanted, and no request is answered, so the page appears as it is before any reply.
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

// Where the keyboard is: the focus ring of a navigation entry, and a search match walked to with
// the arrow keys.
void keyboardFocus(Gallery &gallery)
{
    test::FakeFacilities fakes;
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(host::buildHostConfig().window, appFrame);
    // The focus needs an active window, so this one is shown, though not on the screen, and
    // activated before the first setFocus.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QApplication::setActiveWindow(&window);
    appFrame->sidebar()->entry(frame::Route::News)->setFocus(Qt::TabFocusReason);
    test::drainEvents();
    gallery.save(QStringLiteral("frame-focus-entry-1280x800"), &window);

    QLineEdit *field = appFrame->searchBox()->field();
    field->setFocus(Qt::ShortcutFocusReason);
    QTest::keyClicks(field, QStringLiteral("ap"));
    // Time on the fake clock moves only when told to, so it is advanced before the pending search
    // is looked for.
    fakes.clock.advance(180);
    for (int index : fakes.http.pendingMatching(QStringLiteral("/api/search")))
        fakes.http.respond(index, 200, R"({"results":[
            {"symbol":"AAPL","shortname":"Apple Inc.","exchange":"NMS"},
            {"symbol":"APP","shortname":"AppLovin Corporation","exchange":"NMS"},
            {"symbol":"APPN","longname":"Appian Corporation","exchange":"NGM"}]})");
    test::drainEvents();
    // The arrow keys come after the reply has been delivered, since there are no matches to walk
    // through before that.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    test::drainEvents();
    gallery.save(QStringLiteral("frame-focus-search-1280x800"), &window);

    // The content area, a Tab stop of its own, and the header's Back arrow with somewhere to go.
    field->clear();
    appFrame->goTo(frame::Route::News);
    appFrame->findChild<QWidget *>(QStringLiteral("content"))->setFocus(Qt::TabFocusReason);
    // The entries' highlight fades over 150 ms.
    const frame::NavButton *news = appFrame->sidebar()->entry(frame::Route::News);
    // Waits in real time for the entry's final colour, because a picture taken earlier could catch
    // a shade in between. It goes on as soon as the colour is reached; after 1000 ms the picture
    // is taken as it stands.
    test::waitUntil([news] { return news->backgroundColor() == ui::ThemePalette::color(ui::PaletteRole::Surface2); },
                    1000);
    gallery.save(QStringLiteral("frame-focus-content-1280x800"), &window);
}

// The two sizes used for Home are the initial and the minimum window size of the host
// configuration, so the frame is seen both as it opens and at its tightest.
const Registration frame("frame", [](Gallery &gallery) {
    keyboardFocus(gallery);
    frameAt(gallery, QStringLiteral("frame-home-1280x800"), {1280, 800}, frame::Route::Home);
    frameAt(gallery, QStringLiteral("frame-home-960x600"), {960, 600}, frame::Route::Home);
    frameAt(gallery, QStringLiteral("frame-settings-1280x800"), {1280, 800}, frame::Route::Settings);
});

} // namespace

} // namespace veltroa::screenshots
