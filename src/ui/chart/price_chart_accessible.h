#pragma once

namespace veltroa::ui {

class PriceChart;

// Gives every PriceChart an accessible interface of role Chart whose one child, while the crosshair
// is shown, is the point under it, named with its time and value. Installed once per process.
void installPriceChartAccessibility();
// Tells assistive technology that the crosshair moved: the point child takes the focus.
void notifyCrosshairMoved(PriceChart *chart);

} // namespace veltroa::ui
