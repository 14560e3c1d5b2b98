// SPDX-License-Identifier: Apache-2.0
#include "views/news/article_sanitiser.h"

#include "host/pool.h"

#include <QPointer>

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <ctime>
#include <vector>

namespace veltroa::views::article {

namespace {

// ---------------------------------------------------------------------------------------------
// Limits on the parser itself.

// Gumbo frees nothing itself here: everything it allocates comes from this pool and goes with
// it at once, which also spares the recursive tree teardown that a deeply nested document would
// turn into a stack overflow. Freed blocks are reused by size class.
//
// The pool is also the parser's leash. Some inputs cost the HTML5 algorithm far more than their
// size suggests (deep nesting walks the stack of open elements for every tag), so the pool
// gives up the parse once it has used too much memory or too much of the thread's processor
// time; the article then shows as one that could not be read.
class ParsePool
{
public:
    static constexpr std::size_t kMaxBytes = std::size_t(768) << 20;
    static constexpr double kMaxCpuSeconds = 6.0;

    // `deadline` in the thread's processor time (deadlineAfter), so that several parses of one
    // article share one allowance.
    explicit ParsePool(double deadline)
        : m_deadline(deadline)
    {
    }
    ~ParsePool()
    {
        for (char *chunk : m_chunks)
            std::free(chunk);
    }
    ParsePool(const ParsePool &) = delete;
    ParsePool &operator=(const ParsePool &) = delete;

    // Where the parse goes back to when it must stop.
    std::jmp_buf abort;

    static void *allocate(void *self, std::size_t size) { return static_cast<ParsePool *>(self)->take(size); }
    static void deallocate(void *self, void *block) { static_cast<ParsePool *>(self)->give(block); }

    static double deadlineAfter(double cpuSeconds) { return threadCpuSeconds() + cpuSeconds; }

private:
    static constexpr std::size_t kHeader = 16;
    // Chunks grow from 64 KiB to 1 MiB, so a short article touches little memory.
    static constexpr std::size_t kFirstChunk = std::size_t(64) << 10;
    static constexpr std::size_t kLargestChunk = std::size_t(1) << 20;

    struct FreeBlock
    {
        FreeBlock *next;
    };

    static double threadCpuSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

    void *take(std::size_t size)
    {
        if ((++m_calls & 1023) == 0 && threadCpuSeconds() > m_deadline)
            std::longjmp(abort, 1);
        const auto sizeClass = unsigned(std::max<int>(5, std::bit_width(size + kHeader - 1)));
        if (sizeClass >= m_free.size())
            std::longjmp(abort, 1);
        char *block;
        if (FreeBlock *reused = m_free[sizeClass]) {
            m_free[sizeClass] = reused->next;
            block = reinterpret_cast<char *>(reused);
        } else {
            block = carve(std::size_t(1) << sizeClass);
        }
        std::memcpy(block, &sizeClass, sizeof sizeClass);
        return block + kHeader;
    }

    void give(void *pointer)
    {
        if (!pointer)
            return;
        char *block = static_cast<char *>(pointer) - kHeader;
        unsigned sizeClass;
        std::memcpy(&sizeClass, block, sizeof sizeClass);
        auto *entry = reinterpret_cast<FreeBlock *>(block);
        entry->next = m_free[sizeClass];
        m_free[sizeClass] = entry;
    }

    char *carve(std::size_t size)
    {
        if (m_used + size > m_capacity) {
            const std::size_t chunk = std::max(std::min(kLargestChunk, std::max(kFirstChunk, m_total)), size);
            m_total += chunk;
            char *memory = m_total > kMaxBytes ? nullptr : static_cast<char *>(std::malloc(chunk));
            if (!memory)
                std::longjmp(abort, 1);
            m_chunks.push_back(memory);
            m_used = 0;
            m_capacity = chunk;
        }
        char *block = m_chunks.back() + m_used;
        m_used += size;
        return block;
    }

    double m_deadline;
    std::vector<char *> m_chunks;
    std::array<FreeBlock *, 40> m_free{};
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
    std::size_t m_total = 0;
    std::size_t m_calls = 0;
};

// ---------------------------------------------------------------------------------------------
// A cheap pass over the markup before the parser sees it: the input is cut at kMaxInputBytes,
// and start tags that would nest deeper than kMaxNesting, or come after kMaxElements, are left
// out. It reads tags the way the tokenizer does in the common cases (comments and raw-text
// elements are skipped); where it misjudges, the pool's limits still hold.

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isTagSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool nameIs(QByteArrayView name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *candidate) {
        const auto length = qsizetype(std::strlen(candidate));
        if (length != name.size())
            return false;
        for (qsizetype i = 0; i < length; ++i) {
            if (lowerAscii(name[i]) != candidate[i])
                return false;
        }
        return true;
    });
}

