// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "views/news/article_document.h"

#include <QString>
#include <QUrl>

namespace veltroa::test {

// What must hold for any document the sanitiser gives, whatever it was fed: nothing that could
// run, nothing fetched from elsewhere than the web, and indices and spans that stay in range.
// Returns the first fault found, or an empty text.
inline QString articleFault(const views::article::ArticleDocument &document)
{
    using namespace views::article;
    // QUrl keeps schemes in lower case, so these comparisons also cover "HTTPS:".
    for (const QUrl &link : document.links) {
        const QString scheme = link.scheme();
        if (!link.isValid() || !(scheme == u"http" || scheme == u"https" || scheme == u"mailto"))
            return u"link " + link.toString();
        // A mailto address has no host, whereas "https:words" can parse and still lead nowhere.
        if (scheme != u"mailto" && link.host().isEmpty())
            return u"link without host " + link.toString();
    }
    for (const Image &image : document.images) {
        // A refused picture stays in the list with an empty address, so the blocks' image indices
        // remain right and its alt text can be shown.
        if (image.url.isEmpty())
            continue;
        if (!(image.url.scheme() == u"http" || image.url.scheme() == u"https") || image.url.host().isEmpty())
            return u"image " + image.url.toString();
    }
    for (const Block &block : document.blocks) {
        for (QChar c : block.text) {
            // A newline counts as a fault even in preformatted text, where breaks are stored as
            // line separators; only a tab is let through there.
            if ((c.unicode() < 0x20 && !(block.kind == BlockKind::Preformatted && c == u'\t'))
                || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
                return QStringLiteral("control character U+%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        }
        if (block.kind != BlockKind::Preformatted && (block.text.startsWith(u' ') || block.text.endsWith(u' ')))
            return u"untrimmed block \"" + block.text + u'"';
        for (const Span &span : block.spans) {
            // A span of start 6 and length 4 fits a text of 10 characters but not one of 9.
            if (span.start < 0 || span.length <= 0 || span.start + span.length > block.text.size())
                return QStringLiteral("span out of range");
            // Only the upper end is checked, because a negative index stands for no link.
            if (span.link >= document.links.size())
                return QStringLiteral("span link out of range");
        }
        if (block.kind == BlockKind::Image && (block.image < 0 || block.image >= document.images.size()))
            return QStringLiteral("image out of range");
        if (block.link >= document.links.size())
            return QStringLiteral("block link out of range");
        if (block.kind != BlockKind::Image && block.kind != BlockKind::Rule && block.text.isEmpty())
            return QStringLiteral("empty text block");
    }
    return {};
}

} // namespace veltroa::test
