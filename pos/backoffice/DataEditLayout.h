#pragma once

#include "form/Controls.h"

#include <optional>

namespace br {

// How the database editor's table windows lay out their grids when resized:
// one rule per kind of window, taking the window's size in twips and the
// grids' places as they stand, giving the new places. Nothing changes while
// the window is minimised; each rule acts only past its limits (strict
// comparisons); sizes are computed in floating point and clamped at 0, so a
// window too small for a rule gives an empty grid, never a negative one.
struct TableWindowSize
{
    double width = 0;  // W, twips
    double height = 0; // H, twips
    bool minimised = false;
    // The window's left edge from the left of the frame's work area (the
    // tax-code window's rule reads it).
    double leftInFrame = 0;
};

struct GridPlaces
{
    TwipRect fg;
    std::optional<TwipRect> fg2;
    bool operator==(const GridPlaces &) const = default;
};

// Customers, bar codes, salespeople and the price matrix: past W 500 the
// grid is W - 500 wide; past H 6000 it is H - 1500 high.
GridPlaces resizeSingleGridWindow(const TableWindowSize &size, GridPlaces places);
// Products: past W 500 both grids W - 500 wide; past H 1000 the products
// grid H - H/3 high, the price matrix H/4 - 1000 high, 100 below it.
GridPlaces resizeProductsWindow(const TableWindowSize &size, GridPlaces places);
// Sales: past W 500 both grids W - 500 wide; past H 1001 the sales grid
// H - H/2 high and the lines grid 100 below it, down to the window's bottom
// edge (so its last rows and scroll bar stay in sight).
GridPlaces resizeSalesWindow(const TableWindowSize &size, GridPlaces places);
// Tax codes: past W 1050 the grid is W - 800 wide; past H 1500 it is
// H - 1500 high; a window more than 100 from the frame's left puts the
// grid's left edge at 140.
GridPlaces resizeTaxWindow(const TableWindowSize &size, GridPlaces places);

} // namespace br
