// SPDX-License-Identifier: Apache-2.0
#include "frame/account_block.h"
#include "frame/app_frame.h"
#include "service/service_client.h"
#include "state/account_session.h"
#include "state/persisted_state.h"
#include "state/price_store.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/controls.h"
#include "ui/elided_label.h"
#include "ui/theme.h"
#include "views/account/account_form.h"
#include "ui/text_link.h"
#include "views/account/register_view.h"
#include "views/account/sign_in_view.h"
#include "views/common/view_context.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace veltroa;
using frame::Route;
using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Drives the sign-in and registration forms with key presses and clicks and checks error texts,
// request bodies and the resulting session. Controls are found by object name, so renaming one in
// a view breaks the lookups here. HTTP, storage, secrets and clock are fakes: a request stays
// pending until the test answers it by index, which lets the busy state be looked at in between.
// One fixture opens a single form at a time on its own services, while the other builds the whole
// application frame to check routes and the account block. Both forms use the same names for their
// shared controls, so most tests loop over the two.
QLineEdit *field(QWidget *view, const char *name)
{
    auto *input = view->findChild<QLineEdit *>(QString::fromUtf8(name));
    EXPECT_NE(input, nullptr) << name;
    return input;
}

// Looked up as the base class, which is enough for clicks and text; the test of the form's look
// casts it further. Gives null if the view has no such button.
QAbstractButton *submitButton(QWidget *view)
{
    return view->findChild<QAbstractButton *>(QStringLiteral("submit"));
}

QLabel *errorLabel(QWidget *view)
{
    return view->findChild<QLabel *>(QStringLiteral("error"));
}

// The error row as the user sees it: its text while shown, nothing otherwise.
std::optional<QString> shownError(QWidget *view)
{
    // isHidden() tells whether the label itself was hidden, whatever the state of its parents.
    // isVisible() would also be false while a parent is not shown.
    QLabel *label = errorLabel(view);
    if (label->isHidden())
        return std::nullopt;
    return label->text();
}

void type(QWidget *view, const char *name, const QString &text)
{
    QLineEdit *input = field(view, name);
    input->setFocus();
    QTest::keyClicks(input, text);
}

// Sends Return straight to the named field without moving the focus, so submitting can be tried
// from whichever field a test names.
void pressEnter(QWidget *view, const char *name)
{
    QTest::keyClick(field(view, name), Qt::Key_Return);
}

enum class Form { SignIn, Register };

// Holds one view at a time on top of services that last for the whole test. Requests, stored
// values and the signed-in user therefore carry over from one open() to the next, and loops clear
// them where that matters.
class AccountViewTest : public ::testing::Test
{
protected:
    // Replaces the view, so each round starts with an empty form. The old view is deleted here,
    // and pointers to it or its fields must not be used afterwards. The new one is constructed
    // before the old one goes.
    QWidget *open(Form form)
    {
        if (form == Form::SignIn)
            view.reset(new views::SignInView(context));
        else
            view.reset(new views::RegisterView(context));
        view->resize(800, 600);
        view->show();
        return view.get();
    }

    // Takes one of the two view types; a widget of another class would end in a null pointer on
    // the last line.
    views::AccountForm *formOf(QWidget *widget) const
    {
        if (auto *signIn = qobject_cast<views::SignInView *>(widget))
            return signIn->form();
        return qobject_cast<views::RegisterView *>(widget)->form();
    }

    // Fills the form with values that pass its checks.
    void fillValid(Form form)
    {
        // Works on the current view, so open() has to come first, and with the same form: a
        // sign-in view has no name field. "password1" has 9 characters and passes the minimum of 8
        // for registration.
        type(view.get(), "email", QStringLiteral("ann@example.com"));
        type(view.get(), "password", QStringLiteral("password1"));
        if (form == Form::Register)
            type(view.get(), "name", QStringLiteral("Ann"));
    }

    // The path alone. Tests compare it with the end of the address, so the configured host does
    // not matter.
    static QString endpoint(Form form)
    {
        return form == Form::SignIn ? QStringLiteral("/api/auth/token") : QStringLiteral("/api/register");
    }

