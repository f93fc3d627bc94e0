/*
 * Writes pictures and interleaved 16-bit sound into an .mp4, .webm or .mov file through FFmpeg,
 * choosing the container, codecs and pixel format from the extension and the transparency flag.
 * open sets up both codecs and the converters, plus an AVIO context that sends every byte through
 * an AtomicFileWriter. It then writes the header and starts a worker thread. addPicture,
 * repeatPicture and addAudio copy their input into jobs that the worker converts and encodes in
 * order; the caller blocks once three are waiting. finish drains and flushes everything, writes
 * the trailer and commits the file, while any failure or discard abandons it.
 */
#include "video/videobackend.h"

#include "common/files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace storvane {

namespace {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Lowercased so "Clip.MP4" matches ".mp4". A path with no extension yields an empty string, which
// recipeFor reports as an unknown type.
std::string extensionOf(const std::string &path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(
        ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

/** The container and codecs a file of that extension gets. */
struct Recipe
{
    const char *muxer = nullptr;
    std::vector<const char *> videoCodecs; // by encoder name, best first
    AVCodecID videoFallback = AV_CODEC_ID_NONE;
    AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
    std::vector<const char *> audioCodecs;
    AVCodecID audioFallback = AV_CODEC_ID_NONE;
};

bool recipeFor(const std::string &path, bool alpha, Recipe &recipe, std::string &why)
{
    const std::string ext = extensionOf(path);
    if (ext == ".mp4") {
        if (alpha) {
            why = path + ": an .mp4 file cannot keep transparency; name it .mov or .webm";
            return false;
        }
        recipe = { "mp4", { "libx264" }, AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, { "aac" },
            AV_CODEC_ID_AAC };
    } else if (ext == ".webm") {
        recipe = { "webm", { "libvpx-vp9" }, AV_CODEC_ID_VP9,
            alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P, { "libopus" }, AV_CODEC_ID_OPUS };
    } else if (ext == ".mov") {
        if (alpha)
            recipe = { "mov", { "prores_ks" }, AV_CODEC_ID_PRORES, AV_PIX_FMT_YUVA444P10LE,
                { "pcm_s16le" }, AV_CODEC_ID_PCM_S16LE };
        else
            recipe = { "mov", { "libx264" }, AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, { "pcm_s16le" },
                AV_CODEC_ID_PCM_S16LE };
    } else {
        why = path + ": unknown video file type \"" + ext + "\"; name it .mp4, .webm or .mov";
        return false;
    }
    return true;
}

// The first named encoder present in the loaded FFmpeg wins; otherwise any encoder for the
// fallback codec ID is used. The result is nullptr when there is none, which open reports as an
// error.
const AVCodec *findEncoder(const std::vector<const char *> &names, AVCodecID fallback)
{
    for (const char *name : names)
        if (const AVCodec *codec = avcodec_find_encoder_by_name(name))
            return codec;
    return avcodec_find_encoder(fallback);
}

// Holds everything for one open output: FFmpeg contexts, the file position, running timestamps and
// the worker's queue. The caller and the worker share jobs, spare, closing, failed and failure
// under mutex. The worker drives the codecs until stopWorker returns, and finish drives them after
// that.
struct State
{
    std::string path;
    VideoFormat format;
    AtomicFileWriter file;
    // position is where the muxer's next write lands, and fileSize is the furthest byte written so
    // far. ioError keeps the file writer's own message for fail to prefer.
    uint64_t fileSize = 0;
    uint64_t position = 0;
    std::string ioError;

    AVFormatContext *container = nullptr;
    AVIOContext *io = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    SwsContext *scaler = nullptr;
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVFrame *picture = nullptr;
    AVFrame *sound = nullptr;
    AVPacket *packet = nullptr;
    // The next video timestamp, in units of 1/fps, so picture number 50 at 25 fps lands at 2 s.
    int64_t pictures = 0;
    int64_t soundSamples = 0; // at the codec's rate, handed to the codec so far
    bool headerWritten = false;

    // Converting and encoding run on a thread of their own, a few pictures behind the caller,
    // so the next picture is drawn while the last one is encoded.
    struct Job
    {
        enum class Kind { Picture, Repeat, Sound } kind = Kind::Picture;
        std::vector<uint32_t> pixels; // Picture: height rows of width pixels
        std::vector<int16_t> samples; // Sound: interleaved
    };
    // Bounds both the jobs waiting for the worker and the picture buffers kept for reuse.
    static constexpr size_t kQueued = 3;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable room;
    std::deque<Job> jobs;
    std::vector<std::vector<uint32_t>> spare; // picture buffers to use again
    bool closing = false;
    bool failed = false;
    std::string failure;

    // The worker is joined before close frees the codecs it may still be using.
    ~State()
    {
        stopWorker();
        close();
    }

    void startWorker()
    {
        worker = std::thread([this] { work(); });
    }

    // Sets closing under the lock, then wakes the worker and any caller blocked in queue. The
    // worker returns only once the queue is empty, so join waits for every job already queued to
    // be encoded.
    void stopWorker()
    {
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        wake.notify_all();
        room.notify_all();
        if (worker.joinable())
            worker.join();
    }

    /** Queues a job, waiting while kQueued are waiting; false once the worker has failed. */
    bool queue(Job job, std::string &error)
    {
        std::unique_lock lock(mutex);
        // Keeps the caller at most a few pictures ahead of the encoder; a worker failure or
        // closing releases the wait.
        room.wait(lock, [this] { return jobs.size() < kQueued || failed || closing; });
        if (failed) {
            error = failure;
            return false;
        }
        jobs.push_back(std::move(job));
        lock.unlock();
        wake.notify_one();
        return true;
    }

    // Hands back a picture vector from an earlier job so its memory is reused. When none is spare
    // it returns an empty vector, which addPicture then sizes.
    std::vector<uint32_t> buffer()
    {
        std::lock_guard lock(mutex);
        if (spare.empty())
            return {};
        std::vector<uint32_t> pixels = std::move(spare.back());
        spare.pop_back();
        return pixels;
    }

    // Takes jobs in queue order and encodes them. It returns when closing finds the queue empty,
    // or right after the first failed job, and only that first failure is recorded. room is
    // notified after every job so a blocked queue call rechecks its condition.
    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty() || closing; });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            std::string error;
            bool ok = true;
            if (job.kind == Job::Kind::Picture)
                ok = encodePicture(job.pixels.data(), format.width * 4, error);
            else if (job.kind == Job::Kind::Repeat)
                ok = encodeRepeat(error);
            else
                ok = encodeSound(
                    job.samples.data(), int(job.samples.size()) / format.channels, error);
            {
                std::lock_guard lock(mutex);
                // Picture buffers go back to spare, up to kQueued of them, for buffer to hand out
                // again.
                if (job.kind == Job::Kind::Picture && spare.size() < kQueued)
                    spare.push_back(std::move(job.pixels));
                if (!ok && !failed) {
                    failed = true;
                    failure = error;
                }
            }
            room.notify_all();
            if (!ok)
                return;
        }
    }

    bool encodePicture(const uint32_t *argb, int stride, std::string &error)
    {
        // The encoder may still reference the frame's buffers from the last send. Making them
        // writable first keeps the new conversion from altering a picture the encoder still holds.
        int rc = av_frame_make_writable(picture);
        if (rc < 0)
            return fail("out of memory", rc, error);
        const uint8_t *const source[1] = { reinterpret_cast<const uint8_t *>(argb) };
        const int strides[1] = { stride };
        sws_scale(scaler, source, strides, 0, format.height, picture->data, picture->linesize);
        picture->pts = pictures++;
        return encode(video, videoStream, picture, error);
    }

    bool encodeRepeat(std::string &error)
    {
        // The codec holds its own reference to what it was given: the same pixels go again.
        picture->pts = pictures++;
        return encode(video, videoStream, picture, error);
    }

    // Resamples the frames into a temporary buffer in the codec's format and rate and appends the
    // result to the fifo. It then frees the buffer and encodes every whole codec frame the fifo
    // now holds. The buffer gets at least one sample, so the allocation never asks for zero. 441
    // frames going from 44100 to 48000 give about 480 samples, some of which may stay in the
    // resampler.
    bool encodeSound(const int16_t *samples, int frames, std::string &error)
    {
        const int space = swr_get_out_samples(resampler, frames);
        uint8_t **converted = nullptr;
        int rc = av_samples_alloc_array_and_samples(
            &converted, nullptr, format.channels, std::max(space, 1), audio->sample_fmt, 0);
        if (rc < 0)
            return fail("out of memory", rc, error);
        const uint8_t *in[1] = { reinterpret_cast<const uint8_t *>(samples) };
        const int got = swr_convert(resampler, converted, space, in, frames);
        if (got > 0)
            av_audio_fifo_write(fifo, reinterpret_cast<void **>(converted), got);
        av_freep(&converted[0]);
        av_freep(&converted);
        if (got < 0)
            return fail("the sound cannot be converted", got, error);
        return drainSound(false, error);
    }

    // Frees whatever was set up and nulls each pointer, so it works on a half-built State and can
    // run twice. The AVIO buffer is freed separately, before its context.
    void close()
    {
        if (scaler)
            sws_freeContext(scaler);
        scaler = nullptr;
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
        fifo = nullptr;
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (container)
            avformat_free_context(container);
        container = nullptr;
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // The muxer writes through the atomic writer: appends, and rewrites of what it already
    // wrote (the sizes in an .mp4 header, known only at the end).
    static int writePacket(void *opaque, uint8_t *data, int size)
    {
        auto *s = static_cast<State *>(opaque);
        size_t done = 0;
        // Writes below the current end overwrite in place, and any rest is appended. With a
        // 1000-byte file, 8 bytes at position 4 rewrite bytes 4 to 11 and the size stays 1000. 10
        // bytes at 996 rewrite 4 bytes and append 6, making the file 1006.
        if (s->position < s->fileSize) {
            const size_t over
                = size_t(std::min<uint64_t>(uint64_t(size), s->fileSize - s->position));
            if (!s->file.writeAt(s->position, data, over, s->ioError))
                return AVERROR(EIO);
            done = over;
        }
        if (done < size_t(size)) {
            // seek never moves position past fileSize, so leftover bytes can only be appended at
            // the very end.
            if (s->position + done != s->fileSize)
                return AVERROR(EINVAL);
            if (!s->file.write(data + done, size_t(size) - done, s->ioError))
                return AVERROR(EIO);
        }
        s->position += uint64_t(size);
        s->fileSize = std::max(s->fileSize, s->position);
        return size;
    }

    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        auto *s = static_cast<State *>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return int64_t(s->fileSize);
        int64_t to = offset;
        if (whence == SEEK_CUR)
            to = int64_t(s->position) + offset;
        else if (whence == SEEK_END)
            to = int64_t(s->fileSize) + offset;
        else if (whence != SEEK_SET)
            return AVERROR(EINVAL);
        // Moves past the written end are refused, so the file never gets gaps.
        if (to < 0 || uint64_t(to) > s->fileSize)
            return AVERROR(EINVAL);
        s->position = uint64_t(to);
        return to;
    }

    // Always returns false, so callers can write return fail(...) or ok = fail(...). A writer's
    // I/O error wins over FFmpeg's message, because writePacket reports a failed write to FFmpeg
    // only as EIO. A code of 0 adds no bracketed detail.
    bool fail(const std::string &what, int code, std::string &error)
    {
        error = !ioError.empty() ? ioError
                                 : "cannot write " + path + ": " + what
                + (code ? " (" + avError(code) + ")" : std::string());
        return false;
    }

    /** Hands a frame (nullptr: the end) to the codec and writes every packet it gives back. */
    bool encode(AVCodecContext *codec, AVStream *stream, AVFrame *frame, std::string &error)
    {
        // Sends one frame, or nullptr to flush, then writes every packet the codec has ready.
        // EAGAIN means it needs more input and EOF means the flush is done; both end the loop
        // without error.
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0)
            return fail("the encoder refused a frame", rc, error);
        for (;;) {
            rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail("the encoder failed", rc, error);
            // Packets carry the codec's time base, but the muxer needs the stream's, which may
            // differ once the header is written.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av_interleaved_write_frame(container, packet);
            if (rc < 0)
                return fail("the file cannot take more", rc, error);
        }
    }

    /** Encodes whole codec frames of sound from the fifo; at the end the rest too. */
    bool drainSound(bool atEnd, std::string &error)
    {
        // A frame_size of 0 means the codec takes any count, and 1024 is used then. With
        // 1024-sample frames and 2500 samples queued, two frames go out and 452 wait. At the end
        // those 452 go out as one short frame.
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        while (av_audio_fifo_size(fifo) >= frameSize || (atEnd && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo));
            av_frame_unref(sound);
            sound->nb_samples = n;
            sound->format = audio->sample_fmt;
            sound->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
            if (av_frame_get_buffer(sound, 0) < 0)
                return fail("out of memory", 0, error);
            av_audio_fifo_read(fifo, reinterpret_cast<void **>(sound->data), n);
            sound->pts = soundSamples;
            soundSamples += n;
            if (!encode(audio, audioStream, sound, error))
                return false;
        }
        return true;
    }
};

