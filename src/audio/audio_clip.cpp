/*
 * Builds the immutable clips the mixer plays and reads single samples from them. A clip either
 * owns checked PCM bytes or refers to a stream, and sampleAt serves only the first kind, without
 * checking that the frame is in range.
 */
#include "audio/audio_clip.h"

#include "audio/wav_stream.h"
#include "content/byte_reader.h"

#include <utility>

namespace kavel {

float AudioClip::sampleAt(uint64_t frame, int channel) const {
    // Frame 10, channel 1 of a stereo clip is sample 21, which starts at byte 42 when samples have
    // 16 bits.
    const size_t index = static_cast<size_t>(frame) * channels + (channels == 2 ? static_cast<size_t>(channel) : 0);
    if (bits == 8) {
        return (static_cast<float>(pcm[index]) - 128.0f) / 128.0f;
    }
    return static_cast<float>(static_cast<int16_t>(loadU16(pcm.data() + index * 2))) / 32768.0f;
}

std::shared_ptr<const AudioClip> makeAudioClip(PcmData&& pcm, std::string& error) {
    std::vector<uint8_t> bytes = std::move(pcm.bytes);
    pcm.bytes.clear();
    // The channel and bit checks come first, so the modulo never divides by zero. 16-bit stereo
    // has 4 bytes a frame: 4000 bytes give 1000 frames, 4002 are refused.
    const bool accepted = (pcm.channels == 1 || pcm.channels == 2) && (pcm.bitsPerSample == 8 || pcm.bitsPerSample == 16) &&
                          pcm.sampleRate >= kAudioMinRate && pcm.sampleRate <= kAudioMaxRate && !bytes.empty() &&
                          bytes.size() % (static_cast<size_t>(pcm.channels) * pcm.bitsPerSample / 8) == 0;
    if (!accepted) {
        error = "Unsupported or malformed PCM audio";
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = pcm.sampleRate;
    clip->channels = pcm.channels;
    clip->bits = pcm.bitsPerSample;
    clip->frameCount = bytes.size() / (static_cast<size_t>(pcm.bitsPerSample) / 8 * pcm.channels);
    clip->pcm = std::move(bytes);
    error.clear();
    return clip;
}

std::shared_ptr<const AudioClip> makeStreamedClip(std::shared_ptr<WavStream> stream) {
    if (!stream) {
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = stream->sampleRate;
    clip->channels = stream->channels;
    clip->bits = stream->bits;
    clip->frameCount = stream->totalFrames;
    // Moved last, because the lines above still read through the pointer.
    clip->stream = std::move(stream);
    return clip;
}

} // namespace kavel