// Elements that never hold others, or close their like implicitly: they do not deepen the tree.
bool keepsDepth(QByteArrayView name)
{
    return nameIs(name, {"area",     "base",    "br",    "col",      "embed",  "hr",    "img",   "image",
                         "input",    "link",    "meta",  "param",    "source", "track", "wbr",   "keygen",
                         "basefont", "bgsound", "frame", "p",        "li",     "dt",    "dd",    "option",
                         "optgroup", "tr",      "td",    "th",       "tbody",  "thead", "tfoot", "rb",
                         "rt",       "rtc",     "rp",    "colgroup", "caption"});
}

bool isRawText(QByteArrayView name)
{
    return nameIs(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title"});
}

// Index just past the '>' that ends the tag whose name ends at `from`, or the input's end. Quotes
// count only where an attribute value starts, as in the tokenizer.
qsizetype tagEnd(QByteArrayView in, qsizetype from)
{
    const qsizetype n = in.size();
    qsizetype i = from;
    const auto skipSpace = [&] {
        while (i < n && isTagSpace(in[i]))
            ++i;
    };
    while (i < n) {
        while (i < n && (isTagSpace(in[i]) || in[i] == '/'))
            ++i;
        if (i >= n)
            break;
        if (in[i] == '>')
            return i + 1;
        // An attribute name; its first character may even be '='.
        ++i;
        while (i < n && !isTagSpace(in[i]) && in[i] != '/' && in[i] != '>' && in[i] != '=')
            ++i;
        skipSpace();
        if (i >= n || in[i] != '=')
            continue;
        ++i;
        skipSpace();
        if (i < n && (in[i] == '"' || in[i] == '\'')) {
            const qsizetype close = in.indexOf(in[i], i + 1);
            if (close < 0)
                return n;
            i = close + 1;
            continue;
        }
        while (i < n && !isTagSpace(in[i]) && in[i] != '>')
            ++i;
    }
    return n;
}

// Index of the end tag </name (followed by a space, '/' or '>') at or after `from`, or -1.
qsizetype findEndTag(QByteArrayView in, qsizetype from, QByteArrayView name)
{
    for (qsizetype i = in.indexOf("</", from); i >= 0; i = in.indexOf("</", i + 2)) {
        const qsizetype after = i + 2 + name.size();
        if (after > in.size())
            return -1;
        if (in.sliced(i + 2, name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (after == in.size() || isTagSpace(in[after]) || in[after] == '/' || in[after] == '>')
            return i;
    }
    return -1;
}

// Index just past the comment that starts at `at` ("<!--"), or the input's end.
qsizetype commentEnd(QByteArrayView in, qsizetype at)
{
    const qsizetype body = at + 4;
    const QByteArrayView rest = in.sliced(body);
    if (rest.startsWith(">"))
        return body + 1;
    if (rest.startsWith("->"))
        return body + 2;
    const qsizetype plain = in.indexOf("-->", body);
    const qsizetype bang = in.indexOf("--!>", body);
    if (bang >= 0 && (plain < 0 || bang < plain))
        return bang + 4;
    return plain < 0 ? in.size() : plain + 3;
}

// The parser would turn control characters into U+FFFD; a reader should not see them at all.
// Only where one follows "<" or "</", or sits in a tag's name, does it become U+FFFD as the parser
// would make it: there, taking it out would join what a browser reads as text ("<\x01p>") or as a
// name that ends nothing ("</scr\x01ipt>") into a tag.
void dropControls(QByteArray &bytes)
{
    const auto isControl = [&](qsizetype i) -> int {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20)
            return c == '\t' || c == '\n' || c == '\r' || c == '\f' ? 0 : 1;
        if (c == 0x7f)
            return 1;
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (c == 0xc2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) <= 0x9f
            && static_cast<unsigned char>(bytes[i + 1]) >= 0x80)
            return 2;
        return 0;
    };
    enum class Tag { None, AfterLess, AfterSlash, Name };
    Tag tag = Tag::None;
    QByteArray out;
    qsizetype copied = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (const int skip = isControl(i)) {
            out.append(bytes.constData() + copied, i - copied);
            if (tag != Tag::None)
                out.append("\xef\xbf\xbd");
            if (tag != Tag::Name)
                tag = Tag::None;
            i += skip;
            copied = i;
            continue;
        }
        const char c = bytes[i++];
        switch (tag) {
        case Tag::AfterLess:
            tag = c == '/' ? Tag::AfterSlash : isAsciiAlpha(c) ? Tag::Name : Tag::None;
            break;
        case Tag::AfterSlash:
            tag = isAsciiAlpha(c) ? Tag::Name : Tag::None;
            break;
        case Tag::Name:
            if (isTagSpace(c) || c == '/' || c == '>')
                tag = Tag::None;
            break;
        case Tag::None:
            break;
        }
        if (c == '<')
            tag = Tag::AfterLess;
    }
    if (copied == 0)
        return;
    out.append(bytes.constData() + copied, n - copied);
    bytes = std::move(out);
}

