// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace veltroa::ui {

class PriceChart;

// Gives every PriceChart an accessible interface of role Chart with these children: the price
// scale and the time scale, each named and described by the labels it shows, and, while the
// crosshair is shown, the point under it, named with its time and value. Installed once per process.
void installPriceChartAccessibility();
// Tells assistive technology that the crosshair moved: the point child takes the focus.
void notifyCrosshairMoved(PriceChart *chart);

} // namespace veltroa::ui
