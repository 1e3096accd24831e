/*
 * Turns a Mesh into one flat byte buffer and back. EncodeMesh pushes the parts through a Writer,
 * which appends to a growing vector, and DecodeMesh pulls them out in the same order through a
 * Reader, which checks the remaining length before it reads. No field carries a tag, so the two
 * functions must stay in step: a field added to one alone shifts what follows it. Reader signals
 * trouble by throwing, and DecodeMesh turns that into false and a reason. The target mesh is
 * changed only after a scratch mesh has accepted the data.
 */
#include "engine/render/MeshFile.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace vanta {
namespace {

// The file is the memory image of its numbers; every target we build for is little-endian.
static_assert(std::endian::native == std::endian::little);

constexpr char kMagic[4] = {'V', 'M', 'S', 'H'};
// DecodeMesh accepts exactly this number, so a change of layout needs a new one here, or old files
// would be read with the wrong fields.
constexpr std::uint32_t kVersion = 1;
// Far above any mesh content ships, low enough that a corrupt count cannot ask for gigabytes.
constexpr std::uint32_t kMaxCount = 1u << 26;

class Writer {
public:
    std::vector<std::uint8_t> bytes;
    // The type of the argument decides how many bytes are written, which is why callers cast to a
    // fixed width first. A std::uint32_t of 1 becomes 01 00 00 00.
    template <typename T>
    void Put(T value) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    // The length goes first so that GetBytes knows where the block ends; an empty block is just
    // four zero bytes. The text "Cube" takes 8 bytes, 4 for the length and 4 for the letters.
    void PutBytes(std::span<const std::uint8_t> data) {
        Put(static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void PutText(const std::string& text) {
        PutBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    template <typename T>
    T Get() {
        Need(sizeof(T));
        T value;
        // Copied rather than read through a cast pointer, because at_ may not be aligned for T,
        // for example right after a text of odd length.
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    // Reads a length or element count and refuses it above kMaxCount, before a caller loops or
    // allocates by it. 67,108,864 itself still passes.
    std::uint32_t Count() {
        const auto n = Get<std::uint32_t>();
        if (n > kMaxCount) throw std::runtime_error("a count of " + std::to_string(n) + " is not believable");
        return n;
    }
    std::vector<std::uint8_t> GetBytes() {
        const auto n = Count();
        // Must come before the copy below, since building the vector from iterators past the end
        // would be undefined.
        Need(n);
        std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                      bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return out;
    }
    std::string GetText() {
        auto raw = GetBytes();
        return std::string(raw.begin(), raw.end());
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    // at_ never passes the size, so the subtraction cannot wrap, while at_ + n could for a huge n.
    // With 10 bytes and at_ at 8, a request for 4 finds 2 left and throws.
    void Need(std::size_t n) const {
        if (bytes_.size() - at_ < n) throw std::runtime_error("the file is cut off");
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> EncodeMesh(const Mesh& mesh) {
    Writer w;
    for (char c : kMagic) w.Put(c);
    w.Put(kVersion);
    w.PutText(mesh.name());
    const auto data = mesh.ReadOnlyData();
    w.Put(static_cast<std::uint32_t>(data.vertexCount));
    w.Put(static_cast<std::uint32_t>(data.layout.size()));
    // Written member by member, so padding inside the descriptor never reaches the file; one
    // attribute takes four bytes.
    for (auto& d : data.layout) {
        w.Put(static_cast<std::uint8_t>(d.attribute));
        w.Put(static_cast<std::uint8_t>(d.format));
        w.Put(static_cast<std::uint8_t>(d.dimension));
        w.Put(static_cast<std::uint8_t>(d.stream));
    }
    // The number of streams is not written. Both sides loop over the fixed set in MeshData, so a
    // change to that set changes the format.
    for (auto& stream : data.streams) w.PutBytes(stream);
    w.Put(static_cast<std::uint8_t>(data.indexFormat));
    w.PutBytes(data.indexBytes);
    w.Put(static_cast<std::uint32_t>(data.subMeshes.size()));
    for (auto& sub : data.subMeshes) {
        w.Put(static_cast<std::int32_t>(sub.indexStart));
        w.Put(static_cast<std::int32_t>(sub.indexCount));
        w.Put(static_cast<std::int32_t>(sub.topology));
        w.Put(static_cast<std::int32_t>(sub.baseVertex));
    }
    for (int i = 0; i < 3; ++i) w.Put(data.bounds.center[i]);
    for (int i = 0; i < 3; ++i) w.Put(data.bounds.size[i]);
    w.Put(static_cast<std::uint32_t>(mesh.bindposes.size()));
    for (auto& pose : mesh.bindposes) {
        // Column by column, as glm indexes a matrix; DecodeMesh fills it in the same order.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) w.Put(pose[c][r]);
    }
    w.Put(static_cast<std::uint32_t>(mesh.boneNames.size()));
    for (auto& name : mesh.boneNames) w.PutText(name);
    w.PutText(mesh.rootBoneName);
    // A member of a local object is not moved on return by itself, so without the move the whole
    // buffer would be copied.
    return std::move(w.bytes);
}

// Each check below throws, and the one handler at the end turns the message into `error`. On
// success `error` is not written, so callers should go by the return value.
bool DecodeMesh(std::span<const std::uint8_t> bytes, Mesh& mesh, std::string& error) {
    try {
        Reader r(bytes);
        // Compared one character at a time, so an empty file reports that it is cut off, and a
        // file with a wrong first letter that it is not a mesh file.
        for (char c : kMagic) {
            if (r.Get<char>() != c) throw std::runtime_error("not a mesh file");
        }
        if (const auto version = r.Get<std::uint32_t>(); version != kVersion) {
            throw std::runtime_error("mesh file version " + std::to_string(version) + " is not known");
        }
        std::string name = r.GetText();
        MeshData data;
        data.vertexCount = static_cast<int>(r.Count());
        const auto attributes = r.Count();
        for (std::uint32_t i = 0; i < attributes; ++i) {
            VertexAttributeDescriptor d;
            const auto attribute = r.Get<std::uint8_t>();
            const auto format = r.Get<std::uint8_t>();
            // Checked on the raw bytes, before the casts, so no enum value outside the known range
            // gets into the layout.
            if (attribute >= kVertexAttributeCount || format > static_cast<int>(VertexAttributeFormat::SInt32)) {
                throw std::runtime_error("an attribute of an unknown kind or format");
            }
            d.attribute = static_cast<VertexAttribute>(attribute);
            d.format = static_cast<VertexAttributeFormat>(format);
            d.dimension = r.Get<std::uint8_t>();
            d.stream = r.Get<std::uint8_t>();
            data.layout.push_back(d);
        }
        for (auto& stream : data.streams) stream = r.GetBytes();
        const auto indexFormat = r.Get<std::uint8_t>();
        if (indexFormat > 1) throw std::runtime_error("an unknown index format");
        data.indexFormat = static_cast<IndexFormat>(indexFormat);
        data.indexBytes = r.GetBytes();
        const auto subMeshes = r.Count();
        for (std::uint32_t i = 0; i < subMeshes; ++i) {
            SubMeshDescriptor sub;
            sub.indexStart = r.Get<std::int32_t>();
            sub.indexCount = r.Get<std::int32_t>();
            const auto topology = r.Get<std::int32_t>();
            // Accepts 0 and 2 to 5. The value 1 is refused, as are negative numbers.
            if (topology != 0 && (topology < 2 || topology > 5)) throw std::runtime_error("an unknown topology");
            sub.topology = static_cast<MeshTopology>(topology);
            sub.baseVertex = r.Get<std::int32_t>();
            data.subMeshes.push_back(sub);
        }
        for (int i = 0; i < 3; ++i) data.bounds.center[i] = r.Get<float>();
        for (int i = 0; i < 3; ++i) data.bounds.size[i] = r.Get<float>();
        std::vector<glm::mat4> poses(r.Count());
        for (auto& pose : poses) {
            for (int c = 0; c < 4; ++c)
                for (int row = 0; row < 4; ++row) pose[c][row] = r.Get<float>();
        }
        std::vector<std::string> boneNames(r.Count());
        for (auto& bone : boneNames) bone = r.GetText();
        std::string rootBone = r.GetText();
        // Leftover bytes mean the reader and the file disagree about the layout, even if each
        // single read succeeded.
        if (!r.AtEnd()) throw std::runtime_error("bytes follow the mesh");

        // Checked whole on a scratch mesh, so a broken file leaves the target as it was.
        Mesh decoded(name);
        // The flag asks for the bounds read from the file to stand instead of being worked out
        // again from the vertices.
        if (!decoded.ApplyMeshData(std::move(data), MeshUpdateFlags::DontRecalculateBounds)) {
            throw std::runtime_error("its buffers do not fit together");
        }
        decoded.bindposes = std::move(poses);
        decoded.boneNames = std::move(boneNames);
        decoded.rootBoneName = std::move(rootBone);
        // Nothing before this point has touched `mesh`. The buffers are taken back out of the
        // scratch mesh and handed on, after they have passed its check.
        auto taken = decoded.TakeData();
        mesh.setName(decoded.name());
        mesh.ApplyMeshData(std::move(taken), MeshUpdateFlags::DontRecalculateBounds);
        mesh.bindposes = std::move(decoded.bindposes);
        mesh.boneNames = std::move(decoded.boneNames);
        mesh.rootBoneName = std::move(decoded.rootBoneName);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

}  // namespace vanta
