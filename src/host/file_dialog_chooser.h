// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/file_chooser.h"

namespace veltroa::host {

// The platform's file dialog (the portal's where there is one), opened window-modal over the active
// window and never run in a loop of its own.
class DialogFileChooser final : public FileChooser
{
public:
    void chooseToOpen(const FileChoice &choice, QObject *context, Done done) override;
    void chooseToSave(const FileChoice &choice, QObject *context, Done done) override;
};

} // namespace veltroa::host
