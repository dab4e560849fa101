/*
 * Holds the one process-wide DriveStatistics, created on first call.
 */
#include "gps/drive_statistics.h"

namespace ortavis::gps {

DriveStatistics& driveStatistics() {
    static DriveStatistics statistics;
    return statistics;
}

} // namespace ortavis::gps
