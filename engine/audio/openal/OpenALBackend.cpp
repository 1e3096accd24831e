/*
 * Plays each clip through an OpenAL source, created by a backend that owns the device and context.
 * A clip that is not streamed sits whole in one buffer, while a streamed one is read in chunks
 * that Update replaces as they finish, so Update has to run regularly. The voice's state_ holds
 * what the caller asked for and OpenAL's source state what is sounding; Update compares the two to
 * notice the end. A zero source_ marks a released voice, whose calls no longer reach OpenAL. When
 * no source is free, the backend hands out a null voice.
 */
#include "engine/audio/openal/OpenALBackend.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/null/NullBackend.h"
#include "engine/core/Log.h"

namespace vanta::audio {

namespace {

// Streamed clips keep this many buffers of this many frames queued: about 0.7 s at 44.1 kHz, so a
// long frame (a scene load) does not starve the output.
constexpr int kStreamBuffers = 4;
constexpr int kStreamBufferFrames = 8192;

// Samples are 16-bit, so the channel count alone picks the format: two gives stereo, any other
// count mono.
ALenum FormatOf(const AudioClip& clip) { return clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

class OpenALVoice final : public AudioVoice {
public:
    // Takes over the source name, which Release deletes. Being relative at the origin, the sound
    // plays at the listener until SetPosition switches the source to world coordinates.
    OpenALVoice(ALuint source, std::shared_ptr<const AudioClip> clip) : source_(source), clip_(std::move(clip)) {
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
        if (clip_->streamed()) {
            reader_ = clip_->OpenReader();
            buffers_.resize(kStreamBuffers);
            alGenBuffers(kStreamBuffers, buffers_.data());
        } else {
            buffers_.resize(1);
            alGenBuffers(1, buffers_.data());
            auto pcm = clip_->decodedSamples();
            alBufferData(buffers_[0], FormatOf(*clip_), pcm.data(), static_cast<ALsizei>(pcm.size_bytes()),
                         clip_->frequency());
            alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffers_[0]));
        }
    }
    ~OpenALVoice() override { Release(); }

