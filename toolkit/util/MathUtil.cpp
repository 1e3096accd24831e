/*
 * Tests two rectangles for overlap, first rewriting negative sizes as positive ones in the
 * caller's own objects.
 */
#include "toolkit/util/MathUtil.h"

namespace D3GM_Utils {

void MathUtil::FlipNegative(vanta::Rect& r) {
    if (r.width < 0) {
        // The edge moves while the width is still negative: x 10 with width -4 becomes x 6 with
        // width 4.
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
}

bool MathUtil::Intersect(vanta::Rect& a, vanta::Rect& b) {
    FlipNegative(a);
    FlipNegative(b);
    return a.xMax() > b.x && a.x < b.xMax() && a.y < b.yMax() && a.yMax() > b.y;
}

}  // namespace D3GM_Utils
