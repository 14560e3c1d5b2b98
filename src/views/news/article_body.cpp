// SPDX-License-Identifier: Apache-2.0
#include "views/news/article_body.h"

#include "host/image_loader.h"
#include "host/url_opener.h"
#include "state/persisted_state.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace veltroa::views {

using namespace article;
using ui::PaletteRole;
using ui::ThemePalette;

namespace {

// Lays out, paints and handles input for an article given as a list of blocks. A new document gets
// estimated heights at once; relayout() measures a first slice exactly, pump() continues in queued
// steps, and paintEvent() measures a block it reaches sooner. The per-block vectors m_gap,
// m_height, m_exact and m_top share the block index, and the tops below a changed height are right
// only after recomputeTops(). Text layouts live in a bounded cache, so a pointer from textLayout()
// holds only until another block is asked for. Selection and accessibility address text by offsets
// that m_textStart maps to blocks.
constexpr double kBasePx = 14;
constexpr double kLineHeight = 1.625;
constexpr double kListIndent = 1.4 * kBasePx;
constexpr double kQuoteLine = 2;
constexpr double kQuoteGap = 0.9 * kBasePx;
constexpr double kPrePadding = 0.8 * 12;
constexpr double kPreScrollBar = 8;
constexpr double kCodePadding = 0.3 * 0.9 * kBasePx;
// Nesting beyond this depth adds no more indent. At the limit, quotes take 6 * 14.6 and lists 6 *
// 19.6 px, 205.2 px together.
constexpr int kMaxIndentLevels = 6;
constexpr double kMinTextWidth = 120;
// Space above the body is the view's; a block that wants more than this above it adds the rest.
constexpr double kSpaceAbove = 20;
constexpr double kMaxPictureHeight = 1200;
constexpr QSize kPictureDecodeSize{1600, 2400};
constexpr int kMaxPictures = 40;
constexpr qint64 kMaxPixelsShown = 64'000'000;
// Counted in characters of the cached blocks, as a cheap measure of what their layouts hold.
constexpr qsizetype kCacheChars = 300'000;
constexpr double kPreloadMargin = 800;

QColor color(PaletteRole role)
{
    return ThemePalette::color(role);
}

// Margins of each box, in pixels: em of the element's own text size.
struct BoxMargin
{
    Box box;
    double top;
    double bottom;
};
constexpr BoxMargin kMargins[] = {
    {ParagraphBox, 0.9 * kBasePx, 0.9 * kBasePx},
    {Heading2Box, 1.6 * 18, 0.5 * 18},
    {Heading3Box, 1.4 * 15, 0.4 * 15},
    {ListBox, 0.9 * kBasePx, 0.9 * kBasePx},
    {ListItemBox, 0.3 * kBasePx, 0.3 * kBasePx},
    {QuoteBox, 1.0 * kBasePx, 1.0 * kBasePx},
    {FigureBox, 1.2 * kBasePx, 1.2 * kBasePx},
    {CaptionBox, 0.4 * 11, 0},
    {PreBox, 0.9 * kBasePx, 0.9 * kBasePx},
    {RuleBox, 1.5 * kBasePx, 1.5 * kBasePx},
};

// Margins of boxes opening (or closing) together collapse into the largest of them.
double collapsedMargin(std::uint16_t boxes, double BoxMargin::*side)
{
    // Box values are bit flags, so one mask can name several boxes. A quote opening together with
    // its first paragraph has top margins of 14 and 12.6, and the result is 14, not their sum. An
    // empty mask gives 0.
    double margin = 0;
    for (const BoxMargin &m : kMargins) {
        if (boxes & m.box)
            margin = std::max(margin, m.*side);
    }
    return margin;
}

double topMargin(std::uint16_t opens)
{
    return collapsedMargin(opens, &BoxMargin::top);
}

double bottomMargin(std::uint16_t closes)
{
    return collapsedMargin(closes, &BoxMargin::bottom);
}

// Tells the blocks that have a QTextLayout from those whose height comes without one. Calls to
// textLayout() for a block of unknown kind are guarded by this test.
bool isTextKind(BlockKind kind)
{
    return kind != BlockKind::Image && kind != BlockKind::Rule;
}

} // namespace

// Fonts and line heights of the element looks.
struct ArticleBody::Metrics
{
    QFont text = ui::bodyFont(14);
    QFont heading2 = ui::bodyFont(18, ui::Weight::Semibold, -0.005);
    QFont heading3 = ui::bodyFont(15, ui::Weight::Semibold);
    QFont caption = ui::bodyFont(11);
    QFont pre = ui::numFont(12);
    QFont alt = ui::bodyFont(12);
    QStringList monoFamilies = ui::numFont(12).families();

    const QFont &font(BlockKind kind) const
    {
        switch (kind) {
        case BlockKind::Heading2:
            return heading2;
        case BlockKind::Heading3:
            return heading3;
        case BlockKind::Caption:
            return caption;
        case BlockKind::Preformatted:
            return pre;
        default:
            return text;
        }
    }
    // Needs fonts set in pixels, because QFont::pixelSize() returns -1 for a font set in points.
    // Body text of 14 px gives lines of 22.75 px.
    double lineHeight(BlockKind kind) const { return font(kind).pixelSize() * kLineHeight; }
    double averageCharWidth(BlockKind kind) const
    {
        const auto i = std::size_t(kind);
        // Measured on first use for each kind; zero marks a kind not measured yet.
        if (averages[i] <= 0)
            averages[i] = QFontMetricsF(font(kind)).averageCharWidth();
        return averages[i];
    }
    // Indexed directly by the BlockKind value, so each enumerator has to stay below the array
    // size. Mutable because the const estimates fill it.
    mutable double averages[8] = {};
};

struct ArticleBody::Picture
{
    // Goes from Waiting to Loading and then to Shown or AltText, or straight from Waiting to
    // AltText when the picture will not be requested. The image is filled only on the way to
    // Shown.
    PictureState state = PictureState::Waiting;
    QImage image;
};

// ---------------------------------------------------------------------------------------------
// Accessibility: the body is a document with the whole text, and each link is a child that can
// be pressed.

class ArticleLinkAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ArticleLinkAccessible(ArticleBody *body, int link)
        : m_body(body)
        , m_link(link)
    {
    }

    // The link is kept as a number and the document can be replaced while this object lives, so
    // the number is checked against the current document. The QPointer covers a body that is gone.
    bool isValid() const override { return m_body && m_body->document() && m_link < m_body->document()->links.size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_body ? m_body->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_body); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return linkText();
        // The name is what the reader sees; the target address is given as description and value.
        if (t == QAccessible::Description || t == QAccessible::Value)
            return m_body->document()->links[m_link].toString();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRectF united;
        // A link wrapped over two lines yields one rectangle around both pieces, which also covers
        // neighbouring text between them.
        for (const QRectF &r : m_body->linkRects(m_link))
            united = united.united(r);
        return QRect(m_body->mapToGlobal(united.topLeft().toPoint()), united.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        s.linked = true;
        // Three things have to agree: the body has keyboard focus, its current stop is a link, and
        // it is this one.
        s.focused = isValid() && m_body->hasFocus() && m_body->focusedLink() == m_link;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Goes through activateLink(), as mouse clicks and the Enter key do, so each way of
        // pressing a link emits the same signal.
        if (name == pressAction() && isValid())
            m_body->activateLink(m_link);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QString linkText() const
    {
        // One link can be split into several spans by styling, or cover a picture, so the pieces
        // are joined in document order. A link around a picture without alt text would have no
        // name; its address is used instead.
        QString text;
        for (const Block &block : m_body->document()->blocks) {
            for (const Span &span : block.spans) {
                if (span.link == m_link)
                    text += block.text.mid(span.start, span.length);
            }
            if (block.kind == BlockKind::Image && block.link == m_link)
                text += m_body->document()->images[block.image].alt;
        }
        return text.isEmpty() ? m_body->document()->links[m_link].toString() : text;
    }

    QPointer<ArticleBody> m_body;
    int m_link;
};

