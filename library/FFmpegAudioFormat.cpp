/*
 * Lets JUCE open .m4a, .caf and .aac files by decoding them with FFmpeg, when the build has it.
 * FFmpegAudioFormat creates an FFmpegReader, whose open sets up the container, decoder and
 * resampler over the JUCE stream and works out the length. Reads then pull decoded audio through
 * decodeMore and appendFrame into a buffer of pending frames, which readSamples hands out and
 * consume uses up. All of this moves one shared stream position and decoder state, so a reader
 * serves one caller at a time.
 */
#include "library/ExtraAudioFormats.h"

#if ZOLT_WITH_FFMPEG

// These are C headers without C++ guards of their own, so the functions need C linkage to link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <mutex>

namespace
{
constexpr int ioBufferSize = 32768;

// Decodes one audio stream of a container read through a juce::InputStream into 32-bit floats.
// Reading is sequential; a read that goes back in the file starts decoding again from the start.
class FFmpegReader final : public juce::AudioFormatReader
{
public:
    explicit FFmpegReader (juce::InputStream* in) : juce::AudioFormatReader (in, "FFmpeg audio") {}

    ~FFmpegReader() override { closeContainer(); }

    // Must succeed before any read. After a failure the object may be half set up, which the
    // destructor copes with.
    bool open()
    {
        if (! openContainer())
            return false;
        auto* stream = container->streams[streamIndex];
        sampleRate = decoder->sample_rate;
        numChannels = (unsigned int) decoder->ch_layout.nb_channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;

        const AVRational perSample { 1, decoder->sample_rate };
        // A duration derived from the bit rate is only an estimate, and a wrong length would cut
        // off the end or add silence, so neither duration field is used then.
        const bool guessed = container->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
        lengthInSamples = 0;
        // Converts from the stream's time base to samples: 2000 ticks of 1/1000 s at 48000 Hz
        // become 96000. The container's own duration, the next choice, is in microseconds.
        if (! guessed && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            lengthInSamples = av_rescale_q (stream->duration, stream->time_base, perSample);
        else if (! guessed && container->duration != AV_NOPTS_VALUE && container->duration > 0)
            lengthInSamples = av_rescale_q (container->duration, AVRational { 1, AV_TIME_BASE }, perSample);
        else
        {
            // Raw streams (ADTS) only guess their length from the bit rate: count the packets instead,
            // then start again from the top.
            lengthInSamples = countStreamFrames (perSample);
            // Counting has read the container to its end. Reopening also needs the input back at
            // 0, since the format is detected from the first bytes.
            closeContainer();
            if (! input->setPosition (0) || ! openContainer())
                return false;
        }
        return true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Silences what lies beyond the length and shrinks numSamples to match, possibly to zero
        // or below when the read starts past the end.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        // A start inside or after the pending frames needs no restart, only skipping. With
        // position 5000, 1024 frames pending and 6500 asked for, 1024 are dropped, the next 1024
        // decoded and 476 of those dropped, leaving 548 to copy.
        if (startSampleInFile < position && ! restart())
            return false;
        // Skip forward to the first frame asked for.
        while (position < startSampleInFile)
        {
            if (pendingCount == 0 && ! decodeMore())
                break;
            const auto skip = (int) juce::jmin ((juce::int64) pendingCount, startSampleInFile - position);
            consume (skip);
        }

        int written = 0;
        while (written < numSamples)
        {
            if (pendingCount == 0 && ! decodeMore())
                break;
            const int n = juce::jmin (pendingCount, numSamples - written);
            for (int ch = 0; ch < numDestChannels; ++ch)
            {
                if (destChannels[ch] == nullptr)
                    continue;
                // The int pointers carry float data because usesFloatingPointData is set, hence
                // the cast.
                auto* out = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + written;
                if (ch < (int) numChannels)
                    juce::FloatVectorOperations::copy (out, pending.getReadPointer (ch, pendingStart), n);
                else
                    juce::FloatVectorOperations::clear (out, n);
            }
            consume (n);
            written += n;
        }
        // Past the real end of the stream the rest reads as silence.
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr && written < numSamples)
                juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + written,
                                                    numSamples - written);
        return true;
    }

private:
    // Builds the chain from stream to resampler in order of dependency. On failure it returns at
    // once and leaves what exists in the members for closeContainer to free.
    bool openContainer()
    {
        auto* buffer = static_cast<unsigned char*> (av_malloc (ioBufferSize));
        if (buffer == nullptr)
            return false;
        io = avio_alloc_context (buffer, ioBufferSize, 0, this, &readPacket, nullptr, &seekStream);
        if (io == nullptr)
        {
            // The buffer passes to the I/O context only if that was created, so here it must be
            // freed by hand.
            av_free (buffer);
            return false;
        }
        container = avformat_alloc_context();
        if (container == nullptr)
            return false;
        container->pb = io;
        // Tells FFmpeg that the I/O context is ours, so closing the container leaves it for
        // closeContainer to free.
        container->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input (&container, nullptr, nullptr, nullptr) < 0)
            return false; // the context was freed by the call
        if (avformat_find_stream_info (container, nullptr) < 0)
            return false;

