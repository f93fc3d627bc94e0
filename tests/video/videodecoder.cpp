/*
 * Reads a whole media file back into memory so tests can inspect what was written. DecodeVideo
 * opens the container, picks the first video and first audio stream and opens a decoder for each.
 * It then feeds every packet to its decoder and drains the frames at once: pictures become RGBA
 * QImages with their times, and sound is resampled to mono float at 44100 a second. Contexts holds
 * every libav object so that each return path releases them. pictureAt afterwards looks up the
 * picture on screen at a given time.
 */
#include "videodecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace storvane::testing {

// Takes the last picture whose time is at or before t, allowing 1e-6 s for rounding. A t before
// the first time gives picture 0, and with no pictures at all, at() throws std::out_of_range.
const QImage &DecodedVideo::pictureAt(double t) const
{
    size_t best = 0;
    for (size_t i = 0; i < pictureTimes.size(); ++i)
        if (pictureTimes[i] <= t + 1e-6)
            best = i;
    return pictures.at(best);
}

namespace {

// Owns the libav objects of one decoding, and its destructor frees all of them, so DecodeVideo may
// return at any step.
struct Contexts
{
    AVFormatContext *container = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    SwsContext *scaler = nullptr;
    SwrContext *resampler = nullptr;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    ~Contexts()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(scaler);
        swr_free(&resampler);
        avformat_close_input(&container);
    }
};

AVCodecContext *openDecoder(AVStream *stream)
{
    const AVCodec *codec = nullptr;
    // FFmpeg's own VP9 decoder ignores the alpha layer; libvpx's reads it.
    if (stream->codecpar->codec_id == AV_CODEC_ID_VP9)
        codec = avcodec_find_decoder_by_name("libvpx-vp9");
    // Falls back to the default decoder for the codec when the stream is not VP9 or libvpx is not
    // available.
    if (!codec)
        codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    // Lets the decoder read packet timestamps in the stream's time base, which takeFrames later
    // multiplies out to seconds.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

} // namespace

DecodedVideo DecodeVideo(const std::string &path)
{
    DecodedVideo out;
    Contexts c;
    if (avformat_open_input(&c.container, path.c_str(), nullptr, nullptr) < 0
        || avformat_find_stream_info(c.container, nullptr) < 0) {
        out.error = "cannot open " + path;
        return out;
    }
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < c.container->nb_streams; ++i) {
        const AVMediaType type = c.container->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
            videoIndex = int(i);
            c.video = openDecoder(c.container->streams[i]);
        } else if (type == AVMEDIA_TYPE_AUDIO && audioIndex < 0) {
            audioIndex = int(i);
            c.audio = openDecoder(c.container->streams[i]);
        }
    }
    // Sound is required. A video stream is optional, as in a WAV file, but when present its
    // decoder must have opened.
    if (!c.audio || (videoIndex >= 0 && !c.video)) {
        out.error = "no readable streams in " + path;
        return out;
    }
    AVStream *videoStream = videoIndex >= 0 ? c.container->streams[videoIndex] : nullptr;
    if (videoStream) {
        out.videoCodec = avcodec_get_name(videoStream->codecpar->codec_id);
        out.width = c.video->width;
        out.height = c.video->height;
        out.fps = av_q2d(videoStream->avg_frame_rate);
    }
    out.audioCodec = avcodec_get_name(c.container->streams[audioIndex]->codecpar->codec_id);

    // Every source layout, sample format and rate is converted to mono float at 44100 a second,
    // the rate that soundSeconds and the tests' sample arithmetic assume.
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&c.resampler, &mono, AV_SAMPLE_FMT_FLT, 44100, &c.audio->ch_layout,
            c.audio->sample_fmt, c.audio->sample_rate, 0, nullptr)
            < 0
        || swr_init(c.resampler) < 0) {
        out.error = "cannot convert the sound";
        return out;
    }

    auto takeFrames = [&](AVCodecContext *codec, bool isVideo) {
        while (avcodec_receive_frame(codec, c.frame) >= 0) {
            if (isVideo) {
                c.scaler = sws_getCachedContext(c.scaler, c.frame->width, c.frame->height,
                    AVPixelFormat(c.frame->format), c.frame->width, c.frame->height,
                    AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
                QImage image(c.frame->width, c.frame->height, QImage::Format_RGBA8888);
                uint8_t *dst[1] = { image.bits() };
                const int dstStride[1] = { int(image.bytesPerLine()) };
                sws_scale(
                    c.scaler, c.frame->data, c.frame->linesize, 0, c.frame->height, dst, dstStride);
                out.pictures.push_back(image);
                // The best-effort timestamp times the time base gives seconds: timestamp 3 in a
                // 1/10 time base is 0.3 s.
                out.pictureTimes.push_back(
                    double(c.frame->best_effort_timestamp) * av_q2d(videoStream->time_base));
            } else {
                // Grows the sound by the resampler's upper bound, converts into that room, then
                // trims back to the samples it actually wrote.
                const int room = swr_get_out_samples(c.resampler, c.frame->nb_samples);
                const size_t at = out.sound.size();
                out.sound.resize(at + size_t(std::max(room, 0)));
                uint8_t *dst[1] = { reinterpret_cast<uint8_t *>(out.sound.data() + at) };
                const int got = swr_convert(c.resampler, dst, room,
                    const_cast<const uint8_t **>(c.frame->extended_data), c.frame->nb_samples);
                out.sound.resize(at + size_t(std::max(got, 0)));
            }
            av_frame_unref(c.frame);
        }
    };
    while (av_read_frame(c.container, c.packet) >= 0) {
        if (c.packet->stream_index == videoIndex) {
            avcodec_send_packet(c.video, c.packet);
            takeFrames(c.video, true);
        } else if (c.packet->stream_index == audioIndex) {
            avcodec_send_packet(c.audio, c.packet);
            takeFrames(c.audio, false);
        }
        av_packet_unref(c.packet);
    }
    if (c.video) {
        // A null packet puts the decoder in drain mode, so frames still buffered after the last
        // packet are taken too.
        avcodec_send_packet(c.video, nullptr);
        takeFrames(c.video, true);
    }
    avcodec_send_packet(c.audio, nullptr);
    takeFrames(c.audio, false);
    // A file with video counts as read when it gave a picture, and a sound-only file when it gave
    // samples.
    out.ok = videoStream ? !out.pictures.empty() : !out.sound.empty();
    if (!out.ok)
        out.error = "nothing decoded from " + path;
    return out;
}

} // namespace storvane::testing
