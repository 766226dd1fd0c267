/*
 * Pure arithmetic from a window's size to its grids' rectangles: the places come in by value, the
 * fields a rule covers are overwritten and the rest go back as they came. Width and height are
 * tested separately, so a window can be past one limit and not the other.
 */
#include "backoffice/DataEditLayout.h"

#include <algorithm>
#include <cmath>

namespace br {

namespace {

int twips(double value)
{
    // The clamp comes before the rounding: -250.0 gives 0 and 666.67 gives 667.
    return int(std::lround(std::max(value, 0.0)));
}

void setWidths(GridPlaces &places, double width)
{
    places.fg.width = twips(width);
    if (places.fg2)
        places.fg2->width = twips(width);
}

} // namespace

GridPlaces resizeSingleGridWindow(const TableWindowSize &size, GridPlaces places)
{
    if (size.minimised)
        return places;
    if (size.width > 500)
        places.fg.width = twips(size.width - 500);
    if (size.height > 6000)
        places.fg.height = twips(size.height - 1500);
    return places;
}

GridPlaces resizeProductsWindow(const TableWindowSize &size, GridPlaces places)
{
    if (size.minimised)
        return places;
    if (size.width > 500)
        setWidths(places, size.width - 500);
    if (size.height > 1000) {
        const double H = size.height;
        // H 6000 with the top at 120 gives fg a height of 4000, and fg2 a top of 4220 and a height
        // of 500.
        const double fgHeight = H - H / 3;
        places.fg.height = twips(fgHeight);
        if (places.fg2) {
            places.fg2->height = twips(H / 4 - 1000);
            places.fg2->top = twips(places.fg.top + fgHeight + 100);
        }
    }
    return places;
}

GridPlaces resizeSalesWindow(const TableWindowSize &size, GridPlaces places)
{
    if (size.minimised)
        return places;
    if (size.width > 500)
        setWidths(places, size.width - 500);
    if (size.height > 1001) {
        const double H = size.height;
        const double fgHeight = H - H / 2;
        places.fg.height = twips(fgHeight);
        if (places.fg2) {
            // Kept unrounded because the height below depends on it: H 4000 with fg at 120 gives a
            // top of 2220 and a height of 1780, which together reach 4000.
            const double top = places.fg.top + fgHeight + 100;
            places.fg2->top = twips(top);
            places.fg2->height = twips(H - top);
        }
    }
    return places;
}

GridPlaces resizeTaxWindow(const TableWindowSize &size, GridPlaces places)
{
    if (size.minimised)
        return places;
    if (size.width > 1050)
        places.fg.width = twips(size.width - 800);
    if (size.height > 1500)
        places.fg.height = twips(size.height - 1500);
    if (size.leftInFrame > 100)
        places.fg.left = 140;
    return places;
}

} // namespace br
