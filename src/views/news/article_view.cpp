// SPDX-License-Identifier: Apache-2.0
#include "views/news/article_view.h"

#include "host/url_opener.h"
#include "service/service_client.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/panel.h"
#include "ui/plain_label.h"
#include "ui/text_link.h"
#include "ui/theme.h"
#include "views/common/answer_join.h"
#include "views/common/headline_row.h"
#include "views/news/article_body.h"
#include "views/news/article_sanitiser.h"
#include "views/news/news_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Shows one news article as a page that swaps between a loading, a not-found and an article face.
// Setting or refreshing the article starts two fetches, one for the story and one for general
// market news, and the face changes when both have answered. Faces are built from scratch out of
// the stored article, news list and back label, so those must be in place before a face is shown.
// The article's HTML passes through the sanitiser before the body widget gets it, at once or on a
// worker thread depending on its size. Outside addresses go to the opener, and navigation inside
// the program leaves as signals.
constexpr int kMoreNewsLimit = 8;
constexpr int kBodyMaxWidth = 768;
// Up to this size the body is read at once; larger ones are read on a worker thread.
constexpr qsizetype kReadAtOnce = 64 * 1024;

const QString kNewsQuery = QStringLiteral("stock market");

// Returns the colour as it is at the moment of the call, so a widget that is handed the result
// keeps that value until its face is built again.
QColor color(PaletteRole role)
{
    return ThemePalette::color(role);
}

QFont plainNumFont(int pixelSize)
{
    return ui::numFont(pixelSize);
}

// The accessible name starts as the visible text. Callers whose text has an arrow, or doesn't say
// where it leads, set a fuller one afterwards. The button has no parent until the caller puts it
// in a layout or panel.
ui::TextLink *headerButton(const QString &text, const QFont &font, PaletteRole rest, PaletteRole hover,
                           const QString &name)
{
    auto *button = new ui::TextLink(text, color(rest), color(hover), false);
    button->setFont(font);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

// sidePadding is for rows whose layout spacing is 0, where the mark must bring its own gaps. Rows
// with a spacing of 8 leave it at 0.
QLabel *separator(const QString &text, const QFont &font, int sidePadding = 0)
{
    QLabel *label = ui::plainLabel(text, font, color(PaletteRole::BorderStrong));
    label->setContentsMargins(sidePadding, 0, sidePadding, 0);
    label->setAccessibleName(QString());
    return label;
}

// A text under a panel header with room around it (the loading and not-found faces).
QLabel *faceText(const QString &text, PaletteRole role, const QString &name)
{
    QLabel *label = ui::plainLabel(text, ui::bodyFont(12), color(role));
    label->setObjectName(name);
    label->setContentsMargins(16, 32, 16, 32);
    label->setWordWrap(true);
    return label;
}

// --surface-2 box with a 1 px --border line and 4 px corners.
class NoticeBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color(PaletteRole::Border), 1));
        painter.setBrush(color(PaletteRole::Surface2));
        // A 1 px pen is centred on its path, so the path is moved in by half a pixel to put the
        // line on whole pixels inside the widget. The radius follows the same centre line: 3.5
        // plus half the pen gives the 4 px outer corner.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    }
};

// The answers of one load; the view changes once both are in.
struct LoadRound
{
    // Still empty when both answers are in means the story was not found, and that alone picks the
    // not-found face.
    std::optional<service::NewsArticle> article;
    QList<service::NewsItem> news;
};

} // namespace

// The stretch goes in before the first face. showFace() inserts at index 0, so the face sits at
// the top and the stretch takes the spare height below it.
ArticleView::ArticleView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("articleView"));
    m_layout->setContentsMargins(8, 8, 8, 8);
    m_layout->setSpacing(8);
    m_layout->addStretch(1);
    showFace(Face::Loading);
}

ArticleView::~ArticleView() = default;

// Null on the loading and not-found faces, and on an article whose text could not be had. The
// pointer changes whenever a face is built, so it should not be kept across a load or a new back
// label.
ArticleBody *ArticleView::body() const
{
    return m_body;
}

