/*
 * Stores a mesh as raw vertex streams and index bytes, described by a layout and a list of
 * sub-meshes, and converts to and from float vectors at the edges. Attribute getters go through
 * ReadFloats and setters through WriteFloats, which find the bytes with Locate;
 * SetVertexBufferParams rebuilds the streams when the layout or count changes. Index edits unpack
 * to 32 bits and pack again through StoreIndices. The other setters check against the vertex
 * count, so SetVertices or SetVertexBufferParams comes first. ApplyMeshData and TakeData move
 * whole buffers in and out without conversion.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/gtc/packing.hpp>

#include "engine/core/Log.h"
#include "engine/render/MeshOptimizer.h"

namespace vanta {
namespace {

// The largest index that fits in 16 bits.
constexpr int kMaxIndex16 = 65535;

// Checks that no attribute appears twice and that dimension, stream and format are in range, then
// sorts. On failure the layout keeps its order. Since an attribute can sit in just one stream,
// Locate may stop at the first match.
bool SortAndCheckLayout(std::vector<VertexAttributeDescriptor>& layout) {
    std::array<bool, kVertexAttributeCount> seen{};
    for (auto& d : layout) {
        // Compared as an int because a cast can produce a value outside the enumerators; it must
        // be checked before it indexes seen.
        const int a = static_cast<int>(d.attribute);
        if (a < 0 || a >= kVertexAttributeCount || seen[static_cast<std::size_t>(a)]) return false;
        seen[static_cast<std::size_t>(a)] = true;
        if (d.dimension < 1 || d.dimension > 4 || d.stream < 0 || d.stream >= kMaxVertexStreams) return false;
        const int f = static_cast<int>(d.format);
        if (f < 0 || f > static_cast<int>(VertexAttributeFormat::SInt32)) return false;
    }
    // Within a stream, attributes lie in the canonical order.
    std::stable_sort(layout.begin(), layout.end(),
                     [](const auto& x, const auto& y) { return x.attribute < y.attribute; });
    return true;
}

// Attributes are packed without padding, so the stride is the plain sum: three Float32 components
// and two Float16 ones give 12 + 4 = 16 bytes. A stream no attribute uses has stride 0.
int StrideOf(std::span<const VertexAttributeDescriptor> layout, int stream) {
    int stride = 0;
    for (auto& d : layout) {
        if (d.stream == stream) stride += VertexFormatSize(d.format) * d.dimension;
    }
    return stride;
}

int IndexSize(IndexFormat format) { return format == IndexFormat::UInt32 ? 4 : 2; }

// Reads one component as a float. The multi-byte cases use memcpy because packed attributes may
// leave p unaligned.
float ReadComponent(const std::uint8_t* p, VertexAttributeFormat format) {
    switch (format) {
        case VertexAttributeFormat::Float32: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case VertexAttributeFormat::Float16: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return glm::unpackHalf1x16(v);
        }
        case VertexAttributeFormat::UNorm8: return static_cast<float>(*p) / 255.0f;
        // A stored -128 divided by 127 falls just under -1, so the result is held at -1.
        case VertexAttributeFormat::SNorm8: return std::max(static_cast<float>(static_cast<std::int8_t>(*p)) / 127.0f, -1.0f);
        case VertexAttributeFormat::UInt8: return static_cast<float>(*p);
        case VertexAttributeFormat::SInt8: return static_cast<float>(static_cast<std::int8_t>(*p));
        case VertexAttributeFormat::UNorm16:
        case VertexAttributeFormat::UInt16: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return format == VertexAttributeFormat::UNorm16 ? static_cast<float>(v) / 65535.0f : static_cast<float>(v);
        }
        case VertexAttributeFormat::SNorm16:
        case VertexAttributeFormat::SInt16: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return format == VertexAttributeFormat::SNorm16 ? std::max(static_cast<float>(v) / 32767.0f, -1.0f)
                                                            : static_cast<float>(v);
        }
        // A float holds whole numbers exactly only up to 2^24, so larger 32-bit values may be
        // rounded.
        case VertexAttributeFormat::UInt32: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v);
        }
        case VertexAttributeFormat::SInt32: {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v);
        }
    }
    return 0.0f;
}

// Rounds to the nearest whole number, halves away from zero, and clamps to the type's range: 300
// becomes 255 as an unsigned byte.
template <typename Int>
Int ToInt(float value) {
    // NaN has no nearest integer and lround's result for it is unspecified, so it is written as 0.
    if (std::isnan(value)) return 0;
    // The clamp is done in double, which holds the 32-bit limits exactly; a float would round
    // 4294967295 up to 4294967296.
    const double clamped = std::clamp(static_cast<double>(std::lround(value)),
                                      static_cast<double>(std::numeric_limits<Int>::min()),
                                      static_cast<double>(std::numeric_limits<Int>::max()));
    return static_cast<Int>(clamped);
}

// The inverse of ReadComponent up to rounding: 0.5 stored as UNorm8 is 127.5, rounds to 128 and
// reads back as about 0.502. Normalised formats clamp to their own range before scaling.
void WriteComponent(std::uint8_t* p, VertexAttributeFormat format, float value) {
    switch (format) {
        case VertexAttributeFormat::Float32: std::memcpy(p, &value, 4); return;
        case VertexAttributeFormat::Float16: {
            const std::uint16_t v = glm::packHalf1x16(value);
            std::memcpy(p, &v, 2);
            return;
        }
        case VertexAttributeFormat::UNorm8: *p = ToInt<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f); return;
        // Scaling by 127 keeps the encoding symmetric: -1 is stored as -127, and -128 is never
        // written.
        case VertexAttributeFormat::SNorm8:
            *p = static_cast<std::uint8_t>(ToInt<std::int8_t>(std::clamp(value, -1.0f, 1.0f) * 127.0f));
            return;
        case VertexAttributeFormat::UInt8: *p = ToInt<std::uint8_t>(value); return;
        case VertexAttributeFormat::SInt8: *p = static_cast<std::uint8_t>(ToInt<std::int8_t>(value)); return;
        case VertexAttributeFormat::UNorm16: {
            const auto v = ToInt<std::uint16_t>(std::clamp(value, 0.0f, 1.0f) * 65535.0f);
            std::memcpy(p, &v, 2);
            return;
        }
        case VertexAttributeFormat::SNorm16: {
            const auto v = ToInt<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
            std::memcpy(p, &v, 2);
            return;
        }
        case VertexAttributeFormat::UInt16: {
            const auto v = ToInt<std::uint16_t>(value);
            std::memcpy(p, &v, 2);
            return;
        }
        case VertexAttributeFormat::SInt16: {
            const auto v = ToInt<std::int16_t>(value);
            std::memcpy(p, &v, 2);
            return;
        }
        case VertexAttributeFormat::UInt32: {
            const auto v = ToInt<std::uint32_t>(value);
            std::memcpy(p, &v, 4);
            return;
        }
        case VertexAttributeFormat::SInt32: {
            const auto v = ToInt<std::int32_t>(value);
            std::memcpy(p, &v, 4);
            return;
        }
    }
}

// The table is indexed by the enum's value, so its order must follow VertexAttribute; inserting an
// attribute there means inserting a name here.
const char* AttributeName(VertexAttribute attribute) {
    static const char* names[] = {"positions", "normals", "tangents", "colours", "uv0", "uv1", "uv2",
                                  "uv3", "uv4", "uv5", "uv6", "uv7", "bone weights", "bone indices"};
    return names[static_cast<int>(attribute)];
}

// Returns the stored index without the sub-mesh's base vertex, which the caller adds where it
// matters. i counts indices, not bytes.
std::uint32_t ReadIndex(const std::uint8_t* bytes, IndexFormat format, std::size_t i) {
    if (format == IndexFormat::UInt32) {
        std::uint32_t v;
        std::memcpy(&v, bytes + i * 4, 4);
        return v;
    }
    std::uint16_t v;
    std::memcpy(&v, bytes + i * 2, 2);
    return v;
}

// The components of a vector list as one float array (no member access, so an empty list is fine).
template <typename V>
float* Floats(std::vector<V>& list) {
    // Relies on glm's float vectors being plain runs of floats, so n three-component vectors read
    // as 3n floats.
    return reinterpret_cast<float*>(list.data());
}
template <typename V>
const float* Floats(std::span<const V> list) {
    return reinterpret_cast<const float*>(list.data());
}

}  // namespace

int VertexFormatSize(VertexAttributeFormat format) {
    switch (format) {
        case VertexAttributeFormat::Float32:
        case VertexAttributeFormat::UInt32:
        case VertexAttributeFormat::SInt32: return 4;
        case VertexAttributeFormat::Float16:
        case VertexAttributeFormat::UNorm16:
        case VertexAttributeFormat::SNorm16:
        case VertexAttributeFormat::UInt16:
        case VertexAttributeFormat::SInt16: return 2;
        case VertexAttributeFormat::UNorm8:
        case VertexAttributeFormat::SNorm8:
        case VertexAttributeFormat::UInt8:
        case VertexAttributeFormat::SInt8: return 1;
    }
    return 4;
}

// --- MeshData --------------------------------------------------------------------------------------

bool MeshData::SetVertexBufferParams(int count, std::vector<VertexAttributeDescriptor> vertexLayout) {
    // Unlike Mesh's method of the same name, this only resizes the buffers: old bytes are not
    // moved to their new offsets, so the caller fills the data anew after a layout change.
    if (count < 0 || !SortAndCheckLayout(vertexLayout)) return false;
    layout = std::move(vertexLayout);
    vertexCount = count;
    for (int s = 0; s < kMaxVertexStreams; ++s) {
        streams[static_cast<std::size_t>(s)].resize(static_cast<std::size_t>(StrideOf(layout, s)) *
                                                    static_cast<std::size_t>(count));
    }
    return true;
}

void MeshData::SetIndexBufferParams(int count, IndexFormat format) {
    indexFormat = format;
    // A negative count gives an empty buffer. Existing bytes are not converted when the format
    // changes.
    indexBytes.resize(static_cast<std::size_t>(std::max(count, 0)) * static_cast<std::size_t>(IndexSize(format)));
}

int MeshData::GetVertexBufferStride(int stream) const { return StrideOf(layout, stream); }
int MeshData::indexCount() const { return static_cast<int>(indexBytes.size()) / IndexSize(indexFormat); }
int MeshDataView::GetVertexBufferStride(int stream) const { return StrideOf(layout, stream); }

// --- Mesh ------------------------------------------------------------------------------------------

Mesh::Mesh(const Mesh& source)
    : Object(),
      bindposes(source.bindposes),
      boneNames(source.boneNames),
      rootBoneName(source.rootBoneName),
      name_(source.name_),
      layout_(source.layout_),
      vertexCount_(source.vertexCount_),
      streams_(source.streams_),
      indexFormat_(source.indexFormat_),
      indexBytes_(source.indexBytes_),
      subMeshes_(source.subMeshes_),
      bounds_(source.bounds_),
      dynamic_(source.dynamic_) {}

Mesh::~Mesh() = default;

// Adds up the sizes of the earlier attributes in the same stream. With Float32 position (3),
// normal (3) and uv0 (2) in stream 0, uv0 is found at offset 24. The offsets hold only while
// layout_ stays in the order SortAndCheckLayout leaves. Callers know an absent attribute by its
// negative stream.
Mesh::Location Mesh::Locate(VertexAttribute attribute) const {
    std::array<int, kMaxVertexStreams> offsets{};
    for (auto& d : layout_) {
        auto& offset = offsets[static_cast<std::size_t>(d.stream)];
        if (d.attribute == attribute) return Location{d.stream, offset, d.format, d.dimension};
        offset += VertexFormatSize(d.format) * d.dimension;
    }
    return {};
}

bool Mesh::HasVertexAttribute(VertexAttribute attribute) const { return Locate(attribute).stream >= 0; }
int Mesh::GetVertexAttributeDimension(VertexAttribute attribute) const { return Locate(attribute).dimension; }
int Mesh::GetVertexBufferStride(int stream) const { return StrideOf(layout_, stream); }

// One more than the highest stream in use, so gaps count: streams 0 and 2 give 3.
int Mesh::vertexBufferCount() const {
    int count = 0;
    for (auto& d : layout_) count = std::max(count, d.stream + 1);
    return count;
}

// Writes vertexCount_ times outDimension floats to out, tightly packed, whatever the stored
// format. Stored components past outDimension are skipped and ones the mesh lacks are written as
// 0, so the caller's buffer is filled completely even when the attribute is absent.
void Mesh::ReadFloats(VertexAttribute attribute, float* out, int outDimension) const {
    const Location at = Locate(attribute);
    const std::size_t n = static_cast<std::size_t>(vertexCount_);
    // An empty mesh has empty streams, whose data() may be null, so no offset is added to it.
    if (n == 0) return;
    if (at.stream < 0) {
        std::fill(out, out + n * static_cast<std::size_t>(outDimension), 0.0f);
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(GetVertexBufferStride(at.stream));
    const std::uint8_t* base = streams_[static_cast<std::size_t>(at.stream)].data() + at.offset;
    const int shared = std::min(at.dimension, outDimension);
    // Float32 needs no conversion, so each vertex is a single memcpy.
    if (at.format == VertexAttributeFormat::Float32) {
        const std::size_t bytes = static_cast<std::size_t>(shared) * 4;
        for (std::size_t v = 0; v < n; ++v) {
            float* dst = out + v * static_cast<std::size_t>(outDimension);
            std::memcpy(dst, base + v * stride, bytes);
            for (int c = shared; c < outDimension; ++c) dst[c] = 0.0f;
        }
        return;
    }
    const int size = VertexFormatSize(at.format);
    for (std::size_t v = 0; v < n; ++v) {
        float* dst = out + v * static_cast<std::size_t>(outDimension);
        const std::uint8_t* src = base + v * stride;
        for (int c = 0; c < shared; ++c) dst[c] = ReadComponent(src + c * size, at.format);
        for (int c = shared; c < outDimension; ++c) dst[c] = 0.0f;
    }
}

bool Mesh::SetVertexBufferParams(int count, std::vector<VertexAttributeDescriptor> layout) {
    if (count < 0 || !SortAndCheckLayout(layout)) {
        Log::Error("Mesh \"" + name_ + "\": the vertex layout is not valid");
        return false;
    }
    // New streams are built beside the old ones, because Locate and GetVertexBufferStride below
    // still have to read the old layout_. They start as zeros, which is what data not carried over
    // stays.
    std::array<std::vector<std::uint8_t>, kMaxVertexStreams> streams;
    for (int s = 0; s < kMaxVertexStreams; ++s) {
        streams[static_cast<std::size_t>(s)].assign(
            static_cast<std::size_t>(StrideOf(layout, s)) * static_cast<std::size_t>(count), 0);
    }
    // Carry over what both layouts hold in the same form.
    const std::size_t kept = static_cast<std::size_t>(std::min(count, vertexCount_));
    std::array<int, kMaxVertexStreams> offsets{};
    for (auto& d : layout) {
        auto& offset = offsets[static_cast<std::size_t>(d.stream)];
        const Location old = Locate(d.attribute);
        const int bytes = VertexFormatSize(d.format) * d.dimension;
        // Bytes are copied only when format and dimension match. Going from Float32 to Float16
        // texture coordinates leaves that attribute zero, to be set again; moving it to another
        // stream keeps its values.
        if (kept > 0 && old.stream >= 0 && old.format == d.format && old.dimension == d.dimension) {
            const std::size_t oldStride = static_cast<std::size_t>(GetVertexBufferStride(old.stream));
            const std::size_t newStride = static_cast<std::size_t>(StrideOf(layout, d.stream));
            const std::uint8_t* src = streams_[static_cast<std::size_t>(old.stream)].data() + old.offset;
            std::uint8_t* dst = streams[static_cast<std::size_t>(d.stream)].data() + offset;
            for (std::size_t v = 0; v < kept; ++v) {
                std::memcpy(dst + v * newStride, src + v * oldStride, static_cast<std::size_t>(bytes));
            }
        }
        // Advances even for an attribute that was not copied, or the later ones would land at
        // wrong offsets.
        offset += bytes;
    }
    layout_ = std::move(layout);
    streams_ = std::move(streams);
    vertexCount_ = count;
    Touch();
    return true;
}

// Shared by the attribute setters. Positions may change the vertex count; other attributes must
// match it, and an empty list removes them. An attribute the mesh already has keeps its stored
// format and dimension, and the floats are converted to it.
bool Mesh::WriteFloats(VertexAttribute attribute, const float* in, int inDimension, std::size_t count,
                       const char* what) {
    // Keeps the cast to int below in range: the limit is 2147483647 / 64, or 33554431 entries.
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max() / 64)) {
        Log::Error("Mesh \"" + name_ + "\": too many " + what);
        return false;
    }
    const int n = static_cast<int>(count);
    if (attribute == VertexAttribute::Position) {
        // An empty position list empties the vertex streams but keeps the layout, so the next
        // SetVertices fills the same formats.
        if (n == 0) {
            vertexCount_ = 0;
            for (auto& stream : streams_) stream.clear();
            Touch();
            return true;
        }
        // Other attributes carry over for the vertices both counts share; added vertices get
        // zeros.
        if (n != vertexCount_) {
            auto layout = layout_;
            if (!SetVertexBufferParams(n, std::move(layout))) return false;
        }
    } else if (n == 0) {
        RemoveAttribute(attribute);
        return true;
    } else if (n != vertexCount_) {
        Log::Error("Mesh \"" + name_ + "\": " + what + " has " + std::to_string(n) + " entries but the mesh has " +
                   std::to_string(vertexCount_) + " vertices; ignored");
        return false;
    }
    // A new attribute goes into stream 0 as Float32. Sorting may place it before attributes
    // already there, so the streams are rebuilt rather than extended.
    if (!HasVertexAttribute(attribute)) {
        auto layout = layout_;
        layout.push_back({attribute, VertexAttributeFormat::Float32, inDimension, 0});
        if (attribute == VertexAttribute::Position) {
            // The first attribute of a fresh mesh: the count is set below.
            if (!SetVertexBufferParams(n, std::move(layout))) return false;
        } else if (!SetVertexBufferParams(vertexCount_, std::move(layout))) {
            return false;
        }
    }
    // Looked up after the layout changes above, which move offsets and replace the buffers.
    const Location at = Locate(attribute);
    const std::size_t stride = static_cast<std::size_t>(GetVertexBufferStride(at.stream));
    std::uint8_t* base = streams_[static_cast<std::size_t>(at.stream)].data() + at.offset;
    const int shared = std::min(at.dimension, inDimension);
    if (at.format == VertexAttributeFormat::Float32) {
        const std::size_t bytes = static_cast<std::size_t>(shared) * 4;
        for (std::size_t v = 0; v < count; ++v) {
            std::uint8_t* dst = base + v * stride;
            std::memcpy(dst, in + v * static_cast<std::size_t>(inDimension), bytes);
            // Components the caller does not supply are zeroed, so no old values remain:
            // three-component input into a four-component attribute gives a last component of 0.
            if (shared < at.dimension) std::memset(dst + bytes, 0, static_cast<std::size_t>(at.dimension - shared) * 4);
        }
    } else {
        const int size = VertexFormatSize(at.format);
        for (std::size_t v = 0; v < count; ++v) {
            std::uint8_t* dst = base + v * stride;
            const float* src = in + v * static_cast<std::size_t>(inDimension);
            for (int c = 0; c < at.dimension; ++c) WriteComponent(dst + c * size, at.format, c < shared ? src[c] : 0.0f);
        }
    }
    Touch();
    return true;
}

void Mesh::RemoveAttribute(VertexAttribute attribute) {
    if (!HasVertexAttribute(attribute)) return;
    // Works on a copy because SetVertexBufferParams still reads layout_ while it rebuilds the
    // streams.
    auto layout = layout_;
    std::erase_if(layout, [attribute](const auto& d) { return d.attribute == attribute; });
    SetVertexBufferParams(vertexCount_, std::move(layout));
}

// Yields one entry per vertex even for an absent attribute, all zeros; HasVertexAttribute tells
// the two cases apart.
std::vector<glm::vec4> Mesh::GetAttribute(VertexAttribute attribute) const {
    std::vector<glm::vec4> out(static_cast<std::size_t>(vertexCount_));
    ReadFloats(attribute, Floats(out), 4);
    return out;
}

std::vector<glm::vec3> Mesh::vertices() const {
    std::vector<glm::vec3> out(static_cast<std::size_t>(vertexCount_));
    ReadFloats(VertexAttribute::Position, Floats(out), 3);
    return out;
}

// Leaves the bounds as they were; RecalculateBounds or SetIndices brings them up to date.
void Mesh::SetVertices(std::span<const glm::vec3> positions) {
    WriteFloats(VertexAttribute::Position, Floats(positions), 3, positions.size(),
                "vertices");
}

std::vector<glm::vec3> Mesh::normals() const {
    // Gives an empty list for a mesh without normals, where ReadFloats alone would give zero
    // vectors.
    if (!HasVertexAttribute(VertexAttribute::Normal)) return {};
    std::vector<glm::vec3> out(static_cast<std::size_t>(vertexCount_));
    ReadFloats(VertexAttribute::Normal, Floats(out), 3);
    return out;
}

void Mesh::SetNormals(std::span<const glm::vec3> values) {
    WriteFloats(VertexAttribute::Normal, Floats(values), 3, values.size(), "normals");
}

namespace {
// Reads a four-component attribute, or nothing when the mesh lacks it.
std::vector<glm::vec4> ReadVec4(const Mesh& mesh, VertexAttribute attribute) {
    if (!mesh.HasVertexAttribute(attribute)) return {};
    return mesh.GetAttribute(attribute);
}
}  // namespace

std::vector<glm::vec4> Mesh::tangents() const { return ReadVec4(*this, VertexAttribute::Tangent); }
void Mesh::SetTangents(std::span<const glm::vec4> values) {
    WriteFloats(VertexAttribute::Tangent, Floats(values), 4, values.size(), "tangents");
}

std::vector<glm::vec4> Mesh::colors() const {
    auto out = ReadVec4(*this, VertexAttribute::Color);
    // Colours stored without alpha are opaque.
    if (GetVertexAttributeDimension(VertexAttribute::Color) == 3) {
        for (auto& c : out) c.a = 1.0f;
    }
    return out;
}
void Mesh::SetColors(std::span<const glm::vec4> values) {
    WriteFloats(VertexAttribute::Color, Floats(values), 4, values.size(), "colours");
}

std::vector<glm::vec4> Mesh::boneWeights() const { return ReadVec4(*this, VertexAttribute::BlendWeight); }
void Mesh::SetBoneWeights(std::span<const glm::vec4> values) {
    WriteFloats(VertexAttribute::BlendWeight, Floats(values), 4, values.size(),
                "bone weights");
}
// Bone indices pass through floats, which hold whole numbers exactly up to 2^24.
std::vector<glm::vec4> Mesh::boneIndices() const { return ReadVec4(*this, VertexAttribute::BlendIndices); }
void Mesh::SetBoneIndices(std::span<const glm::vec4> values) {
    WriteFloats(VertexAttribute::BlendIndices, Floats(values), 4, values.size(),
                "bone indices");
}

std::vector<glm::vec2> Mesh::GetUVs(int channel) const {
    if (channel < 0 || channel >= kMaxUvChannels) return {};
    // Relies on the texture coordinate attributes having consecutive enum values: channel 2 is
    // TexCoord0 + 2.
    const auto attribute = static_cast<VertexAttribute>(static_cast<int>(VertexAttribute::TexCoord0) + channel);
    if (!HasVertexAttribute(attribute)) return {};
    std::vector<glm::vec2> out(static_cast<std::size_t>(vertexCount_));
    ReadFloats(attribute, Floats(out), 2);
    return out;
}

void Mesh::SetUVs(int channel, std::span<const glm::vec2> uvs) {
    if (channel < 0 || channel >= kMaxUvChannels) {
        Log::Error("Mesh \"" + name_ + "\": there is no texture channel " + std::to_string(channel) + " (0 to 7)");
        return;
    }
    const auto attribute = static_cast<VertexAttribute>(static_cast<int>(VertexAttribute::TexCoord0) + channel);
    WriteFloats(attribute, Floats(uvs), 2, uvs.size(), AttributeName(attribute));
}

// --- Indices -------------------------------------------------------------------------------------

int Mesh::indexCount() const { return static_cast<int>(indexBytes_.size()) / IndexSize(indexFormat_); }

// Widens to 32 bits so that editing code need not care about the stored format. The values are
// raw, without base vertices, and span all sub-meshes.
std::vector<std::uint32_t> Mesh::AllIndices() const {
    const std::size_t n = static_cast<std::size_t>(indexCount());
    std::vector<std::uint32_t> out(n);
    if (indexFormat_ == IndexFormat::UInt32) {
        if (n) std::memcpy(out.data(), indexBytes_.data(), n * 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = ReadIndex(indexBytes_.data(), indexFormat_, i);
    }
    return out;
}

// Picks the index format anew each time. 70000 vertices take 32 bits even if the indices used are
// low; with at most 65535 vertices and no index above 65535, two bytes are enough. indexFormat_ is
// set before the resize, which depends on it. Keeping the sub-mesh ranges in step is up to the
// caller.
void Mesh::StoreIndices(const std::vector<std::uint32_t>& indices) {
    std::uint32_t highest = 0;
    for (auto i : indices) highest = std::max(highest, i);
    indexFormat_ = vertexCount_ > kMaxIndex16 || highest > static_cast<std::uint32_t>(kMaxIndex16) ? IndexFormat::UInt32
                                                                                                   : IndexFormat::UInt16;
    indexBytes_.resize(indices.size() * static_cast<std::size_t>(IndexSize(indexFormat_)));
    if (indexFormat_ == IndexFormat::UInt32) {
        if (!indices.empty()) std::memcpy(indexBytes_.data(), indices.data(), indices.size() * 4);
    } else {
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const auto v = static_cast<std::uint16_t>(indices[i]);
            std::memcpy(indexBytes_.data() + i * 2, &v, 2);
        }
    }
}

SubMeshDescriptor Mesh::GetSubMesh(int index) const {
    if (index < 0 || index >= subMeshCount()) return {};
    return subMeshes_[static_cast<std::size_t>(index)];
}

// Adds the base vertex, so the results index the vertex list directly: a stored 4 with base 100
// gives 104.
std::vector<int> Mesh::GetIndices(int subMesh) const {
    if (subMesh < 0 || subMesh >= subMeshCount()) return {};
    const auto& sub = subMeshes_[static_cast<std::size_t>(subMesh)];
    std::vector<int> out(static_cast<std::size_t>(sub.indexCount));
    for (int i = 0; i < sub.indexCount; ++i) {
        out[static_cast<std::size_t>(i)] =
            static_cast<int>(ReadIndex(indexBytes_.data(), indexFormat_, static_cast<std::size_t>(sub.indexStart + i))) +
            sub.baseVertex;
    }
    return out;
}

std::vector<int> Mesh::GetTriangles(int subMesh) const {
    // Quads are not split into triangles; a sub-mesh of another topology gives an empty list.
    if (GetSubMesh(subMesh).topology != MeshTopology::Triangles) return {};
    return GetIndices(subMesh);
}

// The lists can simply be joined because GetIndices has already applied each sub-mesh's base
// vertex.
std::vector<int> Mesh::triangles() const {
    std::vector<int> out;
    for (int s = 0; s < subMeshCount(); ++s) {
        auto part = GetTriangles(s);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

void Mesh::setTriangles(std::span<const int> triangles) {
    // Dropping to one sub-mesh first leaves SetIndices no others to keep.
    setSubMeshCount(1);
    SetIndices(triangles, MeshTopology::Triangles, 0);
}

void Mesh::setSubMeshCount(int count) {
    count = std::max(count, 0);
    if (count == subMeshCount()) return;
    if (count > subMeshCount()) {
        // New sub-meshes are empty and start at the end of the indices, so code that copies their
        // range gets a valid, empty one.
        const int end = indexCount();
        subMeshes_.resize(static_cast<std::size_t>(count), SubMeshDescriptor{end, 0, MeshTopology::Triangles, 0});
        Touch();
        return;
    }
    // Dropping sub-meshes drops their indices; the others are packed again in order.
    const auto all = AllIndices();
    std::vector<std::uint32_t> kept;
    subMeshes_.resize(static_cast<std::size_t>(count));
    for (auto& sub : subMeshes_) {
        const int start = static_cast<int>(kept.size());
        // indexStart still refers to the old buffer here, so the range is copied before the start
        // is rewritten. With counts 6, 3 and 9, cutting to two sub-meshes keeps the first 9
        // indices, at starts 0 and 6.
        kept.insert(kept.end(), all.begin() + sub.indexStart, all.begin() + sub.indexStart + sub.indexCount);
        sub.indexStart = start;
    }
    StoreIndices(kept);
    Touch();
}

// Replaces one sub-mesh's indices and rebuilds the whole buffer around them, as the new list may
// be longer or shorter. The checks come before the first change, so a refused call leaves the mesh
// as it was.
void Mesh::SetIndices(std::span<const int> indices, MeshTopology topology, int subMesh, int baseVertex) {
    if (subMesh < 0) {
        Log::Error("Mesh \"" + name_ + "\": sub-mesh " + std::to_string(subMesh) + " does not exist");
        return;
    }
    // Indices per primitive; 1 accepts any count. Seven indices as triangles leave a remainder of
    // 1 and are refused.
    const int group = topology == MeshTopology::Triangles ? 3
                      : topology == MeshTopology::Quads   ? 4
                      : topology == MeshTopology::Lines   ? 2
                                                          : 1;
    if (indices.size() % static_cast<std::size_t>(group) != 0) {
        Log::Error("Mesh \"" + name_ + "\": " + std::to_string(indices.size()) +
                   " indices do not make whole primitives; ignored");
        return;
    }
    for (int index : indices) {
        // The 64-bit sum is tested first. Once it is known to be below vertexCount_, and index not
        // to be negative, the int sum after it cannot overflow.
        if (index < 0 || static_cast<long long>(index) + baseVertex >= vertexCount_ || index + baseVertex < 0) {
            Log::Error("Mesh \"" + name_ + "\": index " + std::to_string(index) + " is out of range (" +
                       std::to_string(vertexCount_) + " vertices); ignored");
            return;
        }
    }
    // Sub-meshes between the old count and this one are created empty.
    if (subMesh >= subMeshCount()) setSubMeshCount(subMesh + 1);
    const auto all = AllIndices();
    std::vector<std::uint32_t> rebuilt;
    rebuilt.reserve(all.size() + indices.size());
    for (int s = 0; s < subMeshCount(); ++s) {
        auto& sub = subMeshes_[static_cast<std::size_t>(s)];
        const int start = static_cast<int>(rebuilt.size());
        if (s == subMesh) {
            for (int index : indices) rebuilt.push_back(static_cast<std::uint32_t>(index));
            // Indices are stored as given; the base vertex is kept in the descriptor and added on
            // reading.
            sub = SubMeshDescriptor{start, static_cast<int>(indices.size()), topology, baseVertex};
        } else {
            // The other sub-meshes keep their indices but may shift: replacing 6 indices by 9 in
            // sub-mesh 0 moves the start of sub-mesh 1 from 6 to 9.
            rebuilt.insert(rebuilt.end(), all.begin() + sub.indexStart, all.begin() + sub.indexStart + sub.indexCount);
            sub.indexStart = start;
        }
    }
    StoreIndices(rebuilt);
    RecalculateBounds();
    Touch();
}

// --- Bounds, normals, order ----------------------------------------------------------------------

void Mesh::RecalculateBounds() {
    if (vertexCount_ == 0) {
        bounds_ = Bounds{};
        return;
    }
    // Every vertex counts, whether or not an index uses it. Starting from the first position keeps
    // the origin out of the box unless the mesh reaches it.
    const auto positions = vertices();
    glm::vec3 lo = positions.front(), hi = positions.front();
    for (auto& p : positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    bounds_ = Bounds::FromMinMax(lo, hi);
}

// Sums the normals of the triangles around each vertex and normalises the sum. Vertices are
// matched by index, so two at the same position with different indices can keep a hard edge
// between them.
void Mesh::RecalculateNormals() {
    if (vertexCount_ == 0) return;
    const auto positions = vertices();
    std::vector<glm::vec3> sums(positions.size(), glm::vec3(0.0f));
    const auto indices = AllIndices();
    const auto n = static_cast<std::uint32_t>(vertexCount_);
    for (auto& sub : subMeshes_) {
        if (sub.topology != MeshTopology::Triangles) continue;
        // A negative base wraps as unsigned, and adding it wraps back: index 5 with base -2 gives
        // 3. A sum below zero wraps to a huge number instead, which the range test skips.
        const std::uint32_t base = static_cast<std::uint32_t>(sub.baseVertex);
        // The t + 2 test ignores one or two indices left over at the end.
        for (int t = 0; t + 2 < sub.indexCount; t += 3) {
            const std::size_t at = static_cast<std::size_t>(sub.indexStart + t);
            const std::uint32_t a = indices[at] + base, b = indices[at + 1] + base, c = indices[at + 2] + base;
            if (a >= n || b >= n || c >= n) continue;
            // Twice the area along the face normal: larger faces weigh more.
            const glm::vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
            sums[a] += face;
            sums[b] += face;
            sums[c] += face;
        }
    }
    for (auto& s : sums) {
        const float length = glm::length(s);
        // A vertex no triangle uses, or whose faces cancel out, gets a zero normal instead of a
        // division by zero.
        s = length > 0.0f && std::isfinite(length) ? s / length : glm::vec3(0.0f);
    }
    SetNormals(sums);
}

// Reorders triangles within each sub-mesh, then vertices across the whole mesh. Sub-mesh ranges
// stay the same, but vertex numbers a caller has kept from before no longer match after the remap.
void Mesh::Optimize() {
    if (vertexCount_ == 0 || indexBytes_.empty()) return;
    auto indices = AllIndices();
    bool rebased = false;
    for (auto& sub : subMeshes_) {
        if (sub.baseVertex != 0) rebased = true;
        if (sub.topology == MeshTopology::Triangles && sub.indexCount >= 3) {
            // Works on the sub-mesh's own slice, so indexStart and indexCount stay right.
            OptimizeVertexCache(std::span(indices).subspan(static_cast<std::size_t>(sub.indexStart),
                                                           static_cast<std::size_t>(sub.indexCount)),
                                static_cast<std::size_t>(vertexCount_));
        }
    }
    // Vertex reordering shares one vertex order between all sub-meshes, which base vertices break.
    if (!rebased) {
        // remap gives the new place of an old vertex. It must be applied to each stream in use and
        // to the indices alike, or attributes and triangles would come apart.
        const auto remap = VertexFetchRemap(indices, static_cast<std::size_t>(vertexCount_));
        for (int s = 0; s < kMaxVertexStreams; ++s) {
            const int stride = GetVertexBufferStride(s);
            if (stride == 0) continue;
            auto& stream = streams_[static_cast<std::size_t>(s)];
            stream = RemapVertexBuffer(stream, static_cast<std::size_t>(vertexCount_), static_cast<std::size_t>(stride), remap);
        }
        for (auto& index : indices) index = remap[index];
    }
    StoreIndices(indices);
    Touch();
}

// Keeps the layout, so vertices set afterwards use the same formats and streams.
void Mesh::Clear() {
    vertexCount_ = 0;
    for (auto& stream : streams_) stream.clear();
    indexBytes_.clear();
    subMeshes_.clear();
    bounds_ = Bounds{};
    Touch();
}

// --- Raw data --------------------------------------------------------------------------------------

MeshDataView Mesh::ReadOnlyData() const {
    MeshDataView view;
    view.layout = layout_;
    view.vertexCount = vertexCount_;
    for (std::size_t s = 0; s < streams_.size(); ++s) view.streams[s] = streams_[s];
    view.indexFormat = indexFormat_;
    view.indexBytes = indexBytes_;
    view.subMeshes = subMeshes_;
    view.bounds = bounds_;
    return view;
}

// Moves the buffers out and leaves an empty mesh, which unlike after Clear has no layout either.
MeshData Mesh::TakeData() {
    MeshData data;
    data.layout = std::move(layout_);
    data.vertexCount = vertexCount_;
    data.streams = std::move(streams_);
    data.indexFormat = indexFormat_;
    data.indexBytes = std::move(indexBytes_);
    data.subMeshes = std::move(subMeshes_);
    data.bounds = bounds_;
    // A moved-from vector is valid but its content is unspecified, so the members are emptied
    // explicitly.
    layout_.clear();
    streams_ = {};
    indexBytes_.clear();
    subMeshes_.clear();
    vertexCount_ = 0;
    bounds_ = Bounds{};
    Touch();
    return data;
}

// Checks the data before the first member is assigned, so a refusal leaves the mesh unchanged. The
// parameter is taken by value because its layout is sorted here and its buffers are moved from.
bool Mesh::ApplyMeshData(MeshData data, MeshUpdateFlags flags) {
    auto refuse = [&](const std::string& why) {
        Log::Error("Mesh \"" + name_ + "\": mesh data not applied: " + why);
        return false;
    };
    if (data.vertexCount < 0 || !SortAndCheckLayout(data.layout)) return refuse("the vertex layout is not valid");
    for (int s = 0; s < kMaxVertexStreams; ++s) {
        // The sizes must match exactly: 100 vertices at stride 24 need 2400 bytes, and a stream
        // the layout does not use must be empty.
        const std::size_t expected =
            static_cast<std::size_t>(StrideOf(data.layout, s)) * static_cast<std::size_t>(data.vertexCount);
        if (data.streams[static_cast<std::size_t>(s)].size() != expected) {
            return refuse("stream " + std::to_string(s) + " holds " +
                          std::to_string(data.streams[static_cast<std::size_t>(s)].size()) + " bytes, the layout needs " +
                          std::to_string(expected));
        }
    }
    const int size = IndexSize(data.indexFormat);
    if (data.indexBytes.size() % static_cast<std::size_t>(size) != 0) return refuse("the index bytes are cut off");
    const long long indexCount = static_cast<long long>(data.indexBytes.size()) / size;
    for (auto& sub : data.subMeshes) {
        // The sum is taken in 64 bits, as two large ints could overflow.
        if (sub.indexStart < 0 || sub.indexCount < 0 || sub.indexStart + static_cast<long long>(sub.indexCount) > indexCount) {
            return refuse("a sub-mesh lies outside the indices");
        }
        for (int i = 0; i < sub.indexCount; ++i) {
            // The base vertex is added before the test, so it is covered too: index 3 with base -5
            // is -2 and is refused.
            const long long v =
                static_cast<long long>(ReadIndex(data.indexBytes.data(), data.indexFormat,
                                                 static_cast<std::size_t>(sub.indexStart + i))) +
                sub.baseVertex;
            if (v < 0 || v >= data.vertexCount) return refuse("an index points past the vertices");
        }
    }
    layout_ = std::move(data.layout);
    vertexCount_ = data.vertexCount;
    streams_ = std::move(data.streams);
    indexFormat_ = data.indexFormat;
    indexBytes_ = std::move(data.indexBytes);
    subMeshes_ = std::move(data.subMeshes);
    if (static_cast<unsigned>(flags) & static_cast<unsigned>(MeshUpdateFlags::DontRecalculateBounds)) {
        // With this flag the bounds are taken from the data as they are, which saves a pass over
        // the positions.
        bounds_ = data.bounds;
    } else {
        RecalculateBounds();
    }
    Touch();
    return true;
}

}  // namespace vanta