    // The order of these members is part of the set-up: each is built from ones declared above it.
    // The view comes last and so is destroyed first, while the services it was given still exist.
    test::FakeFacilities fakes;
    state::StoredRequestEnvironment environment{fakes.store, fakes.secrets};
    service::ServiceClient service{fakes.http, environment};
    state::AccountSession session{service, fakes.store, fakes.secrets, fakes.clock};
    state::PriceStore prices{service, fakes.clock};
    views::ViewContext context{service,      fakes.store,         fakes.secrets, fakes.clock,
                               fakes.opener, fakes.notifications, session,       prices};
    std::unique_ptr<QWidget> view;
};

// The form's inputs and button take their look from the presentation kit, not from style sheets.
TEST_F(AccountViewTest, InputsAndSubmitButtonCarryTheFormsLook)
{
    for (const Form form : {Form::SignIn, Form::Register}) {
        QWidget *shown = open(form);
        // Looks at all descendants, so a style sheet set deep inside the form is noticed as well.
        for (const QWidget *widget : shown->findChildren<QWidget *>())
            EXPECT_TRUE(widget->styleSheet().isEmpty()) << widget->objectName().toStdString();
        const ui::FieldLook *look = ui::fieldLookOf(field(shown, "email"));
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->background, ui::ThemePalette::color(ui::PaletteRole::Surface2));
        EXPECT_EQ(look->border, ui::fixedColor(ui::fixed::zinc600));
        EXPECT_EQ(look->hoverBorder, ui::ThemePalette::color(ui::PaletteRole::Fg2));
        EXPECT_EQ(look->focusBorder, ui::ThemePalette::color(ui::PaletteRole::Accent));
        EXPECT_EQ(field(shown, "password")->height(), 36);
        auto *submit = qobject_cast<ui::Button *>(submitButton(shown));
        ASSERT_NE(submit, nullptr);
        EXPECT_EQ(submit->height(), 36);
        // The button fills the column like the inputs above it.
        EXPECT_EQ(submit->width(), field(shown, "password")->width());
        EXPECT_EQ(submit->currentBorder(), ui::ThemePalette::color(ui::PaletteRole::BorderStrong));
    }
}

TEST_F(AccountViewTest, ChecksShowTheirTextAndSendNothing)
{
    // An e-mail of blanks counts as missing. Sign-in has one message for whichever value is
    // missing, while registration names the first problem it meets. "1234567" has 7 characters,
    // one short of the minimum.
    const struct
    {
        Form form;
        QString email;
        QString password;
        QString expected;
    } cases[] = {
        {Form::SignIn, QStringLiteral("   "), QStringLiteral("anything"),
         QStringLiteral("Email and password required")},
        {Form::SignIn, QStringLiteral("ann@example.com"), QString(), QStringLiteral("Email and password required")},
        {Form::SignIn, QString(), QString(), QStringLiteral("Email and password required")},
        // The e-mail is checked before the password.
        {Form::Register, QString(), QStringLiteral("short"), QStringLiteral("Email required")},
        {Form::Register, QStringLiteral("  "), QStringLiteral("long enough"), QStringLiteral("Email required")},
        {Form::Register, QStringLiteral("ann@example.com"), QStringLiteral("1234567"),
         QStringLiteral("Password must be at least 8 characters")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(c.email + u'|' + c.password).toStdString());
        QWidget *form = open(c.form);
        type(form, "email", c.email);
        type(form, "password", c.password);
        pressEnter(form, "password");
        EXPECT_EQ(shownError(form), c.expected);
        EXPECT_EQ(errorLabel(form)->textFormat(), Qt::PlainText);
        EXPECT_FALSE(formOf(form)->isBusy());
        EXPECT_TRUE(submitButton(form)->isEnabled());
        // The list is never cleared in this loop, so a request sent by an earlier case would still
        // be seen here.
        EXPECT_TRUE(fakes.http.requests.isEmpty());
    }
}

