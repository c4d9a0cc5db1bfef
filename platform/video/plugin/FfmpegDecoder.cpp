// The video decoder: FFmpeg demuxing and decoding of files and web streams.
//
// Sections:
//   - Limits: kFileProtocols, kWebProtocols, MaxDecodedPixels
//   - Local files: LocalFile, OpenRegularFile
//   - The decoder and its I/O: FfmpegDecoder, SetIoOptions, OpenResource
//   - Sound: OpenAudio, DecodeAudio
//   - Pictures: Next, Rewind, TakeAudio
//   - Opening: FfmpegOpenDecoder

#include <platform/video/plugin/FfmpegPlugin.h>

#include <platform/video/plugin/FfmpegSupport.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// ---- Limits ----

constexpr char kFileProtocols[] = "file";
constexpr char kWebProtocols[] = "http,https,tcp,tls";
// Damaged packets the decoder may skip in a row before the stream counts as corrupt.
constexpr int kMaxDecodeErrorsInRow = 8;
constexpr int kFileBufferBytes = 32 << 10;

// What a decoder may allocate for one picture: bounded, yet loose enough
// that a picture just over the side limit is still measured and refused by
// its size.
std::int64_t MaxDecodedPixels(int maxSide) { return 4 * static_cast<std::int64_t>(maxSide) * maxSide; }

// ---- Local files ----

// A local video is read through one descriptor that we opened and checked
// ourselves, so the file FFmpeg reads is the one that was found regular:
// a FIFO, device or socket (/dev/stdin, /proc/self/fd/0) would block the
// open or read what belongs to someone else.
struct LocalFile {
  int fd = -1;
  const std::atomic<bool>* cancelled = nullptr;

  static int Read(void* opaque, std::uint8_t* data, int size) {
    auto* f = static_cast<LocalFile*>(opaque);
    if (f->cancelled && f->cancelled->load(std::memory_order_relaxed)) return AVERROR_EXIT;
    for (;;) {
      const ssize_t n = ::read(f->fd, data, static_cast<std::size_t>(size));
      if (n > 0) return static_cast<int>(n);
      if (n == 0) return AVERROR_EOF;
      if (errno != EINTR) return AVERROR(errno);
    }
  }
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* f = static_cast<LocalFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
      struct stat st {};
      return ::fstat(f->fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(f->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
  }
};

// Opens `path` for reading without blocking and without handing the
// descriptor to child processes; refuses anything but a regular file.
int OpenRegularFile(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = std::string("cannot be opened: ") + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = "is not a regular file";
    return -1;
  }
  return fd;
}

// ---- The decoder and its I/O ----

class FfmpegDecoder final : public VideoDecoder {
 public:
  VideoLocation kind = VideoLocation::Refused;
  std::string url;  // as handed to FFmpeg
  const std::atomic<bool>* cancelled = nullptr;
  long ioTimeoutMs = 10000;
  int maxSide = 4096;

  LocalFile file;
  AVIOContext* fileIo = nullptr;  // ours when the location is a local file; the format does not free it
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  // The scaler, picture and tags the scaler's matrix was last set for.
  std::array<std::intptr_t, 6> tagged{};
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  std::int64_t startTs = 0;
  double timeBase = 0;
  double frameSeconds_ = 1.0 / 25;
  double lastSeconds = -1;
  bool draining = false;

  // Sound, when asked for and present.
  int audioRate = 0;
  int audioStream = -1;
  AVCodecContext* audioCodec = nullptr;
  SwrContext* resampler = nullptr;
  AVFrame* audioFrame = nullptr;
  double audioTimeBase = 0;
  std::vector<float> audio;  // decoded, not yet taken
  double audioFirst = -1;    // stream time of audio.front(); -1 while empty

