#pragma once

#include <string>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "ortavis_paths.h"

namespace ortavis::test {

// A file of the program's shipped data (data/ in the source tree), read as it stands.
inline std::string shippedData(const std::string& relative) {
    std::string bytes;
    EXPECT_TRUE(core::readWholeFile(std::string(ORTAVIS_SOURCE_DATA_DIR) + "/" + relative, bytes))
        << relative;
    return bytes;
}

} // namespace ortavis::test