// The two values are treated differently: the e-mail loses its outer blanks, the password is sent
// untouched. Eight blanks also meet the registration form's minimum of 8 characters.
TEST_F(AccountViewTest, PasswordOfBlanksCountsAndIsSentAsTyped)
{
    for (const Form form : {Form::SignIn, Form::Register}) {
        // Makes the request of this round the one at index 0.
        fakes.http.requests.clear();
        QWidget *shown = open(form);
        type(shown, "email", QStringLiteral("  ann@example.com "));
        type(shown, "password", QStringLiteral("        "));
        QTest::mouseClick(submitButton(shown), Qt::LeftButton);
        EXPECT_EQ(shownError(shown), std::nullopt);
        ASSERT_EQ(fakes.http.requests.size(), 1);
        // Compared as raw bytes, so the order of the members and the absence of spaces are checked
        // along with the values.
        EXPECT_EQ(fakes.http.requests[0].request.body, R"({"email":"ann@example.com","password":"        "})");
    }
}

TEST_F(AccountViewTest, RegistrationSendsTheTrimmedNameOrNone)
{
    // A name of blanks leaves the member out altogether instead of sending an empty string;
    // otherwise the outer blanks go and the inner one stays.
    const struct
    {
        QString name;
        QByteArray body;
    } cases[] = {
        {QStringLiteral("   "), R"({"email":"ann@example.com","password":"password1"})"},
        {QStringLiteral(" Ann Lee "), R"({"email":"ann@example.com","password":"password1","name":"Ann Lee"})"},
    };
    for (const auto &c : cases) {
        fakes.http.requests.clear();
        QWidget *shown = open(Form::Register);
        type(shown, "name", c.name);
        type(shown, "email", QStringLiteral("ann@example.com"));
        type(shown, "password", QStringLiteral("password1"));
        // The name field submits on Enter too, although it is the optional one.
        pressEnter(shown, "name");
        ASSERT_EQ(fakes.http.requests.size(), 1);
        EXPECT_EQ(fakes.http.requests[0].request.body, c.body);
    }
}

TEST_F(AccountViewTest, BusyFormShowsItsBusyTextAndSubmitsOnlyOnce)
{
    const struct
    {
        Form form;
        QString idle;
        QString busy;
    } cases[] = {
        {Form::SignIn, QStringLiteral("Sign in"), QString::fromUtf8("Signing in\u2026")},
        {Form::Register, QStringLiteral("Create account"), QString::fromUtf8("Creating\u2026")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.idle.toStdString());
        fakes.http.requests.clear();
        QWidget *shown = open(c.form);
        // The signal is named by string because the two views are held here as plain QWidget
        // pointers, which have no such member to point to.
        QSignalSpy succeeded(shown, SIGNAL(succeeded()));
        QAbstractButton *submit = submitButton(shown);
        EXPECT_EQ(submit->text(), c.idle);
        fillValid(c.form);
        QTest::mouseClick(submit, Qt::LeftButton);
        // The fake has not answered yet, so the form is still waiting and its busy text can be
        // read.
        EXPECT_EQ(submit->text(), c.busy);
        EXPECT_FALSE(submit->isEnabled());
        // Enter, a click and a direct call while busy: still one request.
        pressEnter(shown, "email");
        QTest::mouseClick(submit, Qt::LeftButton);
        // Goes around the disabled button, so the form itself has to refuse a second submission;
        // disabling the button would not be enough.
        QMetaObject::invokeMethod(shown, "submit");
        // The inputs stay editable while busy.
        type(shown, "email", QStringLiteral("x"));
        EXPECT_EQ(field(shown, "email")->text(), QStringLiteral("ann@example.comx"));
        ASSERT_EQ(fakes.http.requests.size(), 1);

        // No event loop runs between this call and the checks below, so they depend on the answer
        // being handled before respond() returns.
        fakes.http.respond(0, 200, R"({"token":"t","user":{"email":"ann@example.com","name":"Ann"}})");
        EXPECT_EQ(succeeded.count(), 1);
        EXPECT_EQ(submit->text(), c.idle);
        EXPECT_TRUE(submit->isEnabled());
        // In the second round the session still has the user from the first, so it is the signal
        // count above that shows this round succeeded too.
        ASSERT_TRUE(session.user());
        EXPECT_EQ(session.user()->name, QStringLiteral("Ann"));
    }
}

