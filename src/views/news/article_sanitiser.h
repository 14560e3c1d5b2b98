// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "views/news/article_document.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace veltroa::views::article {

// Limits that keep a hostile article from costing unbounded time or memory. Past them the
// input is cut (or, for nesting and element count, the extra tags are left out) and the
// document says it was truncated.
inline constexpr qsizetype kMaxInputBytes = 8 * 1024 * 1024;
inline constexpr int kMaxNesting = 256;
inline constexpr int kMaxElements = 150'000;
inline constexpr qsizetype kMaxBlocks = 200'000;
inline constexpr qsizetype kMaxAltLength = 500;

// Parses an HTML fragment with the HTML5 algorithm, a noscript holding raw text as to a browser
// that runs scripts, and keeps only what the allow-list names: paragraphs, headings, links,
// lists, block quotes, figures and captions, pictures, preformatted text, code, rules and inline
// formatting. Everything else goes with its content (scripts, styles, forms and their controls,
// frames, objects, embeds, SVG, MathML, meta, base, link, templates, noscript, …) or leaves only
// its text (div, span, tables, an option outside a select, unknown elements). No attribute is
// kept but a link's address and a picture's address, alt text and size. Relative addresses
// resolve against `base` (the story's own page); with no http(s) base they are dropped.
ArticleDocument sanitise(QByteArrayView utf8Html, const QUrl &base = {});
ArticleDocument sanitise(const QString &html, const QUrl &base = {});

// A link's address as the reader may open it: http, https or mailto, absolute, after the
// cleaning a browser does (surrounding spaces and control characters, tabs and line breaks
// anywhere). Empty when the address is anything else.
QUrl linkTarget(const QString &href, const QUrl &base = {});
// A picture's address: http or https, absolute. Empty for data:, javascript: and the rest.
QUrl imageSource(const QString &src, const QUrl &base = {});

using SanitiseDone = std::function<void(std::shared_ptr<const ArticleDocument>)>;
// sanitise() on a worker thread; `done` runs later on the calling (UI) thread with the whole
// document, and only while `context` exists. For a body of kBeginningAfter characters or more,
// `beginning` (when given) runs first with the document of about its first kBeginningChars
// characters (cut before a tag), so that the first screens can show while the rest is read.
inline constexpr qsizetype kBeginningChars = 16 * 1024;
inline constexpr qsizetype kBeginningAfter = 16 * kBeginningChars;
void sanitiseInBackground(QString html, QUrl base, QObject *context, SanitiseDone done, SanitiseDone beginning = {});

} // namespace veltroa::views::article
