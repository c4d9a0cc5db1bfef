/*
 * Encodes flat grey pictures, with an optional sine tone, into an MP4 or MPEG-TS file held in a
 * string. FfmpegEncodePattern opens the encoders and their streams, writes the header, then feeds
 * each picture and the tone up to that picture's end through Muxing::EncodeOn. The packets go
 * through the muxer and its AVIO context into Sink. Muxing owns the FFmpeg objects, so an early
 * return at any step releases what exists so far.
 */
#include <platform/video/plugin/FfmpegPlugin.h>

#include <platform/video/plugin/FfmpegSupport.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// An in-memory output the MP4 muxer can seek in (it patches sizes at the end).
struct Sink {
  std::string bytes;
  // May lie past the end of bytes after a seek; the next write then fills the gap with zeros.
  std::int64_t pos = 0;

  // Overwrites from pos and grows the string only when needed. With 100 bytes held, 20 bytes at
  // pos 90 grow it to 110, while 4 bytes at pos 40 replace 40 to 43 and leave the length alone.
  static int Write(void* opaque, std::uint8_t* data, int size) {
    auto* s = static_cast<Sink*>(opaque);
    const auto end = static_cast<std::size_t>(s->pos) + static_cast<std::size_t>(size);
    if (s->bytes.size() < end) s->bytes.resize(end);
    std::memcpy(s->bytes.data() + s->pos, data, static_cast<std::size_t>(size));
    s->pos = static_cast<std::int64_t>(end);
    return size;
  }
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* s = static_cast<Sink*>(opaque);
    const auto size = static_cast<std::int64_t>(s->bytes.size());
    // A size query must not move the position.
    if (whence & AVSEEK_SIZE) return size;
    // AVSEEK_FORCE is a modifier that may be combined with the origin, so it is masked out before
    // the comparison.
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: s->pos = offset; break;
      case SEEK_CUR: s->pos += offset; break;
      case SEEK_END: s->pos = size + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (s->pos < 0) s->pos = 0;
    return s->pos;
  }
};

// Also the denominator of the sound's time base, so a sound pts is simply a count of samples.
constexpr int kToneRate = 22050;

// One encoder and its stream in the file.
struct Track {
  AVCodecContext* codec = nullptr;
  // Belongs to the format context and is freed with it, unlike codec.
  AVStream* stream = nullptr;
  ~Track() { avcodec_free_context(&codec); }
};

// The AVIO context holds the address of sink, so an instance must not move once that context
// exists.
struct Muxing {
  Sink sink;
  AVFormatContext* out = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVStream* stream = nullptr;
  Track sound;
  AVFrame* soundFrame = nullptr;
  // FFmpeg's free functions used here accept pointers that are still null, so this works after a
  // partial setup and for a video without sound.
  ~Muxing() {
    av_frame_free(&soundFrame);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (out) {
      if (out->pb) {
        // Freed through pb because AVIO may have replaced the buffer it was given.
        // avformat_free_context does not release a custom pb, so both parts go first.
        av_freep(&out->pb->buffer);
        avio_context_free(&out->pb);
      }
      avformat_free_context(out);
    }
  }
  // Sends one picture (or the flush, with nullptr) and writes what comes out.
  int Encode(AVFrame* picture) { return EncodeOn(codec, stream, picture); }
  // Sends one input, then drains every packet the encoder has ready, since one input may yield
  // none or several. A null input starts the flush. Picture and sound share `packet`:
  // av_interleaved_write_frame takes over its contents and leaves it blank for the next round.
  int EncodeOn(AVCodecContext* c, AVStream* s, AVFrame* input) {
    int r = avcodec_send_frame(c, input);
    if (r < 0) return r;
    for (;;) {
      r = avcodec_receive_packet(c, packet);
      // EAGAIN means the encoder wants more input and EOF that a flush is complete; neither is a
      // failure.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return r;
      // One picture's time each; without it the last picture would fall
      // outside the file's edit list and never be shown.
      if (packet->duration <= 0 && c == codec) packet->duration = 1;
      // The muxer may have chosen another time base for the stream than the encoder's. At 25
      // pictures a second, pts 3 becomes 1536 in a stream that counts in 1/12800 s.
      av_packet_rescale_ts(packet, c->time_base, s->time_base);
      packet->stream_index = s->index;
      r = av_interleaved_write_frame(out, packet);
      if (r < 0) return r;
    }
  }
  // The tone's samples up to `until` (in samples), in the encoder's frames.
  int Tone(std::int64_t until, int hz) {
    // Only full frames are sent, and soundFrame->pts carries the position over to the next call.
    // With 1024-sample frames at 25 pictures a second, the first picture asks for 882 samples and
    // sends nothing; the second asks for 1764 and sends one frame.
    while (soundFrame->pts + soundFrame->nb_samples <= until) {
      // The encoder may still hold a reference to the last buffer; writing into it directly could
      // change sound already handed over.
      int r = av_frame_make_writable(soundFrame);
      if (r < 0) return r;
      // Planar float with one channel, so the first plane holds all the samples.
      auto* samples = reinterpret_cast<float*>(soundFrame->data[0]);
      for (int k = 0; k < soundFrame->nb_samples; ++k)
        samples[k] =
            0.5f * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(soundFrame->pts + k) / kToneRate));
      r = EncodeOn(sound.codec, sound.stream, soundFrame);
      if (r < 0) return r;
      // The sine is computed from pts, so advancing it by exactly one frame keeps the wave
      // continuous across frames.
      soundFrame->pts += soundFrame->nb_samples;
    }
    return 0;
  }
};

}  // namespace