TEST_F(AccountViewTest, FailureShowsTheServiceMessageOrTheFallbackAndKeepsTheFields)
{
    // A transport failure has no answer to quote and shows the form's own fallback. An error
    // answer shows the status line followed by the service's message, with markup in it left as
    // typed characters.
    const struct
    {
        Form form;
        int status; // 0: transport failure
        QByteArray body;
        QString expected;
    } cases[] = {
        {Form::SignIn, 0, {}, QStringLiteral("Sign in failed")},
        {Form::SignIn, 401, R"({"error":"invalid credentials"})",
         QString::fromUtf8("401 Unauthorized \u2014 invalid credentials")},
        {Form::SignIn, 500, R"({"error":"<b>down</b>"})",
         QString::fromUtf8("500 Internal Server Error \u2014 <b>down</b>")},
        {Form::Register, 0, {}, QStringLiteral("Registration failed")},
        {Form::Register, 409, R"({"error":"email already registered"})",
         QString::fromUtf8("409 Conflict \u2014 email already registered")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        fakes.http.requests.clear();
        QWidget *shown = open(c.form);
        QSignalSpy succeeded(shown, SIGNAL(succeeded()));
        fillValid(c.form);
        pressEnter(shown, "password");
        ASSERT_EQ(fakes.http.requests.size(), 1);
        // Shows that each form talks to its own endpoint, as the bodies look much alike.
        EXPECT_TRUE(fakes.http.requests[0].request.url.endsWith(endpoint(c.form)));
        if (c.status == 0)
            fakes.http.fail(0, QStringLiteral("Connection refused"));
        else
            fakes.http.respond(0, c.status, c.body);
        EXPECT_EQ(shownError(shown), c.expected);
        // Needed because the text may come from the service: as rich text, "<b>down</b>" would
        // lose its tags and turn bold.
        EXPECT_EQ(errorLabel(shown)->textFormat(), Qt::PlainText);
        EXPECT_EQ(succeeded.count(), 0);
        EXPECT_FALSE(formOf(shown)->isBusy());
        // Nothing typed may be lost on a failure, the password included, so that the user can
        // simply try again.
        EXPECT_EQ(field(shown, "email")->text(), QStringLiteral("ann@example.com"));
        EXPECT_EQ(field(shown, "password")->text(), QStringLiteral("password1"));
        EXPECT_FALSE(session.user());
    }
}

// The status is a success but the body is not JSON. The exact wording is left open: it must be
// there and must differ from the fallback used for a failed connection.
TEST_F(AccountViewTest, MalformedAnswerShowsItsOwnMessageNotTheFallback)
{
    QWidget *shown = open(Form::SignIn);
    fillValid(Form::SignIn);
    pressEnter(shown, "password");
    fakes.http.respond(0, 200, "<html>");
    const auto error = shownError(shown);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_NE(*error, QStringLiteral("Sign in failed"));
}

TEST_F(AccountViewTest, ErrorStaysWhileEditingUntilTheNextSubmission)
{
    QWidget *shown = open(Form::SignIn);
    fillValid(Form::SignIn);
    pressEnter(shown, "password");
    fakes.http.fail(0, QStringLiteral("Connection refused"));
    type(shown, "email", QStringLiteral("m"));
    type(shown, "password", QStringLiteral("2"));
    EXPECT_EQ(shownError(shown), QStringLiteral("Sign in failed"));
    pressEnter(shown, "email");
    // The second request is still unanswered, so the old error must go when the form is submitted
    // and not when the answer arrives.
    EXPECT_EQ(shownError(shown), std::nullopt);
    // The list was not cleared: index 0 is the failed attempt and index 1 the repeat.
    ASSERT_EQ(fakes.http.requests.size(), 2);
    EXPECT_EQ(fakes.http.requests[1].request.body, R"({"email":"ann@example.comm","password":"password12"})");
}

TEST_F(AccountViewTest, SwitchLinkLeadsToTheOtherFormWithoutSubmitting)
{
    for (const Form form : {Form::SignIn, Form::Register}) {
        QWidget *shown = open(form);
        // Each view announces the wish to switch with a signal of its own; which view comes next
        // is not decided in this test.
        QSignalSpy switched(shown, form == Form::SignIn ? SIGNAL(registerRequested()) : SIGNAL(signInRequested()));
        // With valid values in place, a link that submitted the form by mistake would send a
        // request and fail the last check.
        fillValid(form);
        auto *link = shown->findChild<ui::TextLink *>(QStringLiteral("switchLink"));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), form == Form::SignIn ? QStringLiteral("Create an account") : QStringLiteral("Sign in"));
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(switched.count(), 1);
        EXPECT_TRUE(fakes.http.requests.isEmpty());
    }
}

