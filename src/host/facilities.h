// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace veltroa::host {

class Clock;
class DiskCache;
class FileChooser;
class HttpClient;
class ImageLoader;
class KeyValueStore;
class NotificationService;
class SecretStore;
class StatusIcon;
class UrlOpener;

// The host's facilities, created once in main() and handed down. Tests put their own in.
struct Facilities
{
    UrlOpener &opener;
    HttpClient &http;
    NotificationService &notifications;
    KeyValueStore &store;
    SecretStore &secrets;
    Clock &clock;
    // Pictures inside articles; none means pictures show their alt text only.
    ImageLoader *images = nullptr;
    // The last answers shown, kept for the next start; none keeps nothing.
    DiskCache *cache = nullptr;
    // Picks files to export to and import from; none offers neither.
    FileChooser *files = nullptr;
    // The icon in the desktop's status area; none where the application never shows one.
    StatusIcon *statusIcon = nullptr;
};

} // namespace veltroa::host