  // A picture is converted with the matrix and range its stream is tagged
  // with (an HD video is mostly BT.709); untagged, as swscale takes it
  // (BT.601, the range of its pixel format).
  void FollowColourTags() {
    const std::array<std::intptr_t, 6> now = {reinterpret_cast<std::intptr_t>(scaler),
                                              frame->width,
                                              frame->height,
                                              frame->format,
                                              frame->colorspace,
                                              frame->color_range};
    if (now == tagged) return;
    tagged = now;
    int *source = nullptr, *target = nullptr;
    int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &source, &sourceRange, &target, &targetRange, &brightness, &contrast,
                                 &saturation) < 0)
      return;
    int space = SWS_CS_DEFAULT;
    switch (frame->colorspace) {
      case AVCOL_SPC_BT709: space = SWS_CS_ITU709; break;
      case AVCOL_SPC_FCC: space = SWS_CS_FCC; break;
      case AVCOL_SPC_SMPTE240M: space = SWS_CS_SMPTE240M; break;
      case AVCOL_SPC_BT2020_NCL:
      case AVCOL_SPC_BT2020_CL: space = SWS_CS_BT2020; break;
      default: break;
    }
    if (frame->color_range == AVCOL_RANGE_JPEG) sourceRange = 1;
    if (frame->color_range == AVCOL_RANGE_MPEG) sourceRange = 0;
    sws_setColorspaceDetails(scaler, sws_getCoefficients(space), sourceRange, target, targetRange, brightness, contrast,
                             saturation);
  }

  ~FfmpegDecoder() override {
    swr_free(&resampler);
    av_frame_free(&audioFrame);
    avcodec_free_context(&audioCodec);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (fileIo) {
      av_freep(&fileIo->buffer);
      avio_context_free(&fileIo);
    }
    if (file.fd >= 0) ::close(file.fd);
  }

  void SetIoOptions(AVDictionary** options) const {
    av_dict_set(options, "protocol_whitelist", kind == VideoLocation::File ? kFileProtocols : kWebProtocols, 0);
    if (kind == VideoLocation::Web) {
      const std::string micros = std::to_string(ioTimeoutMs * 1000);
      av_dict_set(options, "rw_timeout", micros.c_str(), 0);
      av_dict_set(options, "timeout", micros.c_str(), 0);
    }
  }

  static int Interrupted(void* opaque) {
    auto* self = static_cast<FfmpegDecoder*>(opaque);
    return self->cancelled && self->cancelled->load(std::memory_order_relaxed) ? 1 : 0;
  }

  // Every other resource the demuxer opens, the web location itself
  // included, comes through here: a local file is read through its one
  // descriptor and may open nothing, a web location only other web
  // locations, through the web protocols.
  static int OpenResource(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    auto* self = static_cast<FfmpegDecoder*>(s->opaque);
    if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
    if (self->kind == VideoLocation::File || ClassifyVideoLocation(url) != VideoLocation::Web) return AVERROR(EPERM);
    AVDictionary* own = nullptr;
    if (options) av_dict_copy(&own, *options, 0);
    av_dict_set(&own, "protocol_whitelist", nullptr, 0);
    self->SetIoOptions(&own);
    const int result = avio_open2(pb, url, flags, &s->interrupt_callback, &own);
    av_dict_free(&own);
    return result;
  }

  // ---- Sound ----

  // A stream without decodable sound simply plays silent.
  void OpenAudio(int rate) {
    const AVCodec* decoder = nullptr;
    const int found = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, stream, &decoder, 0);
    if (found < 0 || !decoder) return;
    AVStream* st = format->streams[found];
    audioCodec = avcodec_alloc_context3(decoder);
    audioFrame = av_frame_alloc();
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (!audioCodec || !audioFrame || avcodec_parameters_to_context(audioCodec, st->codecpar) < 0 ||
        avcodec_open2(audioCodec, decoder, nullptr) < 0 ||
        swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, rate, &audioCodec->ch_layout, audioCodec->sample_fmt,
                            audioCodec->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
      swr_free(&resampler);
      av_frame_free(&audioFrame);
      avcodec_free_context(&audioCodec);
      return;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
      if (static_cast<int>(i) != stream && static_cast<int>(i) != found) format->streams[i]->discard = AVDISCARD_ALL;
    audioStream = found;
    audioRate = rate;
    audioTimeBase = av_q2d(st->time_base);
  }

  // Decodes one packet of sound into `audio`; damaged sound is skipped.
  void DecodeAudio(const AVPacket* p) {
    if (avcodec_send_packet(audioCodec, p) < 0) return;
    while (avcodec_receive_frame(audioCodec, audioFrame) == 0) {
      const int room = swr_get_out_samples(resampler, audioFrame->nb_samples);
      if (room > 0) {
        if (audioFirst < 0 && audioFrame->best_effort_timestamp != AV_NOPTS_VALUE)
          audioFirst = std::max(0.0, static_cast<double>(audioFrame->best_effort_timestamp) * audioTimeBase -
                                         static_cast<double>(startTs) * timeBase);
        if (audioFirst < 0) audioFirst = 0;
        const std::size_t at = audio.size();
        audio.resize(at + static_cast<std::size_t>(room));
        auto* out = reinterpret_cast<std::uint8_t*>(audio.data() + at);
        const int made = swr_convert(resampler, &out, room, const_cast<const std::uint8_t**>(audioFrame->extended_data),
                                     audioFrame->nb_samples);
        audio.resize(at + static_cast<std::size_t>(std::max(made, 0)));
      }
      av_frame_unref(audioFrame);
    }
  }

  // ---- Pictures ----

  std::string Fail(const char* what, int code) const {
    if (code == AVERROR_EXIT && cancelled && cancelled->load()) return "cancelled";
    return std::string(what) + ": " + FfmpegError(code);
  }

  int width() const override { return codec->width; }
  int height() const override { return codec->height; }
  double frameSeconds() const override { return frameSeconds_; }

  double duration() const override {
    const AVStream* st = format->streams[stream];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return static_cast<double>(st->duration) * timeBase;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
      return static_cast<double>(format->duration) / AV_TIME_BASE;
    return 0;
  }

  std::optional<VideoPicture> Next(std::string* error) override {
    auto fail = [&](std::string reason) -> std::optional<VideoPicture> {
      if (error) *error = std::move(reason);
      return std::nullopt;
    };
    int decodeErrors = 0;
    for (;;) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) break;
      if (r == AVERROR_EOF) return std::nullopt;
      if (r != AVERROR(EAGAIN)) {
        if (++decodeErrors > kMaxDecodeErrorsInRow) return fail(Fail("the stream is corrupt", r));
        continue;
      }
      r = av_read_frame(format, packet);
      if (r == AVERROR_EOF) {
        if (draining) return std::nullopt;
        draining = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (r < 0) return fail(Fail("reading the stream failed", r));
      if (packet->stream_index == audioStream) {
        DecodeAudio(packet);
      } else if (packet->stream_index == stream) {
        r = avcodec_send_packet(codec, packet);
        if (r < 0 && r != AVERROR(EAGAIN) && ++decodeErrors > kMaxDecodeErrorsInRow) {
          av_packet_unref(packet);
          return fail(Fail("the stream is corrupt", r));
        }
        if (r == 0) decodeErrors = 0;
      }
      av_packet_unref(packet);
    }

    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
      av_frame_unref(frame);
      return fail("a picture of " + std::to_string(w) + " x " + std::to_string(h) + " is out of bounds");
    }
    VideoPicture picture;
    picture.width = w;
    picture.height = h;
    const std::int64_t ts = frame->best_effort_timestamp;
    picture.seconds = ts != AV_NOPTS_VALUE ? static_cast<double>(ts - startTs) * timeBase : lastSeconds + frameSeconds_;
    picture.seconds = std::max(picture.seconds, 0.0);
    lastSeconds = picture.seconds;
    scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) {
      av_frame_unref(frame);
      return fail("its pictures cannot be converted");
    }
    FollowColourTags();
    picture.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides);
    av_frame_unref(frame);
    return picture;
  }

  bool Rewind(std::string* error) override {
    const int r = av_seek_frame(format, stream, startTs, AVSEEK_FLAG_BACKWARD);
    if (r < 0) {
      if (error) *error = Fail("the stream cannot go back to its start", r);
      return false;
    }
    avcodec_flush_buffers(codec);
    if (audioCodec) {
      avcodec_flush_buffers(audioCodec);
      swr_init(resampler);
    }
    audio.clear();
    audioFirst = -1;
    draining = false;
    lastSeconds = -1;
    return true;
  }

  bool hasAudio() const override { return audioStream >= 0; }

  std::vector<float> TakeAudio(double* firstSeconds) override {
    if (firstSeconds) *firstSeconds = audioFirst;
    std::vector<float> out = std::move(audio);
    audio.clear();
    if (!out.empty()) audioFirst += static_cast<double>(out.size()) / audioRate;
    return out;
  }
};

}  // namespace

