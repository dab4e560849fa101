/*
 * Holds the one process-wide DriveFigures, created on first call.
 */
#include "gps/drive_figures.h"

namespace ortavis::gps {

DriveFigures& driveFigures() {
    static DriveFigures figures;
    return figures;
}

} // namespace ortavis::gps
