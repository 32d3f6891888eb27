/*
 * Picks the heads by counting whole 63-sector tracks and trying each head count from the smallest
 * up, then derives the cylinders.
 */
#include "disk/translated_geometry.h"

#include <algorithm>

namespace vardock {

namespace {

constexpr int translationSectors = 63;
constexpr int maxCylinders = 1024;

} // namespace

std::optional<GeometryCounts> translatedGeometry(std::uint64_t totalSectors) {
    if (totalSectors == 0) return std::nullopt;
    const std::uint64_t tracks = totalSectors / translationSectors;
    int heads = 255;
    for (int candidate : {16, 32, 64, 128}) {
        if (tracks / static_cast<std::uint64_t>(candidate) <= maxCylinders) {
            heads = candidate;
            break;
        }
    }
    // 2097152 sectors are 33288 tracks: 16 heads give 2080 cylinders, 32 give 1040, 64 give 520,
    // which fits.
    const std::uint64_t cylinders = tracks / static_cast<std::uint64_t>(heads);
    GeometryCounts g;
    g.heads = heads;
    g.sectors = translationSectors;
    g.cylinders = static_cast<int>(std::clamp<std::uint64_t>(cylinders, 1, maxCylinders));
    return g;
}

} // namespace vardock
