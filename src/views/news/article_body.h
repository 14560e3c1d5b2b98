// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/latest.h"
#include "views/common/view_context.h"
#include "views/news/article_document.h"

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class QTextLayout;
class QScrollArea;

namespace veltroa::views {

// The readable body of an article, drawn from a sanitised document only: nothing in it is
// markup, so nothing can run, and only the document's own pictures are fetched (over https,
// or from the service itself).
//
// Its own layout rather than a text browser: every block is laid out on its own, so a long
// article is laid out a slice at a time between other events, only the blocks near the screen
// keep their glyphs, and the widget's height is known (exactly, or estimated until the slice
// reaches it) without laying out everything at once. Margins collapse as on the web.
//
// Keyboard: Tab and Shift+Tab move through the links (and preformatted blocks wider than the
// body, which Left and Right then scroll); Enter or Space opens the focused link. Text can be
// selected with the mouse (Ctrl+A for all) and copied with Ctrl+C. Screen readers get the
// whole text and every link.
class ArticleBody final : public QWidget
{
    Q_OBJECT
public:
    explicit ArticleBody(const ViewContext &context, QWidget *parent = nullptr);
    ~ArticleBody() override;

    void setDocument(std::shared_ptr<const article::ArticleDocument> document);
    // The whole of the article whose beginning is shown now: its pictures, loaded or on their
    // way, stay, and a whole that could not be read at all leaves the beginning shown. Anything
    // else is taken as a new document.
    void completeDocument(std::shared_ptr<const article::ArticleDocument> whole);
    const article::ArticleDocument *document() const { return m_document.get(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // For tests and the benchmark.
    bool isLayoutComplete() const { return m_exactUpTo >= blockCount(); }
    // Lays out every block now (the benchmark measures this; the view never calls it).
    void finishLayout();
    int blockCount() const { return m_document ? int(m_document->blocks.size()) : 0; }
    QRectF blockRect(int index) const;
    // The link under a point, or -1; where a link is drawn (a rectangle per line it spans).
    int linkAt(QPointF point) const;
    QList<QRectF> linkRects(int link);
    int focusedLink() const;
    QString selectedText() const;
    // How a picture is shown now: loading, shown, or its alt text (failed, refused, not fetched).
    enum class PictureState { Waiting, Loading, Shown, AltText };
    PictureState pictureState(int image) const;
    // Largest number of characters one layout step takes, so a step stays short.
    static constexpr int kCharsPerStep = 20'000;

Q_SIGNALS:
    // A link was activated (click, Enter or Space); the view opens it in the default browser.
    void linkActivated(const QUrl &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class ArticleBodyAccessible;
    friend class ArticleLinkAccessible;
    struct Metrics;
    void replaceDocument(std::shared_ptr<const article::ArticleDocument> document, bool keepPictures);
    struct Picture;
    // One Tab stop: a link (its index) or a wide preformatted block (block index, link -1).
    struct Stop
    {
        int block;
        int link;
    };
    struct Position
    {
        int block = -1;
        int offset = 0;
        friend bool operator==(const Position &, const Position &) = default;
    };

    const article::Block &block(int index) const { return m_document->blocks[index]; }
    double indentOf(const article::Block &block) const;
    double contentWidth(const article::Block &block) const;
    double estimateHeight(int index, double width) const;
    double exactHeight(int index);
    QTextLayout *textLayout(int index);
    std::unique_ptr<QTextLayout> buildLayout(int index, double width, double *height) const;
    QSizeF pictureSize(int index, double available) const;
    void relayout();
    void schedulePump();
    void pump();
    void recomputeTops(int from);
    int blockAtY(double y) const;
    double totalHeight() const;
    void requestPictures(double top, double bottom);
    bool mayFetch(const QUrl &url) const;

    void paintBlock(QPainter &painter, int index, const QRectF &area);
    void paintText(QPainter &painter, int index, QPointF origin);
    void paintPicture(QPainter &painter, int index, QPointF origin);

    Position positionAt(QPointF point);
    void collectStops();
    void setFocusStop(int stop);
    void activateLink(int link);
    void scrollIntoView(const QRectF &rect);
    int preOverflow(int index);
    void scrollPre(int index, int dx);
    void notifyFocus();
    const QString &plainText() const;
    qsizetype textOffset(Position position) const;
    Position positionOf(qsizetype offset) const;
    QRectF characterRect(qsizetype offset);

    const ViewContext &m_context;
    std::shared_ptr<const article::ArticleDocument> m_document;
    std::unique_ptr<Metrics> m_metrics;

    // Per block, at the current width: height (exact once laid out), the gap above it, its top.
    std::vector<double> m_height;
    std::vector<double> m_gap;
    std::vector<double> m_top;
    double m_bottomGap = 0;
    std::vector<char> m_exact;
    double m_width = 0;
    int m_exactUpTo = 0; // the pump's progress: blocks before it have their exact height
    bool m_pumpScheduled = false;
    // A new round with each document; answers for pictures of another one are dropped.
    host::Latest m_documentLatest;

    // Laid-out text of the blocks used lately, most recent first; capped by characters.
    struct Cached
    {
        int index;
        std::unique_ptr<QTextLayout> layout;
    };
    std::list<Cached> m_cache;
    std::unordered_map<int, std::list<Cached>::iterator> m_cacheIndex;
    qsizetype m_cachedChars = 0;

    std::vector<Picture> m_pictures;
    int m_picturesRequested = 0;
    qint64 m_pixelsShown = 0;
    std::unordered_map<int, int> m_preScroll; // block → horizontal offset

    // Where each block starts in the text a screen reader gets (blocks joined by line breaks).
    std::vector<qsizetype> m_textStart;
    mutable QString m_plainText;

    std::vector<Stop> m_stops;
    int m_focusStop = -1;
    int m_hoverLink = -1;
    int m_pressedLink = -1;
    Position m_anchor;
    Position m_caret;
    bool m_selecting = false;
};

} // namespace veltroa::views