// ---- Opening ----

std::unique_ptr<VideoDecoder> FfmpegOpenDecoder(const std::string& location, const VideoOpenOptions& options,
                                                std::string* error) {
  auto set = [&](std::string reason) {
    if (error) *error = std::move(reason);
    return nullptr;
  };
  QuietFfmpegLog();
  auto impl = std::make_unique<FfmpegDecoder>();
  impl->kind = ClassifyVideoLocation(location);
  if (impl->kind == VideoLocation::Refused) return set("neither an absolute path nor an http(s) URL");
  // "file:" keeps a colon inside the path from being read as a protocol name.
  impl->url = impl->kind == VideoLocation::File ? "file:" + location : location;
  impl->cancelled = options.cancelled;
  impl->ioTimeoutMs = options.ioTimeoutMs > 0 ? options.ioTimeoutMs : 10000;
  impl->maxSide = options.maxSide;

  impl->format = avformat_alloc_context();
  if (!impl->format) return set("out of memory");
  impl->format->interrupt_callback = {&FfmpegDecoder::Interrupted, impl.get()};
  impl->format->opaque = impl.get();
  impl->format->io_open = &FfmpegDecoder::OpenResource;
  if (impl->kind == VideoLocation::File) {
    std::string why;
    impl->file.fd = OpenRegularFile(location, &why);
    if (impl->file.fd < 0) return set(std::move(why));
    impl->file.cancelled = options.cancelled;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kFileBufferBytes));
    if (!buffer) return set("out of memory");
    impl->fileIo =
        avio_alloc_context(buffer, kFileBufferBytes, 0, &impl->file, &LocalFile::Read, nullptr, &LocalFile::Seek);
    if (!impl->fileIo) {
      av_free(buffer);
      return set("out of memory");
    }
    impl->format->pb = impl->fileIo;
    impl->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  }
  AVDictionary* openOptions = nullptr;
  impl->SetIoOptions(&openOptions);
  int r = avformat_open_input(&impl->format, impl->url.c_str(), nullptr, &openOptions);
  av_dict_free(&openOptions);
  if (r < 0) return set(impl->Fail("cannot be opened", r));  // the context is gone then
  // Reading the stream info decodes pictures, so a size the container
  // declares is checked before, every decoder refuses a picture over the
  // limit before it allocates one, and the chosen stream's size is checked
  // again after.
  auto tooLarge = [&](const AVCodecParameters* p) {
    return p->codec_type == AVMEDIA_TYPE_VIDEO && (p->width > impl->maxSide || p->height > impl->maxSide);
  };
  auto refuseSize = [&](int w, int h) {
    return set("its pictures of " + std::to_string(w) + " x " + std::to_string(h) + " are larger than " +
               std::to_string(impl->maxSide) + " x " + std::to_string(impl->maxSide));
  };
  for (unsigned i = 0; i < impl->format->nb_streams; ++i) {
    const AVCodecParameters* p = impl->format->streams[i]->codecpar;
    if (tooLarge(p)) return refuseSize(p->width, p->height);
  }
  const std::string maxPixels = std::to_string(MaxDecodedPixels(impl->maxSide));
  std::vector<AVDictionary*> streamOptions(impl->format->nb_streams, nullptr);
  for (AVDictionary*& d : streamOptions) av_dict_set(&d, "max_pixels", maxPixels.c_str(), 0);
  r = avformat_find_stream_info(impl->format, streamOptions.empty() ? nullptr : streamOptions.data());
  for (AVDictionary*& d : streamOptions) av_dict_free(&d);
  if (r < 0) return set(impl->Fail("cannot be read", r));

  const AVCodec* decoder = nullptr;
  r = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (r < 0 || !decoder)
    return set(r == AVERROR_DECODER_NOT_FOUND ? "its video format cannot be decoded" : "it holds no video stream");
  impl->stream = r;
  // Sound stays readable only when it is asked for; OpenAudio picks it.
  for (unsigned i = 0; i < impl->format->nb_streams; ++i)
    if (static_cast<int>(i) != impl->stream &&
        (options.audioRate <= 0 || impl->format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO))
      impl->format->streams[i]->discard = AVDISCARD_ALL;
  AVStream* st = impl->format->streams[impl->stream];
  if (tooLarge(st->codecpar)) return refuseSize(st->codecpar->width, st->codecpar->height);
  impl->codec = avcodec_alloc_context3(decoder);
  if (!impl->codec) return set("out of memory");
  r = avcodec_parameters_to_context(impl->codec, st->codecpar);
  if (r < 0) return set(impl->Fail("its video format cannot be decoded", r));
  impl->codec->thread_count = 1;
  impl->codec->max_pixels = MaxDecodedPixels(impl->maxSide);
  r = avcodec_open2(impl->codec, decoder, nullptr);
  if (r < 0) return set(impl->Fail("its video format cannot be decoded", r));
  const int w = impl->codec->width, h = impl->codec->height;
  if (w <= 0 || h <= 0) return set("its pictures have no size");
  if (w > impl->maxSide || h > impl->maxSide) return refuseSize(w, h);

  if (options.audioRate > 0) impl->OpenAudio(options.audioRate);
  impl->timeBase = av_q2d(st->time_base);
  impl->startTs = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const AVRational rate = av_guess_frame_rate(impl->format, st, nullptr);
  if (rate.num > 0 && rate.den > 0) impl->frameSeconds_ = av_q2d(av_inv_q(rate));
  impl->packet = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->packet || !impl->frame) return set("out of memory");
  return impl;
}

}  // namespace platform