TEST_F(AccountViewTest, InputsAreEmailAndHiddenPasswordEntriesWithAutofillHints)
{
    // The hints are HTML autocomplete values. "current-password" asks for one already saved,
    // "new-password" tells that one is being chosen, so the two forms must differ here.
    const struct
    {
        Form form;
        const char *name;
        const char *autofill;
        bool hidden;
    } cases[] = {
        {Form::SignIn, "email", "email", false},
        {Form::SignIn, "password", "current-password", true},
        {Form::Register, "name", "name", false},
        {Form::Register, "email", "email", false},
        {Form::Register, "password", "new-password", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *shown = open(c.form);
        QLineEdit *input = field(shown, c.name);
        EXPECT_EQ(input->property("autocomplete").toString(), QString::fromUtf8(c.autofill));
        // Compares two booleans, so an e-mail or name field that hides its text fails just as a
        // readable password does.
        EXPECT_EQ(input->echoMode() == QLineEdit::Password, c.hidden);
        EXPECT_EQ(input->height(), 36);
        EXPECT_EQ(input->text(), QString());
    }
    EXPECT_TRUE(field(open(Form::SignIn), "email")->inputMethodHints().testFlag(Qt::ImhEmailCharactersOnly));
    // Reads the view opened in the line above, before anything has been submitted.
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("error"))->isVisible());
}

// The line under the sign-in panel names the host the requests go to now.
TEST_F(AccountViewTest, SignInNamesTheHostOfTheConfiguredService)
{
    // Only the host is shown: port 3000 and the trailing slash are dropped, and
    // "Markets.Example.org" comes out in lower case. An address without a usable host gives no
    // label at all, not an empty one.
    const struct
    {
        const char *apiBase; // nullptr: nothing stored
        const char *note; // nullptr: no line
    } cases[] = {
        {nullptr, "Synced with veltroa.app"},
        {"http://localhost:3000", "Synced with localhost"},
        {"https://Markets.Example.org/", "Synced with markets.example.org"},
        {"not an address", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.apiBase ? c.apiBase : "default");
        // Removes the address of the case before. It is done before open(), so that the view is
        // built from the settings of this case.
        fakes.store.values.clear();
        if (c.apiBase)
            state::saveSettings(fakes.store, service::Json{{"apiBase", c.apiBase}});
        QWidget *shown = open(Form::SignIn);
        auto *note = shown->findChild<QLabel *>(QStringLiteral("note"));
        if (!c.note) {
            EXPECT_EQ(note, nullptr);
            continue;
        }
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), QString::fromUtf8(c.note));
        EXPECT_EQ(note->textFormat(), Qt::PlainText);
        // The capitals come from the font. The text itself keeps its case, which is why the
        // comparison above is with mixed case.
        EXPECT_EQ(note->font().capitalization(), QFont::AllUppercase);
    }
    // The registration form has no such line.
    EXPECT_EQ(open(Form::Register)->findChild<QLabel *>(QStringLiteral("note")), nullptr);
}

