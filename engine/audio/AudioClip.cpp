/*
 * Builds clips from encoded bytes or raw samples and hands out cursors over them. FromFile only
 * loads bytes and passes them to FromMemory, which opens a decoder to check the format and then
 * keeps either decoded PCM or the encoded data. OpenReader picks the reader by which of the two is
 * set. The stored data is const and shared, so readers each keep their own position and stay valid
 * after the clip is gone.
 */
#include "engine/audio/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace vanta {

namespace {

// libsndfile reads through these callbacks, so encoded data never has to touch the disk.
struct MemoryFile {
    const std::uint8_t* data = nullptr;
    sf_count_t size = 0;
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

// Resolves the offset against the start, the current position or the end, as fseek does. With 100
// bytes, an offset of -10 from SEEK_END lands on 90. Landing exactly on the end is allowed; a
// target outside the data returns -1 and leaves the position alone.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > file->size) return -1;
    file->position = target;
    return target;
}

// Returns fewer bytes than asked near the end and 0 at it, which is how libsndfile learns that the
// data is over. With size 100 and position 96, a request for 16 copies 4.
sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t available = std::max<sf_count_t>(0, file->size - file->position);
    sf_count_t n = std::min(count, available);
    if (n > 0) std::memcpy(out, file->data + file->position, static_cast<std::size_t>(n));
    file->position += n;
    return n;
}

// Fills the write slot of the callback table; decoders here open with SFM_READ, so it accepts
// nothing.
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Initialised by position, so the order must stay that of SF_VIRTUAL_IO: length, seek, read,
// write, tell.
SF_VIRTUAL_IO memoryIo{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};

