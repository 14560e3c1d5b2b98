// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "options.h"

#include <memory>

namespace veltroa::devservice {

// The local stand-in service: the seventeen operations of the wire protocol over plain HTTP,
// the fault controls, and their shared state.
class DevService final
{
public:
    explicit DevService(const Options &options); // throws AccountError for an unusable database
    ~DevService();
    DevService(const DevService &) = delete;
    DevService &operator=(const DevService &) = delete;

    // Binds the listening socket; returns the port, or -1 when it cannot be bound.
    int bind();
    // Serves until stop(); returns false when serving could not start.
    bool run();
    // Safe from any thread: releases hung requests and stops serving.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace veltroa::devservice