std::optional<std::string> FfmpegEncodePattern(const PatternVideoShape& shape, std::string* error) {
  // A code of 0 means FFmpeg gave no reason, and the message then stands alone.
  auto fail = [&](const std::string& what, int code = 0) -> std::optional<std::string> {
    if (error) *error = code ? what + ": " + FfmpegError(code) : what;
    return std::nullopt;
  };
  // The 4:2:0 format stores chroma at half the width and height, which the plane loops below
  // compute with exact halves.
  if (shape.width <= 0 || shape.height <= 0 || shape.width % 2 || shape.height % 2 || shape.fps <= 0 ||
      shape.pictures <= 0)
    return fail("a pattern video needs an even size, a frame rate and pictures");
  QuietFfmpegLog();
  Muxing m;
  if (shape.container != "mp4" && shape.container != "mpegts") return fail("a pattern video is MP4 or MPEG-TS");
  // The container name doubles as FFmpeg's short name for the muxer, so the check above also
  // limits what is looked up here.
  int r = avformat_alloc_output_context2(&m.out, nullptr, shape.container.c_str(), nullptr);
  if (r < 0 || !m.out) return fail("no " + shape.container + " muxer", r);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!encoder) return fail("no MPEG-4 encoder");
  m.codec = avcodec_alloc_context3(encoder);
  m.frame = av_frame_alloc();
  m.packet = av_packet_alloc();
  if (!m.codec || !m.frame || !m.packet) return fail("out of memory");
  m.codec->width = shape.width;
  m.codec->height = shape.height;
  // One tick per picture, so the picture index can serve as its pts.
  m.codec->time_base = {1, shape.fps};
  m.codec->framerate = {shape.fps, 1};
  m.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  m.codec->gop_size = shape.fps;
  // Without B-frames, packets leave the encoder in display order.
  m.codec->max_b_frames = 0;
  m.codec->bit_rate = 200000;
  // Such containers keep the codec's setup data in their own header. The flag must be set before
  // the encoder opens, and the parameters are copied to the stream only afterwards, when that data
  // exists.
  if (m.out->oformat->flags & AVFMT_GLOBALHEADER) m.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(m.codec, encoder, nullptr);
  if (r < 0) return fail("the MPEG-4 encoder cannot start", r);
  m.stream = avformat_new_stream(m.out, nullptr);
  if (!m.stream) return fail("out of memory");
  m.stream->time_base = m.codec->time_base;
  r = avcodec_parameters_from_context(m.stream->codecpar, m.codec);
  if (r < 0) return fail("the stream cannot be described", r);

  if (shape.toneHz > 0) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return fail("no AAC encoder");
    m.sound.codec = avcodec_alloc_context3(aac);
    m.soundFrame = av_frame_alloc();
    if (!m.sound.codec || !m.soundFrame) return fail("out of memory");
    m.sound.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m.sound.codec->sample_rate = kToneRate;
    m.sound.codec->time_base = {1, kToneRate};
    m.sound.codec->bit_rate = 64000;
    av_channel_layout_default(&m.sound.codec->ch_layout, 1);
    if (m.out->oformat->flags & AVFMT_GLOBALHEADER) m.sound.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(m.sound.codec, aac, nullptr);
    if (r < 0) return fail("the AAC encoder cannot start", r);
    m.sound.stream = avformat_new_stream(m.out, nullptr);
    if (!m.sound.stream) return fail("out of memory");
    m.sound.stream->time_base = m.sound.codec->time_base;
    r = avcodec_parameters_from_context(m.sound.stream->codecpar, m.sound.codec);
    if (r < 0) return fail("the sound cannot be described", r);
    m.soundFrame->format = AV_SAMPLE_FMT_FLTP;
    m.soundFrame->sample_rate = kToneRate;
    // The encoder's frame size is known only once it is open; 0 means it accepts any size.
    m.soundFrame->nb_samples = m.sound.codec->frame_size > 0 ? m.sound.codec->frame_size : 1024;
    av_channel_layout_default(&m.soundFrame->ch_layout, 1);
    r = av_frame_get_buffer(m.soundFrame, 0);
    if (r < 0) return fail("out of memory", r);
    m.soundFrame->pts = 0;
  }

  constexpr int kBuffer = 4096;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
  if (!buffer) return fail("out of memory");
  // On success the context takes the buffer over and Muxing frees it; on failure it is still ours.
  // The 1 makes the context writable, and no read callback is needed.
  m.out->pb = avio_alloc_context(buffer, kBuffer, 1, &m.sink, nullptr, &Sink::Write, &Sink::Seek);
  if (!m.out->pb) {
    av_free(buffer);
    return fail("out of memory");
  }
  m.out->flags |= AVFMT_FLAG_CUSTOM_IO;
  // All streams must exist by now, and this call may change their time bases, which is why packets
  // are rescaled later.
  r = avformat_write_header(m.out, nullptr);
  if (r < 0) return fail("the header cannot be written", r);

  m.frame->format = AV_PIX_FMT_YUV420P;
  m.frame->width = shape.width;
  m.frame->height = shape.height;
  r = av_frame_get_buffer(m.frame, 0);
  if (r < 0) return fail("out of memory", r);
  for (int i = 0; i < shape.pictures; ++i) {
    r = av_frame_make_writable(m.frame);
    if (r < 0) return fail("out of memory", r);
    // Limited-range luma of the grey level; neutral chroma.
    const int luma = 16 + (PatternGrey(i) * 219 + 127) / 255;
    // The 127 rounds the luma division: grey 0 gives 16, 128 gives 16 + 28159 / 255 = 126, and 255
    // gives 235. Rows are filled one by one because linesize may exceed the width.
    for (int y = 0; y < shape.height; ++y)
      std::memset(m.frame->data[0] + y * m.frame->linesize[0], luma, static_cast<std::size_t>(shape.width));
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < shape.height / 2; ++y)
        std::memset(m.frame->data[plane] + y * m.frame->linesize[plane], 128,
                    static_cast<std::size_t>(shape.width / 2));
    m.frame->pts = i;
    r = m.Encode(m.frame);
    if (r < 0) return fail("a picture cannot be encoded", r);
    if (shape.toneHz > 0) {
      // Multiplying before dividing keeps rounding from adding up: at 24 pictures a second the
      // limits are 918, then 1837, not 1836. The 64-bit product leaves room for long videos.
      r = m.Tone(static_cast<std::int64_t>(i + 1) * kToneRate / shape.fps, shape.toneHz);
      if (r < 0) return fail("the tone cannot be encoded", r);
    }
  }
  r = m.Encode(nullptr);
  if (r < 0) return fail("the encoder cannot be flushed", r);
  if (shape.toneHz > 0) {
    r = m.EncodeOn(m.sound.codec, m.sound.stream, nullptr);
    if (r < 0) return fail("the tone encoder cannot be flushed", r);
  }
  // Comes after both flushes, since no packet may follow the trailer.
  r = av_write_trailer(m.out);
  if (r < 0) return fail("the trailer cannot be written", r);
  // Moves anything still in the AVIO buffer into sink before its bytes are taken.
  avio_flush(m.out->pb);
  return std::move(m.sink.bytes);
}

}  // namespace platform
