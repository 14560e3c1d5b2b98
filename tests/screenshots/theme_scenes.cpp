// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/theme.h"

namespace veltroa::screenshots {

namespace {

// The scenes of other groups, saved under a prefix.
class PrefixedGallery final : public Gallery
{
public:
    // Keeps only a reference, so the inner gallery must outlive this object.
    PrefixedGallery(Gallery &inner, QString prefix)
        : m_inner(inner)
        , m_prefix(std::move(prefix))
    {
    }

    // The prefix keeps a group's pictures from taking the names used by its ordinary run.
    void save(const QString &name, QWidget *widget) override { m_inner.save(m_prefix + name, widget); }

private:
    Gallery &m_inner;
    QString m_prefix;
};

// The theme choice is global, so it is set before the scenes build their widgets and put back to
// the default afterwards. The groups must not include "theme", which would start itself again
// without end.
void inTheme(Gallery &gallery, ui::Appearance appearance, ui::GainLossColours gainLoss, const QString &prefix,
             std::initializer_list<const char *> groups)
{
    ui::setThemeChoice(appearance, gainLoss);
    PrefixedGallery prefixed(gallery, prefix);
    for (const char *group : groups)
        runScenes(group, prefixed);
    ui::setThemeChoice(ui::Appearance::System, ui::GainLossColours::GreenRed);
}

const Registration theme("theme", [](Gallery &gallery) {
    inTheme(gallery, ui::Appearance::Light, ui::GainLossColours::GreenRed, QStringLiteral("light-"),
            {"markets", "alerts", "quote", "lists", "controls"});
    inTheme(gallery, ui::Appearance::Dark, ui::GainLossColours::BlueOrange, QStringLiteral("blue-orange-"),
            {"markets", "lists"});
    inTheme(gallery, ui::Appearance::Light, ui::GainLossColours::BlueOrange, QStringLiteral("light-blue-orange-"),
            {"markets"});

    // Built dark and turned light while shown: the same picture as one built light.
    test::FakeFacilities fakes;
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(host::buildHostConfig().window, appFrame);
    window.resize(1280, 800);
    appFrame->goTo(frame::Route::Settings);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // The window must be fully built in the first theme before the switch; otherwise the picture
    // would not test the change at all.
    test::drainEvents();
    ui::setThemeChoice(ui::Appearance::Light, ui::GainLossColours::GreenRed);
    // Lets the widgets finish updating to the new colours before saving.
    test::drainEvents();
    gallery.save(QStringLiteral("light-switched-while-shown-settings"), &window);
    // Restores the default for groups that run later.
    ui::setThemeChoice(ui::Appearance::System, ui::GainLossColours::GreenRed);
});

} // namespace

} // namespace veltroa::screenshots