// An answer that is not a whole session (a token and a user) signs nobody in: both forms say so in
// their error row, keep what was typed and store nothing.
TEST_F(AccountViewTest, AnswerWithoutASessionIsAFailureThatKeepsTheForm)
{
    // Each body is well-formed JSON but lacks a usable part: the user is null or absent, or the
    // token is absent or empty.
    const struct
    {
        const char *what;
        QByteArray body;
    } answers[] = {
        {"no user", R"({"token":"t","user":null})"},
        {"token without user", R"({"token":"t"})"},
        {"no token", R"({"user":{"email":"ann@example.com"}})"},
        {"empty token", R"({"token":"","user":{"email":"ann@example.com"}})"},
    };
    for (const Form form : {Form::SignIn, Form::Register}) {
        for (const auto &a : answers) {
            SCOPED_TRACE(std::string(form == Form::SignIn ? "sign in, " : "register, ") + a.what);
            fakes.http.requests.clear();
            QWidget *shown = open(form);
            QSignalSpy succeeded(shown, SIGNAL(succeeded()));
            fillValid(form);
            pressEnter(shown, "password");
            ASSERT_EQ(fakes.http.requests.size(), 1);
            // Both are success statuses, so the failure must come from what the body lacks.
            fakes.http.respond(0, form == Form::SignIn ? 200 : 201, a.body);
            EXPECT_EQ(shownError(shown), QStringLiteral("The service answered without a session. Try again."));
            EXPECT_EQ(succeeded.count(), 0);
            EXPECT_FALSE(formOf(shown)->isBusy());
            EXPECT_EQ(field(shown, "email")->text(), QStringLiteral("ann@example.com"));
            EXPECT_EQ(field(shown, "password")->text(), QStringLiteral("password1"));
            if (form == Form::Register) {
                EXPECT_EQ(field(shown, "name")->text(), QStringLiteral("Ann"));
            }
            EXPECT_FALSE(session.user());
            // Neither half may be left behind. The token is kept among the secrets and the user in
            // the plain store, so both places are checked.
            EXPECT_FALSE(fakes.secrets.current(QStringLiteral("tarvane:token")));
            EXPECT_FALSE(fakes.store.values.contains(QStringLiteral("tarvane:user")));
        }
    }
    // Both present: signed in.
    QWidget *shown = open(Form::SignIn);
    // The counterpart to the cases above: the same form with a token and a user. The user has no
    // name, so an e-mail is enough for a whole session.
    QSignalSpy succeeded(shown, SIGNAL(succeeded()));
    fakes.http.requests.clear();
    fillValid(Form::SignIn);
    pressEnter(shown, "password");
    fakes.http.respond(0, 200, R"({"token":"t","user":{"email":"ann@example.com"}})");
    EXPECT_EQ(succeeded.count(), 1);
    EXPECT_EQ(shownError(shown), std::nullopt);
    ASSERT_TRUE(session.user());
    // The secret is read without a check before it; a missing token would be an empty result at
    // this point.
    EXPECT_EQ(fakes.secrets.current(QStringLiteral("tarvane:token"))->secret, QStringLiteral("t"));
}

TEST_F(AccountViewTest, ColumnIsCentredAndAtMost384Wide)
{
    QWidget *shown = open(Form::SignIn);
    auto *column = shown->findChild<QWidget *>(QStringLiteral("formColumn"));
    ASSERT_NE(column, nullptr);
    // The layout is settled through events, so sizes are read after these have been handled.
    test::drainEvents();
    EXPECT_EQ(column->width(), 384);
    const QPoint left = column->mapTo(shown, QPoint(0, 0));
    // In the 800 px view the column starts at (800 - 384) / 2 = 208. One pixel either way is
    // allowed for rounding.
    EXPECT_NEAR(left.x(), (800 - 384) / 2, 1);
    EXPECT_EQ(left.y(), 8);
    shown->resize(300, 600);
    test::drainEvents();
    // The view is now narrower than the column's limit, so the column has to shrink with it, yet
    // keep at least 280 of the 300 px.
    EXPECT_GE(column->width(), 300 - 16 - 4);
}

// The frame around the views: routes, the account block and leaving a form.
class AccountFrameTest : public ::testing::Test
{
protected:
    // Read from the frame on each call, so no pointer to its parts is kept in the fixture.
    frame::AccountBlock *block() const { return appFrame->accountBlock(); }
    state::AccountSession &session() const { return appFrame->viewContext().session; }

    // Goes through the real form from route to answer. A failed ASSERT leaves just this helper,
    // and the calling test carries on.
    void signInThroughTheView(const QByteArray &answer)
    {
        appFrame->goTo(Route::SignIn);
        QWidget *view = appFrame->currentView();
        type(view, "email", QStringLiteral("ann@example.com"));
        type(view, "password", QStringLiteral("password1"));
        pressEnter(view, "password");
        // Found by path and not by index, since the frame may have other requests under way.
        const QList<int> pending = fakes.http.pendingMatching(QStringLiteral("/api/auth/token"));
        ASSERT_EQ(pending.size(), 1);
        fakes.http.respond(pending.first(), 200, answer);
        test::drainEvents();
    }

    test::FakeFacilities fakes;
    // Built by an initialiser because the frame needs the fakes, which are declared above it and
    // so exist by then. On destruction the frame goes first.
    std::unique_ptr<frame::AppFrame> appFrame = [this] {
        auto created = std::make_unique<frame::AppFrame>(fakes.facilities);
        created->resize(1200, 800);
        created->show();
        return created;
    }();
};

