// SPDX-License-Identifier: Apache-2.0
#include "frame/app_frame.h"
#include "frame/store_notice.h"
#include "support/fake_facilities.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace veltroa;

namespace {

// The user learns, in one line under the header, when their changes cannot be kept or when a
// damaged store was set aside; nothing shows while the store is sound.
TEST(StoreNotice, TellsWhenSettingsCannotBeSavedOrAStoreWasSetAside)
{
    const struct
    {
        const char *what;
        host::StoreStatus status;
        const char *says; // nullptr: no notice
    } cases[] = {
        {"sound store", {}, nullptr},
        {"read-only or locked", {false, {}}, "cannot be saved"},
        {"damaged store set aside",
         {true, QStringLiteral("/home/ann/store.sqlite3.damaged-20251206-054640")},
         "kept as store.sqlite3.damaged-20251206-054640"},
        {"set aside, and the fresh one cannot be written either",
         {false, QStringLiteral("/x/store.damaged")},
         "cannot be saved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeFacilities fakes;
        fakes.store.storeStatus = c.status;
        frame::AppFrame appFrame(fakes.facilities);
        appFrame.resize(1280, 800);
        appFrame.show();
        auto *notice = appFrame.findChild<frame::StoreNotice *>(QStringLiteral("storeNotice"));
        if (!c.says) {
            EXPECT_EQ(notice, nullptr);
            continue;
        }
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->text().contains(QString::fromUtf8(c.says))) << notice->text().toStdString();
        // Under the header, across the main column, one line high.
        const QWidget *header = appFrame.findChild<QWidget *>(QStringLiteral("header"));
        EXPECT_EQ(notice->mapTo(&appFrame, QPoint(0, 0)).y(), header->mapTo(&appFrame, QPoint(0, 0)).y() + 48);
        EXPECT_EQ(notice->width(), header->width());
        const auto *line = notice->findChild<QLabel *>();
        EXPECT_EQ(line->accessibleName(), notice->text());
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
    }
}

} // namespace
