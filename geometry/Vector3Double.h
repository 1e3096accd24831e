#pragma once
// A double-precision 3-vector, the kit's value type for positions and directions.
//
// Arithmetic is plain componentwise IEEE arithmetic: nothing is guarded, so normalising a zero
// vector yields non-finite components, as any caller of the kit can rely on.
#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace Net3dBool {

struct Vector3Double {
    double x = 0;
    double y = 0;
    double z = 0;

    static const Vector3Double right;
    static const Vector3Double up;
    static const Vector3Double forward;
    static const Vector3Double zero;
    static const Vector3Double One;
    static const Vector3Double PositiveInfinity;
    static const Vector3Double NegativeInfinity;
    static constexpr int SizeInBytes = 3 * sizeof(double);

    constexpr Vector3Double() = default;
    constexpr Vector3Double(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    // The first three entries; a shorter array throws std::invalid_argument naming its length.
    explicit Vector3Double(std::span<const double> values);

    // Reads and writes of [i] report an index other than 0, 1, 2 with std::out_of_range:
    // "Get index of Vector3Double is out of range." or "Set index of Vector3Double is out of range."
    class ComponentRef {
    public:
        operator double() const;
        ComponentRef& operator=(double value);
        ComponentRef& operator=(const ComponentRef& other) { return *this = static_cast<double>(other); }

    private:
        friend struct Vector3Double;
        ComponentRef(Vector3Double& vector, int index) : vector_(vector), index_(index) {}
        Vector3Double& vector_;
        int index_;
    };
    double operator[](int index) const;
    ComponentRef operator[](int index) { return ComponentRef(*this, index); }

    double MaxComponent() const;
    double MinComponent() const;
    double magnitude() const;
    double sqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3Double normalized() const;
    void Normalize() { *this = normalized(); }
    static Vector3Double Normalize(const Vector3Double& v) { return v.normalized(); }
    std::array<double, 3> ToArray() const { return {x, y, z}; }

    static Vector3Double Add(const Vector3Double& a, const Vector3Double& b) { return a + b; }
    static Vector3Double Subtract(const Vector3Double& a, const Vector3Double& b) { return a - b; }
    static Vector3Double Multiply(const Vector3Double& v, double s) { return v * s; }
    static Vector3Double Multiply(const Vector3Double& v, const Vector3Double& w) { return v * w; }
    // Divides each component by s; operator / multiplies by 1 / s instead, which can round differently.
    static Vector3Double Divide(const Vector3Double& v, double s) { return {v.x / s, v.y / s, v.z / s}; }
    static Vector3Double Divide(const Vector3Double& v, const Vector3Double& w) { return {v.x / w.x, v.y / w.y, v.z / w.z}; }
    static Vector3Double ComponentMin(const Vector3Double& a, const Vector3Double& b);
    static Vector3Double ComponentMax(const Vector3Double& a, const Vector3Double& b);
    // The shorter vector; a tie gives r.
    static Vector3Double Min(const Vector3Double& l, const Vector3Double& r);
    // The longer vector; a tie gives l.
    static Vector3Double Max(const Vector3Double& l, const Vector3Double& r);
    // Per component: below min gives min, else above max gives max.
    static Vector3Double Clamp(const Vector3Double& v, const Vector3Double& min, const Vector3Double& max);
    static double Dot(const Vector3Double& a, const Vector3Double& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3Double Cross(const Vector3Double& a, const Vector3Double& b);
    // |(b - a) x (c - a)| < epsilon.
    static bool Collinear(const Vector3Double& a, const Vector3Double& b, const Vector3Double& c, double epsilon);
    // a + (b - a) * t, t not clamped.
    static Vector3Double Lerp(const Vector3Double& a, const Vector3Double& b, double t);
    static void Lerp(const Vector3Double& a, const Vector3Double& b, double t, Vector3Double& result);
    static Vector3Double BaryCentric(const Vector3Double& a, const Vector3Double& b, const Vector3Double& c, double u,
                                     double v);
    static double AngleInRadian(const Vector3Double& a, const Vector3Double& b);
    static double Angle(const Vector3Double& a, const Vector3Double& b);  // degrees

    friend Vector3Double operator+(const Vector3Double& a, const Vector3Double& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3Double operator-(const Vector3Double& a, const Vector3Double& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3Double operator-(const Vector3Double& v) { return {-v.x, -v.y, -v.z}; }
    friend Vector3Double operator*(const Vector3Double& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
    friend Vector3Double operator*(double s, const Vector3Double& v) { return v * s; }
    friend Vector3Double operator*(const Vector3Double& v, const Vector3Double& w) { return {v.x * w.x, v.y * w.y, v.z * w.z}; }
    friend Vector3Double operator/(const Vector3Double& v, double s) { return v * (1 / s); }
    friend Vector3Double operator/(double s, const Vector3Double& v) { return {s / v.x, s / v.y, s / v.z}; }

    // Exact componentwise equality.
    friend bool operator==(const Vector3Double& a, const Vector3Double& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    bool Equals(const Vector3Double& other) const { return *this == other; }
    // Every component strictly inside (other - tolerance, other + tolerance): a tolerance of 0
    // never holds, not even for identical vectors.
    bool Equals(const Vector3Double& other, double tolerance) const;

    // "(x, y, z)" in the engine's number format.
    std::string ToString() const;
    // Equal vectors hash equally (-0 and +0 included).
    std::size_t GetHashCode() const;
};

inline constexpr Vector3Double Vector3Double::right{1, 0, 0};
inline constexpr Vector3Double Vector3Double::up{0, 1, 0};
inline constexpr Vector3Double Vector3Double::forward{0, 0, 1};
inline constexpr Vector3Double Vector3Double::zero{0, 0, 0};
inline constexpr Vector3Double Vector3Double::One{1, 1, 1};
inline constexpr Vector3Double Vector3Double::PositiveInfinity{__builtin_huge_val(), __builtin_huge_val(),
                                                              __builtin_huge_val()};
inline constexpr Vector3Double Vector3Double::NegativeInfinity{-__builtin_huge_val(), -__builtin_huge_val(),
                                                              -__builtin_huge_val()};

}  // namespace Net3dBool

template <>
struct std::hash<Net3dBool::Vector3Double> {
    std::size_t operator()(const Net3dBool::Vector3Double& v) const noexcept { return v.GetHashCode(); }
};
