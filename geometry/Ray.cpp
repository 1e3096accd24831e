/*
 * Builds a ray, storing the direction as given and deriving its reciprocal and signs once, so
 * assigning directionNormal later does not update oneOverDirection or sign.
 */
#include "geometry/Ray.h"

namespace Net3dBool {

Ray::Ray(const Vector3Double& origin_, const Vector3Double& directionNormal_, float minDistanceToConsider_,
         float maxDistanceToConsider_, IntersectionType intersectionType_)
    : origin(origin_),
      directionNormal(directionNormal_),
      minDistanceToConsider(minDistanceToConsider_),
      maxDistanceToConsider(maxDistanceToConsider_),
      oneOverDirection(1 / directionNormal_),
      intersectionType(intersectionType_) {
    for (int i = 0; i < 3; ++i) sign[i] = oneOverDirection[i] < 0 ? Sign::negative : Sign::positive;
}

}  // namespace Net3dBool
