// SPDX-License-Identifier: Apache-2.0
#include "article_checks.h"
#include "support/qt_wait.h"
#include "views/news/article_sanitiser.h"

#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

using namespace veltroa;
using namespace veltroa::views::article;
using namespace Qt::StringLiterals;

namespace {

// The document as a reader meets it: blocks joined by " | ", a line break as "⏎", a picture as
// [img alt], a rule as [hr].
QString reading(const ArticleDocument &document)
{
    QStringList blocks;
    for (const Block &block : document.blocks) {
        if (block.kind == BlockKind::Image)
            blocks << u"[img " + document.images[block.image].alt + u']';
        else if (block.kind == BlockKind::Rule)
            blocks << QStringLiteral("[hr]");
        else
            blocks << QString(block.text).replace(QChar::LineSeparator, u'⏎');
    }
    return blocks.join(u" | ");
}

QStringList links(const ArticleDocument &document)
{
    QStringList out;
    for (const QUrl &link : document.links)
        out << link.toString();
    return out;
}

QStringList images(const ArticleDocument &document)
{
    QStringList out;
    for (const Image &image : document.images)
        out << image.url.toString();
    return out;
}

struct Case
{
    const char *name;
    QString html;
    QString text;
    QStringList links = {};
    QStringList images = {};
};

void expectReads(const Case &c, const QUrl &base = {})
{
    SCOPED_TRACE(c.name);
    const ArticleDocument document = sanitise(c.html, base);
    EXPECT_EQ(test::articleFault(document), QString());
    EXPECT_EQ(reading(document), c.text);
    EXPECT_EQ(links(document), c.links);
    EXPECT_EQ(images(document), c.images);
}

// Hostile markup: nothing that runs or fetches survives, and what remains reads as a reader
// would expect. No base address, so nothing relative can turn into something fetchable.
TEST(ArticleSanitiser, HostileMarkupLeavesOnlyTextAndSafeAddresses)
{
    const Case cases[] = {
        // Scripts and styles go with their content, wherever they hide.
        {"script", u"<p>Hi<script>alert(1)</script> there</p>"_s, u"Hi there"_s},
        {"script with src", u"<script src=\"https://evil.test/x.js\"></script>Body"_s, u"Body"_s},
        {"style", u"<style>p{background:url(https://evil.test/t)}</style><p>Body</p>"_s, u"Body"_s},
        {"script in svg", u"<svg><script>alert(1)</script><text>svg text</text></svg><p>After</p>"_s, u"After"_s},
        {"style in math", u"<math><mi>x</mi><style>y</style></math>After"_s, u"After"_s},
        {"script in noscript", u"<noscript><p>Enable it<script>alert(1)</script></p></noscript>Shown"_s, u"Shown"_s},
        {"script in template", u"<template><p>tpl</p><script>alert(1)</script></template>Shown"_s, u"Shown"_s},
        {"svg foreignObject", u"<svg><foreignObject><p>inside</p><script>alert(1)</script></foreignObject></svg>Out"_s,
         u"Out"_s},
        {"unclosed script", u"Before<script>alert(1)"_s, u"Before"_s},
        {"script split by comment", u"<script><!--</script>Seen<script>-->alert(1)</script>"_s, u"Seen"_s},

        // Event handlers of every shape leave nothing behind; the content stays.
        {"handlers", u"<p onclick=\"steal()\" ONMOUSEOVER='x' onload=y on-click=1 onerror>Text</p>"_s, u"Text"_s},
        {"handler after slash", u"<div/onmouseover='alert(1)'>Slash</div>"_s, u"Slash"_s},
        {"handler on link",
         u"<a href=\"https://ok.test/\" onclick=\"steal()\">Link</a>"_s,
         u"Link"_s,
         {u"https://ok.test/"_s}},
        {"handler on image",
         u"<img src=\"https://ok.test/i.png\" onerror=\"alert(1)\" onload=alert(2) alt=Pic>"_s,
         u"[img Pic]"_s,
         {},
         {u"https://ok.test/i.png"_s}},
        {"svg onload", u"<svg onload=alert(1)><circle r=1></circle></svg>Rest"_s, u"Rest"_s},
        {"body onload", u"<body onload=alert(1)>Body text"_s, u"Body text"_s},
        {"style attribute", u"<p style=\"background:url(https://track.test/p)\">Styled</p>"_s, u"Styled"_s},

        // Link addresses: only http, https and mailto stay links; the words stay either way.
        {"javascript", u"<a href=\"javascript:alert(1)\">a</a>"_s, u"a"_s},
        {"mixed case", u"<a href=\"JaVaScRiPt:alert(1)\">b</a>"_s, u"b"_s},
        {"decimal entity", u"<a href=\"&#106;avascript:alert(1)\">c</a>"_s, u"c"_s},
        {"hex entity without semicolon", u"<a href=\"&#x6A&#x61vascript:alert(1)\">d</a>"_s, u"d"_s},
        {"padded entity", u"<a href=\"&#0000106avascript:alert(1)\">e</a>"_s, u"e"_s},
        {"named colon", u"<a href=\"javascript&colon;alert(1)\">f</a>"_s, u"f"_s},
        {"leading spaces and controls", u"<a href=\" \u0001\u0010 javascript:alert(1)\">g</a>"_s, u"g"_s},
        {"tab inside", u"<a href=\"java\tscript:alert(1)\">h</a>"_s, u"h"_s},
        {"entity tab and newline", u"<a href=\"jav&#x09;a&#x0A;scr&#13;ipt:alert(1)\">i</a>"_s, u"i"_s},
        {"nul inside", QStringLiteral("<a href=\"java\u0000script:alert(1)\">j</a>"), u"j"_s},
        {"nul entity", u"<a href=\"&#0;javascript:alert(1)\">k</a>"_s, u"k"_s},
        {"vbscript", u"<a href=\"vbscript:msgbox(1)\">l</a>"_s, u"l"_s},
        {"data link", u"<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">m</a>"_s, u"m"_s},
        {"data link upper case", u"<a href=\"DATA:text/html,<script>alert(1)</script>\">n</a>"_s, u"n"_s},
        {"file", u"<a href=\"file:///etc/passwd\">o</a>"_s, u"o"_s},
        {"https with no host", u"<a href=\"https:javascript:alert(1)\">p</a>"_s, u"p"_s},
        {"relative without base", u"<a href=\"/markets\">q</a>"_s, u"q"_s},
        {"fragment only", u"<a href=\"#top\">r</a>"_s, u"r"_s},
        {"kept",
         u"<a href=\" HTTPS://Example.test/a?b=1 \">s</a> <a href=\"mailto:desk@example.test\">t</a>"_s,
         u"s t"_s,
         {u"https://example.test/a?b=1"_s, u"mailto:desk@example.test"_s}},

        // Pictures: only http(s) addresses are kept, and never data:.
        {"data image",
         u"<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"Chart\">"_s,
         u"[img Chart]"_s,
         {},
         {u""_s}},
        {"javascript image", u"<img src=\"javascript:alert(1)\" alt=\"x\">"_s, u"[img x]"_s, {}, {u""_s}},
        {"srcset ignored", u"<img srcset=\"https://evil.test/1.png 1x\" alt=\"y\">"_s, u"[img y]"_s, {}, {u""_s}},
        {"image in link",
         u"<a href=\"https://ok.test/\"><img src=\" https://ok.test/p.png\" alt=\"p\"></a>"_s,
         u"[img p]"_s,
         {u"https://ok.test/"_s},
         {u"https://ok.test/p.png"_s}},
        {"media",
         u"<video poster=\"https://evil.test/p.png\"><source src=\"https://evil.test/v.mp4\">No video"
         u"</video><audio src=\"https://evil.test/a\">No audio</audio><canvas>c</canvas>Rest"_s,
         u"Rest"_s},
        {"link element", u"<link rel=stylesheet href=\"https://evil.test/x.css\">Rest"_s, u"Rest"_s},

        // Forms, frames, objects and embeds go with whatever they hold.
        {"nested forms",
         u"<form action=\"https://phish.test/\"><form><input value=secret><button>Go</button>"
         u"<p>Inside</p></form></form>After"_s,
         u"After"_s},
        {"controls outside forms",
         u"<label>Name</label><input><select><option>One</option></select>"
         u"<textarea>Words</textarea><button>Press</button>Rest"_s,
         u"Rest"_s},
        {"frames",
         u"<iframe src=\"https://evil.test/\"><p>fallback</p></iframe><frameset><frame src=x>"
         u"</frameset>Rest"_s,
         u"Rest"_s},
        {"object and embed",
         u"<object data=\"https://evil.test/x.swf\"><param name=a value=b>Fallback</object>"
         u"<embed src=\"https://evil.test/y.swf\">Rest"_s,
         u"Rest"_s},
        {"dialog", u"<dialog open><p>Pop</p></dialog>Rest"_s, u"Rest"_s},

        // Head elements.
        {"base", u"<base href=\"javascript:alert(1)//\"><a href=\"/path\">rel</a>"_s, u"rel"_s},
        {"meta refresh", u"<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">Text"_s, u"Text"_s},
        {"title", u"<title>Title</title>Text"_s, u"Text"_s},

        // Comments and CDATA that hide markup hide it for good; what a browser shows, shows.
        {"comment", u"<!-- <script>alert(1)</script><img src=x> -->Visible"_s, u"Visible"_s},
        {"conditional comment", u"<!--[if IE]><script>alert(1)</script><![endif]-->Shown"_s, u"Shown"_s},
        {"abrupt comment", u"<!--><img src=\"javascript:1\" alt=a>-->"_s, u"[img a] | -->"_s, {}, {u""_s}},
        {"comment bang end", u"<!-- a --!><b>Bold</b>"_s, u"Bold"_s},
        {"cdata in html", u"<![CDATA[<script>alert(1)</script>]]>Shown"_s, u"alert(1)]]>Shown"_s},
        {"cdata in svg", u"<svg><![CDATA[<img src=\"https://evil.test/c.png\">]]></svg>Shown"_s, u"Shown"_s},
        {"processing instruction", u"<?xml-stylesheet href=\"https://evil.test/s\"?>Shown"_s, u"Shown"_s},

        // Broken markup reads as a browser reads it.
        {"mis-nested", u"<p><b>bold <i>both</b> italic</i> plain"_s, u"bold both italic plain"_s},
        {"unclosed items", u"<ul><li>one<li>two</ul>"_s, u"one | two"_s},
        {"unclosed link", u"<p>go <a href=\"https://x.test/\">there"_s, u"go there"_s, {u"https://x.test/"_s}},
        {"table cells", u"<table><tr><td>a<td>b</table>"_s, u"a | b"_s},
        {"stray end tags", u"</p></div>Text</b></a>"_s, u"Text"_s},
        {"unclosed attribute", u"<p title=\"never closed>Lost"_s, u""_s},

        // Payloads that change meaning when serialised and parsed again: this sanitiser never
        // serialises, and what the first parse made of them is what shows.
        // A browser's noscript ends at the first </noscript>, even inside what looks like a
        // quote: the picture after it is one, its handler still goes.
        {"noscript title",
         u"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">"_s,
         u"[img ] | \">"_s,
         {},
         {u""_s}},
        {"svg breakout", u"<svg></p><style><a id=\"</style><img src=1 onerror=alert(1)>\">"_s, u""_s},
        {"math mglyph", u"<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>"_s, u""_s},
        {"form math", u"<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>"_s, u""_s},
    };
    for (const Case &c : cases)
        expectReads(c);
}

// Elements a browser reads as raw text, or closes otherwise than the markup suggests: whatever
// they hold, what comes after them reads as a browser shows it. The parser works as one with
// scripting off, to which a noscript holds markup; a browser's holds raw text up to the first
// </noscript>, so a paragraph left open in it must not take the rest of the article along.
// What a raw-text element holds never shows as markup.
TEST(ArticleSanitiser, WhatFollowsRawTextAndMisclosedElementsSurvives)
{
    const Case cases[] = {
        // noscript, in every place where a browser reads it as raw text.
        {"noscript with an open paragraph", u"<noscript><p>Enable scripts</noscript><p>After</p>"_s, u"After"_s},
        {"noscript any case, attributes", u"<NoScript class=n><div>Enable</NOSCRIPT ><p>After</p>"_s, u"After"_s},
        {"noscript self-closing", u"<noscript/><ul><li>x</noscript><p>After</p>"_s, u"After"_s},
        {"noscript in noscript", u"<noscript><noscript><p>x</noscript><p>After</p>"_s, u"After"_s},
        {"noscript longer end tag", u"<noscript><p>x</noscriptx></noscript><p>After</p>"_s, u"After"_s},
        {"noscript with a table", u"<noscript><table><tr><td>x</noscript><p>After</p>"_s, u"After"_s},
        {"noscript with a textarea", u"<noscript><textarea><p>x</noscript><p>After</p></textarea>"_s, u"After"_s},
        {"noscript with a comment", u"<noscript><!--</noscript>--><p>After</p>"_s, u"--> | After"_s},
        {"noscript with formatting", u"<noscript><b><a href=\"https://a.test/\">x</noscript><p>After</p>"_s,
         u"After"_s},
        {"noscript closing a div", u"<div><noscript><p>x</div></noscript><p>After</p>"_s, u"After"_s},
        {"noscript in a cell", u"<table><tr><td><noscript><p>x</noscript></td></tr></table><p>After</p>"_s, u"After"_s},
        {"noscript in a table", u"<table><noscript><p>x</noscript></table><p>After</p>"_s, u"After"_s},
        {"noscript in a list", u"<ul><li><noscript><li>x</noscript><li>After</ul>"_s, u"After"_s},
        {"noscript in a link",
         u"<a href=\"https://a.test/\"><noscript><p>x</noscript>After</a>"_s,
         u"After"_s,
         {u"https://a.test/"_s}},
        {"noscript in a template", u"<template><noscript><p>x</noscript></template><p>After</p>"_s, u"After"_s},
        {"noscript in foreignObject",
         u"<svg><foreignObject><noscript><p>x</noscript></foreignObject></svg><p>After</p>"_s, u"After"_s},
        {"noscript in mi", u"<math><mi><noscript><p>x</noscript></mi></math><p>After</p>"_s, u"After"_s},
        {"two noscripts", u"<noscript><p>a</noscript><p>Middle</p><noscript><p>b</noscript><p>After</p>"_s,
         u"Middle | After"_s},
        {"unclosed noscript hides the rest", u"<p>Before</p><noscript><p>Hidden<p>More"_s, u"Before"_s},

        // The other raw-text elements, and those whose content is never shown.
        {"noembed", u"<noembed><p>x</noembed><p>After</p>"_s, u"After"_s},
        {"noframes", u"<noframes><p>x</noframes><p>After</p>"_s, u"After"_s},
        {"iframe", u"<iframe src=\"https://evil.test/\"><p>x</iframe><p>After</p>"_s, u"After"_s},
        {"textarea", u"<textarea><p>x</textarea><p>After</p>"_s, u"After"_s},
        {"title", u"<title><p>x</title><p>After</p>"_s, u"After"_s},
        {"style", u"<style><p>x</style><p>After</p>"_s, u"After"_s},
        {"script", u"<script><p>x</script><p>After</p>"_s, u"After"_s},
        {"script with an escape", u"<script><!--<script></script>x</script><p>After</p>"_s, u"After"_s},
        {"template", u"<template><div><table><tr><td>x</template><p>After</p>"_s, u"After"_s},
        {"select", u"<select><option>One<p>Two</select><p>After</p>"_s, u"After"_s},
        {"select closed by a textarea", u"<select><option>One<textarea>t</textarea><p>After</p>"_s, u"After"_s},
        {"same again inside", u"<iframe>a<iframe>b</iframe><p>After</p>"_s, u"After"_s},

        // Raw text a browser shows, it shows as text.
        {"xmp", u"<xmp><p>x</xmp><p>After</p>"_s, u"<p>x | After"_s},
        {"plaintext", u"<p>Before</p><plaintext><p>After</p>"_s, u"Before | <p>After</p>"_s},

        // An option outside a select is a line of text to a browser, and holds what follows it.
        {"unclosed option", u"<option>One<p>After</p>"_s, u"One | After"_s},
        {"optgroup", u"<optgroup><option>One</optgroup><p>After</p>"_s, u"One | After"_s},

        // Stray end tags of all of them change nothing.
        {"stray end tags",
         u"<p>Before</noscript></noembed></noframes></iframe></xmp></textarea></title></style></script>"
         u"</template></plaintext></select></option></optgroup><p>After</p>"_s,
         u"Before | After"_s},

        // A control character a browser reads as text does not join what is around it into a
        // tag when it goes.
        {"control in an end tag", QStringLiteral("<noscript><p>x</noscr\u0001ipt><p>Hidden</p></noscript><p>After</p>"),
         u"After"_s},
        {"control after <", QStringLiteral("<p>a<\u0001b>c</p>"), u"a<\ufffdb>c"_s},
        {"control in text", QStringLiteral("<p>a\u0001b</p><script>x<\u0001/script><p>Hidden</p></script><p>After"),
         u"ab | After"_s},
    };
    for (const Case &c : cases)
        expectReads(c);

    // Formatting opened inside a noscript stays there.
    const ArticleDocument plain = sanitise(u"<noscript><b><a href=\"https://a.test/\">x</noscript>After"_s);
    ASSERT_EQ(plain.blocks.size(), 1);
    EXPECT_EQ(plain.blocks[0].text, u"After");
    EXPECT_TRUE(plain.blocks[0].spans.isEmpty());
    EXPECT_TRUE(plain.links.isEmpty());
}

TEST(ArticleSanitiser, RelativeAddressesResolveAgainstTheStoryNotABaseElement)
{
    const QUrl story(u"https://news.example.test/markets/story.html"_s);
    const Case cases[] = {
        {"base ignored",
         u"<base href=\"https://evil.test/\"><a href=\"/path\">rel</a>"_s,
         u"rel"_s,
         {u"https://news.example.test/path"_s}},
        {"relative image",
         u"<img src=\"img/chart.png\" alt=c>"_s,
         u"[img c]"_s,
         {},
         {u"https://news.example.test/markets/img/chart.png"_s}},
        {"scheme-relative", u"<a href=\"//other.test/x\">o</a>"_s, u"o"_s, {u"https://other.test/x"_s}},
        {"still no javascript", u"<a href=\" jAvAsCrIpT:alert(1)\">j</a>"_s, u"j"_s},
    };
    for (const Case &c : cases)
        expectReads(c, story);
}

// The element looks: each block knows its kind and the boxes it opens and closes, from which the
// view takes its space above and below.
TEST(ArticleSanitiser, KeepsTheStructureOfEveryAllowedElement)
{
    const ArticleDocument document =
        sanitise(u"<p>First <strong>bold</strong> <em>it</em> <u>u</u> <s>s</s> H<sub>2</sub>O x<sup>2</sup> "
                 "<small>sm</small> <mark>mk</mark> <code>co</code> <a href=\"https://a.test/\">ln</a></p>"
                 "<p>Second<br>line</p><h2>Two</h2><h3>Three</h3>"
                 "<ul><li>a</li><li>b<ol><li>c</li></ol></li></ul>"
                 "<blockquote><p>Quote</p></blockquote>"
                 "<figure><img src=\"https://a.test/i.png\" alt=\"Alt\" width=\"240\" height=\"90\"><figcaption>Cap"
                 "</figcaption></figure>"
                 "<pre>  a  b\n\tc</pre><hr><p>Last</p>"_s);
    ASSERT_EQ(test::articleFault(document), QString());
    EXPECT_EQ(reading(document),
              u"First bold it u s H2O x2 sm mk co ln | Second⏎line | Two | Three | a | b | c | "
              "Quote | [img Alt] | Cap |   a  b⏎\tc | [hr] | Last"_s);

    const QList<Block> &b = document.blocks;
    ASSERT_EQ(b.size(), 13);
    EXPECT_EQ(b[0].opens, 0) << "the first paragraph of its container has no space above";
    EXPECT_EQ(b[0].closes, ParagraphBox);
    EXPECT_EQ(b[1].opens, ParagraphBox);
    EXPECT_EQ(b[2].kind, BlockKind::Heading2);
    EXPECT_EQ(b[3].kind, BlockKind::Heading3);
    EXPECT_EQ(b[4].opens, ListBox | ListItemBox);
    EXPECT_EQ(b[4].listDepth, 1);
    EXPECT_EQ(b[6].listDepth, 2);
    EXPECT_EQ(b[6].closes, ListBox | ListItemBox);
    EXPECT_EQ(b[7].quoteDepth, 1);
    EXPECT_EQ(b[7].opens, QuoteBox) << "the quote's paragraph is its first child";
    EXPECT_EQ(b[8].kind, BlockKind::Image);
    EXPECT_EQ(b[8].opens, FigureBox);
    EXPECT_EQ(b[9].kind, BlockKind::Caption);
    EXPECT_EQ(b[9].closes, CaptionBox | FigureBox);
    EXPECT_EQ(b[10].kind, BlockKind::Preformatted);
    EXPECT_EQ(b[11].kind, BlockKind::Rule);

    const QList<Span> expectedSpans = {
        {6, 4, Bold}, {11, 2, Italic}, {14, 1, Underline}, {16, 1, Strike}, {19, 1, Sub},
        {23, 1, Sup}, {25, 2, Small},  {28, 2, Mark},      {31, 2, Code},   {34, 2, 0, 0},
    };
    EXPECT_EQ(b[0].spans, expectedSpans);
    ASSERT_EQ(document.images.size(), 1);
    EXPECT_EQ(document.images[0].width, 240);
    EXPECT_EQ(document.images[0].height, 90);
}

TEST(ArticleSanitiser, WhiteSpaceCollapsesOutsidePreformattedText)
{
    const Case cases[] = {
        {"runs", u"<p>  a \n\t b  </p>"_s, u"a b"_s},
        {"across elements", u"<p>a <b> b </b> c</p>"_s, u"a b c"_s},
        {"before a quote", u"<p>said <q>hi</q> then</p>"_s, u"said “hi” then"_s},
        {"around breaks", u"<p>a <br> b<br></p>"_s, u"a⏎b"_s},
        {"only spaces", u"<p> </p><div>\n</div><p>x</p>"_s, u"x"_s},
        {"word break", u"<p>long<wbr>word</p><p><wbr></p>"_s, u"long\u200bword"_s},
        {"controls dropped", u"<p>a\u0001b\u007fc\u0085d</p>"_s, u"abcd"_s},
        {"entities", u"<p>&lt;b&gt; &amp; &ldquo;q&rdquo; &nbsp;x</p>"_s, u"<b> & “q” \u00a0x"_s},
    };
    for (const Case &c : cases)
        expectReads(c);
}

// Inputs built to cost time or memory: each is read within the limits and leaves a document
// that keeps its words.
TEST(ArticleSanitiser, DeepAndLargeInputsStayWithinTheLimits)
{
    QString deep;
    for (int i = 0; i < 10'000; ++i)
        deep += u"<div><blockquote>"_s;
    deep += u"Deep words"_s;
    const ArticleDocument nested = sanitise(deep);
    EXPECT_EQ(test::articleFault(nested), QString());
    EXPECT_EQ(reading(nested), u"Deep words"_s);
    EXPECT_TRUE(nested.truncated);
    EXPECT_LE(nested.blocks.first().quoteDepth, kMaxNesting);

    QString many;
    for (int i = 0; i < 100'000; ++i)
        many += u"<p>Paragraph "_s + QString::number(i) + u"</p>"_s;
    const ArticleDocument paragraphs = sanitise(many);
    EXPECT_EQ(paragraphs.blocks.size(), 100'000);
    EXPECT_EQ(paragraphs.blocks.last().text, u"Paragraph 99999"_s);
    EXPECT_FALSE(paragraphs.truncated);

    const QByteArray huge = QByteArray("<p>") + QByteArray(kMaxInputBytes + 1000, 'w') + "</p>";
    const ArticleDocument cut = sanitise(QByteArrayView(huge));
    EXPECT_TRUE(cut.truncated);
    ASSERT_EQ(cut.blocks.size(), 1);
    EXPECT_EQ(cut.blocks.first().text.size(), kMaxInputBytes - 3);
}

// The worker's answers arrive on this thread, equal to reading in place, and none reaches a
// context that has gone. Several at once, so that the pool runs them side by side.
TEST(ArticleSanitiser, InTheBackgroundAnswersOnlyWhileItsContextLives)
{
    QString html;
    for (int i = 0; i < 2000; ++i)
        html += u"<p>Paragraph <b>"_s + QString::number(i) + u"</b> <a href=\"/s\">link</a></p>"_s;
    const QUrl base(u"https://news.example.test/story"_s);
    const ArticleDocument inPlace = sanitise(html, base);

    constexpr int kRuns = 6;
    std::vector<std::shared_ptr<const ArticleDocument>> answers(kRuns);
    QObject context;
    for (int i = 0; i < kRuns; ++i)
        sanitiseInBackground(html, base, &context, [&answers, i](auto document) { answers[i] = std::move(document); });
    bool lateAnswer = false;
    {
        QObject gone;
        sanitiseInBackground(html, base, &gone, [&lateAnswer](auto) { lateAnswer = true; });
    }
    ASSERT_TRUE(test::waitUntil(
        [&] { return std::ranges::all_of(answers, [](const auto &a) { return a != nullptr; }); }, 30'000));
    for (const auto &answer : answers) {
        ASSERT_EQ(answer->blocks.size(), inPlace.blocks.size());
        EXPECT_EQ(reading(*answer), reading(inPlace));
    }
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
    EXPECT_FALSE(lateAnswer);
}

} // namespace