        const AVCodec* codec = nullptr;
        streamIndex = av_find_best_stream (container, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex < 0 || codec == nullptr)
            return false;

        decoder = avcodec_alloc_context3 (codec);
        if (decoder == nullptr || avcodec_parameters_to_context (decoder, container->streams[streamIndex]->codecpar) < 0
            || avcodec_open2 (decoder, codec, nullptr) < 0)
            return false;

        const int channels = decoder->ch_layout.nb_channels;
        if (decoder->sample_rate <= 0 || channels <= 0)
            return false;

        // The output is planar float with the same rate and channel count, so only the sample
        // format and channel order can change. A source that doesn't state its layout is taken to
        // have the default one for its channel count.
        AVChannelLayout outLayout {}, inLayout {};
        av_channel_layout_default (&outLayout, channels);
        if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy (&inLayout, &decoder->ch_layout) < 0)
            av_channel_layout_default (&inLayout, channels);
        const int ok = swr_alloc_set_opts2 (&resampler, &outLayout, AV_SAMPLE_FMT_FLTP, decoder->sample_rate, &inLayout,
                                            decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit (&outLayout);
        av_channel_layout_uninit (&inLayout);
        if (ok < 0 || resampler == nullptr || swr_init (resampler) < 0)
            return false;

        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet != nullptr && frame != nullptr;
    }

    // Each free call accepts null and resets its pointer, so this works after a partial open and
    // when called twice. The position and flags are reset too, ready for another openContainer.
    void closeContainer()
    {
        swr_free (&resampler);
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&decoder);
        avformat_close_input (&container);
        // Freed through the context, not through the pointer first allocated, because FFmpeg may
        // have replaced the buffer meanwhile.
        if (io != nullptr)
            av_freep (&io->buffer);
        avio_context_free (&io);
        pendingStart = pendingCount = 0;
        position = 0;
        flushing = finished = false;
    }

    // Adds up packet durations without decoding. It uses up the container, so the caller must
    // reopen it before reading samples.
    juce::int64 countStreamFrames (AVRational perSample)
    {
        const auto timeBase = container->streams[streamIndex]->time_base;
        juce::int64 total = 0;
        while (av_read_frame (container, packet) >= 0)
        {
            if (packet->stream_index == streamIndex && packet->duration > 0)
                total += av_rescale_q (packet->duration, timeBase, perSample);
            av_packet_unref (packet);
        }
        return total;
    }

    static int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<FFmpegReader*> (opaque);
        const int got = self->input->read (buffer, size);
        // FFmpeg expects an error code at the end, not 0; a failed read is reported as the end as
        // well.
        return got > 0 ? got : AVERROR_EOF;
    }

    static int64_t seekStream (void* opaque, int64_t offset, int whence)
    {
        auto* in = static_cast<FFmpegReader*> (opaque)->input;
        // The force bit is only a hint and would spoil the comparisons below.
        whence &= ~AVSEEK_FORCE;
        const auto total = in->getTotalLength();
        // A question about the size, which must not move the stream; -1 means it is unknown.
        if (whence == AVSEEK_SIZE)
            return total >= 0 ? total : -1;
        juce::int64 target = offset;
        if (whence == SEEK_CUR)
            target += in->getPosition();
        else if (whence == SEEK_END)
        {
            if (total < 0)
                return -1;
            target += total;
        }
        else if (whence != SEEK_SET)
            return -1;
        if (target < 0 || ! in->setPosition (target))
            return -1;
        return target;
    }

    void consume (int n)
    {
        pendingStart += n;
        pendingCount -= n;
        position += n;
    }

    // Goes back to the first frame without reopening. The decoder and the resampler both hold
    // audio from the old place, so each must be emptied before the counters return to zero;
    // otherwise stale samples would be served as the start of the file.
    bool restart()
    {
        if (av_seek_frame (container, -1, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers (decoder);
        swr_close (resampler);
        if (swr_init (resampler) < 0)
            return false;
        pendingStart = pendingCount = 0;
        position = 0;
        flushing = finished = false;
        return true;
    }

    // Decodes until at least one more frame of samples is pending; false at the end or on an error.
    bool decodeMore()
    {
        while (! finished)
        {
            // Frames are drained before more input is given: one packet can yield several frames,
            // and the decoder accepts a new packet once it answers EAGAIN.
            const int got = avcodec_receive_frame (decoder, frame);
            if (got == 0)
            {
                const bool added = appendFrame();
                av_frame_unref (frame);
                if (added)
                    return true;
                continue;
            }
            // EAGAIN asks for another packet. Any other code is the end or an error, and while
            // flushing there are no packets left to give.
            if (got != AVERROR (EAGAIN) || flushing)
            {
                finished = true;
                break;
            }
            if (av_read_frame (container, packet) < 0)
            {
                // At the end of the file a null packet makes the decoder release the frames it
                // still holds, so the loop goes on until it reports the end.
                flushing = true;
                avcodec_send_packet (decoder, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex)
                avcodec_send_packet (decoder, packet); // a damaged packet is skipped
            av_packet_unref (packet);
        }
        return false;
    }

    // Converts the current frame and adds it behind the pending ones. False means that nothing was
    // added, and decodeMore then tries the next frame.
    bool appendFrame()
    {
        // An upper bound that includes samples held in the resampler; the count actually written
        // comes from swr_convert.
        const int room = swr_get_out_samples (resampler, frame->nb_samples);
        if (room <= 0)
            return false;
        // Move what is left to the front, then make room for the new frame.
        if (pendingStart > 0)
        {
            for (int ch = 0; ch < (int) numChannels; ++ch)
                std::memmove (pending.getWritePointer (ch), pending.getReadPointer (ch, pendingStart),
                              sizeof (float) * (size_t) pendingCount);
            pendingStart = 0;
        }
        // Keeps the pending samples while growing. It must come before the write pointers are
        // taken, as growing can move the memory.
        if (pending.getNumSamples() < pendingCount + room || pending.getNumChannels() != (int) numChannels)
            pending.setSize ((int) numChannels, pendingCount + room, true, false, true);

        std::vector<uint8_t*> outputs ((size_t) numChannels);
        for (int ch = 0; ch < (int) numChannels; ++ch)
            outputs[(size_t) ch] = reinterpret_cast<uint8_t*> (pending.getWritePointer (ch, pendingCount));
        const int converted = swr_convert (resampler, outputs.data(), room, (const uint8_t**) frame->extended_data,
                                           frame->nb_samples);
        if (converted <= 0)
            return false;
        pendingCount += converted;
        return true;
    }

    AVIOContext* io = nullptr;
    AVFormatContext* container = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;

    // Holds decoded frames not yet handed out: pendingCount of them, starting at pendingStart.
    juce::AudioBuffer<float> pending;
    int pendingStart = 0, pendingCount = 0;
    juce::int64 position = 0; // the file position of the first pending frame
    // flushing means the packets have run out and finished that no more frames will come; restart
    // clears both.
    bool flushing = false, finished = false;
};

class FFmpegAudioFormat final : public juce::AudioFormat
{
public:
    FFmpegAudioFormat() : juce::AudioFormat ("FFmpeg audio", juce::StringArray { ".m4a", ".caf", ".aac" })
    {
        // FFmpeg's log level is global to the process, so it is set once, however many formats are
        // created.
        static std::once_flag quiet;
        std::call_once (quiet, [] { av_log_set_level (AV_LOG_QUIET); });
    }

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (stream == nullptr)
            return nullptr;
        auto reader = std::make_unique<FFmpegReader> (stream);
        if (reader->open())
            return reader.release();
        // The reader's base class deletes its input, so a caller who wants to keep the stream
        // after a failure needs it detached first.
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;
        return nullptr;
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                              int) override
    {
        // Null tells JUCE that this format can't write.
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};
} // namespace

void registerExtraLoopFormats (juce::AudioFormatManager& manager)
{
    // The manager takes ownership of the format; false means it isn't made the default.
    manager.registerFormat (new FFmpegAudioFormat(), false);
}

#else

void registerExtraLoopFormats (juce::AudioFormatManager&) {}

#endif
