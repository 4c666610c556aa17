// A world path's parts, chosen and drawn each tick. It allocates nothing once
// its buffers have grown.
#include "sequence/world_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sequence/world_draw.h"

// A part far away is a few pixels long, and its pieces would each be shorter
// than a dot's spacing: it is drawn through every stride-th of its points, the
// stride halved from the whole part until its pieces are at most this long on
// the screen, as far as its sphere tells.
constexpr float kPathPiecePx = 24;

void clearWorldPath(WorldPath& path) {
    path.points.clear();
    path.parts.clear();
    path.wholeMade = false;
}

// The middle of the points' box, out to the farthest of them.
static void boundingSphere(const Vector3* p, int count, Vector3& centre, float& radius) {
    Vector3 lo = p[0], hi = p[0];
    for (int i = 1; i < count; i++) {
        lo = Vector3{std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z)};
        hi = Vector3{std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z)};
    }
    centre = Vector3{toFloat(((double)lo.x + hi.x) / 2), toFloat(((double)lo.y + hi.y) / 2),
                     toFloat(((double)lo.z + hi.z) / 2)};
    double farthest = 0;
    for (int i = 0; i < count; i++) {
        double dx = (double)p[i].x - centre.x, dy = (double)p[i].y - centre.y,
               dz = (double)p[i].z - centre.z;
        double d2 = dx * dx + dy * dy + dz * dz;
        if (!(d2 <= farthest)) farthest = d2;  // a NaN stays
        if (std::isnan(farthest)) break;
    }
    // A little over, for the floats' rounding of the points inside.
    radius = (float)(std::sqrt(farthest) * 1.0001 + 1e-4);
}

void addWorldPathPart(WorldPath& path, const Vector3* points, int count, uint32_t rgb) {
    if (count < 2) return;
    WorldPathPart part{(int)path.points.size(), count, {}, 0, rgb, false};
    boundingSphere(points, count, part.centre, part.radius);
    if (!path.parts.empty())
        part.continues = path.parts.back().rgb == rgb &&
                         std::memcmp(&path.points.back(), &points[0], sizeof(Vector3)) == 0;
    path.points.insert(path.points.end(), points, points + count);
    path.parts.push_back(part);
    path.wholeMade = false;
}

static int partStride(int pieces, float extentPx) {
    int stride = pieces;
    while (stride > 1 && !(extentPx * (float)stride / (float)pieces <= kPathPiecePx)) stride /= 2;
    return stride;
}

// A line runs over parts one after the other until a part surely off the
// screen (which has no points), or one that does not go on from it.
static void choosePoints(WorldPath& path) {
    path.drawn.clear();
    path.lines.clear();
    if (path.points.empty()) return;
    if (!path.wholeMade) {
        boundingSphere(path.points.data(), (int)path.points.size(), path.centre, path.radius);
        path.wholeMade = true;
    }
    if (sphereOnScreen(path.centre, path.radius).off) return;
    bool joined = false;  // the last line ends where this part starts
    for (size_t i = 0; i < path.parts.size(); i++) {
        const WorldPathPart& part = path.parts[i];
        SphereOnScreen view = sphereOnScreen(part.centre, part.radius);
        if (view.off) {
            joined = false;
            continue;
        }
        joined = joined && part.continues;
        if (!joined) path.lines.push_back(WorldPath::Line{(int)path.drawn.size(), 0, part.rgb});
        int stride = partStride(part.count - 1, view.extentPx);
        const Vector3* p = path.points.data() + part.first;
        // A joined part's first point is the line's last.
        for (int j = joined ? stride : 0; j < part.count - 1; j += stride) path.drawn.push_back(p[j]);
        path.drawn.push_back(p[part.count - 1]);
        path.lines.back().count = (int)path.drawn.size() - path.lines.back().first;
        joined = true;
    }
}

void drawWorldPath(WorldPath& path, uint32_t alpha, float dotPx) {
    choosePoints(path);
    path.screen.resize(path.drawn.size());
    projectPoints(path.drawn.data(), (int)path.drawn.size(), path.screen.data());
    for (const WorldPath::Line& line : path.lines)
        drawProjectedPolyline(path.drawn.data() + line.first, path.screen.data() + line.first,
                              line.count, line.rgb << 8 | (alpha & 0xFF), dotPx);
}