/** The encoder over FFmpeg's libraries, the one thing this module hands out. */
class FfmpegVideoEncoder final : public VideoEncoderBackend
{
public:
    ~FfmpegVideoEncoder() override;
    bool supports(const std::string &path, bool alpha, std::string &why) const override;
    bool open(const std::string &path, const VideoFormat &format, std::string &error) override;
    bool addPicture(const uint32_t *argb, int stride, std::string &error) override;
    bool repeatPicture(std::string &error) override;
    bool addAudio(const int16_t *samples, int frames, std::string &error) override;
    bool finish(std::string &error) override;
    void discard() override;
    std::string codecNames() const override;

private:
    std::unique_ptr<State> m;
};

FfmpegVideoEncoder::~FfmpegVideoEncoder()
{
    discard();
}

bool FfmpegVideoEncoder::supports(const std::string &path, bool alpha, std::string &why) const
{
    Recipe recipe;
    return recipeFor(path, alpha, recipe, why);
}

bool FfmpegVideoEncoder::open(
    const std::string &path, const VideoFormat &format, std::string &error)
{
    discard();
    // The codecs' chatter is no message for the user; real failures come back as errors.
    av_log_set_level(AV_LOG_ERROR);
    Recipe recipe;
    if (!recipeFor(path, format.alpha, recipe, error))
        return false;
    m = std::make_unique<State>();
    State &s = *m;
    s.path = path;
    s.format = format;
    const AVCodec *videoCodec = findEncoder(recipe.videoCodecs, recipe.videoFallback);
    const AVCodec *audioCodec = findEncoder(recipe.audioCodecs, recipe.audioFallback);
    if (!videoCodec || !audioCodec) {
        error = "cannot write " + path + ": this system's FFmpeg has no encoder for it";
        m.reset();
        return false;
    }
    if (avformat_alloc_output_context2(&s.container, nullptr, recipe.muxer, nullptr) < 0) {
        error = "cannot write " + path + ": no " + recipe.muxer + " writer";
        m.reset();
        return false;
    }

    // Pictures.
    s.video = avcodec_alloc_context3(videoCodec);
    s.video->width = format.width;
    s.video->height = format.height;
    s.video->time_base = AVRational { 1, format.fps };
    s.video->framerate = AVRational { format.fps, 1 };
    s.video->pix_fmt = recipe.pixels;
    s.video->gop_size = format.fps * 2;
    s.video->thread_count = 0; // as many as pay
    if (s.container->oformat->flags & AVFMT_GLOBALHEADER)
        s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    if (std::strcmp(videoCodec->name, "libx264") == 0) {
        av_dict_set(&options, "preset", "superfast", 0);
        av_dict_set(&options, "crf", "20", 0);
    } else if (std::strcmp(videoCodec->name, "libvpx-vp9") == 0) {
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "crf", "32", 0);
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "row-mt", "1", 0);
    } else if (std::strcmp(videoCodec->name, "prores_ks") == 0) {
        av_dict_set(&options, "profile", "4444", 0);
    }
    int rc = avcodec_open2(s.video, videoCodec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        s.fail(std::string("the ") + videoCodec->name + " encoder cannot start", rc, error);
        m.reset();
        return false;
    }

    // Sound.
    s.audio = avcodec_alloc_context3(audioCodec);
    int rate = format.sampleRate;
    // Uses the voice's own rate when the codec lists it, else 48000 when listed, else the first
    // listed. Asking 22050 of a codec listing 48000 and 24000 gives 48000, and asking 24000 gives
    // 24000. A codec with no list takes the voice's rate unchanged.
    if (audioCodec->supported_samplerates) {
        rate = audioCodec->supported_samplerates[0];
        for (const int *r = audioCodec->supported_samplerates; *r; ++r)
            if (*r == format.sampleRate)
                rate = *r;
        for (const int *r = audioCodec->supported_samplerates; *r && rate != format.sampleRate; ++r)
            if (*r == 48000)
                rate = *r;
    }
    s.audio->sample_rate = rate;
    // Uses the codec's first listed sample format, or interleaved 16-bit when it lists none; the
    // resampler converts into whichever it is.
    s.audio->sample_fmt = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&s.audio->ch_layout, format.channels);
    s.audio->bit_rate = 160000;
    s.audio->time_base = AVRational { 1, rate };
    if (s.container->oformat->flags & AVFMT_GLOBALHEADER)
        s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *audioOptions = nullptr;
    if (std::strcmp(audioCodec->name, "aac") == 0)
        av_dict_set(&audioOptions, "aac_coder", "fast", 0);
    rc = avcodec_open2(s.audio, audioCodec, &audioOptions);
    av_dict_free(&audioOptions);
    if (rc < 0) {
        s.fail(std::string("the ") + audioCodec->name + " encoder cannot start", rc, error);
        m.reset();
        return false;
    }

    s.videoStream = avformat_new_stream(s.container, nullptr);
    s.audioStream = avformat_new_stream(s.container, nullptr);
    avcodec_parameters_from_context(s.videoStream->codecpar, s.video);
    avcodec_parameters_from_context(s.audioStream->codecpar, s.audio);
    s.videoStream->time_base = s.video->time_base;
    s.audioStream->time_base = s.audio->time_base;
    s.videoStream->avg_frame_rate = s.video->framerate;

    AVChannelLayout in;
    av_channel_layout_default(&in, format.channels);
    // Converts from interleaved 16-bit at the voice's rate and channel count to the codec's
    // layout, format and rate.
    rc = swr_alloc_set_opts2(&s.resampler, &s.audio->ch_layout, s.audio->sample_fmt, rate, &in,
        AV_SAMPLE_FMT_S16, format.sampleRate, 0, nullptr);
    if (rc < 0 || swr_init(s.resampler) < 0) {
        s.fail("the sound cannot be converted", rc, error);
        m.reset();
        return false;
    }
    s.fifo = av_audio_fifo_alloc(s.audio->sample_fmt, format.channels, 4096);
    // Same size in and out: only the colours are converted.
    s.scaler = sws_getContext(format.width, format.height, AV_PIX_FMT_RGB32, format.width,
        format.height, recipe.pixels, SWS_BILINEAR, nullptr, nullptr, nullptr);
    s.picture = av_frame_alloc();
    s.sound = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.picture) {
        error = "cannot write " + path + ": out of memory";
        m.reset();
        return false;
    }
    s.picture->format = recipe.pixels;
    s.picture->width = format.width;
    s.picture->height = format.height;
    if (!s.fifo || !s.scaler || !s.sound || !s.packet || av_frame_get_buffer(s.picture, 0) < 0) {
        error = "cannot write " + path + ": out of memory";
        m.reset();
        return false;
    }

    if (!s.file.open(path, error)) {
        m.reset();
        return false;
    }
    constexpr int kBuffer = 1 << 16;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBuffer));
    // A 64 KiB write-only AVIO context with no read callback. The State pointer is passed as the
    // opaque value so writePacket and seek can reach the file and position.
    s.io = avio_alloc_context(buffer, kBuffer, 1, &s, nullptr, &State::writePacket, &State::seek);
    s.container->pb = s.io;
    rc = avformat_write_header(s.container, nullptr);
    if (rc < 0) {
        s.fail("the file's header cannot be written", rc, error);
        // A file is open from here on, so this failure goes through discard, which abandons it.
        discard();
        return false;
    }
    s.headerWritten = true;
    // The worker starts only after the header, so every packet it writes comes after the header.
    s.startWorker();
    return true;
}