// Rounds to the nearest thousand, halves upwards: 1499 gives ~1k, 1500 gives ~2k. Values that are
// not finite must be filtered out first, as buildArticlePanel() does.
QString ArticleView::lengthText(double length)
{
    // Rounded, a short body would read "~0k chars".
    if (length < 1000)
        return QStringLiteral("<1k chars");
    return u'~' + QString::number(std::floor(length / 1000 + 0.5), 'f', 0) + u"k chars";
}

// Loads even when the uuid is the one already shown.
void ArticleView::setArticle(const QString &uuid)
{
    m_uuid = uuid;
    load();
}

void ArticleView::refresh()
{
    load();
}

// Each call makes its own LoadRound, held alive by its callbacks, so a late answer of an earlier
// load writes into that earlier round and not into the current one. m_latest moves on before the
// new callback is bound, which ties that callback to this load.
void ArticleView::load()
{
    m_latest.next();
    m_article.reset();
    m_moreNews.clear();
    showFace(Face::Loading);

    auto round = std::make_shared<LoadRound>();
    // The count must match the number of fetches below, and each of them must call settle() even
    // for an empty answer, or the view stays on the loading face. Both members are filled before
    // showFace(), because the builders read them.
    const auto settle = joinAnswers(2, m_latest.bind([this, round] {
        m_article = round->article;
        m_moreNews = round->news;
        showFace(m_article ? Face::Article : Face::NotFound);
    }));
    m_context.service.fetchArticle(m_uuid, this, [round, settle](std::optional<service::NewsArticle> article) {
        round->article = std::move(article);
        settle();
    });
    m_context.service.fetchNews(kNewsQuery, kMoreNewsLimit, this, [round, settle](QList<service::NewsItem> items) {
        round->news = std::move(items);
        settle();
    });
}

// The loading face doesn't show the label, so there it is only stored for the next face. The other
// faces are rebuilt from the data already held, without fetching; for an article that means its
// HTML is sanitised again.
void ArticleView::setBackLabel(const QString &label)
{
    if (label == m_backLabel)
        return;
    m_backLabel = label;
    if (m_face != Face::Loading)
        showFace(m_face);
}

// Face::Article needs m_article to hold a value. load() keeps to this by going to the loading face
// right after it resets the article.
void ArticleView::showFace(Face face)
{
    m_face = face;
    if (m_current) {
        // It may hold the button whose click brought us here: it goes once that click is over.
        m_current->hide();
        m_current->deleteLater();
    }
    // The old body belongs to the face being thrown away. Only buildBodyBlock() sets the pointer
    // again, and only when there is a readable text.
    m_body = nullptr;
    QWidget *content = face == Face::Loading ? buildLoading()
        : face == Face::NotFound             ? buildNotFound()
                                             : buildArticle();
    // The builders return widgets without a parent; inserting them in the layout makes this view
    // their owner.
    m_current = content;
    m_layout->insertWidget(0, content);
}

QWidget *ArticleView::buildLoading()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("articleLoading"));
    panel->addWidget(new ui::PanelHeader(QStringLiteral("Loading article…")));
    panel->addWidget(
        faceText(QStringLiteral("Fetching from Yahoo Finance…"), PaletteRole::Fg3, QStringLiteral("loadingText")));
    return panel;
}

QWidget *ArticleView::buildNotFound()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("articleNotFound"));
    // m_backLabel names the place the reader came from, so the same button can lead to different
    // pages; the receiver of backRequested() decides where.
    auto *back = headerButton(u"← " + m_backLabel, ui::labelFont(), PaletteRole::Fg2, PaletteRole::Fg,
                              QStringLiteral("backToNews"));
    back->setAccessibleName(u"Back to " + m_backLabel);
    connect(back, &QAbstractButton::clicked, this, &ArticleView::backRequested);
    auto *label = new QWidget;
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(back);
    row->addStretch(1);
    panel->addWidget(new ui::PanelHeader(label));
    panel->addWidget(faceText(QStringLiteral("Article not found."), PaletteRole::Fg2, QStringLiteral("notFoundText")));
    return panel;
}

