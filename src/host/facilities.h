#pragma once

namespace veltroa::host {

class Clock;
class HttpClient;
class KeyValueStore;
class NotificationService;
class SecretStore;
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
};

} // namespace veltroa::host
