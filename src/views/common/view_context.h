// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace veltroa::host {
class Clock;
class FileChooser;
class ImageLoader;
class KeyValueStore;
class NotificationService;
class SecretStore;
class StatusIcon;
class UrlOpener;
}

namespace veltroa::alerts {
class AlertEngine;
}

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::state {
class AccountSession;
class PriceStore;
}

namespace veltroa::views {

class CsvImportRuns;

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
    // Who is signed in; the same session for every view, for the whole run.
    state::AccountSession &session;
    // The one source of prices: views subscribe to the symbols they show.
    state::PriceStore &prices;
    // The one alert engine of the frame; views that change what it checks restart it. Absent
    // only where no frame runs one.
    alerts::AlertEngine *alerts = nullptr;
    // Fetches the pictures of article bodies; none shows their alt text instead.
    host::ImageLoader *images = nullptr;
    // Picks the files of exports and imports; none hides those actions.
    host::FileChooser *files = nullptr;
    // The icon in the desktop's status area, when the host has one.
    host::StatusIcon *statusIcon = nullptr;
    // Carries an import on when the view that began it goes; none: it goes with the view.
    CsvImportRuns *imports = nullptr;
};

} // namespace veltroa::views