TEST_F(AccountFrameTest, AccountButtonOfTheCurrentRouteIsDrawnStronger)
{
    EXPECT_FALSE(block()->signedOutPart()->isHidden());
    EXPECT_TRUE(block()->signedInPart()->isHidden());
    // A button counts as current only if both its border and its text have the stronger colour.
    // One with just half of the change matches neither lambda and fails.
    const auto current = [](frame::AccountButton *button) {
        return button->borderColor() == ThemePalette::color(PaletteRole::Fg2)
            && button->textColor() == ThemePalette::color(PaletteRole::Fg);
    };
    const auto other = [](frame::AccountButton *button) {
        return button->borderColor() == ThemePalette::color(PaletteRole::BorderStrong)
            && button->textColor() == ThemePalette::color(PaletteRole::Fg2);
    };
    EXPECT_TRUE(other(block()->signInButton()));
    EXPECT_TRUE(other(block()->registerButton()));

    // Uses the block's own button, so the click, the change of route and the new colours are
    // checked together.
    QTest::mouseClick(block()->signInButton(), Qt::LeftButton);
    EXPECT_EQ(appFrame->route(), Route::SignIn);
    EXPECT_TRUE(current(block()->signInButton()));
    EXPECT_TRUE(other(block()->registerButton()));

    QTest::mouseClick(block()->registerButton(), Qt::LeftButton);
    EXPECT_EQ(appFrame->route(), Route::Register);
    EXPECT_TRUE(other(block()->signInButton()));
    EXPECT_TRUE(current(block()->registerButton()));

    // Both equally wide (to the pixel an odd width leaves), 28 px high.
    EXPECT_NEAR(block()->signInButton()->width(), block()->registerButton()->width(), 1);
    EXPECT_EQ(block()->signInButton()->height(), 28);
}

TEST_F(AccountFrameTest, LeavingTheSignInViewAndComingBackEmptiesTheForm)
{
    appFrame->goTo(Route::SignIn);
    QWidget *view = appFrame->currentView();
    // Only the e-mail is filled in, so Enter leaves both typed text and an error behind, and the
    // return has to clear both.
    type(view, "email", QStringLiteral("ann@example.com"));
    pressEnter(view, "email");
    EXPECT_EQ(shownError(view), QStringLiteral("Email and password required"));

    appFrame->goTo(Route::Register);
    appFrame->goTo(Route::SignIn);
    test::drainEvents();
    // Asked for again because the frame may have replaced the view; the earlier pointer is not
    // used after the routes changed.
    view = appFrame->currentView();
    EXPECT_EQ(field(view, "email")->text(), QString());
    EXPECT_EQ(field(view, "password")->text(), QString());
    EXPECT_EQ(shownError(view), std::nullopt);
}