// One open decoder over encoded bytes it shares with its clip.
class Decoder {
public:
    // Gives libsndfile the address of file_ as its user data, so this object must stay where it
    // was built for as long as the handle is open. A failed open leaves handle_ null and the
    // reason in error_.
    explicit Decoder(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {
        file_.data = bytes_->data();
        file_.size = static_cast<sf_count_t>(bytes_->size());
        handle_ = sf_open_virtual(&memoryIo, SFM_READ, &info_, &file_);
        // With no handle to ask, a null argument fetches the error of the failed open.
        if (!handle_) error_ = sf_strerror(nullptr);
    }
    ~Decoder() {
        if (handle_) sf_close(handle_);
    }
    // A copy would close the same handle twice, and its handle would still read through the first
    // object's file_.
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    SNDFILE* handle() const { return handle_; }
    const SF_INFO& info() const { return info_; }
    const std::string& error() const { return error_; }

private:
    // Keeps the buffer alive that file_.data points into.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    MemoryFile file_;
    // Zeroed because libsndfile expects the format field to be 0 when opening for reading.
    SF_INFO info_{};
    SNDFILE* handle_ = nullptr;
    std::string error_;
};

// Decodes on demand from a decoder of its own, so several readers of one streamed clip do not
// disturb each other's position.
class StreamReader final : public AudioReader {
public:
    explicit StreamReader(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : decoder_(std::move(bytes)) {}
    int Read(std::int16_t* out, int frames) override {
        if (!decoder_.handle() || frames <= 0) return 0;
        // Counts frames, not samples: `out` needs room for frames times the channel count.
        return static_cast<int>(sf_readf_short(decoder_.handle(), out, frames));
    }
    bool Seek(int frame) override {
        // sf_seek returns the new position or -1, so only an exact match counts as success.
        return decoder_.handle() && sf_seek(decoder_.handle(), frame, SEEK_SET) == frame;
    }

private:
    Decoder decoder_;
};

// Walks a decoded buffer by frame index; copying is the only work per read.
class PcmReader final : public AudioReader {
public:
    PcmReader(std::shared_ptr<const std::vector<std::int16_t>> pcm, int channels)
        : pcm_(std::move(pcm)), channels_(channels) {}
    int Read(std::int16_t* out, int frames) override {
        const int total = static_cast<int>(pcm_->size() / channels_);
        // Bounds the count by what is left and treats a negative request as 0. A stereo buffer of
        // 1000 samples has 500 frames; at frame 480 a request for 100 yields 20, and the next one
        // 0.
        const int n = std::clamp(total - frame_, 0, std::max(frames, 0));
        std::copy_n(pcm_->data() + static_cast<std::size_t>(frame_) * channels_, static_cast<std::size_t>(n) * channels_,
                    out);
        frame_ += n;
        return n;
    }
    bool Seek(int frame) override {
        const int total = static_cast<int>(pcm_->size() / channels_);
        // The position just past the last frame is valid; reading there returns 0.
        if (frame < 0 || frame > total) return false;
        frame_ = frame;
        return true;
    }

private:
    std::shared_ptr<const std::vector<std::int16_t>> pcm_;
    int channels_;
    int frame_ = 0;
};

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, int samples)
    : name_(std::move(name)), channels_(channels), frequency_(frequency), samples_(samples) {}

AudioClip::~AudioClip() = default;

// Checks run from cheap to costly, and `name` is moved only once no error message can need it any
// more.
AudioClipLoad AudioClip::FromMemory(std::string name, std::vector<std::uint8_t> bytes, AudioLoadMode mode) {
    if (bytes.empty()) return {nullptr, "audio clip \"" + name + "\": no data"};
    // Moved into shared storage so that the probing decoder and a streamed clip use the same bytes
    // without a copy.
    auto encoded = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    Decoder decoder(encoded);
    if (!decoder.handle()) return {nullptr, "audio clip \"" + name + "\": " + decoder.error()};
    const SF_INFO& info = decoder.info();
    if (info.channels < 1 || info.channels > 2) {
        return {nullptr, "audio clip \"" + name + "\": " + std::to_string(info.channels) +
                             " channels (only mono and stereo play)"};
    }
    if (info.samplerate <= 0) return {nullptr, "audio clip \"" + name + "\": no sample rate"};
    // Clips and readers count frames in int, so anything larger is refused before the casts below.
    if (info.frames < 0 || info.frames > std::numeric_limits<int>::max()) {
        return {nullptr, "audio clip \"" + name + "\": unknown or too long a duration"};
    }

    const double seconds = static_cast<double>(info.frames) / info.samplerate;
    // The limit itself is not streamed: 480000 frames at 48000 Hz are exactly 10 seconds and are
    // decoded whole, while 480001 frames are streamed under Auto.
    const bool stream = mode == AudioLoadMode::Stream ||
                        (mode == AudioLoadMode::Auto && seconds > kStreamAboveSeconds);
    if (stream) {
        // Readers of a streamed clip move through sf_seek, so data without seeking is refused at
        // load time.
        if (!info.seekable) return {nullptr, "audio clip \"" + name + "\": data cannot be streamed (not seekable)"};
        auto clip = std::make_shared<AudioClip>(std::move(name), info.channels, info.samplerate,
                                                static_cast<int>(info.frames));
        clip->encoded_ = std::move(encoded);
        return {clip, {}};
    }

    std::vector<std::int16_t> pcm(static_cast<std::size_t>(info.frames) * info.channels);
    sf_count_t read = sf_readf_short(decoder.handle(), pcm.data(), info.frames);
    // Keeps a negative result from turning into a huge size in the resize below.
    if (read < 0) read = 0;
    // Frames were announced but none decoded, which is an error; data that announces zero frames
    // still makes an empty clip.
    if (read == 0 && info.frames > 0) {
        return {nullptr, "audio clip \"" + name + "\": " + sf_strerror(decoder.handle())};
    }
    // A file cut short keeps the frames that did decode.
    pcm.resize(static_cast<std::size_t>(read) * info.channels);
    // Uses the count actually decoded, not the announced one, so samples() and length() match the
    // buffer.
    auto clip = std::make_shared<AudioClip>(std::move(name), info.channels, info.samplerate, static_cast<int>(read));
    clip->pcm_ = std::make_shared<const std::vector<std::int16_t>>(std::move(pcm));
    return {clip, {}};
}

// An unreadable file is reported here; an empty one passes through and fails in FromMemory as "no
// data".
AudioClipLoad AudioClip::FromFile(const std::filesystem::path& file, AudioLoadMode mode) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {nullptr, "audio clip: cannot read " + file.string()};
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FromMemory(file.stem().string(), std::move(bytes), mode);
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<std::int16_t> interleaved) {
    // The channel test comes first, so the remainder never divides by zero. Seven samples in
    // stereo leave half a frame and give nullptr; an empty vector is accepted as a clip of zero
    // frames.
    if (channels < 1 || channels > 2 || frequency <= 0 || interleaved.size() % channels != 0) return nullptr;
    const auto frames = interleaved.size() / channels;
    if (frames > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    auto clip = std::make_shared<AudioClip>(std::move(name), channels, frequency, static_cast<int>(frames));
    clip->pcm_ = std::make_shared<const std::vector<std::int16_t>>(std::move(interleaved));
    return clip;
}

// The span borrows the clip's buffer, so the caller must keep the clip alive while using it.
std::span<const std::int16_t> AudioClip::decodedSamples() const {
    if (!pcm_) return {};
    return {pcm_->data(), pcm_->size()};
}

std::unique_ptr<AudioReader> AudioClip::OpenReader() const {
    if (encoded_) return std::make_unique<StreamReader>(encoded_);
    // PcmReader dereferences its buffer without a check, so a clip holding no data gets an empty
    // one instead of null.
    return std::make_unique<PcmReader>(pcm_ ? pcm_ : std::make_shared<const std::vector<std::int16_t>>(), channels_);
}

}  // namespace vanta
