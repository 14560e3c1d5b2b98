// SPDX-License-Identifier: Apache-2.0
// Every route of the real frame, turned light and back while shown: nothing keeps the colours of
// the theme it was built in.
#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "support/fake_colour_scheme.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "support/theme_environment.h"
#include "ui/theme.h"

#include <QAbstractAnimation>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace veltroa;
using frame::Route;

namespace {

const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);

constexpr ui::ThemeState kDark{ui::ThemeKind::Dark, ui::GainLossColours::GreenRed};
constexpr ui::ThemeState kLight{ui::ThemeKind::Light, ui::GainLossColours::GreenRed};

// The colours of `stale` that `now` does not give as well.
QSet<QRgb> onlyIn(ui::ThemeState stale, ui::ThemeState now)
{
    QSet<QRgb> colours;
    for (const QColor &colour : ui::themeColours(stale))
        colours.insert(colour.rgb());
    for (const QColor &colour : ui::themeColours(now))
        colours.remove(colour.rgb());
    return colours;
}

// A fill or a line of a stale colour: a run of kRun equal pixels across or down. Text edges
// blend into every grey, but never hold one value that long.
constexpr int kRun = 16;

std::string firstStale(QWidget &window, const QSet<QRgb> &stale)
{
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto at = [&](int x, int y) { return image.pixel(x, y) | 0xff000000u; };
    const auto runFrom = [&](int x, int y, int dx, int dy) {
        const QRgb pixel = at(x, y);
        int length = 1;
        while (length < kRun && x + dx * length < image.width() && y + dy * length < image.height()
               && at(x + dx * length, y + dy * length) == pixel)
            ++length;
        return length;
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!stale.contains(at(x, y)) || (runFrom(x, y, 1, 0) < kRun && runFrom(x, y, 0, 1) < kRun))
                continue;
            const QWidget *inside = window.childAt(x, y);
            const QString where = inside
                ? QString::fromLatin1(inside->metaObject()->className()) + u' ' + inside->objectName()
                : QString();
            return QString(QColor(at(x, y)).name() + u" at " + QString::number(x) + u',' + QString::number(y) + u" in "
                           + where)
                .toStdString();
        }
    }
    return {};
}

// Lets fades run out (a hover, a new current entry): a picture mid-fade holds mixed colours that
// belong to no theme.
void settle(QWidget &window)
{
    test::drainEvents();
    const auto still = [&] {
        const QList<QAbstractAnimation *> animations = window.findChildren<QAbstractAnimation *>();
        return std::none_of(animations.begin(), animations.end(),
                            [](QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
    };
    ASSERT_TRUE(test::waitUntil(still));
}

TEST(ThemeSwitchEverywhere, EveryRouteTakesTheNewThemeWhileShown)
{
    test::FakeFacilities fakes;
    test::FakeColourScheme desktop;
    ui::followDesktopScheme(desktop);
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(host::buildHostConfig().window, appFrame);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1280, 800);
    window.show();
    const struct
    {
        Route route;
        const char *name;
    } routes[] = {
        {Route::Home, "home"},           {Route::Quote, "quote"},         {Route::News, "news"},
        {Route::Watchlist, "watchlist"}, {Route::Portfolio, "portfolio"}, {Route::Alerts, "alerts"},
        {Route::Settings, "settings"},   {Route::Download, "download"},   {Route::SignIn, "signIn"},
        {Route::Register, "register"},
    };
    const QSet<QRgb> darkOnly = onlyIn(kDark, kLight);
    const QSet<QRgb> lightOnly = onlyIn(kLight, kDark);
    for (const auto &r : routes) {
        SCOPED_TRACE(r.name);
        appFrame->goTo(r.route);
        settle(window);
        ASSERT_EQ(ui::currentTheme(), kDark);
        // Built dark, so dark it looks first: the check sees what it claims to see.
        EXPECT_FALSE(firstStale(window, darkOnly).empty());

        desktop.setScheme(host::ColourScheme::Light);
        settle(window);
        EXPECT_EQ(firstStale(window, darkOnly), "");

        desktop.setScheme(host::ColourScheme::NoPreference);
        settle(window);
        EXPECT_EQ(firstStale(window, lightOnly), "");
    }
}

} // namespace
