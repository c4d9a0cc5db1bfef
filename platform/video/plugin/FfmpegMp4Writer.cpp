// The MP4 writer: libx264 and FFmpeg's AAC encoder, muxed by libavformat with
// the moov atom moved to the front when the file is completed.
//
// The file is written through our own descriptor. Room for every packet and for
// the index that will describe it is allocated before the packet is handed to
// the muxer, so a full disk (or a file size limit) is met while the index still
// fits: the writer stops there and the trailer completes a playable file.
// Moving the index to the front reads the file back; that read goes through
// the same descriptor and sees only what was written before the trailer.
//
// Sections:
//   - Sizes and seeking: kGrowBytes, SeekIn
//   - Our own I/O: OutputFile, ReadPass, NewIo, FreeIo
//   - The writer: FfmpegMp4Writer, WriteFrame, WriteYuvFrame, WriteAudio, Close
//   - Failing and room on disk: TakePicture, Usable, Stop, Room
//   - Encoding: Encode, EncodeSound
//   - The read pass: OpenReadPass, CloseReadPass
//   - Opening the file and encoders: Start
//   - Entry point: FfmpegOpenMp4

#include <platform/video/plugin/FfmpegPlugin.h>

#include <platform/video/plugin/FfmpegSupport.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// ---- Sizes and seeking ----

constexpr int kIoBufferBytes = 64 * 1024;
// Allocated ahead of need, so growing the file costs a call every few megabytes.
constexpr std::int64_t kGrowBytes = 4 << 20;
// What the index (moov) takes: a generous bound per packet (size, time,
// composition offset, chunk offset, key flag) and for everything else.
constexpr std::int64_t kIndexBytesPerPacket = 48;
constexpr std::int64_t kIndexBaseBytes = 64 * 1024;

std::string SystemError(int code) { return std::strerror(code); }

// FFmpeg's seek on a descriptor of `end` bytes now at `pos`.
std::int64_t SeekIn(std::int64_t& pos, std::int64_t end, std::int64_t offset, int whence) {
  if (whence & AVSEEK_SIZE) return end;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: offset += pos; break;
    case SEEK_END: offset += end; break;
    default: return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  pos = offset;
  return pos;
}

// ---- Our own I/O ----

// The output descriptor as FFmpeg's I/O sees it.
struct OutputFile {
  int fd = -1;
  std::int64_t pos = 0;
  std::int64_t end = 0;        // one past the furthest byte written
  std::int64_t allocated = 0;  // bytes held for the file on the disk
  int writeErrno = 0;          // the first failed write's error

  static int Write(void* opaque, std::uint8_t* data, int size) {
    auto* f = static_cast<OutputFile*>(opaque);
    std::int64_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(f->fd, data + done, static_cast<std::size_t>(size - done), f->pos + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        f->writeErrno = n < 0 ? errno : EIO;
        return AVERROR(f->writeErrno);
      }
      done += n;
    }
    f->pos += size;
    f->end = std::max(f->end, f->pos);
    return size;
  }
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* f = static_cast<OutputFile*>(opaque);
    return SeekIn(f->pos, f->end, offset, whence);
  }
};

// The muxer's read pass over what was written when it began.
struct ReadPass {
  int fd = -1;
  std::int64_t pos = 0;
  std::int64_t end = 0;

  static int Read(void* opaque, std::uint8_t* data, int size) {
    auto* r = static_cast<ReadPass*>(opaque);
    const std::int64_t want = std::min<std::int64_t>(size, r->end - r->pos);
    if (want <= 0) return AVERROR_EOF;
    ssize_t n;
    do n = ::pread(r->fd, data, static_cast<std::size_t>(want), r->pos);
    while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    r->pos += n;
    return static_cast<int>(n);
  }
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* r = static_cast<ReadPass*>(opaque);
    return SeekIn(r->pos, r->end, offset, whence);
  }
};

AVIOContext* NewIo(void* opaque, bool write, int (*read)(void*, std::uint8_t*, int),
                   int (*writeData)(void*, std::uint8_t*, int), std::int64_t (*seek)(void*, std::int64_t, int)) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (!buffer) return nullptr;
  AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, write ? 1 : 0, opaque, read, writeData, seek);
  if (!io) av_free(buffer);
  return io;
}

