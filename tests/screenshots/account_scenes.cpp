// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "app/main_window.h"
#include "frame/app_frame.h"
#include "host/host_config.h"
#include "support/fake_facilities.h"

#include <QLineEdit>
#include <QTest>

namespace veltroa::screenshots {

namespace {

using frame::Route;

// Fills the view's fields and presses Enter in the last one, as a user would.
void submitForm(QWidget *view, const QList<std::pair<const char *, QString>> &fields)
{
    // Ends up as the field of the last pair, so the order of the pairs decides where Enter goes.
    // The list must hold at least one pair, and each name must be the object name of a line edit
    // inside the view.
    QLineEdit *last = nullptr;
    for (const auto &[name, text] : fields) {
        last = view->findChild<QLineEdit *>(QString::fromUtf8(name));
        QTest::keyClicks(last, text);
    }
    QTest::keyClick(last, Qt::Key_Return);
}

// Builds a frame over its own fakes, lets act drive it to the wanted state and saves the window.
// No request or stored value carries over from one scene to the next.
void shoot(Gallery &gallery, const QString &name,
           const std::function<void(test::FakeFacilities &, frame::AppFrame &)> &act)
{
    test::FakeFacilities fakes;
    // The token has to be stored before the frame is built, because the scenes go on to answer the
    // first pending /api/auth/me request.
    fakes.secrets.store(QStringLiteral("tarvane:token"), {QStringLiteral("t"), QStringLiteral("https://veltroa.app")});
    auto *appFrame = new frame::AppFrame(fakes.facilities);
    app::MainWindow window(host::buildHostConfig().window, appFrame);
    window.resize(1280, 800);
    act(fakes, *appFrame);
    gallery.save(name, &window);
}

const Registration account("account", [](Gallery &gallery) {
    shoot(gallery, QStringLiteral("account-signin-1280x800"), [](test::FakeFacilities &fakes, frame::AppFrame &app) {
        fakes.http.fail(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).first(), QStringLiteral("down"));
        app.goTo(Route::SignIn);
    });
    shoot(gallery, QStringLiteral("account-signin-refused"), [](test::FakeFacilities &fakes, frame::AppFrame &app) {
        fakes.http.fail(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).first(), QStringLiteral("down"));
        app.goTo(Route::SignIn);
        submitForm(app.currentView(),
                   {{"email", QStringLiteral("ann@example.com")}, {"password", QStringLiteral("secret")}});
        // The token request exists only once submitForm has pressed Enter, so the refusal can be
        // given only after it.
        fakes.http.respond(fakes.http.pendingMatching(QStringLiteral("/api/auth/token")).first(), 401,
                           R"({"error":"invalid credentials"})");
    });
    shoot(gallery, QStringLiteral("account-register-busy"), [](test::FakeFacilities &fakes, frame::AppFrame &app) {
        fakes.http.fail(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).first(), QStringLiteral("down"));
        app.goTo(Route::Register);
        // The request sent by this form is left unanswered, so the picture is taken while the page
        // still waits.
        submitForm(app.currentView(),
                   {{"name", QStringLiteral("Ann Lee")},
                    {"email", QStringLiteral("ann@example.com")},
                    {"password", QStringLiteral("password1")}});
    });
    shoot(gallery, QStringLiteral("account-signed-in"), [](test::FakeFacilities &fakes, frame::AppFrame &) {
        // The empty name and the long address show how the frame presents a user who has only an
        // address, and one that needs much room.
        fakes.http.respond(fakes.http.pendingMatching(QStringLiteral("/api/auth/me")).first(), 200,
                           R"({"user":{"email":"ann.lee.with.a.long.address@example.com","name":""}})");
    });
});

} // namespace

} // namespace veltroa::screenshots