QByteArray limitMarkup(QByteArrayView in, bool *truncated)
{
    if (in.size() > kMaxInputBytes) {
        qsizetype cut = kMaxInputBytes;
        while (cut > 0 && (static_cast<unsigned char>(in[cut]) & 0xc0) == 0x80)
            --cut;
        in = in.first(cut);
        *truncated = true;
    }
    QByteArray out;
    out.reserve(in.size());
    std::vector<QByteArrayView> open;
    int elements = 0;
    qsizetype copied = 0;
    qsizetype i = 0;
    const qsizetype n = in.size();
    while (i < n) {
        const qsizetype lt = in.indexOf('<', i);
        if (lt < 0 || lt + 1 >= n)
            break;
        const char next = in[lt + 1];
        if (next == '!') {
            if (in.sliced(lt).startsWith("<!--")) {
                i = commentEnd(in, lt);
            } else {
                const qsizetype close = in.indexOf('>', lt + 2);
                i = close < 0 ? n : close + 1;
            }
            continue;
        }
        const bool isEnd = next == '/';
        const qsizetype nameStart = lt + (isEnd ? 2 : 1);
        if (nameStart >= n || !isAsciiAlpha(in[nameStart])) {
            i = lt + 1;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && !isTagSpace(in[nameEnd]) && in[nameEnd] != '/' && in[nameEnd] != '>')
            ++nameEnd;
        const QByteArrayView name = in.sliced(nameStart, nameEnd - nameStart);
        const qsizetype end = tagEnd(in, nameEnd);
        if (isEnd) {
            // Closes the nearest open element of that name, as long as it is not far down.
            const auto depth = qsizetype(open.size());
            for (qsizetype k = depth - 1; k >= std::max<qsizetype>(0, depth - 16); --k) {
                if (open[std::size_t(k)].compare(name, Qt::CaseInsensitive) == 0) {
                    open.resize(std::size_t(k));
                    break;
                }
            }
            i = end;
            continue;
        }
        ++elements;
        const bool deepens = !keepsDepth(name) && !isRawText(name) && !nameIs(name, {"plaintext"});
        if (elements > kMaxElements || (deepens && open.size() >= std::size_t(kMaxNesting))) {
            out.append(in.sliced(copied, lt - copied));
            copied = end;
            *truncated = true;
            i = end;
            continue;
        }
        if (deepens)
            open.push_back(name);
        i = end;
        if (nameIs(name, {"plaintext"}))
            break;
        if (isRawText(name)) {
            const qsizetype close = findEndTag(in, end, name);
            i = close < 0 ? n : close;
        }
    }
    if (copied == 0)
        out = in.toByteArray();
    else
        out.append(in.sliced(copied));
    dropControls(out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// noscript as a browser reads it.
//
// The parser works as one with scripting off, to which a noscript holds markup. A browser runs
// scripts, and to it a noscript holds raw text up to the first </noscript>, whatever that text
// looks like. Where the two differ, the browser's reading is the one the publisher saw: a
// noscript that leaves a paragraph open (<noscript><p>Enable scripts</noscript>) would otherwise
// keep the rest of the article inside it and take it away with it. So the text of every
// noscript that the parse put in HTML content is taken out of the markup, as a browser's
// tokenizer passes over it, and the markup is parsed again. The parse itself tells which
// noscripts are HTML ones: inside SVG or MathML a noscript is an ordinary foreign element.

// Each pass empties the noscripts the previous parse found; what the emptied text hid (a
// noscript inside an unclosed textarea of an earlier one's text) shows in the next parse.
constexpr int kMaxNoscriptPasses = 4;

struct ByteRange
{
    qsizetype from;
    qsizetype to;
};

// The text of every HTML noscript element of the parse that still has any, in order, none inside
// another.
std::vector<ByteRange> noscriptTexts(const GumboNode *root, QByteArrayView input)
{
    std::vector<ByteRange> found;
    std::vector<const GumboNode *> pending{root};
    while (!pending.empty()) {
        const GumboNode *node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement &element = node->v.element;
        const GumboStringPiece &tag = element.original_tag;
        const qsizetype at = tag.data ? tag.data - input.data() : -1;
        if (element.tag == GUMBO_TAG_NOSCRIPT && element.tag_namespace == GUMBO_NAMESPACE_HTML && tag.length > 0
            && at >= 0 && at + qsizetype(tag.length) <= input.size()) {
            const qsizetype from = at + qsizetype(tag.length);
            const qsizetype end = findEndTag(input, from, "noscript");
            const qsizetype to = end < 0 ? input.size() : end;
            if (to > from)
                found.push_back({from, to});
        }
        for (unsigned i = element.children.length; i-- > 0;)
            pending.push_back(static_cast<const GumboNode *>(element.children.data[i]));
    }
    // A table moves what it cannot hold in front of itself, so the tree's order is not always the
    // markup's.
    std::sort(found.begin(), found.end(), [](const ByteRange &a, const ByteRange &b) { return a.from < b.from; });
    std::vector<ByteRange> outermost;
    for (const ByteRange &range : found) {
        if (outermost.empty() || range.from >= outermost.back().to)
            outermost.push_back(range);
    }
    return outermost;
}

QByteArray without(const QByteArray &input, const std::vector<ByteRange> &ranges)
{
    QByteArray out;
    out.reserve(input.size());
    qsizetype kept = 0;
    for (const ByteRange &range : ranges) {
        out.append(input.constData() + kept, range.from - kept);
        kept = range.to;
    }
    out.append(input.constData() + kept, input.size() - kept);
    return out;
}

// ---------------------------------------------------------------------------------------------
// From the parse tree to the document.

enum class Treat {
    Drop, // gone with everything inside
    Inline, // its content flows on; the element itself means nothing here
    Block, // its content starts and ends a block; no look of its own
    Paragraph,
    Heading2,
    Heading3,
    List,
    ListItem,
    Quote,
    Figure,
    Caption,
    Pre,
    Rule,
    Image,
    LineBreak,
    WordBreak,
    Link,
    Style, // inline formatting
    InlineQuote, // <q>: its text in quotation marks
};

struct Treatment
{
    Treat treat;
    std::uint16_t style = 0;
};

Treatment treatmentOf(const GumboElement &element)
{
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return {Treat::Drop}; // SVG, MathML and whatever they hold
    switch (element.tag) {
    case GUMBO_TAG_P:
        return {Treat::Paragraph};
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
        return {Treat::Heading2};
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        return {Treat::Heading3};
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_DIR:
        return {Treat::List};
    case GUMBO_TAG_LI:
        return {Treat::ListItem};
    case GUMBO_TAG_BLOCKQUOTE:
        return {Treat::Quote};
    case GUMBO_TAG_FIGURE:
        return {Treat::Figure};
    case GUMBO_TAG_FIGCAPTION:
        return {Treat::Caption};
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
        return {Treat::Pre};
    case GUMBO_TAG_HR:
        return {Treat::Rule};
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE:
        return {Treat::Image};
    case GUMBO_TAG_BR:
        return {Treat::LineBreak};
    case GUMBO_TAG_WBR:
        return {Treat::WordBreak};
    case GUMBO_TAG_A:
        return {Treat::Link};
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
        return {Treat::Style, Bold};
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_VAR:
        return {Treat::Style, Italic};
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
        return {Treat::Style, Underline};
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL:
        return {Treat::Style, Strike};
    case GUMBO_TAG_SUB:
        return {Treat::Style, Sub};
    case GUMBO_TAG_SUP:
        return {Treat::Style, Sup};
    case GUMBO_TAG_SMALL:
        return {Treat::Style, Small};
    case GUMBO_TAG_MARK:
        return {Treat::Style, Mark};
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_TT:
        return {Treat::Style, Code};
    case GUMBO_TAG_Q:
        return {Treat::InlineQuote};
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_MULTICOL:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
        return {Treat::Block};
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP:
        // A select or datalist goes with all it holds, so an option met here stands outside
        // one: a browser shows it as a line of text, with whatever the parser put inside it
        // (its end tag is optional, so an unclosed one holds the rest of the article).
        return {Treat::Block};
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_ACRONYM:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_BLINK:
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_RUBY:
    case GUMBO_TAG_RB:
    case GUMBO_TAG_RT:
    case GUMBO_TAG_RTC:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_SPACER:
    case GUMBO_TAG_NEXTID:
        return {Treat::Inline};
    case GUMBO_TAG_UNKNOWN: {
        // Elements this parser has no name for; those that hide or embed things go.
        GumboStringPiece tag = element.original_tag;
        gumbo_tag_from_original_text(&tag);
        if (nameIs(QByteArrayView(tag.data, qsizetype(tag.length)),
                   {"dialog", "portal", "fencedframe", "selectlist", "selectmenu", "search", "slot"}))
            return {Treat::Drop};
        return {Treat::Inline};
    }
    default:
        // Everything else the parser names: document metadata, scripts, styles, templates,
        // noscript, frames, objects, embeds, media, canvas, maps, forms and their controls.
        return {Treat::Drop};
    }
}

QString attribute(const GumboElement &element, const char *name)
{
    const GumboAttribute *found = gumbo_get_attribute(&element.attributes, name);
    return found ? QString::fromUtf8(found->value) : QString();
}

// A size attribute as a browser reads it: leading digits, 0 when there are none.
int sizeAttribute(const GumboElement &element, const char *name)
{
    const QString text = attribute(element, name).trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && digits < 6 && text[digits].isDigit() && text[digits].unicode() < 128)
        ++digits;
    return std::min(text.left(digits).toInt(), 10'000);
}

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Characters that mean nothing to a reader and could only disturb the layout.
bool isInvisibleControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

class Builder
{
public:
    explicit Builder(ArticleDocument &document, const QUrl &base)
        : m_document(document)
        , m_base(base)
    {
    }

    void run(const GumboNode *root);

private:
    // What an element changed, put back when it ends.
    struct Frame
    {
        const GumboNode *node;
        unsigned next = 0;
        Treat treat = Treat::Inline;
        std::uint16_t styles = 0;
        int link = -1;
        BlockKind kind = BlockKind::Text;
        int preDepth = 0;
        std::uint8_t listDepth = 0;
        std::uint8_t quoteDepth = 0;
        std::uint16_t box = 0;
        qsizetype blocksAtStart = 0;
        int keptChildren = 0;
    };

    bool enter(Frame &parent, const GumboNode *node, Frame &frame);
    void leave(const Frame &frame);
    void restore(const Frame &frame);

    void openBox(std::uint16_t box);
    void closeBox(const Frame &frame);
    Block &block();
    void endBlock();
    void text(const char *utf8);
    void append(QStringView chars);
    void lineBreak();
    void image(const GumboElement &element);
    void rule();
    bool full() const { return m_document.blocks.size() >= kMaxBlocks; }

    ArticleDocument &m_document;
    QUrl m_base;
    // The inline state where the next text goes.
    std::uint16_t m_styles = 0;
    int m_link = -1;
    BlockKind m_kind = BlockKind::Text;
    int m_preDepth = 0;
    std::uint8_t m_listDepth = 0;
    std::uint8_t m_quoteDepth = 0;
    // Boxes opened since the last block began; they belong to the next one.
    std::uint16_t m_pendingOpens = 0;
    bool m_inBlock = false;
    bool m_pendingSpace = false;
};

void Builder::run(const GumboNode *root)
{
    // Iterative, so that nesting costs heap rather than stack.
    std::vector<Frame> stack;
    stack.push_back(Frame{root});
    stack.back().treat = Treat::Block;
    while (!stack.empty() && !full()) {
        Frame &top = stack.back();
        const GumboVector &children =
            top.node->type == GUMBO_NODE_DOCUMENT ? top.node->v.document.children : top.node->v.element.children;
        if (top.next >= children.length) {
            leave(top);
            stack.pop_back();
            continue;
        }
        const auto *child = static_cast<const GumboNode *>(children.data[top.next++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
            text(child->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT: {
            Frame frame{child};
            if (enter(top, child, frame))
                stack.push_back(frame);
            break;
        }
        default:
            // Comments, CDATA and templates show nothing.
            break;
        }
    }
    if (full())
        m_document.truncated = true;
    endBlock();
}

bool Builder::enter(Frame &parent, const GumboNode *node, Frame &frame)
{
    const GumboElement &element = node->v.element;
    const Treatment treatment = treatmentOf(element);
    if (treatment.treat == Treat::Drop)
        return false;
    const bool firstChild = parent.keptChildren++ == 0;

    frame.treat = treatment.treat;
    frame.styles = m_styles;
    frame.link = m_link;
    frame.kind = m_kind;
    frame.preDepth = m_preDepth;
    frame.listDepth = m_listDepth;
    frame.quoteDepth = m_quoteDepth;

    const bool inPre = m_preDepth > 0;
    switch (treatment.treat) {
    case Treat::Image:
        image(element);
        return false;
    case Treat::Rule:
        rule();
        return false;
    case Treat::LineBreak:
        lineBreak();
        return false;
    case Treat::WordBreak:
        append(u"\u200b");
        return false;
    case Treat::Inline:
        break;
    case Treat::Style:
        m_styles |= treatment.style;
        break;
    case Treat::InlineQuote:
        append(u"\u201c");
        break;
    case Treat::Link: {
        const QUrl target = linkTarget(attribute(element, "href"), m_base);
        if (target.isValid()) {
            m_link = int(m_document.links.size());
            m_document.links.append(target);
        }
        break;
    }
    default:
        // Block-level. Inside preformatted text everything flows on as part of it.
        if (inPre)
            break;
        endBlock();
        frame.blocksAtStart = m_document.blocks.size();
        switch (treatment.treat) {
        case Treat::Paragraph:
            // A paragraph that comes first in its container has no space above it.
            frame.box = ParagraphBox;
            if (!firstChild)
                openBox(ParagraphBox);
            break;
        case Treat::Heading2:
            frame.box = Heading2Box;
            openBox(Heading2Box);
            m_kind = BlockKind::Heading2;
            break;
        case Treat::Heading3:
            frame.box = Heading3Box;
            openBox(Heading3Box);
            m_kind = BlockKind::Heading3;
            break;
        case Treat::List:
            frame.box = ListBox;
            openBox(ListBox);
            m_listDepth = std::uint8_t(std::min(255, m_listDepth + 1));
            break;
        case Treat::ListItem:
            frame.box = ListItemBox;
            openBox(ListItemBox);
            break;
        case Treat::Quote:
            frame.box = QuoteBox;
            openBox(QuoteBox);
            m_quoteDepth = std::uint8_t(std::min(255, m_quoteDepth + 1));
            break;
        case Treat::Figure:
            frame.box = FigureBox;
            openBox(FigureBox);
            break;
        case Treat::Caption:
            frame.box = CaptionBox;
            openBox(CaptionBox);
            m_kind = BlockKind::Caption;
            break;
        case Treat::Pre:
            frame.box = PreBox;
            openBox(PreBox);
            m_kind = BlockKind::Preformatted;
            ++m_preDepth;
            break;
        default:
            break;
        }
        break;
    }
    return true;
}

void Builder::leave(const Frame &frame)
{
    switch (frame.treat) {
    case Treat::InlineQuote:
        append(u"\u201d");
        break;
    case Treat::Inline:
    case Treat::Style:
    case Treat::Link:
        break;
    default:
        if (frame.preDepth > 0)
            break; // flowed on inside preformatted text
        endBlock();
        closeBox(frame);
        break;
    }
    restore(frame);
}

void Builder::restore(const Frame &frame)
{
    m_styles = frame.styles;
    m_link = frame.link;
    m_kind = frame.kind;
    m_preDepth = frame.preDepth;
    m_listDepth = frame.listDepth;
    m_quoteDepth = frame.quoteDepth;
}

void Builder::openBox(std::uint16_t box)
{
    m_pendingOpens |= box;
}

void Builder::closeBox(const Frame &frame)
{
    // An element that left no block behind has nothing to close; its opening margin, if still
    // pending, simply joins the next block's.
    if (frame.box && m_document.blocks.size() > frame.blocksAtStart)
        m_document.blocks.last().closes |= frame.box;
}

Block &Builder::block()
{
    if (!m_inBlock) {
        Block next;
        next.kind = m_kind;
        next.listDepth = m_listDepth;
        next.quoteDepth = m_quoteDepth;
        next.opens = m_pendingOpens;
        m_pendingOpens = 0;
        m_document.blocks.append(std::move(next));
        m_inBlock = true;
        m_pendingSpace = false;
    }
    return m_document.blocks.last();
}

void Builder::endBlock()
{
    if (!m_inBlock)
        return;
    m_inBlock = false;
    m_pendingSpace = false;
    Block &last = m_document.blocks.last();
    QString &text = last.text;
    if (last.kind != BlockKind::Preformatted) {
        qsizetype keep = text.size();
        while (keep > 0 && text[keep - 1] == u' ')
            --keep;
        // A break at the very end of a block makes no empty line.
        if (keep > 0 && text[keep - 1] == QChar::LineSeparator)
            --keep;
        text.truncate(keep);
    } else if (text.endsWith(QChar::LineSeparator)) {
        text.chop(1);
    }
    for (qsizetype i = last.spans.size() - 1; i >= 0; --i) {
        Span &span = last.spans[i];
        span.length = int(std::min<qsizetype>(span.length, text.size() - span.start));
        if (span.length <= 0)
            last.spans.removeAt(i);
    }
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\u200b'; })) {
        // Nothing to show: whatever it opened passes on to the next block.
        m_pendingOpens |= last.opens;
        m_document.blocks.removeLast();
    }
}

void Builder::text(const char *utf8)
{
    const QString decoded = QString::fromUtf8(utf8);
    if (m_preDepth > 0) {
        QString kept;
        kept.reserve(decoded.size());
        for (QChar c : decoded) {
            if (c == u'\n')
                kept.append(QChar::LineSeparator);
            else if (c == u'\t' || !isInvisibleControl(c.unicode()))
                kept.append(c);
        }
        append(kept);
        return;
    }
    // Runs of white space read as one space; append() decides whether it shows.
    QString words;
    words.reserve(decoded.size());
    for (QChar c : decoded) {
        if (isHtmlSpace(c) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            if (words.isEmpty())
                m_pendingSpace = true;
            else if (words.back() != u' ')
                words.append(u' ');
            continue;
        }
        if (!isInvisibleControl(c.unicode()))
            words.append(c);
    }
    const bool trailingSpace = !words.isEmpty() && words.back() == u' ';
    if (trailingSpace)
        words.chop(1);
    append(words);
    if (trailingSpace)
        m_pendingSpace = true;
}

void Builder::append(QStringView chars)
{
    if (chars.isEmpty())
        return;
    // A new block drops the space that was waiting: no block starts with one.
    Block &target = block();
    QString &text = target.text;
    if (m_pendingSpace && !text.isEmpty() && text.back() != u' ' && text.back() != QChar::LineSeparator)
        text.append(u' ');
    m_pendingSpace = false;
    const auto start = int(text.size());
    text.append(chars);
    if (m_styles == 0 && m_link < 0)
        return;
    if (!target.spans.isEmpty()) {
        Span &last = target.spans.last();
        if (last.styles == m_styles && last.link == m_link && last.start + last.length == start) {
            last.length += int(chars.size());
            return;
        }
    }
    target.spans.append(Span{start, int(chars.size()), m_styles, m_link});
}

void Builder::lineBreak()
{
    m_pendingSpace = false;
    append(QStringView(u"\u2028"));
}

void Builder::image(const GumboElement &element)
{
    Image picture;
    picture.url = imageSource(attribute(element, "src"), m_base);
    QString alt;
    for (QChar c : attribute(element, "alt")) {
        if (isHtmlSpace(c) || isInvisibleControl(c.unicode())) {
            if (!alt.isEmpty() && alt.back() != u' ')
                alt.append(u' ');
        } else {
            alt.append(c);
        }
    }
    picture.alt = alt.trimmed().left(kMaxAltLength);
    picture.width = sizeAttribute(element, "width");
    picture.height = sizeAttribute(element, "height");

    // A picture stands on its own line, whatever it sits in.
    endBlock();
    Block &figure = block();
    figure.kind = BlockKind::Image;
    figure.image = int(m_document.images.size());
    figure.link = m_link;
    m_document.images.append(std::move(picture));
    m_inBlock = false;
    m_pendingSpace = false;
}

void Builder::rule()
{
    endBlock();
    openBox(RuleBox);
    Block &line = block();
    line.kind = BlockKind::Rule;
    line.closes |= RuleBox;
    m_inBlock = false;
}

// Text of an address as a browser reads it: no leading or trailing controls or spaces, and no
// tab or line break anywhere.
QString cleanAddress(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (QChar c : raw) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        out.append(c);
    }
    qsizetype first = 0;
    while (first < out.size() && out[first].unicode() <= 0x20)
        ++first;
    qsizetype last = out.size();
    while (last > first && out[last - 1].unicode() <= 0x20)
        --last;
    return out.mid(first, last - first);
}

// The scheme an address starts with, lower-cased, or empty for a relative address.
QString schemeOf(const QString &address)
{
    if (address.isEmpty() || !(address[0].unicode() < 128 && address[0].isLetter()))
        return {};
    for (qsizetype i = 1; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == u':')
            return address.left(i).toLower();
        const bool schemeChar = c.unicode() < 128 && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.');
        if (!schemeChar)
            return {};
    }
    return {};
}

QUrl resolveAddress(const QString &raw, const QUrl &base, std::initializer_list<QStringView> schemes)
{
    const QString address = cleanAddress(raw);
    if (address.isEmpty() || address.startsWith(u'#'))
        return {};
    QUrl url;
    if (schemeOf(address).isEmpty()) {
        const bool webBase =
            base.isValid() && (base.scheme() == u"http" || base.scheme() == u"https") && !base.host().isEmpty();
        if (!webBase)
            return {};
        url = base.resolved(QUrl(address, QUrl::TolerantMode));
    } else {
        url = QUrl(address, QUrl::TolerantMode);
    }
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (std::none_of(schemes.begin(), schemes.end(), [&](QStringView allowed) { return scheme == allowed; }))
        return {};
    if (scheme == u"mailto")
        return url.path().isEmpty() ? QUrl() : url;
    if (url.host().isEmpty())
        return {};
    return url;
}

// The parse, or nothing when it overran the pool's limits. Kept apart so that no object with a
// destructor lives between setjmp and the parser, which may leave through longjmp.
GumboOutput *parseWithin(ParsePool &pool, const GumboOptions &options, const QByteArray &input)
{
    if (setjmp(pool.abort) != 0)
        return nullptr;
    return gumbo_parse_with_options(&options, input.constData(), std::size_t(input.size()));
}

} // namespace

