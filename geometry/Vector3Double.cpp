/*
 * Implements the vector operations that are not inline in the header: checked component access,
 * length and angle measures, interpolation, comparison and hashing. The functions return new
 * values, except for writes through ComponentRef and the Lerp overload with a result parameter.
 * Lengths build on sqrMagnitude, and angles and the collinearity test build on lengths.
 */
#include "geometry/Vector3Double.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/math/NumberFormat.h"

namespace Net3dBool {

namespace {

// An index other than 0 or 1 selects z, so callers check the range first.
double& Component(Vector3Double& v, int index) { return index == 0 ? v.x : index == 1 ? v.y : v.z; }

std::size_t HashDouble(double value) {
    // +0 and -0 compare equal, so they must hash equal.
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

}  // namespace

Vector3Double::Vector3Double(std::span<const double> values) {
    if (values.size() < 3)
        throw std::invalid_argument("Vector3Double needs an array of at least 3 values, got " +
                                    std::to_string(values.size()));
    x = values[0];
    y = values[1];
    z = values[2];
}

// The range is checked when the reference is read or written, not when operator[] creates it. The
// reference points into the vector and must not outlive it.
Vector3Double::ComponentRef::operator double() const {
    if (index_ < 0 || index_ > 2) throw std::out_of_range("Get index of Vector3Double is out of range.");
    return Component(vector_, index_);
}

Vector3Double::ComponentRef& Vector3Double::ComponentRef::operator=(double value) {
    if (index_ < 0 || index_ > 2) throw std::out_of_range("Set index of Vector3Double is out of range.");
    Component(vector_, index_) = value;
    return *this;
}

double Vector3Double::operator[](int index) const {
    if (index < 0 || index > 2) throw std::out_of_range("Get index of Vector3Double is out of range.");
    return index == 0 ? x : index == 1 ? y : z;
}

double Vector3Double::MaxComponent() const { return std::max({x, y, z}); }
double Vector3Double::MinComponent() const { return std::min({x, y, z}); }
double Vector3Double::magnitude() const { return std::sqrt(sqrMagnitude()); }
Vector3Double Vector3Double::normalized() const { return *this * (1 / magnitude()); }

Vector3Double Vector3Double::ComponentMin(const Vector3Double& a, const Vector3Double& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

Vector3Double Vector3Double::ComponentMax(const Vector3Double& a, const Vector3Double& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

// Squared lengths order the same way as lengths, which saves the square roots.
Vector3Double Vector3Double::Min(const Vector3Double& l, const Vector3Double& r) {
    return l.sqrMagnitude() < r.sqrMagnitude() ? l : r;
}

Vector3Double Vector3Double::Max(const Vector3Double& l, const Vector3Double& r) {
    return l.sqrMagnitude() >= r.sqrMagnitude() ? l : r;
}

// A NaN component fails both comparisons and passes through unchanged.
Vector3Double Vector3Double::Clamp(const Vector3Double& v, const Vector3Double& min, const Vector3Double& max) {
    auto clamp = [](double value, double low, double high) { return value < low ? low : value > high ? high : value; };
    return {clamp(v.x, min.x, max.x), clamp(v.y, min.y, max.y), clamp(v.z, min.z, max.z)};
}

Vector3Double Vector3Double::Cross(const Vector3Double& a, const Vector3Double& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The cross product's length is twice the triangle's area, so epsilon bounds an area rather than a
// distance: (0,0,0), (1,0,0), (2,0.001,0) measure 0.001, and longer edges raise the value for the
// same angle.
bool Vector3Double::Collinear(const Vector3Double& a, const Vector3Double& b, const Vector3Double& c, double epsilon) {
    return Cross(b - a, c - a).magnitude() < epsilon;
}

Vector3Double Vector3Double::Lerp(const Vector3Double& a, const Vector3Double& b, double t) { return a + (b - a) * t; }

void Vector3Double::Lerp(const Vector3Double& a, const Vector3Double& b, double t, Vector3Double& result) {
    result = Lerp(a, b, t);
}

// u = v = 0 gives a, u = 1 with v = 0 gives b, and v = 1 with u = 0 gives c. The point lies within
// the triangle while u and v are not negative and their sum is at most 1.
Vector3Double Vector3Double::BaryCentric(const Vector3Double& a, const Vector3Double& b, const Vector3Double& c,
                                         double u, double v) {
    return a + (b - a) * u + (c - a) * v;
}

// The angle is unsigned, from 0 to pi, and independent of the lengths: (1,0,0) and (0,2,0) give
// acos(0 / 2), a right angle.
double Vector3Double::AngleInRadian(const Vector3Double& a, const Vector3Double& b) {
    return std::acos(Dot(a, b) / (a.magnitude() * b.magnitude()));
}

double Vector3Double::Angle(const Vector3Double& a, const Vector3Double& b) {
    return AngleInRadian(a, b) * 180 / std::numbers::pi;
}

// An infinite component never matches, even against itself, because infinity minus the tolerance
// is still infinity and the comparison is strict.
bool Vector3Double::Equals(const Vector3Double& other, double tolerance) const {
    auto inside = [tolerance](double value, double centre) {
        return value > centre - tolerance && value < centre + tolerance;
    };
    return inside(x, other.x) && inside(y, other.y) && inside(z, other.z);
}

std::string Vector3Double::ToString() const {
    return "(" + vanta::FormatNumber(x) + ", " + vanta::FormatNumber(y) + ", " + vanta::FormatNumber(z) + ")";
}

std::size_t Vector3Double::GetHashCode() const {
    std::size_t hash = HashDouble(x);
    // The shifts of the running hash make the result depend on component order, so swapping x and
    // z normally changes it.
    for (double value : {y, z}) hash ^= HashDouble(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

}  // namespace Net3dBool
