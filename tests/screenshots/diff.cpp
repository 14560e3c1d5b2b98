// SPDX-License-Identifier: Apache-2.0
// Compares two folders of screenshots picture by picture: which differ, in how many pixels, by how
// much at most, and where. For each differing pair it writes <out>/<name>.png: the old picture
// dimmed, with the differing pixels in red.
// Usage: veltroa-screenshot-diff <old folder> <new folder> [<out folder>]
// Exit status: 0 when every picture is identical, 1 when some differ or are missing.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRect>

#include <cstdio>
#include <cstdlib>

namespace {

// The outcome for one pair of pictures. box encloses the differing pixels and stays null while
// pixels is 0, so it has a meaning only when something differs.
struct Difference
{
    int pixels = 0;
    int maxDelta = 0;
    QRect box;
};

// Walks both pictures by the size of a and reads each pixel as a QRgb. All three images must
// therefore have the same size and 32 bits per pixel, which main sees to before calling.
Difference compare(const QImage &a, const QImage &b, QImage *marked)
{
    Difference difference;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(marked->scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The largest of the four channel differences, not their sum: (10, 20, 30) against
            // (12, 15, 30) with equal alpha gives 5.
            const int delta =
                std::max({std::abs(qRed(rowA[x]) - qRed(rowB[x])), std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                          std::abs(qBlue(rowA[x]) - qBlue(rowB[x])), std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]))});
            if (delta == 0) {
                out[x] = qRgb(qRed(rowA[x]) / 3, qGreen(rowA[x]) / 3, qBlue(rowA[x]) / 3);
                continue;
            }
            out[x] = qRgb(255, 0, 0);
            ++difference.pixels;
            difference.maxDelta = std::max(difference.maxDelta, delta);
            // Uniting with a null rectangle gives the other one, so the first differing pixel
            // starts the box. Pixels (3, 4) and (7, 2) make it x 3..7, y 2..4.
            difference.box |= QRect(x, y, 1, 1);
        }
    }
    return difference;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Qt has already taken out its own options, such as -platform; mid(1) drops the program name.
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: veltroa-screenshot-diff <old folder> <new folder> [<out folder>]\n");
        return 2;
    }
    const QDir before(args[0]);
    const QDir after(args[1]);
    const QString out = args.size() > 2 ? args[2] : QString();
    if (!out.isEmpty())
        QDir().mkpath(out);

    int differing = 0;
    const QStringList names = before.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QImage a = QImage(before.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(after.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        // A file that is absent or cannot be read loads as a null image, and the conversion keeps
        // it null.
        if (b.isNull()) {
            std::printf("%-40s missing in %s\n", qPrintable(name), qPrintable(args[1]));
            ++differing;
            continue;
        }
        if (a.size() != b.size()) {
            std::printf("%-40s size %dx%d -> %dx%d\n", qPrintable(name), a.width(), a.height(), b.width(), b.height());
            ++differing;
            continue;
        }
        // Starts with undefined pixels, which is fine because compare writes every one of them.
        QImage marked(a.size(), QImage::Format_RGB32);
        const Difference difference = compare(a, b, &marked);
        if (difference.pixels == 0) {
            std::printf("%-40s identical\n", qPrintable(name));
            continue;
        }
        ++differing;
        const QRect &box = difference.box;
        // Starting with 100.0 keeps the division in floating point: 2048 pixels of 1280x800 print
        // as 0.200%. The right and bottom of a QRect are inclusive, so the ranges name real
        // pixels.
        std::printf("%-40s %7d pixels differ (%.3f%%), at most %3d per channel, within x %d..%d y %d..%d\n",
                    qPrintable(name), difference.pixels, 100.0 * difference.pixels / (a.width() * a.height()),
                    difference.maxDelta, box.left(), box.right(), box.top(), box.bottom());
        if (!out.isEmpty())
            marked.save(out + u'/' + name);
    }
    // Pictures found only in the new folder are listed without raising differing, so they alone
    // leave the status at 0.
    for (const QString &name : after.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        if (!before.exists(name))
            std::printf("%-40s new\n", qPrintable(name));
    }
    return differing == 0 ? 0 : 1;
}