QString ArticleDocument::plainText() const
{
    QString out;
    for (const Block &block : blocks) {
        if (!out.isEmpty())
            out.append(u'\n');
        if (block.kind == BlockKind::Image)
            out.append(images[block.image].alt);
        else if (block.kind != BlockKind::Rule)
            out.append(block.text);
    }
    return out;
}

ArticleDocument sanitise(QByteArrayView utf8Html, const QUrl &base)
{
    ArticleDocument document;
    QByteArray input = limitMarkup(utf8Html, &document.truncated);

    // Every pass of one article draws on the same processor time.
    const double deadline = ParsePool::deadlineAfter(ParsePool::kMaxCpuSeconds);
    for (int pass = 1;; ++pass) {
        ParsePool pool(deadline);
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &ParsePool::allocate;
        options.deallocator = &ParsePool::deallocate;
        options.userdata = &pool;
        options.max_errors = 0;
        options.fragment_context = GUMBO_TAG_BODY;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;

        GumboOutput *output = parseWithin(pool, options, input);
        if (!output) {
            document.truncated = true;
            return document;
        }
        if (pass < kMaxNoscriptPasses) {
            if (const std::vector<ByteRange> hidden = noscriptTexts(output->root, input); !hidden.empty()) {
                input = without(input, hidden);
                continue;
            }
        }
        Builder(document, base).run(output->root);
        // The pool takes the whole tree with it; gumbo_destroy_output is not needed.
        return document;
    }
}

