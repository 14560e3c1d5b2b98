// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace veltroa::views::article {

// What is left of an article's HTML once it has been through the allow-list: plain text in
// blocks, with the few formats, links and pictures a reader needs. Nothing here is markup, so
// nothing here can be run or re-parsed into something else.

// Inline formats; a span may carry several.
enum Style : std::uint16_t {
    Bold = 1 << 0,
    Italic = 1 << 1,
    Underline = 1 << 2,
    Strike = 1 << 3,
    Sub = 1 << 4,
    Sup = 1 << 5,
    Small = 1 << 6,
    Mark = 1 << 7,
    Code = 1 << 8,
};

// A run of a block's text [start, start + length) with formats and/or a link. Text outside every
// span is plain.
struct Span
{
    int start = 0;
    int length = 0;
    std::uint16_t styles = 0;
    int link = -1; // index into ArticleDocument::links

    friend bool operator==(const Span &, const Span &) = default;
};

// The boxes a block opens or closes, for the vertical space around it: adjacent margins collapse
// to the largest, as they do on the web.
enum Box : std::uint16_t {
    ParagraphBox = 1 << 0,
    ListBox = 1 << 1,
    ListItemBox = 1 << 2,
    QuoteBox = 1 << 3,
    FigureBox = 1 << 4,
    CaptionBox = 1 << 5,
    Heading2Box = 1 << 6,
    Heading3Box = 1 << 7,
    PreBox = 1 << 8,
    RuleBox = 1 << 9,
};

enum class BlockKind : std::uint8_t { Text, Heading2, Heading3, Preformatted, Caption, Rule, Image };

struct Block
{
    BlockKind kind = BlockKind::Text;
    std::uint8_t listDepth = 0; // lists around the block, each indenting it
    std::uint8_t quoteDepth = 0; // block quotes around the block, each with its line on the left
    std::uint16_t opens = 0; // Box bits
    std::uint16_t closes = 0;
    // Text blocks: the words, with U+2028 where a line must break. Preformatted keeps every space.
    QString text;
    QList<Span> spans;
    int image = -1; // Image blocks: index into ArticleDocument::images
    int link = -1; // Image blocks: the link the picture sits in
};

struct Image
{
    // Where it may be fetched from; empty when its address was refused (data:, javascript:, …).
    QUrl url;
    QString alt;
    // The sizes the markup announced, 0 when absent or unusable.
    int width = 0;
    int height = 0;
};

struct ArticleDocument
{
    QList<Block> blocks;
    // Only http, https and mailto addresses, absolute.
    QList<QUrl> links;
    QList<Image> images;
    // Part of the input was left out to stay within the size and nesting limits.
    bool truncated = false;

    // Everything a reader sees, blocks separated by line breaks (pictures by their alt text).
    QString plainText() const;
};

} // namespace veltroa::views::article