// The article panel is built first, and building it also creates m_body and starts the reading of
// the text.
QWidget *ArticleView::buildArticle()
{
    auto *face = new QWidget;
    face->setObjectName(QStringLiteral("articleFace"));
    auto *layout = new QVBoxLayout(face);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(buildArticlePanel());
    layout->addWidget(buildMoreNews());
    return face;
}

QWidget *ArticleView::buildArticlePanel()
{
    const service::NewsItem &item = m_article->item;
    const QString age = ui::formatRelativeTime(item.providerPublishTime, m_context.clock);

    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("articlePanel"));

    // News / publisher · age
    auto *label = new QWidget;
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *news =
        headerButton(m_backLabel, ui::labelFont(), PaletteRole::Fg3, PaletteRole::Fg, QStringLiteral("newsCrumb"));
    news->setAccessibleName(u"Back to " + m_backLabel);
    connect(news, &QAbstractButton::clicked, this, &ArticleView::backRequested);
    row->addWidget(news);
    row->addWidget(separator(QStringLiteral("/"), ui::labelFont()));
    // A missing publisher reads "Article" here, as the header needs some title, while the footer
    // and the byline show the missing-value mark.
    auto *publisher = new ui::ElidedLabel(item.publisher.value_or(QStringLiteral("Article")));
    publisher->setObjectName(QStringLiteral("headerPublisher"));
    ui::setTextStyle(publisher, plainNumFont(10), color(PaletteRole::Fg2));
    row->addWidget(publisher);
    row->addWidget(separator(QStringLiteral("·"), ui::labelFont()));
    QLabel *ageLabel = ui::plainLabel(age, plainNumFont(10), color(PaletteRole::Fg3));
    ageLabel->setObjectName(QStringLiteral("headerAge"));
    row->addWidget(ageLabel);
    row->addStretch(1);
    auto *header = new ui::PanelHeader(label);
    if (item.link) {
        auto *original = headerButton(QStringLiteral("Open original ↗"), ui::captionFont(10), PaletteRole::Fg2,
                                      PaletteRole::Accent, QStringLiteral("openOriginal"));
        original->setAccessibleName(QStringLiteral("Open original at the publisher"));
        // The address is captured by value. The next load resets m_article while this button still
        // exists, since its face is deleted later.
        connect(original, &QAbstractButton::clicked, this, [this, link = *item.link] { openExternal(link); });
        header->addAction(original);
    }
    panel->addWidget(header);
    // At most 768 px wide, on the left. The block sits in a row with a stretch rather than
    // under a maximum width alone, so that its height is taken at the width it really gets.
    auto *blockRow = new QWidget;
    auto *blockLayout = new QHBoxLayout(blockRow);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(0);
    // With 1000 px to share, the block stops at 768 and the stretch takes the other 232; with 600
    // px the block gets all of it.
    blockLayout->addWidget(buildBodyBlock(), 1);
    blockLayout->addStretch(0);
    panel->addWidget(blockRow);

    // Source · publisher · via Yahoo Finance [· ~Nk chars]
    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(0);
    auto *source =
        new ui::ElidedLabel(u"Source · " + item.publisher.value_or(ui::MissingValue) + u" · via Yahoo Finance");
    source->setObjectName(QStringLiteral("footerSource"));
    ui::setTextStyle(source, ui::captionFont(10, ui::metrics::trackingWide), color(PaletteRole::Fg3));
    footerRow->addWidget(source, 1);
    const std::optional<double> &length = m_article->article.length;
    // The length is left out when there is no readable body, and when it is absent, not finite or
    // zero. Its presence is tested before it is read.
    if (m_article->article.ok && length && std::isfinite(*length) && *length != 0) {
        footerRow->addWidget(separator(QStringLiteral("·"), ui::captionFont(10, ui::metrics::trackingWide), 8));
        QLabel *chars = ui::plainLabel(lengthText(*length), plainNumFont(10), color(PaletteRole::Fg3));
        chars->setObjectName(QStringLiteral("footerLength"));
        footerRow->addWidget(chars);
    }
    footerRow->addStretch(0);
    panel->addWidget(new ui::PanelFooter(footer));
    return panel;
}