// Text offsets here count characters of plainText(), and child numbers are link numbers of the
// document. Both conventions are shared with ArticleBody, which raises focus events with the link
// number as child.
class ArticleBodyAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ArticleBodyAccessible(ArticleBody *body)
        : QAccessibleWidget(body, QAccessible::Document)
    {
    }
    ~ArticleBodyAccessible() override
    {
        // The link interfaces were registered by child() and belong to this object; they are taken
        // out of the registry together with it.
        for (const QAccessible::Id id : m_links)
            QAccessible::deleteAccessibleInterface(id);
    }

    ArticleBody *body() const { return static_cast<ArticleBody *>(widget()); }
    const ArticleDocument *document() const { return body()->document(); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    int childCount() const override { return document() ? int(document()->links.size()) : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        auto &ids = const_cast<std::vector<QAccessible::Id> &>(m_links);
        // Interfaces are created on demand and in order, so that the id at position n stands for
        // link n: asking first for child 2 registers 0, 1 and 2. Ids stay usable when the document
        // changes, since each holds only a number and checks it itself.
        while (int(ids.size()) <= index) {
            ids.push_back(QAccessible::registerAccessibleInterface(new ArticleLinkAccessible(body(), int(ids.size()))));
        }
        return QAccessible::accessibleInterface(ids[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Only links already handed out by child() are in m_links; another interface gives -1.
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
        const auto found = std::find(m_links.begin(), m_links.end(), id);
        return found == m_links.end() ? -1 : int(found - m_links.begin());
    }
    QAccessibleInterface *focusChild() const override
    {
        const int link = body()->hasFocus() ? body()->focusedLink() : -1;
        return link >= 0 ? child(link) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int link = body()->linkAt(body()->mapFromGlobal(QPoint(x, y)));
        return link >= 0 ? child(link) : nullptr;
    }

    // The text.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index != 0 || selectionCount() == 0)
            return;
        // The anchor lies after the caret when the user dragged backwards, so the two offsets are
        // put in order.
        const qsizetype a = body()->textOffset(body()->m_anchor);
        const qsizetype b = body()->textOffset(body()->m_caret);
        *start = int(std::min(a, b));
        *end = int(std::max(a, b));
    }
    int selectionCount() const override
    {
        // There is at most one selection. An anchor equal to the caret is a plain cursor and does
        // not count.
        return body()->m_anchor.block >= 0 && !(body()->m_anchor == body()->m_caret) ? 1 : 0;
    }
    // Replaces the current selection, as the body can hold just one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override
    {
        body()->m_anchor = body()->m_caret = {};
        body()->update();
    }
    void setSelection(int, int start, int end) override
    {
        // positionOf() clamps, so offsets outside the text end up at its nearest end.
        body()->m_anchor = body()->positionOf(start);
        body()->m_caret = body()->positionOf(end);
        body()->update();
    }
    int cursorPosition() const override
    {
        return body()->m_caret.block >= 0 ? int(body()->textOffset(body()->m_caret)) : 0;
    }
    void setCursorPosition(int position) override
    {
        body()->m_anchor = body()->m_caret = body()->positionOf(position);
        body()->update();
    }
    QString text(int start, int end) const override
    {
        const QString &all = body()->plainText();
        start = std::clamp(start, 0, int(all.size()));
        // The end is clamped to no less than the start, so a reversed range gives an empty string.
        end = std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(body()->plainText().size()); }
    QRect characterRect(int offset) const override
    {
        const QRectF local = body()->characterRect(offset);
        if (local.isEmpty())
            return {};
        return QRect(body()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const auto position = body()->positionAt(body()->mapFromGlobal(point));
        // A negative block means there is no document text to point at. Points beside or below the
        // text still map to the nearest position.
        return position.block < 0 ? -1 : int(body()->textOffset(position));
    }
    void scrollToSubstring(int start, int) override { body()->scrollIntoView(body()->characterRect(start)); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        // No formatting is reported, and the range set above declares the whole text to be one
        // run.
        return {};
    }

    // The rest of the widget interface.
    QString text(QAccessible::Text t) const override
    {
        // The article text is offered through the text interface, not as the value.
        if (t == QAccessible::Value)
            return {};
        return QAccessibleWidget::text(t);
    }

private:
    std::vector<QAccessible::Id> m_links;
};

namespace {

QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (auto *body = qobject_cast<ArticleBody *>(object))
        return new ArticleBodyAccessible(body);
    // Null leaves the object to the other accessibility factories.
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ArticleBody::ArticleBody(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_metrics(std::make_unique<Metrics>())
{
    // A function-local static runs its initialiser once, so the factory is registered a single
    // time however many bodies are created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("articleBody"));
    setAccessibleName(QStringLiteral("Article text"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not call heightForWidth(), and the body would not grow as
    // its text wraps.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Hovered links need move events while no button is held.
    setMouseTracking(true);
    // Only a starting value: collectStops() adds Tab focus as soon as there is something to stop
    // at.
    setFocusPolicy(Qt::ClickFocus);
}

ArticleBody::~ArticleBody() = default;

void ArticleBody::setDocument(std::shared_ptr<const ArticleDocument> document)
{
    replaceDocument(std::move(document), false);
}

// Swaps the beginning of an article for the whole of it. Pictures already loaded or on their way
// are kept if the new document starts with the same ones.
void ArticleBody::completeDocument(std::shared_ptr<const ArticleDocument> whole)
{
    // A whole the parser gave up on has nothing to show; what its beginning showed stays.
    if (whole && whole->blocks.isEmpty() && whole->truncated && blockCount() > 0)
        return;
    const auto sameUrl = [](const auto &a, const auto &b) { return a.url == b.url; };
    // The old picture list has to be a prefix of the new one, because pictures are kept by index.
    // From a, b to a, b, c the first two stay; from a, b to b, a nothing does. The size is
    // compared first so that std::equal cannot run past the end of the shorter list.
    const bool extends = m_document && whole && whole->images.size() >= m_document->images.size()
        && std::equal(m_document->images.begin(), m_document->images.end(), whole->images.begin(), sameUrl);
    replaceDocument(std::move(whole), extends);
}

void ArticleBody::replaceDocument(std::shared_ptr<const ArticleDocument> document, bool keepPictures)
{
    // Answers for pictures of another document are dropped; those of the same pictures still count.
    if (!keepPictures)
        m_documentLatest.next();
    m_document = std::move(document);
    const int count = blockCount();
    // Whatever refers to a block, link or stop by index has to go before the new document is used,
    // since the same numbers now mean other content.
    m_cache.clear();
    m_cacheIndex.clear();
    m_cachedChars = 0;
    m_preScroll.clear();
    m_anchor = m_caret = {};
    m_hoverLink = m_pressedLink = -1;
    m_focusStop = -1;
    m_plainText.clear();
    if (!keepPictures) {
        // The budgets for requests and pixels belong to a set of pictures. They carry on counting
        // when those pictures are kept.
        m_picturesRequested = 0;
        m_pixelsShown = 0;
    }

    m_gap.assign(std::size_t(count), 0);
    // One entry more than there are blocks; the last marks the end. Each block takes its length
    // plus one separator, so lengths 5, 0 and 3 give 0, 6, 7, 11. The lengths have to match what
    // plainText() of the document writes: alt text for a picture, nothing for a rule.
    m_textStart.assign(std::size_t(count) + 1, 0);
    for (int i = 0; i < count; ++i) {
        const Block &b = block(i);
        // For the first block only the excess over kSpaceAbove counts: a level-two heading wants
        // 28.8 and gets 8.8, a paragraph gets 0. Between blocks the larger margin wins, so the
        // same heading's 9 below and a paragraph's 12.6 above leave 12.6.
        if (i == 0)
            m_gap[0] = std::max(0.0, topMargin(b.opens) - kSpaceAbove);
        else
            m_gap[std::size_t(i)] = std::max(bottomMargin(block(i - 1).closes), topMargin(b.opens));
        const qsizetype length = b.kind == BlockKind::Image ? m_document->images[b.image].alt.size()
            : b.kind == BlockKind::Rule                     ? 0
                                                            : b.text.size();
        m_textStart[std::size_t(i) + 1] = m_textStart[std::size_t(i)] + length + 1;
    }
    m_bottomGap = count > 0 ? bottomMargin(block(count - 1).closes) : 0;

    const std::size_t kept = keepPictures ? m_pictures.size() : 0;
    // Shrinking to the kept count first matters: a single resize would leave old entries, with
    // their images and states, in place of new pictures.
    m_pictures.resize(kept);
    m_pictures.resize(m_document ? m_document->images.size() : 0, Picture{});
    // Pictures that cannot be requested go straight to alt text, so no space is held for them and
    // requestPictures() passes them by.
    for (std::size_t i = kept; i < m_pictures.size(); ++i) {
        const QUrl &url = m_document->images[qsizetype(i)].url;
        if (!m_context.images || url.isEmpty() || !mayFetch(url))
            m_pictures[i].state = PictureState::AltText;
    }

    // Comes after the gaps and picture states are set, because the estimates and tops read both.
    relayout();
    if (QAccessible::isActive()) {
        // The children are the links of the document, so assistive tools are told that the set has
        // changed.
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

bool ArticleBody::mayFetch(const QUrl &url) const
{
    if (url.scheme() == u"https")
        return true;
    // Plain http only from the service the user set up (the local stand-in).
    const QUrl service(state::serviceBaseUrl(m_context.store));
    // The default passed to port() makes an address without a port equal to one that names port
    // 80.
    return url.scheme() == u"http" && service.scheme() == u"http" && url.host() == service.host()
        && url.port(80) == service.port(80);
}

// One quote level and two list levels give 14.6 + 39.2 = 53.8 px. The quote lines in paintBlock()
// use the same step per level.
double ArticleBody::indentOf(const Block &b) const
{
    return std::min<int>(b.quoteDepth, kMaxIndentLevels) * (kQuoteLine + kQuoteGap)
        + std::min<int>(b.listDepth, kMaxIndentLevels) * kListIndent;
}

// Deep nesting in a narrow window does not squeeze text below kMinTextWidth: 300 px less the
// largest indent would leave 94.8, and 120 is used.
double ArticleBody::contentWidth(const Block &b) const
{
    return std::max(kMinTextWidth, m_width - indentOf(b));
}

// Gives the size a picture block takes in its present state, so a state change can move the blocks
// below it. Painting, hit tests and height calculations call this one function and so agree on the
// box.
QSizeF ArticleBody::pictureSize(int index, double available) const
{
    const Block &b = block(index);
    const Image &image = m_document->images[b.image];
    const Picture &picture = m_pictures[std::size_t(b.image)];
    // Width is limited first, then height, in proportion both times. A picture of 1600 by 3000 in
    // 700 px becomes 700 by 1312.5 and then 640 by 1200. The floor of 1 keeps thin pictures from
    // vanishing.
    const auto fit = [&](QSizeF natural) {
        if (natural.width() > available)
            natural = QSizeF(available, natural.height() * available / natural.width());
        if (natural.height() > kMaxPictureHeight)
            natural = QSizeF(natural.width() * kMaxPictureHeight / natural.height(), kMaxPictureHeight);
        return QSizeF(std::max(1.0, std::round(natural.width())), std::max(1.0, std::round(natural.height())));
    };
    if (picture.state == PictureState::Shown) {
        QSizeF natural = picture.image.size();
        // The size declared in the article takes precedence over the decoded one. With only a
        // width of 400 declared and 800 by 600 decoded, the height follows as 300.
        if (image.width > 0)
            natural = QSizeF(image.width,
                             image.height > 0 ? image.height
                                              : image.width * natural.height() / std::max(1.0, natural.width()));
        return fit(natural);
    }
    // Space of the declared size is held while the picture loads, so the text below does not jump
    // when it arrives.
    if (picture.state != PictureState::AltText && image.width > 0 && image.height > 0)
        return fit(QSizeF(image.width, image.height));
    // Without alt text a failed picture takes no space, while one still expected gets a small
    // placeholder box.
    if (image.alt.isEmpty())
        return picture.state == PictureState::AltText ? QSizeF(0, 0) : QSizeF(std::min(available, 48.0), 32);
    const QFontMetricsF metrics(m_metrics->alt);
    // The extra 18 and 14 px are the insets of 9 and 7 on each side that paintPicture() leaves
    // around the text; change them together.
    return QSizeF(std::min(available, std::ceil(metrics.horizontalAdvance(image.alt)) + 18),
                  std::ceil(metrics.height()) + 14);
}

// Guesses a height without laying out text. The width is a parameter so that heightForWidth() can
// ask about widths other than the current one.
double ArticleBody::estimateHeight(int index, double width) const
{
    const Block &b = block(index);
    const double available = std::max(kMinTextWidth, width - indentOf(b));
    switch (b.kind) {
    case BlockKind::Rule:
        return 1;
    case BlockKind::Image:
        return pictureSize(index, available).height();
    case BlockKind::Preformatted: {
        // Preformatted text does not wrap, so its lines can be counted. The 2 px are the frame,
        // one above and one below.
        const double lines = 1 + double(b.text.count(QChar::LineSeparator));
        return lines * m_metrics->lineHeight(b.kind) + 2 * kPrePadding + 2;
    }
    default: {
        // 500 characters of 7 px on average in 700 px make 5 lines, 113.75 px for body text. An
        // empty block still counts as one line.
        const double advance = double(b.text.size()) * m_metrics->averageCharWidth(b.kind);
        const double lines = std::max(1.0, std::ceil(advance / available));
        return lines * m_metrics->lineHeight(b.kind);
    }
    }
}

// Builds a layout without touching the cache or the stored heights; the caller decides what to
// keep. Lines get positions relative to the block's top left corner.
std::unique_ptr<QTextLayout> ArticleBody::buildLayout(int index, double width, double *height) const
{
    const Block &b = block(index);
    const QFont &base = m_metrics->font(b.kind);
    auto layout = std::make_unique<QTextLayout>(b.text, base);
    QTextOption option;
    const bool pre = b.kind == BlockKind::Preformatted;
    option.setWrapMode(pre ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(8 * QFontMetricsF(base).horizontalAdvance(u' '));
    layout->setTextOption(option);
    // Keeps the shaped text after endLayout(), which speeds up the later draws.
    layout->setCacheEnabled(true);

    QList<QTextLayout::FormatRange> formats;
    formats.reserve(b.spans.size());
    // Styles are flags that add up within a span. Where two set the same property the later test
    // wins, so code inside small text gets the code size, 13 px from a 14 px base, not 12.
    for (const Span &span : b.spans) {
        QTextCharFormat format;
        if (span.styles & Bold)
            format.setFontWeight(QFont::Bold);
        if (span.styles & Italic)
            format.setFontItalic(true);
        if (span.styles & Underline)
            format.setFontUnderline(true);
        if (span.styles & Strike)
            format.setFontStrikeOut(true);
        if (span.styles & Sub)
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (span.styles & Sup)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        if (span.styles & Small)
            format.setProperty(QTextFormat::FontPixelSize, int(std::lround(base.pixelSize() * 0.85)));
        if (span.styles & Mark)
            format.setBackground(ui::withOpacity(color(PaletteRole::Accent), 0.3));
        // Preformatted blocks already use the monospaced base font, and shrinking it again would
        // make marked code smaller than its surroundings.
        if ((span.styles & Code) && !pre) {
            format.setFontFamilies(m_metrics->monoFamilies);
            format.setFontFixedPitch(true);
            format.setProperty(QTextFormat::FontPixelSize, int(std::lround(base.pixelSize() * 0.9)));
        }
        if (span.link >= 0)
            format.setForeground(color(PaletteRole::Accent));
        formats.append({span.start, span.length, format});
    }
    layout->setFormats(formats);

    const double lineHeight = m_metrics->lineHeight(b.kind);
    const double lineWidth = pre ? std::max(width - 2 * kPrePadding, 1.0) : width;
    // Starts below the padding and the 1 px frame.
    double y = pre ? kPrePadding + 1 : 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(lineWidth);
        // The extra space of the line height goes half above, half below, as on the web.
        const double box = std::max(lineHeight, line.height());
        // A 17 px line in a 22.75 px box sits 2.875 px down. A line taller than the box, for
        // instance from a larger fallback font, widens the box instead of overlapping the next
        // line.
        line.setPosition(QPointF(pre ? kPrePadding + 1 : 0, y + (box - line.height()) / 2));
        y += box;
    }
    layout->endLayout();
    if (pre) {
        y += kPrePadding + 1;
        // Room for the scroll bar is added only when the text is wider than the box. preOverflow()
        // makes the same comparison, and the two have to stay alike or the bar would cover text.
        if (layout->maximumWidth() + 2 * kPrePadding + 2 > width)
            y += kPreScrollBar;
    }
    *height = y;
    return layout;
}

// Settles the height of one block and marks it exact. The tops of later blocks are not adjusted
// here; callers follow up with recomputeTops().
double ArticleBody::exactHeight(int index)
{
    const Block &b = block(index);
    double height = 1;
    if (b.kind == BlockKind::Image) {
        height = pictureSize(index, contentWidth(b)).height();
    } else if (isTextKind(b.kind)) {
        // textLayout() stores the height when it builds a layout, and a layout found in the cache
        // had its height stored earlier.
        textLayout(index);
        return m_height[std::size_t(index)];
    }
    m_height[std::size_t(index)] = height;
    m_exact[std::size_t(index)] = 1;
    return height;
}

// Returns the layout of a text block for the current width, building it if needed. The cache keeps
// the pointer, and the most recently used entry is at the front.
QTextLayout *ArticleBody::textLayout(int index)
{
    const auto found = m_cacheIndex.find(index);
    if (found != m_cacheIndex.end()) {
        // splice() moves the list node without invalidating iterators, so the entry in
        // m_cacheIndex stays right.
        m_cache.splice(m_cache.begin(), m_cache, found->second);
        return m_cache.front().layout.get();
    }
    double height = 0;
    std::unique_ptr<QTextLayout> layout = buildLayout(index, contentWidth(block(index)), &height);
    m_height[std::size_t(index)] = height;
    m_exact[std::size_t(index)] = 1;
    m_cache.push_front({index, std::move(layout)});
    m_cacheIndex[index] = m_cache.begin();
    // The extra one makes empty blocks count too, so they cannot pile up without limit.
    m_cachedChars += block(index).text.size() + 1;
    // The blocks used longest ago give back their glyphs; they are laid out again when needed.
    while (m_cachedChars > kCacheChars && m_cache.size() > 1) {
        // Subtracts exactly what was added for the block. The front entry is never dropped, even
        // if it alone exceeds the limit, because its pointer is about to be returned.
        m_cachedChars -= block(m_cache.back().index).text.size() + 1;
        // The index is read from the list node, so the map entry has to go before the node does.
        m_cacheIndex.erase(m_cache.back().index);
        m_cache.pop_back();
    }
    return m_cache.front().layout.get();
}

// Starts the geometry afresh for the current width. It is needed for a new document and for a new
// width, since both change how lines break.
void ArticleBody::relayout()
{
    m_width = std::max(1, width());
    const int count = blockCount();
    m_cache.clear();
    m_cacheIndex.clear();
    m_cachedChars = 0;
    m_height.assign(std::size_t(count), 0);
    m_exact.assign(std::size_t(count), 0);
    m_top.assign(std::size_t(count), 0);
    // Estimates for the whole document come first, so the scroll range is roughly right before the
    // rest is measured.
    for (int i = 0; i < count; ++i)
        m_height[std::size_t(i)] = estimateHeight(i, m_width);
    // Blocks before this index have exact heights. Later ones may have them as well if painting
    // reached them first; m_exact tells.
    m_exactUpTo = 0;
    // The first slice at once, so that an ordinary article shows complete from the start.
    int chars = 0;
    while (m_exactUpTo < count && chars < kCharsPerStep) {
        chars += int(block(m_exactUpTo).text.size()) + 1;
        exactHeight(m_exactUpTo++);
    }
    // requestPictures() looks blocks up by position, so the tops have to be ready before it runs.
    recomputeTops(0);
    collectStops();
    // The pictures of the first screens are asked for at once; later ones as they come near.
    requestPictures(0, 3 * kPreloadMargin);
    updateGeometry();
    update();
    schedulePump();
}

void ArticleBody::schedulePump()
{
    if (m_pumpScheduled || m_exactUpTo >= blockCount())
        return;
    // At most one step is queued at a time. Going through the event queue lets input and painting
    // in between the slices of a long article.
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &ArticleBody::pump, Qt::QueuedConnection);
}

void ArticleBody::pump()
{
    // Cleared first, or schedulePump() at the end would take this step for one still waiting and
    // the measuring would stop.
    m_pumpScheduled = false;
    const int count = blockCount();
    const double before = totalHeight();
    int chars = 0;
    int blocks = 0;
    const int first = m_exactUpTo;
    // The block limit ends a step that meets thousands of pictures, rules or already measured
    // blocks, which add no characters.
    while (m_exactUpTo < count && chars < kCharsPerStep && blocks < 4000) {
        if (!m_exact[std::size_t(m_exactUpTo)]) {
            const Block &b = block(m_exactUpTo);
            if (isTextKind(b.kind)) {
                // Measured only; the glyphs are not kept for blocks far from the screen.
                double height = 0;
                buildLayout(m_exactUpTo, contentWidth(b), &height);
                m_height[std::size_t(m_exactUpTo)] = height;
                m_exact[std::size_t(m_exactUpTo)] = 1;
                chars += int(b.text.size()) + 1;
            } else {
                exactHeight(m_exactUpTo);
            }
        }
        ++m_exactUpTo;
        ++blocks;
    }
    // Tops before the first block of this step are unaffected by it.
    recomputeTops(first);
    // The surrounding layout is asked to run again only if the total has really changed.
    if (totalHeight() != before)
        updateGeometry();
    update();
    schedulePump();
}

void ArticleBody::finishLayout()
{
    // Each call advances by at least one block, so the loop ends. A step still queued afterwards
    // finds nothing left to measure.
    while (m_exactUpTo < blockCount())
        pump();
}

// A running sum from the given block down: gaps 0 and 12 with heights 20 and 30 give tops 0 and
// 32. The top and height just before the start have to be right already.
void ArticleBody::recomputeTops(int from)
{
    const int count = blockCount();
    for (int i = std::max(0, from); i < count; ++i) {
        const double previous = i == 0 ? 0 : m_top[std::size_t(i) - 1] + m_height[std::size_t(i) - 1];
        m_top[std::size_t(i)] = previous + m_gap[std::size_t(i)];
    }
}

double ArticleBody::totalHeight() const
{
    const int count = blockCount();
    if (count == 0)
        return 0;
    return m_top[std::size_t(count) - 1] + m_height[std::size_t(count) - 1] + m_bottomGap;
}

int ArticleBody::blockAtY(double y) const
{
    // Finds the last block that starts at or above y. With tops 0, 32 and 80, y = 50 gives 1, as
    // does a point in the gap below that block, and y = -5 gives 0. Without blocks the result is 0
    // too, so callers check blockCount().
    const auto after = std::upper_bound(m_top.begin(), m_top.end(), y);
    return std::max(0, int(after - m_top.begin()) - 1);
}

int ArticleBody::heightForWidth(int width) const
{
    if (!m_document)
        return 0;
    // For the current width the real layout answers. Other widths get estimates, which leave the
    // present layout alone while a parent layout tries out sizes.
    if (std::abs(width - m_width) < 0.5 || width <= 0)
        return int(std::ceil(totalHeight()));
    double total = m_bottomGap;
    for (int i = 0; i < blockCount(); ++i)
        total += m_gap[std::size_t(i)] + estimateHeight(i, width);
    return int(std::ceil(total));
}

QSize ArticleBody::sizeHint() const
{
    return {736, heightForWidth(736)};
}

QSize ArticleBody::minimumSizeHint() const
{
    // Nothing in an article may widen the window: long words wrap anywhere, wide preformatted
    // text scrolls within its box and pictures shrink to the width.
    return {int(kMinTextWidth), 0};
}

// In widget coordinates and without the gap above the block. An index out of range gives an empty
// rectangle.
QRectF ArticleBody::blockRect(int index) const
{
    if (index < 0 || index >= blockCount())
        return {};
    const Block &b = block(index);
    return QRectF(indentOf(b), m_top[std::size_t(index)], contentWidth(b), m_height[std::size_t(index)]);
}

void ArticleBody::resizeEvent(QResizeEvent *event)
{
    // Only a new width changes line breaks. The height changes whenever measuring corrects the
    // total, and starting over then would throw the work away.
    if (std::abs(width() - m_width) >= 0.5)
        relayout();
    QWidget::resizeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Painting.

void ArticleBody::paintEvent(QPaintEvent *event)
{
    if (!m_document || blockCount() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = event->rect();
    // Scrolling leads to painting, so this is where pictures just outside the visible part are
    // asked for.
    requestPictures(area.top() - kPreloadMargin, area.bottom() + kPreloadMargin);

    const double before = totalHeight();
    int first = blockAtY(area.top());
    // A block reached before its slice was laid out gets its exact height now.
    bool changed = false;
    for (int i = first; i < blockCount() && m_top[std::size_t(i)] <= area.bottom(); ++i) {
        if (!m_exact[std::size_t(i)]) {
            exactHeight(i);
            // Done inside the loop because its condition reads the tops, which a corrected height
            // has just moved.
            recomputeTops(i);
            changed = true;
        }
    }
    // Looked up again: if the first block turned out shorter than estimated, the area may now
    // begin in a later one.
    first = blockAtY(area.top());
    for (int i = first; i < blockCount() && m_top[std::size_t(i)] <= area.bottom(); ++i)
        paintBlock(painter, i, area);
    // The new size is announced from the event queue, so that no layout pass starts in the middle
    // of painting.
    if (changed && totalHeight() != before)
        QMetaObject::invokeMethod(
            this, [this] { updateGeometry(); }, Qt::QueuedConnection);
}

void ArticleBody::paintBlock(QPainter &painter, int index, const QRectF &area)
{
    const Block &b = block(index);
    const double top = m_top[std::size_t(index)];
    const double height = m_height[std::size_t(index)];

    // Block quote lines, joined across the gap to the previous block of the same quote.
    const int quotes = std::min<int>(b.quoteDepth, kMaxIndentLevels);
    for (int q = 0; q < quotes; ++q) {
        // The line of level q reaches up only if the previous block is nested deeper than q. A
        // quote that starts here begins at its own top.
        double from = top;
        if (index > 0 && block(index - 1).quoteDepth > q)
            from -= m_gap[std::size_t(index)];
        painter.fillRect(QRectF(q * (kQuoteLine + kQuoteGap), from, kQuoteLine, top + height - from),
                         color(PaletteRole::BorderStrong));
    }
    const QPointF origin(indentOf(b), top);
    switch (b.kind) {
    case BlockKind::Rule:
        painter.fillRect(QRectF(origin.x(), top, contentWidth(b), 1), color(PaletteRole::Border));
        break;
    case BlockKind::Image:
        paintPicture(painter, index, origin);
        break;
    default:
        paintText(painter, index, origin);
        break;
    }
    // A stop without a link is a preformatted block that can be scrolled; its ring goes round the
    // whole block. Rings of links are drawn with the text or picture.
    if (m_focusStop >= 0 && hasFocus() && m_stops[std::size_t(m_focusStop)].link < 0
        && m_stops[std::size_t(m_focusStop)].block == index) {
        painter.setPen(QPen(color(PaletteRole::Accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(origin.x(), top, contentWidth(b), height).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
    Q_UNUSED(area);
}

void ArticleBody::paintText(QPainter &painter, int index, QPointF origin)
{
    const Block &b = block(index);
    QTextLayout *layout = textLayout(index);
    const double width = contentWidth(b);
    const double height = m_height[std::size_t(index)];
    const bool pre = b.kind == BlockKind::Preformatted;

    if (pre) {
        const QRectF box(origin.x(), origin.y(), width, height);
        painter.setPen(QPen(color(PaletteRole::Border), 1));
        painter.setBrush(color(PaletteRole::Surface2));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }

    // Inline code: a --surface-2 box with rounded corners behind the words.
    for (const Span &span : b.spans) {
        if (!(span.styles & Code) || pre)
            continue;
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const int from = std::max(span.start, line.textStart());
            const int to = std::min(span.start + span.length, line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const double x1 = line.cursorToX(from);
            const double x2 = line.cursorToX(to);
            // In right-to-left text the end of a piece can lie left of its start, hence the
            // minimum and the absolute width.
            const QRectF box(origin.x() + std::min(x1, x2) - kCodePadding, origin.y() + line.y(),
                             std::abs(x2 - x1) + 2 * kCodePadding, line.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(color(PaletteRole::Surface2));
            painter.drawRoundedRect(box, 2, 2);
        }
    }

    QList<QTextLayout::FormatRange> selections;
    if (m_anchor.block >= 0 && !(m_anchor == m_caret)) {
        const qsizetype start = std::min(textOffset(m_anchor), textOffset(m_caret));
        const qsizetype end = std::max(textOffset(m_anchor), textOffset(m_caret));
        const qsizetype blockStart = m_textStart[std::size_t(index)];
        // The selection is kept for the whole document and cut to this block here. With the block
        // starting at 6 and a selection from 3 to 12, its first 6 characters are marked; a block
        // outside the selection ends up with from not below to.
        const qsizetype from = std::max(start - blockStart, qsizetype(0));
        const qsizetype to = std::min(end - blockStart, b.text.size());
        if (from < to) {
            QTextCharFormat selected;
            selected.setBackground(ui::withOpacity(color(PaletteRole::Accent), 0x59 / 255.0));
            selections.append({int(from), int(to - from), selected});
        }
    }

    const PaletteRole role = b.kind == BlockKind::Caption ? PaletteRole::Fg3
        : b.quoteDepth > 0                                ? PaletteRole::Fg2
                                                          : PaletteRole::Fg;
    // Used for text without a colour of its own; link spans bring theirs in their format.
    painter.setPen(color(role));
    if (pre) {
        const double scroll = m_preScroll.count(index) ? m_preScroll.at(index) : 0;
        painter.save();
        // Text scrolled sideways is cut off inside the 1 px frame instead of running over it.
        painter.setClipRect(QRectF(origin.x() + 1, origin.y() + 1, width - 2, height - 2));
        layout->draw(&painter, origin - QPointF(scroll, 0), selections);
        painter.restore();
        const int overflow = preOverflow(index);
        if (overflow > 0) {
            const double track = width - 4;
            // The thumb's share of the track is the visible share of the text. A track of 400 with
            // an overflow of 400 gives a thumb of 200, and at full scroll it ends exactly at the
            // track's end. The minimum keeps it visible for very wide text.
            const double thumb = std::max(24.0, track * track / (track + overflow));
            const double x = origin.x() + 2 + (track - thumb) * scroll / overflow;
            painter.setPen(Qt::NoPen);
            painter.setBrush(color(PaletteRole::BorderStrong));
            painter.drawRoundedRect(QRectF(x, origin.y() + height - kPreScrollBar - 1, thumb, kPreScrollBar - 2), 3, 3);
        }
    } else {
        layout->draw(&painter, origin, selections);
    }

    // Links: the underline sits 2 px further from the text than usual, --accent at 40 %, full
    // --accent while hovered; the focused link gets a ring.
    const QFontMetricsF metrics(m_metrics->font(b.kind));
    for (const Span &span : b.spans) {
        if (span.link < 0)
            continue;
        // Compared by link number, so the pieces of a wrapped or styled link light up together.
        const bool hovered = span.link == m_hoverLink;
        const bool focused = hasFocus() && m_focusStop >= 0 && m_stops[std::size_t(m_focusStop)].link == span.link;
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const int from = std::max(span.start, line.textStart());
            const int to = std::min(span.start + span.length, line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const double x1 = origin.x() + std::min(line.cursorToX(from), line.cursorToX(to));
            const double x2 = origin.x() + std::max(line.cursorToX(from), line.cursorToX(to));
            const double y = origin.y() + line.y() + line.ascent() + metrics.underlinePos() + 2;
            painter.fillRect(QRectF(x1, std::round(y), x2 - x1, 1),
                             hovered ? color(PaletteRole::Accent) : ui::withOpacity(color(PaletteRole::Accent), 0.4));
            if (focused) {
                painter.setPen(QPen(color(PaletteRole::Accent), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(QRectF(x1 - 2, origin.y() + line.y() - 1, x2 - x1 + 4, line.height() + 2)
                                            .adjusted(0.5, 0.5, -0.5, -0.5),
                                        2, 2);
            }
        }
    }
}

void ArticleBody::paintPicture(QPainter &painter, int index, QPointF origin)
{
    const Block &b = block(index);
    const Image &image = m_document->images[b.image];
    const Picture &picture = m_pictures[std::size_t(b.image)];
    const QSizeF size = pictureSize(index, contentWidth(b));
    // A failed picture without alt text has no size, and no frame is drawn for it.
    if (size.isEmpty())
        return;
    const QRectF box(origin, size);
    if (picture.state == PictureState::Shown) {
        // At most the body's width, in proportion; a 1 px --border frame with 2 px corners.
        QPainterPath clip;
        clip.addRoundedRect(box, 2, 2);
        painter.save();
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, picture.image);
        painter.restore();
        painter.setPen(QPen(color(PaletteRole::Border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    } else {
        // Not (yet) there: its alt text in a thin frame.
        painter.setPen(QPen(color(PaletteRole::Border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter.setFont(m_metrics->alt);
        painter.setPen(color(PaletteRole::Fg3));
        const QRectF text = box.adjusted(9, 7, -9, -7);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QFontMetricsF(m_metrics->alt).elidedText(image.alt, Qt::ElideRight, text.width()));
    }
    // The block is compared as well, because one link may surround several pictures and only the
    // one that is the stop gets the ring.
    if (b.link >= 0 && hasFocus() && m_focusStop >= 0 && m_stops[std::size_t(m_focusStop)].link == b.link
        && m_stops[std::size_t(m_focusStop)].block == index) {
        painter.setPen(QPen(color(PaletteRole::Accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 2, 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Pictures.

void ArticleBody::requestPictures(double top, double bottom)
{
    if (!m_context.images || m_pictures.empty())
        return;
    for (int i = blockAtY(std::max(0.0, top)); i < blockCount() && m_top[std::size_t(i)] <= bottom; ++i) {
        const Block &b = block(i);
        if (b.kind != BlockKind::Image)
            continue;
        Picture &picture = m_pictures[std::size_t(b.image)];
        // Painting calls this again and again for the same blocks; a picture that was requested or
        // settled before is passed over.
        if (picture.state != PictureState::Waiting)
            continue;
        if (m_picturesRequested >= kMaxPictures) {
            // Past the limit a picture becomes alt text for good, which also stops it from being
            // tried on the next paint.
            picture.state = PictureState::AltText;
            continue;
        }
        ++m_picturesRequested;
        picture.state = PictureState::Loading;
        // The callback takes the index, not a reference: m_pictures may have grown by the time the
        // answer comes. The index still fits, because pictures are kept only when their order is
        // unchanged.
        const int image = b.image;
        m_context.images->load(m_document->images[image].url, kPictureDecodeSize, this,
                               m_documentLatest.bind([this, image](host::ImageResult result) {
                                   Picture &target = m_pictures[std::size_t(image)];
                                   const QImage *decoded = std::get_if<QImage>(&result);
                                   // Widened before multiplying, so that a large picture cannot
                                   // overflow int.
                                   const qint64 pixels = decoded ? qint64(decoded->width()) * decoded->height() : 0;
                                   if (decoded && m_pixelsShown + pixels <= kMaxPixelsShown) {
                                       m_pixelsShown += pixels;
                                       target.image = *decoded;
                                       target.state = PictureState::Shown;
                                   } else {
                                       target.state = PictureState::AltText;
                                   }
                                   // Its block changes size: everything below moves.
                                   for (int k = 0; k < blockCount(); ++k) {
                                       // Several blocks may show the same picture, so the search
                                       // goes on after the first match.
                                       if (block(k).kind == BlockKind::Image && block(k).image == image) {
                                           exactHeight(k);
                                           recomputeTops(k);
                                       }
                                   }
                                   updateGeometry();
                                   update();
                               }));
    }
}

ArticleBody::PictureState ArticleBody::pictureState(int image) const
{
    return m_pictures[std::size_t(image)].state;
}

// ---------------------------------------------------------------------------------------------
// Positions, links and selection.

ArticleBody::Position ArticleBody::positionAt(QPointF point)
{
    if (blockCount() == 0)
        return {};
    // Points above or below the article map to its first or last block, so a drag that leaves the
    // text keeps extending the selection.
    const int index = blockAtY(point.y());
    const Block &b = block(index);
    Position position{index, 0};
    // Pictures and rules have a single position, at their start.
    if (!isTextKind(b.kind))
        return position;
    QTextLayout *layout = textLayout(index);
    QPointF local = point - QPointF(indentOf(b), m_top[std::size_t(index)]);
    // The text is drawn shifted left by the scroll amount, so the point moves right by the same
    // amount.
    if (b.kind == BlockKind::Preformatted && m_preScroll.count(index))
        local.rx() += m_preScroll.at(index);
    if (layout->lineCount() == 0)
        return position;
    QTextLine line = layout->lineAt(0);
    for (int l = 0; l < layout->lineCount(); ++l) {
        // Picks the last line that starts at or above the point; the space between two lines
        // belongs to the upper one.
        if (local.y() >= layout->lineAt(l).y())
            line = layout->lineAt(l);
    }
    // Below the last line the position is the end of the block, whatever the horizontal place.
    if (local.y() > line.y() + line.height() && line.lineNumber() == layout->lineCount() - 1)
        position.offset = int(b.text.size());
    else
        position.offset = line.xToCursor(local.x());
    return position;
}

// Collects the places of a link across the whole document, one rectangle per line piece, in widget
// coordinates.
QList<QRectF> ArticleBody::linkRects(int link)
{
    QList<QRectF> rects;
    for (int i = 0; i < blockCount(); ++i) {
        const Block &b = block(i);
        if (b.kind == BlockKind::Image && b.link == link) {
            rects.append(QRectF(QPointF(indentOf(b), m_top[std::size_t(i)]), pictureSize(i, contentWidth(b))));
            continue;
        }
        // Tested before textLayout(), which would otherwise lay out every text block of the
        // article and push useful ones out of the cache.
        if (std::none_of(b.spans.begin(), b.spans.end(), [link](const Span &s) { return s.link == link; }))
            continue;
        QTextLayout *layout = textLayout(i);
        const QPointF origin(indentOf(b), m_top[std::size_t(i)]);
        for (const Span &span : b.spans) {
            if (span.link != link)
                continue;
            for (int l = 0; l < layout->lineCount(); ++l) {
                const QTextLine line = layout->lineAt(l);
                const int from = std::max(span.start, line.textStart());
                const int to = std::min(span.start + span.length, line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                const double x1 = std::min(line.cursorToX(from), line.cursorToX(to));
                const double x2 = std::max(line.cursorToX(from), line.cursorToX(to));
                rects.append(QRectF(origin.x() + x1, origin.y() + line.y(), x2 - x1, line.height()));
            }
        }
    }
    return rects;
}

int ArticleBody::linkAt(QPointF point) const
{
    // Looking up a layout may build it and reorder the cache, which a const method cannot do
    // directly.
    auto *self = const_cast<ArticleBody *>(this);
    // blockAtY() maps such points to the first or last block, so they have to be turned away here.
    if (blockCount() == 0 || point.y() < 0 || point.y() > totalHeight())
        return -1;
    const int index = blockAtY(point.y());
    const Block &b = block(index);
    const QPointF origin(indentOf(b), m_top[std::size_t(index)]);
    if (b.kind == BlockKind::Image) {
        const QRectF box(origin, pictureSize(index, contentWidth(b)));
        return b.link >= 0 && box.contains(point) ? b.link : -1;
    }
    // Blocks without spans have no links, and leaving early avoids building a layout for each one
    // the mouse passes over.
    if (!isTextKind(b.kind) || b.spans.isEmpty())
        return -1;
    QTextLayout *layout = self->textLayout(index);
    const QPointF local = point - origin;
    for (int l = 0; l < layout->lineCount(); ++l) {
        const QTextLine line = layout->lineAt(l);
        if (local.y() < line.y() || local.y() > line.y() + line.height())
            continue;
        for (const Span &span : b.spans) {
            if (span.link < 0)
                continue;
            const int from = std::max(span.start, line.textStart());
            const int to = std::min(span.start + span.length, line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const double x1 = std::min(line.cursorToX(from), line.cursorToX(to));
            const double x2 = std::max(line.cursorToX(from), line.cursorToX(to));
            if (local.x() >= x1 && local.x() <= x2)
                return span.link;
        }
    }
    return -1;
}

void ArticleBody::activateLink(int link)
{
    // The check matters for numbers held from outside, such as those of the accessible links.
    if (m_document && link >= 0 && link < m_document->links.size())
        Q_EMIT linkActivated(m_document->links[link]);
}

const QString &ArticleBody::plainText() const
{
    // Built on first use and cleared when the document is replaced.
    if (m_plainText.isEmpty() && m_document)
        m_plainText = m_document->plainText();
    return m_plainText;
}

qsizetype ArticleBody::textOffset(Position position) const
{
    if (position.block < 0 || position.block >= blockCount())
        return 0;
    // Inverse of positionOf(). An invalid position counts as the start of the text.
    return m_textStart[std::size_t(position.block)] + position.offset;
}

ArticleBody::Position ArticleBody::positionOf(qsizetype offset) const
{
    if (blockCount() == 0)
        return {};
    // The end marker is left out of the search. With starts 0, 6, 7 and end 11, offset 8 is
    // character 1 of block 2, offset 5 is the end of block 0, and offset 99 is clamped to the end
    // of block 2.
    const auto after = std::upper_bound(m_textStart.begin(), m_textStart.end() - 1, offset);
    const int index = std::clamp(int(after - m_textStart.begin()) - 1, 0, blockCount() - 1);
    const qsizetype length = m_textStart[std::size_t(index) + 1] - m_textStart[std::size_t(index)] - 1;
    return {index, int(std::clamp(offset - m_textStart[std::size_t(index)], qsizetype(0), length))};
}

QRectF ArticleBody::characterRect(qsizetype offset)
{
    const Position position = positionOf(offset);
    if (position.block < 0)
        return {};
    const Block &b = block(position.block);
    const QPointF origin(indentOf(b), m_top[std::size_t(position.block)]);
    // A picture or rule has no single characters to measure, so the whole block stands for its
    // offset.
    if (!isTextKind(b.kind))
        return QRectF(origin, QSizeF(contentWidth(b), m_height[std::size_t(position.block)]));
    QTextLayout *layout = textLayout(position.block);
    const QTextLine line = layout->lineForTextPosition(position.offset);
    if (!line.isValid())
        return {};
    const double x = line.cursorToX(position.offset);
    // At the end of the text both edges coincide, and the width then becomes 1 px, so that there
    // is something to scroll to.
    const double next = line.cursorToX(std::min<int>(position.offset + 1, int(b.text.size())));
    return QRectF(origin.x() + std::min(x, next), origin.y() + line.y(), std::max(1.0, std::abs(next - x)),
                  line.height());
}

QString ArticleBody::selectedText() const
{
    if (m_anchor.block < 0 || m_anchor == m_caret)
        return {};
    const qsizetype start = std::min(textOffset(m_anchor), textOffset(m_caret));
    const qsizetype end = std::max(textOffset(m_anchor), textOffset(m_caret));
    // Line breaks inside blocks are stored as line separators; pasted text gets ordinary newlines.
    return plainText().mid(start, end - start).replace(QChar::LineSeparator, u'\n');
}

void ArticleBody::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedLink = linkAt(event->position());
    // A press drops the old selection and sets both ends here; moving the mouse then moves only
    // the caret.
    m_anchor = m_caret = positionAt(event->position());
    m_selecting = true;
    update();
}

void ArticleBody::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        const Position caret = positionAt(event->position());
        // Many moves stay on the same character and need no repaint.
        if (!(caret == m_caret)) {
            m_caret = caret;
            update();
        }
        // Hover and cursor shape are left alone while selecting.
        return;
    }
    const int link = linkAt(event->position());
    if (link != m_hoverLink) {
        m_hoverLink = link;
        setCursor(link >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void ArticleBody::mouseReleaseEvent(QMouseEvent *event)
{
    m_selecting = false;
    // The link opens only if press and release hit the same one, the caret has not moved in
    // between, and host::opensExternally() accepts the button and modifiers.
    const int link = linkAt(event->position());
    // A click, not the end of a selection drag: the link opens in the default browser.
    if (link >= 0 && link == m_pressedLink && m_anchor == m_caret
        && host::opensExternally(event->button(), event->modifiers(), true))
        activateLink(link);
    m_pressedLink = -1;
}

void ArticleBody::leaveEvent(QEvent *event)
{
    // No move event arrives once the pointer is outside, so the hover mark has to be removed here.
    if (m_hoverLink >= 0) {
        m_hoverLink = -1;
        unsetCursor();
        update();
    }
    QWidget::leaveEvent(event);
}

int ArticleBody::preOverflow(int index)
{
    const Block &b = block(index);
    if (b.kind != BlockKind::Preformatted)
        return 0;
    QTextLayout *layout = textLayout(index);
    // Text of 900 px needs 921.2 with padding and frame; in a content width of 700 that leaves
    // 221.2, rounded up to 222 so the last column can be reached.
    return std::max(0, int(std::ceil(layout->maximumWidth() + 2 * kPrePadding + 2 - contentWidth(b))));
}

void ArticleBody::scrollPre(int index, int dx)
{
    const int overflow = preOverflow(index);
    const int now = m_preScroll.count(index) ? m_preScroll.at(index) : 0;
    // A block that fits has an overflow of 0, so scrolling it does nothing.
    const int next = std::clamp(now + dx, 0, overflow);
    if (next != now) {
        m_preScroll[index] = next;
        update(blockRect(index).toAlignedRect());
    }
}

void ArticleBody::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Shift turns an ordinary wheel into a sideways one. Without it, vertical movement gives 0
    // here and is left to the surrounding scroll area.
    const int sideways = delta.x() != 0 ? delta.x() : (event->modifiers() & Qt::ShiftModifier) ? delta.y() : 0;
    if (sideways != 0 && blockCount() > 0) {
        const int index = blockAtY(event->position().y());
        if (blockRect(index).contains(event->position()) && preOverflow(index) > 0) {
            // A usual wheel notch of 120 moves the text by 40 px, the same step as the arrow keys.
            // The sign is turned because a positive delta means towards the start.
            scrollPre(index, -sideways / 3);
            event->accept();
            return;
        }
    }
    // Passes the event on to the parent, so the page still scrolls when the pointer is over a
    // block that fits.
    event->ignore();
}

// ---------------------------------------------------------------------------------------------
// Keyboard.

void ArticleBody::collectStops()
{
    m_stops.clear();
    // A link gets one stop, at the first place it appears, even if it is made of several spans.
    // Stops are in reading order because the blocks are walked in order.
    std::vector<char> seen(m_document ? std::size_t(m_document->links.size()) : 0, 0);
    const QFontMetricsF mono(m_metrics->pre);
    for (int i = 0; i < blockCount(); ++i) {
        const Block &b = block(i);
        if (b.kind == BlockKind::Image && b.link >= 0 && !seen[std::size_t(b.link)]) {
            seen[std::size_t(b.link)] = 1;
            m_stops.push_back({i, b.link});
        }
        for (const Span &span : b.spans) {
            if (span.link >= 0 && !seen[std::size_t(span.link)]) {
                seen[std::size_t(span.link)] = 1;
                m_stops.push_back({i, span.link});
            }
        }
        if (b.kind == BlockKind::Preformatted) {
            // Monospaced, so the widest line is known from its length.
            qsizetype longest = 0;
            for (const QStringView line : QStringView(b.text).split(QChar::LineSeparator))
                longest = std::max(longest, line.size());
            // The same sum as in preOverflow(), with the width taken from the character count, so
            // that no layout has to be built for blocks far down the article.
            if (double(longest) * mono.horizontalAdvance(u'0') + 2 * kPrePadding + 2 > contentWidth(b))
                m_stops.push_back({i, -1});
        }
    }
    // An article with nothing to stop at is left out of the Tab order but can still be clicked for
    // selecting and copying.
    setFocusPolicy(m_stops.empty() ? Qt::ClickFocus : Qt::StrongFocus);
    // Keeps the index within the new list: stop 4 becomes 2 when three remain, and -1 when none
    // do.
    m_focusStop = std::min<int>(m_focusStop, int(m_stops.size()) - 1);
}

// Gives -1 both without a stop and on a preformatted block, so callers cannot tell the two apart
// by this value.
int ArticleBody::focusedLink() const
{
    return m_focusStop >= 0 ? m_stops[std::size_t(m_focusStop)].link : -1;
}

void ArticleBody::setFocusStop(int stop)
{
    m_focusStop = stop;
    if (stop >= 0) {
        const Stop &target = m_stops[std::size_t(stop)];
        // A link may cover several lines; their common rectangle is brought into view.
        if (target.link >= 0) {
            QRectF united;
            for (const QRectF &r : linkRects(target.link))
                united = united.united(r);
            scrollIntoView(united);
        } else {
            scrollIntoView(blockRect(target.block));
        }
    }
    update();
    notifyFocus();
}

void ArticleBody::notifyFocus()
{
    if (!QAccessible::isActive() || !hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // The link number doubles as the child index, which is how ArticleBodyAccessible::child()
    // numbers its links.
    if (focusedLink() >= 0)
        event.setChild(focusedLink());
    QAccessible::updateAccessibility(&event);
}

void ArticleBody::scrollIntoView(const QRectF &rect)
{
    if (rect.isEmpty())
        return;
    // Walks up to the nearest scroll area that has a widget and stops there; without one nothing
    // scrolls.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (!area || !area->widget())
            continue;
        const QPoint center = mapTo(area->widget(), rect.center().toPoint());
        // ensureVisible() takes a point and margins, so the centre and half the size describe the
        // rectangle. A link 100 px wide asks for 66 px on each side of its centre.
        area->ensureVisible(center.x(), center.y(), int(rect.width() / 2) + 16, int(rect.height() / 2) + 24);
        return;
    }
}

bool ArticleBody::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab walk through the stops first, and returning true keeps the focus here.
    // After a plain click with no current stop, Tab leaves the body at once.
    if (hasFocus() && m_focusStop >= 0) {
        const int target = m_focusStop + (next ? 1 : -1);
        if (target >= 0 && target < int(m_stops.size())) {
            setFocusStop(target);
            return true;
        }
    }
    // Past either end the stop is cleared before Qt moves on, so that coming back starts from the
    // side the focus enters by.
    m_focusStop = -1;
    return QWidget::focusNextPrevChild(next);
}

void ArticleBody::focusInEvent(QFocusEvent *event)
{
    // Tab enters at the first stop and Shift+Tab at the last. Other reasons, such as a click or
    // the window becoming active again, leave the current stop as it was.
    if (!m_stops.empty() && event->reason() == Qt::TabFocusReason)
        setFocusStop(0);
    else if (!m_stops.empty() && event->reason() == Qt::BacktabFocusReason)
        setFocusStop(int(m_stops.size()) - 1);
    QWidget::focusInEvent(event);
    update();
}

void ArticleBody::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The focus rings depend on hasFocus() and have to be redrawn.
    update();
}

void ArticleBody::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        // With nothing selected the clipboard keeps its content, though the key still counts as
        // handled.
        if (const QString text = selectedText(); !text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && blockCount() > 0) {
        m_anchor = {0, 0};
        // The offset one past the last character maps to the end of the last block.
        m_caret = positionOf(plainText().size());
        update();
        return;
    }
    const Stop *stop = m_focusStop >= 0 ? &m_stops[std::size_t(m_focusStop)] : nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // On a preformatted stop these keys do nothing here and go on to the base class.
        if (stop && stop->link >= 0) {
            activateLink(stop->link);
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and Right scroll only the preformatted block that is the current stop; on a link
        // they are passed on.
        if (stop && stop->link < 0) {
            scrollPre(stop->block, event->key() == Qt::Key_Left ? -40 : 40);
            return;
        }
        break;
    default:
        break;
    }
    // The base class ignores keys it does not use, so they reach the parent, which may scroll the
    // page with them.
    QWidget::keyPressEvent(event);
}

} // namespace veltroa::views