    void Play() override {
        if (!source_) return;
        const double from = std::clamp(startAt_, 0.0, static_cast<double>(clip_->length()));
        startAt_ = 0.0;
        // Stopping first makes Play on a sounding voice a restart, and lets the sample offset set
        // in StartAt take effect with the next alSourcePlay.
        alSourceStop(source_);
        state_ = VoiceState::Playing;
        StartAt(from);
    }
    void Pause() override {
        if (state_ != VoiceState::Playing) return;
        state_ = VoiceState::Paused;
        if (source_) alSourcePause(source_);
    }
    void Resume() override {
        if (state_ != VoiceState::Paused) return;
        state_ = VoiceState::Playing;
        // A held voice becomes Playing in name only; SetHeld(false) starts the source later.
        if (source_ && !held_) alSourcePlay(source_);
    }
    void Stop() override {
        state_ = VoiceState::Stopped;
        startAt_ = 0.0;
        if (!source_) return;
        alSourceStop(source_);
        // Removes leftover chunks, so the next start cannot play stale audio before the new
        // position.
        if (clip_->streamed()) UnqueueAll();
        alSourceRewind(source_);
    }
    void SetGain(float gain) override {
        if (source_) alSourcef(source_, AL_GAIN, std::max(gain, 0.0f));
    }
    void SetLoop(bool loop) override {
        loop_ = loop;
        // A streamed voice loops by reading from the start again, not by OpenAL repeating a buffer.
        if (source_ && !clip_->streamed()) alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    void SetTime(double seconds) override {
        seconds = std::clamp(seconds, 0.0, static_cast<double>(clip_->length()));
        // With nothing playing, the time is kept for the next Play, which consumes it.
        if (state_ == VoiceState::Stopped || !source_) {
            startAt_ = seconds;
            return;
        }
        alSourceStop(source_);
        StartAt(seconds);
        // StartAt starts the source unless it is held, so a paused voice has to be paused again at
        // its new place.
        if (state_ == VoiceState::Paused) alSourcePause(source_);
    }
    void SetPosition(const glm::vec3& position) override {
        if (!source_) return;
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(source_, AL_POSITION, position.x, position.y, -position.z);  // see SetListenerPose
    }
    double time() const override {
        if (state_ == VoiceState::Stopped || !source_) return startAt_;
        ALint offset = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        if (!clip_->streamed()) return static_cast<double>(offset) / clip_->frequency();
        // The offset counts from the oldest buffer still queued, processed or not.
        for (const auto& queued : queue_) {
            // Each chunk remembers its first frame because a loop breaks the count. With {start
            // 49152, frames 848} then {start 0, frames 8192} queued, offset 1000 passes the first
            // chunk, leaves 152, and reports frame 152.
            if (offset < queued.frames) return static_cast<double>(queued.start + offset) / clip_->frequency();
            offset -= queued.frames;
        }
        return queue_.empty() ? 0.0 : static_cast<double>(queue_.back().start + queue_.back().frames) / clip_->frequency();
    }
    VoiceState state() const override { return state_; }
    void SetHeld(bool held) override {
        held_ = held;
        if (!source_ || state_ != VoiceState::Playing) return;
        if (held) {
            alSourcePause(source_);
        } else {
            alSourcePlay(source_);
        }
    }
    void Update(double) override {
        // A held source is not AL_PLAYING, so without the held_ test the check below would take it
        // for finished and stop it.
        if (!source_ || state_ != VoiceState::Playing || held_) return;
        // Refilling comes before the state check: once the reader is at its end and the last chunk
        // is unqueued, the empty queue is what tells the end from a dry spell.
        if (clip_->streamed()) Refill();
        ALint playing = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &playing);
        if (playing == AL_PLAYING) return;
        if (clip_->streamed() && !queue_.empty()) {
            // The output ran dry before this frame refilled it; carry on.
            alSourcePlay(source_);
            return;
        }
        Stop();
    }
    void Release() override {
        if (!source_) return;
        Stop();
        // OpenAL refuses to delete a buffer that is still attached to a source, so the source lets
        // go of it and is deleted before the buffers.
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
        alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
        // Zero makes a second Release return at once, which the destructor relies on after an
        // explicit Release.
        source_ = 0;
        buffers_.clear();
        queue_.clear();
        state_ = VoiceState::Stopped;
    }
    bool released() const override { return source_ == 0; }

private:
    struct Queued {
        ALuint buffer;
        int start;
        int frames;
    };

    void StartAt(double seconds) {
        // Turns seconds into whole frames, dropping the fraction: 1.5 s at 44100 Hz is frame
        // 66150.
        const int frame = static_cast<int>(seconds * clip_->frequency());
        if (clip_->streamed()) {
            UnqueueAll();
            // A failed seek marks the reader as finished, so nothing is queued and the next Update
            // that is not held stops the voice. This must follow UnqueueAll, which clears the
            // flag.
            readerAtEnd_ = !reader_->Seek(std::min(frame, clip_->samples()));
            nextFrame_ = frame;
            for (ALuint buffer : buffers_) {
                // A short clip can run out before the buffers do; those left over stay unqueued in
                // buffers_ until the next StartAt.
                if (!FillAndQueue(buffer)) break;
            }
        } else {
            alSourcei(source_, AL_SAMPLE_OFFSET, frame);
        }
        if (!held_) alSourcePlay(source_);
    }

    // Reads the next chunk (wrapping round when looping) into `buffer` and queues it.
    bool FillAndQueue(ALuint buffer) {
        if (readerAtEnd_) return false;
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(kStreamBufferFrames) * clip_->channels());
        int filled = reader_->Read(chunk.data(), kStreamBufferFrames);
        // Wraps only when a read yields nothing, so the final short chunk is queued by itself and
        // the following one starts at frame 0. The sample count test keeps an empty clip from
        // seeking in vain.
        if (filled == 0 && loop_ && clip_->samples() > 0 && reader_->Seek(0)) {
            nextFrame_ = 0;
            filled = reader_->Read(chunk.data(), kStreamBufferFrames);
        }
        if (filled <= 0) {
            // Remembered so that later refills stop reading; UnqueueAll clears it before a
            // restart.
            readerAtEnd_ = true;
            return false;
        }
        // Only the frames read are uploaded, not the whole chunk: 848 stereo frames make 848 * 2 *
        // 2 = 3392 bytes.
        alBufferData(buffer, FormatOf(*clip_), chunk.data(),
                     static_cast<ALsizei>(static_cast<std::size_t>(filled) * clip_->channels() * sizeof(std::int16_t)),
                     clip_->frequency());
        alSourceQueueBuffers(source_, 1, &buffer);
        queue_.push_back(Queued{buffer, nextFrame_, filled});
        nextFrame_ += filled;
        return true;
    }