// Lays out title and byline, then either the body or the notice. The maximum width includes the 16
// px side margins, so text runs at most 736 px wide.
QWidget *ArticleView::buildBodyBlock()
{
    const service::NewsItem &item = m_article->item;
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("bodyBlock"));
    block->setMaximumWidth(kBodyMaxWidth);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(16, 20, 16, 20);
    layout->setSpacing(0);

    // The title comes from outside, so it is cut to 2000 characters to bound the cost of wrapping
    // it. The last argument is the line height, 27.5 px.
    auto *title = new WrappedText(item.title.value_or(ui::MissingValue).left(2000),
                                  ui::bodyFont(22, ui::Weight::Semibold, ui::metrics::trackingTight),
                                  color(PaletteRole::Fg), 22 * 1.25);
    title->setObjectName(QStringLiteral("articleTitle"));
    layout->addWidget(title);
    layout->addSpacing(8);

    auto *byline = new QWidget;
    byline->setObjectName(QStringLiteral("byline"));
    auto *row = new QHBoxLayout(byline);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QFont caption = ui::captionFont(11, ui::metrics::trackingWider);
    auto *publisher = new ui::ElidedLabel(item.publisher.value_or(ui::MissingValue));
    publisher->setObjectName(QStringLiteral("bylinePublisher"));
    ui::setTextStyle(publisher, caption, color(PaletteRole::Fg3));
    row->addWidget(publisher, 0);
    row->addWidget(separator(QStringLiteral("·"), caption, 8));
    QLabel *age = ui::plainLabel(ui::formatRelativeTime(item.providerPublishTime, m_context.clock), plainNumFont(11),
                                 color(PaletteRole::Fg3));
    age->setObjectName(QStringLiteral("bylineAge"));
    row->addWidget(age);
    row->addStretch(1);
    layout->addWidget(byline);
    layout->addSpacing(20);

    const service::ArticleBody &body = m_article->article;
    // Title and byline are shown even without a body. Returning here leaves m_body null.
    if (!body.ok) {
        layout->addWidget(buildNotice());
        return block;
    }
    m_body = new ArticleBody(m_context);
    connect(m_body, &ArticleBody::linkActivated, this,
            [this](const QUrl &url) { m_context.opener.openUrl(url, this, {}); });
    layout->addWidget(m_body);
    // Missing HTML becomes an empty string, which takes the short path below.
    const QString html = body.contentHtml.value_or(QString());
    // Relative addresses in the text resolve against the story's own page. Without a usable link
    // the base is empty and the sanitiser drops them.
    const QUrl base = item.link ? article::linkTarget(*item.link) : QUrl();
    // Sizes fall into three ranges. Up to 65,536 characters the text is there at once; from there
    // to 262,143 the note stands until the whole is read; from 262,144 on, the beginning replaces
    // the note and the whole follows.
    if (html.size() <= kReadAtOnce) {
        m_body->setDocument(std::make_shared<const article::ArticleDocument>(article::sanitise(html, base)));
    } else {
        // A long body is read on a worker thread; the view stays responsive meanwhile.
        QLabel *preparing =
            ui::plainLabel(QStringLiteral("Preparing the article…"), ui::bodyFont(12), color(PaletteRole::Fg3));
        preparing->setObjectName(QStringLiteral("preparingBody"));
        layout->addWidget(preparing);
        // Both callbacks remove the note, and for a very long body both run. The guarded pointer
        // is null by the second time, and deleting null does nothing.
        QPointer<QLabel> note = preparing;
        // The callbacks keep this body rather than reading m_body, which may by then point to a
        // newer one. The plain pointer holds because the body is also the context, and the
        // callbacks run only while that exists.
        ArticleBody *target = m_body;
        // A very long one shows its first screens first; the whole then continues them.
        article::sanitiseInBackground(
            html, base, m_body,
            [target, note](std::shared_ptr<const article::ArticleDocument> whole) {
                delete note.data();
                // In the middle range no beginning was set before this call, so completeDocument()
                // has to work on a body that is still empty as well as on one that shows its first
                // part.
                target->completeDocument(std::move(whole));
            },
            [target, note](std::shared_ptr<const article::ArticleDocument> beginning) {
                delete note.data();
                target->setDocument(std::move(beginning));
            });
    }
    return block;
}

