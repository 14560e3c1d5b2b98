// SPDX-License-Identifier: Apache-2.0
// The news feed and the article reader in the real frame against the stand-in service over
// loopback: real HTTP for the headlines and articles, and the real picture loader for the
// pictures the service draws itself.
#include "app_runs.h"

#include "frame/app_frame.h"
#include "host/facilities.h"
#include "host/http_client.h"
#include "host/image_loader.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "support/dev_service_process.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"
#include "ui/theme.h"
#include "views/common/headline_row.h"
#include "views/news/article_body.h"
#include "views/news/article_view.h"
#include "views/news/news_widgets.h"

#include <QApplication>
#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;
using namespace Qt::StringLiterals;
using PictureState = views::ArticleBody::PictureState;

namespace {

// A null panel gives an empty list, so a poll can begin before the panel exists. The search covers
// descendants at any depth.
QList<views::HeadlineRow *> rowsIn(const QWidget *panel)
{
    return panel ? panel->findChildren<views::HeadlineRow *>() : QList<views::HeadlineRow *>{};
}

// Draining the events after the click lets queued work run before the caller looks at the route or
// the article, which the test does without a further wait.
void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    test::drainEvents();
}

TEST(NewsEndToEnd, FeedToArticleToMoreNewsAndBack)
{
    // The cast result is dereferenced, so the test program must have created a QApplication and
    // not a plain QCoreApplication.
    ui::applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    test::DevServiceProcess service;
    ASSERT_TRUE(service.isRunning()) << service.error().toStdString();

    test::MemoryRun run(service.origin());

    frame::AppFrame appFrame(run.facilities);
    appFrame.setAttribute(Qt::WA_DontShowOnScreen);
    appFrame.resize(1280, 900);
    appFrame.show();
    appFrame.goTo(frame::Route::News);

    // Looks the panel up afresh at each call, so the same lambda serves the first visit and the
    // return at the end.
    const auto marketRows = [&] {
        return rowsIn(appFrame.currentView() ? appFrame.currentView()->findChild<QWidget *>(u"marketNewsPanel"_s)
                                             : nullptr);
    };
    ASSERT_TRUE(test::waitUntil([&] { return marketRows().size() == 20; }, 10'000)) << "no market headlines";
    views::HeadlineRow *showcase = nullptr;
    // The article is found by its headline, not by a fixed row or identifier. If several matched,
    // the last would be taken.
    for (views::HeadlineRow *row : marketRows()) {
        if (row->item().title.value_or(QString()).startsWith(u"Inside the rally"))
            showcase = row;
    }
    ASSERT_NE(showcase, nullptr);
    // Copied before the click, since the row belongs to the feed and the test leaves that view.
    const QString showcaseId = showcase->item().uuid;

    // The article, with the pictures the service drew, and more news without it.
    click(showcase);
    EXPECT_EQ(appFrame.route(), frame::Route::NewsArticle);
    // This and the two lambdas below tolerate a missing reader, body or title, so they can be
    // polled while the view changes and the article loads.
    const auto reader = [&] { return qobject_cast<views::ArticleView *>(appFrame.currentView()); };
    const auto bodyOf = [&] { return reader() ? reader()->body() : nullptr; };
    const auto title = [&] {
        const auto *text = reader() ? reader()->findChild<views::WrappedText *>(u"articleTitle"_s) : nullptr;
        return text ? text->text() : QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return bodyOf() && bodyOf()->blockCount() > 0; }, 10'000)) << "no article";
    EXPECT_TRUE(title().startsWith(u"Inside the rally"));
    // Block 0 must be a picture. Its download is waited for separately from the text, and it comes
    // from the service's own origin, the one address MemoryRun allows the image loader.
    EXPECT_TRUE(test::waitUntil([&] { return bodyOf() && bodyOf()->pictureState(0) == PictureState::Shown; }, 10'000))
        << "the service's own chart never showed";
    const auto moreRows = [&] {
        return rowsIn(reader() ? reader()->findChild<QWidget *>(u"moreNewsPanel"_s) : nullptr);
    };
    // An ASSERT, because first() is called on this list further down and needs at least one row.
    ASSERT_FALSE(moreRows().isEmpty());
    EXPECT_LE(moreRows().size(), 8);
    for (const views::HeadlineRow *row : moreRows())
        EXPECT_NE(row->item().uuid, showcaseId);

    // Following "More market news" passes through the loading face to the next article.
    const QString nextId = moreRows().first()->item().uuid;
    // Read before the click, which replaces the rows together with the article.
    const QString nextTitle = moreRows().first()->item().title.value_or(QString());
    click(moreRows().first());
    // The identifier changes at once, while the headline follows when the answer arrives, hence
    // the wait below.
    EXPECT_EQ(appFrame.article(), nextId);
    ASSERT_TRUE(test::waitUntil([&] { return title() == nextTitle; }, 10'000)) << "the next article never showed";

    click(reader()->findChild<QWidget *>(u"allNews"_s));
    EXPECT_EQ(appFrame.route(), frame::Route::News);
    EXPECT_TRUE(test::waitUntil([&] { return marketRows().size() == 20; }, 10'000));
}

} // namespace
