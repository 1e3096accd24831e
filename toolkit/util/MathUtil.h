#pragma once
// Rectangles and shuffling for content.
#include <chrono>
#include <vector>

#include "engine/image/ImageTypes.h"
#include "engine/math/Random.h"

namespace D3GM_Utils {

class MathUtil {
public:
    // Normalises both rectangles in place, then whether they overlap with positive area:
    // rectangles that only share an edge or a corner do not intersect.
    static bool Intersect(vanta::Rect& a, vanta::Rect& b);
    // A negative width w becomes -w with x moved to x + w; the same for the height and y.
    static void FlipNegative(vanta::Rect& r);

    // A new list with the elements in a uniformly random order, from a time-seeded generator.
    template <typename T>
    static std::vector<T> RandomSort(const std::vector<T>& items) {
        vanta::Random random(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        return RandomSort(items, random);
    }
    template <typename T>
    static std::vector<T> RandomSort(const std::vector<T>& items, vanta::Random& random) {
        // Fisher-Yates: the same uniform permutation as drawing unused indices one by one, in
        // linear time instead of the draw-and-reject loop's n log n expected draws.
        std::vector<T> out(items);
        for (int i = static_cast<int>(out.size()) - 1; i > 0; --i) {
            const int j = random.Range(0, i + 1);
            std::swap(out[static_cast<std::size_t>(i)], out[static_cast<std::size_t>(j)]);
        }
        return out;
    }
};

}  // namespace D3GM_Utils
