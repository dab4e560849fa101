/*
 * The function-local static gives one shared link, built on first call.
 */
#include "gps/tmc_link.h"

namespace ortavis::gps {

TmcLink& tmcLink() {
    static TmcLink link;
    return link;
}

} // namespace ortavis::gps
