// The figures of `./dev bench reports`.
#pragma once

namespace ovra::reports {

// Prints reports.render_ratio and reports.growth, with the times behind them.
void MeasureRendering();

}  // namespace ovra::reports
