// osm_replicate: writes N copies of an OpenStreetMap extract side by side into one extract, with
// shifted coordinates and IDs, so that benchmarks and tests see a country's volume with a real
// extract's density (3000 copies of Liechtenstein are about Germany's size).
//   osm_replicate IN OUT N

#include <cstdio>
#include <cstdlib>
#include <string>

#include "replicate.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    const long copies = argc == 4 ? std::strtol(argv[3], &end, 10) : 0;
    if (argc != 4 || *end != '\0' || copies < 1 || copies > 1000000) {
        std::fprintf(stderr, "usage: osm_replicate IN OUT N   (IN, OUT: .osm.pbf or .osm)\n");
        return 2;
    }
    const auto r = ortavis::tools::replicateExtract(argv[1], argv[2], static_cast<int>(copies));
    if (!r.ok) {
        std::fprintf(stderr, "osm_replicate: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("%d copies (%d x %d, cells %.2f x %.2f degrees, ID stride %lld): %lld objects "
                "-> %s\n",
                r.copies, r.columns, r.rows, r.cellLonE7 / 1e7, r.cellLatE7 / 1e7,
                static_cast<long long>(r.idStride), static_cast<long long>(r.objects), argv[2]);
    return 0;
}
