#pragma once

class QWidget;

namespace seasonal {

class SnowCap;

// Lays a cap of snow over the view's top edge while the winter look is on,
// following the season as it changes. The view must already have its parent.
SnowCap *capInSeason(QWidget *view, int seed, double depth, double sideInset);

} // namespace seasonal