ArticleDocument sanitise(const QString &html, const QUrl &base)
{
    return sanitise(QByteArrayView(html.toUtf8()), base);
}

QUrl linkTarget(const QString &href, const QUrl &base)
{
    return resolveAddress(href, base, {u"http", u"https", u"mailto"});
}

QUrl imageSource(const QString &src, const QUrl &base)
{
    return resolveAddress(src, base, {u"http", u"https"});
}

void sanitiseInBackground(QString html, QUrl base, QObject *context, SanitiseDone done, SanitiseDone beginning)
{
    const auto deliver = [](QPointer<QObject> receiver, SanitiseDone then, ArticleDocument document) {
        host::postBack(std::move(receiver),
                       [then = std::move(then),
                        document = std::make_shared<const ArticleDocument>(std::move(document))] { then(document); });
    };
    host::runOnPool(
        context,
        [html = std::move(html), base = std::move(base), guard = QPointer<QObject>(context),
         beginning = std::move(beginning), deliver] {
            if (beginning && html.size() >= kBeginningAfter) {
                // Cut before a tag, never inside one (or inside a character).
                const qsizetype cut = html.lastIndexOf(u'<', kBeginningChars);
                if (cut > 0)
                    deliver(guard, beginning, sanitise(html.left(cut), base));
            }
            return std::make_shared<const ArticleDocument>(sanitise(html, base));
        },
        [done = std::move(done)](std::shared_ptr<const ArticleDocument> document) { done(std::move(document)); });
}

} // namespace veltroa::views::article