TEST_F(AccountFrameTest, SuccessfulSignInShowsHomeAndTheUserInTheBlock)
{
    // An empty name falls back to the e-mail in the label. The tooltip shows the e-mail either
    // way.
    const struct
    {
        QByteArray answer;
        QString shown;
    } cases[] = {
        {R"({"token":"t","user":{"email":"ann@example.com","name":"Ann Lee"}})", QStringLiteral("Ann Lee")},
        {R"({"token":"t","user":{"email":"ann@example.com","name":""}})", QStringLiteral("ann@example.com")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // Undoes the sign-in of the round before, so that the block has to change from signed out
        // to signed in again. In the first round nobody is signed in yet.
        session().signOut();
        signInThroughTheView(c.answer);
        EXPECT_EQ(appFrame->route(), Route::Home);
        EXPECT_FALSE(block()->signedInPart()->isHidden());
        EXPECT_TRUE(block()->signedOutPart()->isHidden());
        EXPECT_EQ(block()->userLabel()->text(), c.shown);
        EXPECT_EQ(block()->userLabel()->toolTip(), QStringLiteral("ann@example.com"));
    }
}

TEST_F(AccountFrameTest, SignOutKeepsTheRouteAndOffersTheButtonsAgain)
{
    // The user has no name, so the label shows the e-mail with the markup in it.
    signInThroughTheView(R"({"token":"t","user":{"email":"<b>ann</b>@example.com"}})");
    // Text from the service never turns into markup, not even in a tooltip.
    EXPECT_EQ(block()->userLabel()->text(), QStringLiteral("<b>ann</b>@example.com"));
    // Qt treats a tooltip that looks like markup as rich text, so the address has to be escaped in
    // it: "<b>" is stored as "&lt;b&gt;".
    EXPECT_TRUE(block()->userLabel()->toolTip().contains(QStringLiteral("&lt;b&gt;ann&lt;/b&gt;@example.com")));

    // Signing in led to Home, so another route is opened first. Staying on Settings can then be
    // told from being sent back to Home.
    appFrame->goTo(Route::Settings);
    QTest::mouseClick(block()->signOutButton(), Qt::LeftButton);
    EXPECT_EQ(appFrame->route(), Route::Settings);
    EXPECT_FALSE(session().user());
    EXPECT_FALSE(block()->signedOutPart()->isHidden());
    EXPECT_TRUE(block()->signedInPart()->isHidden());
    // The stored token has to go too, not just the user in memory.
    EXPECT_FALSE(fakes.secrets.current(QStringLiteral("tarvane:token")));
}

TEST_F(AccountFrameTest, BlockShowsTheStoredUserAtOnceAndDropsItWhenTheCheckFails)
{
    // Puts a stored session in place before a second frame is built on the same fakes, as at a
    // restart. The fixture's own frame was built earlier, when nothing was stored.
    fakes.restoreSignedInUser(QStringLiteral("old"));
    frame::AppFrame restarted(fakes.facilities);
    frame::AccountBlock *restored = restarted.accountBlock();
    // The user is shown while the check of the token is still running, so the block need not wait
    // for the service.
    EXPECT_TRUE(restarted.viewContext().session.loading());
    EXPECT_FALSE(restored->signedInPart()->isHidden());
    EXPECT_EQ(restored->userLabel()->text(), QStringLiteral("ann@example.com"));

    const QList<int> pending = fakes.http.pendingMatching(QStringLiteral("/api/auth/me"));
    // Exactly one check is pending: that of the second frame.
    ASSERT_EQ(pending.size(), 1);
    // The token is refused, so the block must return to its signed-out part without the user doing
    // anything.
    fakes.http.respond(pending.first(), 401, R"({"error":"invalid token"})");
    EXPECT_TRUE(restored->signedInPart()->isHidden());
    EXPECT_FALSE(restored->signedOutPart()->isHidden());
}

TEST_F(AccountViewTest, TheFirstFieldHasTheFocusAndTabVisitsTheFieldsBeforeTheButton)
{
    const struct
    {
        Form form;
        QStringList order;
    } cases[] = {
        {Form::SignIn,
         {QStringLiteral("email"), QStringLiteral("password"), QStringLiteral("submit"), QStringLiteral("switchLink")}},
        {Form::Register,
         {QStringLiteral("name"), QStringLiteral("email"), QStringLiteral("password"), QStringLiteral("submit"),
          QStringLiteral("switchLink")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order.join(u' ').toStdString());
        QWidget *shown = open(c.form);
        // Without an active window QApplication::focusWidget() would be null, and no focus order
        // could be read.
        QApplication::setActiveWindow(shown);
        test::drainEvents();
        QStringList order;
        // Notes the focused control before pressing Tab, so the first entry is where the form put
        // the focus by itself. Where the last Tab leads is not recorded.
        for (int i = 0; i < c.order.size(); ++i) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(AccountViewTest, EveryControlHasARoleAndAName)
{
    for (const Form form : {Form::SignIn, Form::Register}) {
        QWidget *shown = open(form);
        for (QWidget *widget : shown->findChildren<QWidget *>()) {
            // Controls that cannot take the focus or are hidden, such as the error row before a
            // failure, are passed over.
            if (widget->focusPolicy() == Qt::NoFocus || widget->isHidden())
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            SCOPED_TRACE(widget->objectName().toStdString());
            // Client is the role Qt gives a plain widget, so it means that a screen reader would
            // not learn what kind of control this is.
            EXPECT_NE(accessible->role(), QAccessible::Client);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        }
    }
}

} // namespace
