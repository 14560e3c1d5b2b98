// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace veltroa::screenshots {

// Saves widget, rendered at devicePixelRatio, as <out>/<name>.png (and @2x when asked).
class Gallery
{
public:
    virtual ~Gallery() = default;
    virtual void save(const QString &name, QWidget *widget) = 0;
};

using Scene = std::function<void(Gallery &)>;

// Each file of this folder registers its scenes with a static Registration.
struct Registration
{
    Registration(const char *group, Scene scene);
};

// Runs the scenes of one group into gallery (for scenes that show others in another theme).
void runScenes(const char *group, Gallery &gallery);

} // namespace veltroa::screenshots