// Copies the caller's rows into a packed buffer, dropping stride padding, so the caller can reuse
// its memory at once. For example, a 640-pixel row is 2560 bytes; with a stride of 2816, the last
// 256 bytes of each source row are skipped.
bool FfmpegVideoEncoder::addPicture(const uint32_t *argb, int stride, std::string &error)
{
    if (!m)
        return false;
    State::Job job;
    job.kind = State::Job::Kind::Picture;
    job.pixels = m->buffer();
    const int width = m->format.width, height = m->format.height;
    job.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(job.pixels.data() + size_t(y) * size_t(width),
            reinterpret_cast<const uint8_t *>(argb) + size_t(y) * size_t(stride),
            size_t(width) * 4);
    return m->queue(std::move(job), error);
}

bool FfmpegVideoEncoder::repeatPicture(std::string &error)
{
    if (!m)
        return false;
    State::Job job;
    job.kind = State::Job::Kind::Repeat;
    return m->queue(std::move(job), error);
}

bool FfmpegVideoEncoder::addAudio(const int16_t *samples, int frames, std::string &error)
{
    if (!m)
        return false;
    State::Job job;
    job.kind = State::Job::Kind::Sound;
    job.samples.assign(samples, samples + size_t(frames) * size_t(m->format.channels));
    return m->queue(std::move(job), error);
}