void FreeIo(AVIOContext** io) {
  if (!*io) return;
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}

// ---- The writer ----

class FfmpegMp4Writer final : public Mp4Writer {
 public:
  ~FfmpegMp4Writer() override {
    sws_freeContext(scaler_);
    av_frame_free(&sound_);
    av_frame_free(&picture_);
    av_packet_free(&packet_);
    avcodec_free_context(&audio_);
    avcodec_free_context(&video_);
    if (out_) {
      FreeIo(&out_->pb);
      avformat_free_context(out_);
    }
    if (file_.fd >= 0) ::close(file_.fd);
  }

  bool Start(const std::string& path, const Mp4Settings& settings, std::string* error);
  // A file that could not be started holds nothing, and goes.
  void RemoveUnstarted() {
    if (ownsFile_) ::unlink(path_.c_str());
  }

  bool WriteFrame(const std::uint8_t* rgba, int stride, std::int64_t slot, std::string* error) override {
    if (!TakePicture(rgba != nullptr && stride >= settings_.width * 4, slot, error)) return false;
    if (!scaler_ && !OpenScaler()) return Stop("the pictures cannot be converted to YUV", error);
    const std::uint8_t* planes[1] = {rgba};
    const int strides[1] = {stride};
    sws_scale(scaler_, planes, strides, 0, settings_.height, picture_->data, picture_->linesize);
    return Encode(video_, videoStream_, picture_, error);
  }

  bool WriteYuvFrame(const std::uint8_t* yuv, std::int64_t slot, std::string* error) override {
    if (!TakePicture(yuv != nullptr, slot, error)) return false;
    const int w = settings_.width, h = settings_.height;
    const std::uint8_t* planes[4] = {yuv, yuv + w * h, yuv + w * h + (w / 2) * (h / 2), nullptr};
    const int strides[4] = {w, w / 2, w / 2, 0};
    av_image_copy(picture_->data, picture_->linesize, planes, strides, AV_PIX_FMT_YUV420P, w, h);
    return Encode(video_, videoStream_, picture_, error);
  }

