// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/app_frame.h"
#include "service/json_text.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "support/theme_environment.h"
#include "ui/theme.h"

#include <QApplication>
#include <QTest>

#include <ostream>

#include <gtest/gtest.h>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace veltroa::test {

inline constexpr qint64 kNewsNow = 1'765'000'000'000;

// Headlines story-<first>… with ages of a few minutes.
inline service::Json headlines(int count, const std::string &prefix = "story-", int first = 0)
{
    service::Json items = service::Json::array();
    for (int i = first; i < first + count; ++i) {
        items.push_back({{"uuid", prefix + std::to_string(i)},
                         {"title", "Headline " + std::to_string(i)},
                         {"publisher", "Wire"},
                         {"providerPublishTime", kNewsNow / 1000 - 300}});
    }
    return items;
}

// The real frame over fake facilities, shown, as the user sees it.
class NewsFixture : public ::testing::Test
{
protected:
    NewsFixture()
    {
        fakes.clock.setNow(kNewsNow);
        appFrame.setAttribute(Qt::WA_DontShowOnScreen);
        appFrame.resize(1280, 800);
        appFrame.show();
        test::drainEvents();
        // The home view's own requests stay unanswered and out of the way.
        fakes.http.requests.clear();
    }

    template <typename View>
    View *view() const
    {
        return qobject_cast<View *>(appFrame.currentView());
    }

    template <typename T>
    T *find(const QString &name) const
    {
        T *widget = appFrame.currentView() ? appFrame.currentView()->findChild<T *>(name) : nullptr;
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    QList<int> pending(const QString &part) const { return fakes.http.pendingMatching(part); }

    // Answers the one open request whose URL holds `part`.
    void answer(const QString &part, const service::Json &body, int status = 200)
    {
        const QList<int> found = pending(part);
        EXPECT_EQ(found.size(), 1) << part.toStdString();
        if (!found.isEmpty())
            fakes.http.respond(found.first(), status, QByteArray::fromStdString(service::compactJson(body)));
        test::drainEvents();
    }

    void fail(const QString &part)
    {
        for (int index : pending(part))
            fakes.http.fail(index, QStringLiteral("down"));
        test::drainEvents();
    }

    QStringList urls(const QString &part) const
    {
        QStringList found;
        for (const auto &request : fakes.http.requests) {
            if (request.request.url.contains(part))
                found << request.request.url;
        }
        return found;
    }

    void click(QWidget *widget, Qt::KeyboardModifiers modifiers = {}, QPoint at = {})
    {
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, at.isNull() ? widget->rect().center() : at);
        test::drainEvents();
    }

    // Signs in through the session, as the account views do.
    void signIn(const std::string &email = "ann@example.com")
    {
        appFrame.viewContext().session.signIn(QString::fromStdString(email), QStringLiteral("pw"), &appFrame,
                                              [](auto) {});
        answer(QStringLiteral("/api/auth/token"), {{"token", "t"}, {"user", {{"email", email}}}});
    }

    test::FakeFacilities fakes;
    frame::AppFrame appFrame{fakes.facilities};
};

} // namespace veltroa::test
