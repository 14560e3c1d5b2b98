#pragma once

namespace veltroa::host {
class Clock;
class KeyValueStore;
class NotificationService;
class SecretStore;
class UrlOpener;
}

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::views {

// What a view may use, handed in by the frame. Views reach the service only through
// ServiceClient, and never hold an HttpClient.
struct ViewContext
{
    service::ServiceClient &service;
    host::KeyValueStore &store;
    host::SecretStore &secrets;
    host::Clock &clock;
    host::UrlOpener &opener;
    host::NotificationService &notifications;
};

} // namespace veltroa::views