// Runs in a fixed order: queued jobs, then resampler leftovers, a fifo drain including a short
// last frame, an audio then video flush, the trailer, buffered bytes, and finally the commit. Any
// failure abandons the file. The State is dropped either way, so later calls return false until
// the next open.
bool FfmpegVideoEncoder::finish(std::string &error)
{
    if (!m)
        return false;
    State &s = *m;
    // Everything queued is encoded first; from here on this thread alone uses the codecs.
    s.stopWorker();
    bool ok = !s.failed;
    if (!ok)
        error = s.failure;
    // What the resampler still holds.
    const int room = swr_get_out_samples(s.resampler, 0);
    // Converting with no input flushes the resampler, and its output joins the fifo before the
    // final drain.
    if (room > 0) {
        uint8_t **converted = nullptr;
        if (av_samples_alloc_array_and_samples(
                &converted, nullptr, s.format.channels, room, s.audio->sample_fmt, 0)
            >= 0) {
            const int got = swr_convert(s.resampler, converted, room, nullptr, 0);
            if (got > 0)
                av_audio_fifo_write(s.fifo, reinterpret_cast<void **>(converted), got);
            av_freep(&converted[0]);
            av_freep(&converted);
        }
    }
    ok = ok && s.drainSound(true, error);
    ok = ok && s.encode(s.audio, s.audioStream, nullptr, error);
    ok = ok && s.encode(s.video, s.videoStream, nullptr, error);
    if (ok) {
        const int rc = av_write_trailer(s.container);
        if (rc < 0)
            ok = s.fail("the file's index cannot be written", rc, error);
    }
    if (ok) {
        avio_flush(s.io);
        if (s.io->error < 0)
            ok = s.fail("the file cannot take more", s.io->error, error);
    }
    if (ok && !s.file.commit(error))
        ok = false;
    if (!ok)
        s.file.abandon();
    m.reset();
    return ok;
}

// Abandons the file and drops the State, whose destructor stops the worker and frees the FFmpeg
// contexts.
void FfmpegVideoEncoder::discard()
{
    if (!m)
        return;
    m->file.abandon();
    m.reset();
}

std::string FfmpegVideoEncoder::codecNames() const
{
    if (!m)
        return {};
    return std::string(m->video->codec->name) + "/" + m->audio->codec->name;
}

} // namespace

} // namespace storvane

// C linkage and default visibility export the factory under a plain name; the caller owns the
// encoder it returns.
extern "C" __attribute__((visibility("default"))) storvane::VideoEncoderBackend *
StorvaneNewVideoEncoder()
{
    return new storvane::FfmpegVideoEncoder;
}
