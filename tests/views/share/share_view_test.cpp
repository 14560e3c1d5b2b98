// SPDX-License-Identifier: Apache-2.0
#include "views/share/share_view.h"

#include "support/qt_wait.h"
#include "support/view_harness.h"
#include "ui/controls.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltroa;

namespace {

// Checks that each installer button opens the right download address and that the address follows
// the origin stored under this key. A test fills the fake store, builds a ShareView on a context
// and clicks or asks for addresses; the harness's opener records the URLs it is given. The view
// takes its links when it is built and again on refresh(), so a record written in between shows
// only after the next of these.
const QString kSettings = QStringLiteral("tarvane:settings");

// Refuses every URL, as the opener does for a scheme outside its allow-list.
class RefusingOpener final : public host::UrlOpener
{
public:
    // Answers through the event queue, so done runs only after this has returned and the test must
    // drain events to see it. With context as the receiver, Qt drops the call if that object is
    // destroyed first. The URL is captured by value because the reference may be gone by then.
    void openUrl(const QUrl &url, QObject *context, std::function<void(std::optional<QString>)> done) override
    {
        ++calls;
        if (done)
            QMetaObject::invokeMethod(
                context, [done, url] { done(u"Not allowed to open url " + url.toString()); }, Qt::QueuedConnection);
    }
    int calls = 0;
};

// Each row has a button with the same object name, so the row is found first. The os must be one
// from the installer table, since a missing row would be dereferenced.
ui::Button *openButton(QWidget *view, const QString &os)
{
    return view->findChild<QWidget *>(u"installer:" + os)->findChild<ui::Button *>(QStringLiteral("openDownload"));
}

TEST(ShareView, OpensEachInstallerOnTheStoredOrigin)
{
    const struct
    {
        const char *stored;
        const char *base;
    } cases[] = {
        {nullptr, "https://veltroa.app"},
        {R"({"apiBase":"http://localhost:3000/"})", "http://localhost:3000"},
        {R"({"apiBase":"http://localhost:3000//"})", "http://localhost:3000/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "defaults");
        // A new harness for each case keeps the list of opened URLs to this case's three.
        test::ViewHarness h;
        if (c.stored)
            h.fakes.store.values.insert(kSettings, QString::fromUtf8(c.stored));
        views::ShareView view(h.context);
        view.show();
        for (const views::InstallerEntry &entry : views::installerTable())
            QTest::mouseClick(openButton(&view, entry.os), Qt::LeftButton);
        test::drainEvents();
        const QString base = QString::fromUtf8(c.base);
        // The order is that of the clicks, which follow the installer table.
        EXPECT_EQ(h.fakes.opener.opened,
                  (QList<QUrl>{QUrl(base + u"/downloads/Veltroa_latest_x64-setup.exe"),
                               QUrl(base + u"/downloads/Veltroa_latest_x64.dmg"),
                               QUrl(base + u"/downloads/Veltroa_latest_amd64.AppImage")}));
    }
}

TEST(ShareView, RowsInOrderWithNamedButtons)
{
    test::ViewHarness h;
    views::ShareView view(h.context);
    const QStringList expected{QStringLiteral("Windows|.exe installer"), QStringLiteral("macOS|.dmg disk image"),
                               QStringLiteral("Linux|.AppImage")};
    QStringList shown;
    for (const views::InstallerEntry &entry : views::installerTable()) {
        QWidget *row = view.findChild<QWidget *>(u"installer:" + entry.os);
        ASSERT_NE(row, nullptr);
        const QList<QLabel *> labels = row->findChildren<QLabel *>();
        // Has to hold before the two labels are read by index: the system's name first, then the
        // kind of file.
        ASSERT_EQ(labels.size(), 2);
        shown.append(labels[0]->text() + u'|' + labels[1]->text());
        EXPECT_EQ(openButton(&view, entry.os)->accessibleName(), u"Open download for " + entry.os + u", " + entry.file);
    }
    EXPECT_EQ(shown, expected);
}

TEST(ShareView, LinksAreTakenWhenShownAndAgainOnTheNextVisit)
{
    test::ViewHarness h;
    views::ShareView view(h.context);
    h.fakes.store.values.insert(kSettings, QStringLiteral(R"({"apiBase":"http://localhost:3000"})"));
    // The record was written after the view had taken its links, so the default origin still
    // stands here.
    EXPECT_EQ(view.address(QStringLiteral("Linux")),
              QUrl(QStringLiteral("https://veltroa.app/downloads/Veltroa_latest_amd64.AppImage")));
    view.refresh();
    EXPECT_EQ(view.address(QStringLiteral("Linux")),
              QUrl(QStringLiteral("http://localhost:3000/downloads/Veltroa_latest_amd64.AppImage")));
    views::ShareView later(h.context);
    EXPECT_EQ(later.address(QStringLiteral("macOS")),
              QUrl(QStringLiteral("http://localhost:3000/downloads/Veltroa_latest_x64.dmg")));
}

TEST(ShareView, AFailedOpenChangesNothing)
{
    test::ViewHarness h;
    RefusingOpener refusing;
    // The harness's own parts, with only the opener swapped. The values are matched to members by
    // position, so their order matters.
    const views::ViewContext context{h.service,     h.fakes.store, h.fakes.secrets,
                                     h.fakes.clock, refusing,      h.fakes.notifications,
                                     h.session,     h.prices,      &h.engine};
    // An origin that is not a web address is still handed to the opener, which does the refusing;
    // hence the one call counted below.
    h.fakes.store.values.insert(kSettings, QStringLiteral(R"({"apiBase":"javascript:alert(1)//"})"));
    views::ShareView view(context);
    view.show();
    test::drainEvents();
    // Collects only visible labels, so an error message that appeared after the click would change
    // the list.
    const auto shownTexts = [&] {
        QStringList texts;
        for (QLabel *label : view.findChildren<QLabel *>()) {
            if (label->isVisible())
                texts.append(label->text());
        }
        return texts;
    };
    const QStringList before = shownTexts();
    QTest::mouseClick(openButton(&view, QStringLiteral("Windows")), Qt::LeftButton);
    // The refusal arrives through the queue. Without this, the texts would be compared before the
    // view had heard of it.
    test::drainEvents();
    EXPECT_EQ(refusing.calls, 1);
    EXPECT_EQ(shownTexts(), before);
}

} // namespace