QWidget *ArticleView::buildNotice()
{
    const service::NewsItem &item = m_article->item;
    const std::optional<QString> &reason = m_article->article.reason;
    auto *box = new NoticeBox;
    box->setObjectName(QStringLiteral("noticeBox"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    // An absent reason compares unequal to "fetch", so it gets the second wording, as does any
    // other reason.
    const QString why = reason == QStringLiteral("fetch")
        ? QStringLiteral("Couldn't fetch this article server-side.")
        : QStringLiteral("Couldn't extract a readable article body from this page.");
    auto *text =
        new WrappedText(why + u" Read it at the publisher:", ui::bodyFont(13), color(PaletteRole::Fg2), 13 * 1.5);
    text->setObjectName(QStringLiteral("noticeText"));
    layout->addWidget(text);
    if (item.link) {
        auto *link = new ElidedLink(*item.link + u" ↗", plainNumFont(12), color(PaletteRole::Accent),
                                    color(PaletteRole::Accent));
        link->setObjectName(QStringLiteral("noticeLink"));
        link->setAccessibleName(u"Read it at the publisher: " + *item.link);
        connect(link, &QAbstractButton::clicked, this, [this, address = *item.link] { openExternal(address); });
        layout->addWidget(link);
    }
    return box;
}

// An empty news list still gives the panel with its header and the link to all news.
QWidget *ArticleView::buildMoreNews()
{
    auto *panel = new ui::Panel;
    panel->setObjectName(QStringLiteral("moreNewsPanel"));
    auto *header = new ui::PanelHeader(QStringLiteral("More market news"));
    auto *all = headerButton(QStringLiteral("All →"), ui::captionFont(10), PaletteRole::Fg2, PaletteRole::Fg,
                             QStringLiteral("allNews"));
    all->setAccessibleName(QStringLiteral("All news"));
    // This goes to the news page itself, unlike the back buttons, which emit backRequested().
    connect(all, &QAbstractButton::clicked, this, &ArticleView::backToNews);
    header->addAction(all);
    panel->addWidget(header);

    // Fetched with each article, so the one shown is left out here: 7 or 8 rows.
    int shown = 0;
    for (const service::NewsItem &item : std::as_const(m_moreNews)) {
        // Compared with the uuid that was asked for. Skipped items don't count towards the limit.
        if (item.uuid == m_uuid)
            continue;
        // Guards against an answer longer than the limit that was asked for, and caps the rows at
        // 8 when the shown story is not among them.
        if (shown == kMoreNewsLimit)
            break;
        // Only rows that are really added are counted, so no rule leads the list when the first
        // item is skipped: with the shown story first and two others after it, the panel gets row,
        // rule, row.
        if (shown++ > 0)
            panel->addWidget(new ui::RuleLine);
        auto *row = new HeadlineRow(item, m_context.clock);
        connect(row, &HeadlineRow::articleOpened, this, &ArticleView::articleOpened);
        panel->addWidget(row);
    }
    return panel;
}

// Takes the link as the service gave it. linkTarget() returns an empty address for anything but
// absolute http, https or mailto, and the click then does nothing.
void ArticleView::openExternal(const QString &address)
{
    const QUrl url = article::linkTarget(address);
    if (url.isValid())
        m_context.opener.openUrl(url, this, {});
}

} // namespace veltroa::views