    void Refill() {
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        // OpenAL gives back the oldest processed buffer first, which matches the front of queue_.
        // Each one is refilled and queued again at the back, or stays out once the reader has
        // ended.
        while (processed-- > 0 && !queue_.empty()) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source_, 1, &buffer);
            queue_.pop_front();
            FillAndQueue(buffer);
        }
    }

    void UnqueueAll() {
        // Stopping marks every queued buffer as processed, and only processed buffers can be
        // unqueued. The drained names need no keeping, since buffers_ still holds them.
        alSourceStop(source_);
        ALint queued = 0;
        alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
        std::vector<ALuint> drained(static_cast<std::size_t>(std::max(queued, 0)));
        if (queued > 0) alSourceUnqueueBuffers(source_, queued, drained.data());
        queue_.clear();
        readerAtEnd_ = false;
    }

    ALuint source_ = 0;
    std::shared_ptr<const AudioClip> clip_;
    std::unique_ptr<AudioReader> reader_;
    std::vector<ALuint> buffers_;
    // Mirrors the source's queue, oldest first. It has to change along with each queue and unqueue
    // call, or time() maps offsets to the wrong frames.
    std::deque<Queued> queue_;
    int nextFrame_ = 0;
    bool readerAtEnd_ = false;
    double startAt_ = 0.0;
    VoiceState state_ = VoiceState::Stopped;
    bool loop_ = false;
    // Separate from state_: a held voice still reports Playing while its source stays silent.
    bool held_ = false;
};

class OpenALBackend final : public AudioBackend {
public:
    OpenALBackend(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
        const ALCchar* name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
        name_ = name ? name : "OpenAL";
    }
    ~OpenALBackend() override {
        // The context is released from use before it is destroyed, and the device closes last
        // because the context was created on it.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }
    std::string_view name() const override { return name_; }
    bool silent() const override { return false; }
    std::shared_ptr<AudioVoice> CreateVoice(std::shared_ptr<const AudioClip> clip) override {
        // Clears any error left by an earlier call, so that the check below judges alGenSources
        // alone.
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) {
            // Out of hardware voices: the sound is dropped but its state still runs.
            if (!warnedNoVoices_) Log::Warning("AudioDevice: no free OpenAL voice; extra sounds are silent");
            warnedNoVoices_ = true;
            return CreateNullVoice(std::move(clip));
        }
        return std::make_shared<OpenALVoice>(source, std::move(clip));
    }
    void SetListenerGain(float gain) override { alListenerf(AL_GAIN, std::max(gain, 0.0f)); }
    void SetListenerPose(const glm::vec3& position, const glm::vec3& forward, const glm::vec3& up) override {
        // OpenAL's world is right-handed; ours is left-handed (+z forward, +x right), so every z is
        // mirrored on the way in, source positions included.
        alListener3f(AL_POSITION, position.x, position.y, -position.z);
        // Forward first, then up, as AL_ORIENTATION expects. Our forward (0, 0, 1) becomes (0, 0,
        // -1), the way an OpenAL listener faces by default.
        const ALfloat orientation[6] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
        alListenerfv(AL_ORIENTATION, orientation);
    }

private:
    ALCdevice* device_;
    ALCcontext* context_;
    std::string name_;
    bool warnedNoVoices_ = false;
};

}  // namespace

std::unique_ptr<AudioBackend> CreateOpenALBackend(std::string& error) {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        error = "no OpenAL device opens";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        error = "cannot create an OpenAL context";
        // The context may exist and yet fail to become current, so it is destroyed here before its
        // device. On success both pass to the backend, whose destructor frees them.
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<OpenALBackend>(device, context);
}

}  // namespace vanta::audio