  bool WriteAudio(std::span<const float> samples, std::string* error) override {
    if (!Usable(error)) return false;
    if (!audio_) return true;
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    const auto channels = static_cast<std::size_t>(settings_.channels);
    const auto perFrame = static_cast<std::size_t>(sound_->nb_samples) * channels;
    std::size_t used = 0;
    bool ok = true;
    while (ok && pending_.size() - used >= perFrame) {
      ok = EncodeSound(pending_.data() + used, sound_->nb_samples, error);
      used += perFrame;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return ok;
  }

  bool Close(std::string* error) override {
    if (closed_) return true;
    closed_ = true;
    std::string why;
    bool ok = true;
    if (stopReason_.empty()) {
      // The sound's last part, then what the encoders still hold.
      const int left = audio_ ? static_cast<int>(pending_.size() / static_cast<std::size_t>(settings_.channels)) : 0;
      if (left > 0) ok = EncodeSound(pending_.data(), left, &why);
      if (ok && audio_) ok = Encode(audio_, audioStream_, nullptr, &why);
      if (ok) ok = Encode(video_, videoStream_, nullptr, &why);
    }
    // A stop for room leaves the file fit to be completed; a failed write does not.
    if (file_.writeErrno == 0) {
      const int r = av_write_trailer(out_);
      if (r < 0 || file_.writeErrno != 0) {
        ok = false;
        why = "it cannot be completed (" + (file_.writeErrno ? SystemError(file_.writeErrno) : FfmpegError(r)) + ")";
      }
      avio_flush(out_->pb);
    } else {
      ok = false;
      if (why.empty()) why = "it cannot be completed (" + SystemError(file_.writeErrno) + ")";
    }
    // What was allocated ahead and never written goes back.
    if (::ftruncate(file_.fd, file_.end) != 0 && ok) {
      ok = false;
      why = "it cannot be completed (" + SystemError(errno) + ")";
    }
    if (::close(file_.fd) != 0 && ok) {
      ok = false;
      why = "it cannot be completed (" + SystemError(errno) + ")";
    }
    file_.fd = -1;
    if (!ok && error) *error = Sentence(why);
    return ok;
  }

 private:
  // ---- Failing and room on disk ----

  // RGBA to YUV on the CPU, made for the first RGBA picture: the conversion
  // a Yuv420 read does on the device (BT.709, limited range, chroma the mean of
  // 2 x 2 pixels).
  bool OpenScaler() {
    const int w = settings_.width, h = settings_.height;
    scaler_ = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return true;
  }

  // A picture's checks before it is converted into picture_, stamped `slot`.
  bool TakePicture(bool whole, std::int64_t slot, std::string* error) {
    if (!Usable(error)) return false;
    if (!whole) return Stop("a picture came without pixels or with rows shorter than its width", error);
    if (slot <= lastSlot_)
      return Stop("picture " + std::to_string(slot) + " came after picture " + std::to_string(lastSlot_), error);
    lastSlot_ = slot;
    if (av_frame_make_writable(picture_) < 0) return Stop("out of memory", error);
    picture_->pts = slot;
    return true;
  }

  std::string Sentence(const std::string& why) const { return "The video '" + path_ + "': " + why + "."; }

  bool Usable(std::string* error) {
    if (closed_) return Fail("it is already closed", error);
    if (!stopReason_.empty()) return Fail(stopReason_, error);
    return true;
  }
  bool Fail(const std::string& why, std::string* error) const {
    if (error) *error = Sentence(why);
    return false;
  }
  // Nothing more is written; Close completes the file with what came before.
  bool Stop(const std::string& why, std::string* error) {
    stopReason_ = why;
    return Fail(why, error);
  }

  // Holds the disk space the file needs with one more packet of `bytes` and
  // its index entry; false when the disk (or a size limit) has no more.
  bool Room(std::int64_t bytes, std::string* why) {
    const std::int64_t need = dataStart_ + handedBytes_ + bytes + kIndexBaseBytes +
                              kIndexBytesPerPacket * (handedPackets_ + 1) + kIoBufferBytes;
    if (need <= file_.allocated) return true;
    int r = ::posix_fallocate(file_.fd, file_.allocated, need + kGrowBytes - file_.allocated);
    if (r == 0) {
      file_.allocated = need + kGrowBytes;
      return true;
    }
    r = ::posix_fallocate(file_.fd, file_.allocated, need - file_.allocated);
    if (r == 0) {
      file_.allocated = need;
      return true;
    }
    *why = "the disk has no room for more (" + SystemError(r) + ")";
    return false;
  }

  // ---- Encoding ----

  // Sends one frame (nullptr: the end) and writes the packets that come out.
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error) {
    int r = avcodec_send_frame(codec, frame);
    if (r < 0) return Stop("the encoder failed (" + FfmpegError(r) + ")", error);
    for (;;) {
      r = avcodec_receive_packet(codec, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Stop("the encoder failed (" + FfmpegError(r) + ")", error);
      // Without a duration the last picture would fall outside the file's edit list.
      if (packet_->duration <= 0 && codec == video_) packet_->duration = 1;
      av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      std::string why;
      if (!Room(packet_->size, &why)) {
        av_packet_unref(packet_);
        return Stop(why, error);
      }
      handedBytes_ += packet_->size;
      ++handedPackets_;
      r = av_interleaved_write_frame(out_, packet_);
      if (r < 0)
        return Stop(
            "it cannot be written (" + (file_.writeErrno ? SystemError(file_.writeErrno) : FfmpegError(r)) + ")",
            error);
    }
  }

  // `count` interleaved sample frames into one encoder frame.
  bool EncodeSound(const float* samples, int count, std::string* error) {
    if (av_frame_make_writable(sound_) < 0) return Stop("out of memory", error);
    const int full = sound_->nb_samples;
    const int channels = settings_.channels;
    const bool smallLast = (audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    sound_->nb_samples = smallLast ? count : full;
    for (int c = 0; c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(sound_->data[c]);
      for (int k = 0; k < count; ++k) plane[k] = std::clamp(samples[k * channels + c], -1.0f, 1.0f);
      std::fill(plane + count, plane + sound_->nb_samples, 0.0f);
    }
    sound_->pts = soundPts_;
    soundPts_ += count;
    const bool ok = Encode(audio_, audioStream_, sound_, error);
    sound_->nb_samples = full;
    return ok;
  }

  // ---- The read pass ----

  static int OpenReadPass(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    auto* self = static_cast<FfmpegMp4Writer*>(s->opaque);
    if ((flags & AVIO_FLAG_WRITE) != 0 || self->file_.fd < 0) return AVERROR(EPERM);
    self->readPass_ = {self->file_.fd, 0, self->file_.end};
    *pb = NewIo(&self->readPass_, false, &ReadPass::Read, nullptr, &ReadPass::Seek);
    return *pb ? 0 : AVERROR(ENOMEM);
  }
  static int CloseReadPass(AVFormatContext*, AVIOContext* pb) {
    FreeIo(&pb);
    return 0;
  }

  Mp4Settings settings_;
  std::string path_;
  OutputFile file_;
  ReadPass readPass_;
  AVFormatContext* out_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::vector<float> pending_;  // interleaved sound short of one encoder frame
  std::int64_t soundPts_ = 0;
  std::int64_t lastSlot_ = -1;
  std::int64_t dataStart_ = 0;  // where the packets begin
  std::int64_t handedBytes_ = 0;
  std::int64_t handedPackets_ = 0;
  std::string stopReason_;
  bool ownsFile_ = false;  // a regular file, created or emptied here
  bool closed_ = false;
};

// ---- Opening the file and encoders ----

bool FfmpegMp4Writer::Start(const std::string& path, const Mp4Settings& settings, std::string* error) {
  settings_ = settings;
  path_ = path;
  auto fail = [&](const std::string& why) { return Fail(why, error); };
  auto failCode = [&](const std::string& what, int code) { return fail(what + " (" + FfmpegError(code) + ")"); };

  // The settings and the encoders first: a refusal for them leaves the path alone.
  if (path.empty()) return fail("no path was given");
  if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2)
    return fail("its pictures need an even width and height, not " + std::to_string(settings.width) + " x " +
                std::to_string(settings.height));
  if (settings.fps <= 0) return fail("it needs a frame rate above 0");
  if (settings.audioRate < 0 || (settings.audioRate > 0 && settings.channels != 1 && settings.channels != 2))
    return fail("its sound needs a rate and 1 or 2 channels");
  const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
  if (!x264)
    return fail("this FFmpeg has no libx264 encoder for H.264; install Debian's libavcodec59 with libx264-164");
  const AVCodec* aac = settings.audioRate > 0 ? avcodec_find_encoder(AV_CODEC_ID_AAC) : nullptr;
  if (settings.audioRate > 0 && !aac) return fail("this FFmpeg has no AAC encoder; install Debian's libavcodec59");

  int r = avformat_alloc_output_context2(&out_, nullptr, "mp4", nullptr);
  if (r < 0 || !out_) return failCode("FFmpeg has no MP4 muxer", r);
  out_->opaque = this;
  out_->io_open = &FfmpegMp4Writer::OpenReadPass;
  out_->io_close2 = &FfmpegMp4Writer::CloseReadPass;
  const bool globalHeader = (out_->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  video_ = avcodec_alloc_context3(x264);
  packet_ = av_packet_alloc();
  picture_ = av_frame_alloc();
  if (!video_ || !packet_ || !picture_) return fail("out of memory");
  video_->width = settings.width;
  video_->height = settings.height;
  video_->time_base = {1, settings.fps};
  video_->framerate = {settings.fps, 1};
  video_->pix_fmt = AV_PIX_FMT_YUV420P;
  video_->gop_size = 2 * settings.fps;  // a key picture every two seconds, for seeking
  video_->thread_count = settings.threads;
  // Tagged as players take untagged HD: BT.709, limited range.
  video_->color_range = AVCOL_RANGE_MPEG;
  video_->colorspace = AVCOL_SPC_BT709;
  video_->color_primaries = AVCOL_PRI_BT709;
  video_->color_trc = AVCOL_TRC_BT709;
  if (globalHeader) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* x264Options = nullptr;
  av_dict_set(&x264Options, "preset", settings.preset.c_str(), 0);
  av_dict_set(&x264Options, "crf", std::to_string(settings.crf).c_str(), 0);
  // Threads share the slices of one picture rather than each holding a
  // picture of its own, and the lookahead the settings ask for: a fraction of
  // the memory and CPU of the preset's.
  const std::string params = "sliced-threads=1:rc-lookahead=" + std::to_string(settings.lookahead) +
                             ":bframes=" + std::to_string(settings.bframes);
  av_dict_set(&x264Options, "x264-params", params.c_str(), 0);
  r = avcodec_open2(video_, x264, &x264Options);
  av_dict_free(&x264Options);
  if (r < 0)
    return failCode("the H.264 encoder does not take preset '" + settings.preset + "', CRF " +
                        std::to_string(settings.crf) + " and " + params,
                    r);
  videoStream_ = avformat_new_stream(out_, nullptr);
  if (!videoStream_) return fail("out of memory");
  videoStream_->time_base = video_->time_base;
  videoStream_->avg_frame_rate = video_->framerate;
  r = avcodec_parameters_from_context(videoStream_->codecpar, video_);
  if (r < 0) return failCode("its video cannot be described", r);

  picture_->format = AV_PIX_FMT_YUV420P;
  picture_->width = settings.width;
  picture_->height = settings.height;
  r = av_frame_get_buffer(picture_, 0);
  if (r < 0) return failCode("out of memory", r);

  if (aac) {
    audio_ = avcodec_alloc_context3(aac);
    sound_ = av_frame_alloc();
    if (!audio_ || !sound_) return fail("out of memory");
    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio_->sample_rate = settings.audioRate;
    audio_->time_base = {1, settings.audioRate};
    audio_->bit_rate = 64000 * settings.channels;
    av_channel_layout_default(&audio_->ch_layout, settings.channels);
    if (globalHeader) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(audio_, aac, nullptr);
    if (r < 0) return failCode("AAC does not take its sound at " + std::to_string(settings.audioRate) + " Hz", r);
    audioStream_ = avformat_new_stream(out_, nullptr);
    if (!audioStream_) return fail("out of memory");
    audioStream_->time_base = audio_->time_base;
    r = avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    if (r < 0) return failCode("its sound cannot be described", r);
    sound_->format = AV_SAMPLE_FMT_FLTP;
    sound_->sample_rate = settings.audioRate;
    sound_->nb_samples = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    av_channel_layout_default(&sound_->ch_layout, settings.channels);
    r = av_frame_get_buffer(sound_, 0);
    if (r < 0) return failCode("out of memory", r);
  }

  // Now the file: read back when the index moves to the front. Non-blocking, so
  // a FIFO cannot hold the open; only a regular file can take a muxer that seeks back.
  file_.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (file_.fd < 0) return fail("it cannot be written (" + SystemError(errno) + ")");
  struct stat st {};
  if (::fstat(file_.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("it cannot be written (not a regular file)");
  ownsFile_ = true;
  if (::ftruncate(file_.fd, 0) != 0) return fail("it cannot be written (" + SystemError(errno) + ")");
  ::fcntl(file_.fd, F_SETFL, ::fcntl(file_.fd, F_GETFL) & ~O_NONBLOCK);
  out_->pb = NewIo(&file_, true, nullptr, &OutputFile::Write, &OutputFile::Seek);
  if (!out_->pb) return fail("out of memory");
  out_->flags |= AVFMT_FLAG_CUSTOM_IO;
  std::string why;
  if (!Room(0, &why)) return fail("it cannot be written (" + why + ")");
  AVDictionary* muxOptions = nullptr;
  av_dict_set(&muxOptions, "movflags", "+faststart", 0);
  av_dict_set(&muxOptions, "flush_packets", "0", 0);  // a write per buffer, not per packet
  r = avformat_write_header(out_, &muxOptions);
  av_dict_free(&muxOptions);
  if (r < 0 || file_.writeErrno)
    return fail("it cannot be written (" + (file_.writeErrno ? SystemError(file_.writeErrno) : FfmpegError(r)) + ")");
  dataStart_ = avio_tell(out_->pb);
  return true;
}

}  // namespace

// ---- Entry point ----

std::unique_ptr<Mp4Writer> FfmpegOpenMp4(const std::string& path, const Mp4Settings& settings, std::string* error) {
  QuietFfmpegLog();
  auto writer = std::make_unique<FfmpegMp4Writer>();
  if (!writer->Start(path, settings, error)) {
    writer->RemoveUnstarted();
    return nullptr;
  }
  return writer;
}

}  // namespace platform
