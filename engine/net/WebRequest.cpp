/*
 * Builds web requests, sends them and, for pictures and audio, decodes the answer on a background
 * job. Send starts the transfer and returns one wait that covers both stages: its condition first
 * watches the transfer, then begins the decode, then watches the job. Bounds on a picture are
 * checked on the frame thread before its job starts, while audio bounds go into the decoder. The
 * job writes to a shared result that the accessors read, so they are meant to be read after the
 * wait is over.
 */
#include <engine/net/WebRequest.h>

#include <engine/core/Engine.h>
#include <engine/net/DecodeSystem.h>
#include <engine/task/BackgroundJob.h>
#include <platform/bytes/ByteSize.h>
#include <platform/image/Image.h>

namespace engine {

namespace {

// The accessors return references, so the empty answer needs an object that outlives the call.
const std::string kEmpty;

constexpr char kPictureKind[] = "picture";
constexpr char kAudioKind[] = "audio";

// What a decode hands to the frame: written by its job, read on the frame
// thread once the job has ended.
struct Decoded {
  std::shared_ptr<Texture2D> picture;
  std::shared_ptr<AudioClip> audio;
  std::string error;
  bool overLimit = false;
};

}  // namespace

// The decode of one Send's answer.
struct WebRequest::Decoding {
  Decoding(Body body, int maxSide, std::string clipName, const NetLimits& limits)
      : body(body), maxSide(maxSide), clipName(std::move(clipName)), limits(limits) {}
  ~Decoding() {
    // The job may be inside a decoder that cannot stop; it ends on its own.
    if (job && !job->Done() && engine) engine->System<DecodeSystem>().Adopt(std::move(job));
  }
  Decoding(const Decoding&) = delete;
  Decoding& operator=(const Decoding&) = delete;

  // On the frame thread once the answer is in: refuses what is over a bound
  // and starts decoding the rest.
  void Begin(Engine& e, const std::shared_ptr<platform::HttpTransfer>& transfer);
  // Returns false with the reason in the result and leaves the job empty.
  bool BeginPicture(const std::shared_ptr<platform::HttpTransfer>& transfer);
  // Whether the frame may take the result.
  bool Over() const { return !ended || ended(); }

  const Body body;
  const int maxSide;
  const std::string clipName;
  const NetLimits limits;
  // The wait asks its condition repeatedly; this lets the decode start only once.
  bool begun = false;
  Engine* engine = nullptr;
  // Shared with the job, which may go on writing after this object has gone.
  std::shared_ptr<Decoded> result = std::make_shared<Decoded>();
  std::unique_ptr<BackgroundJob> job;
  std::function<bool()> ended;  // the job's end as the frame sees it
};

void WebRequest::Decoding::Begin(Engine& e, const std::shared_ptr<platform::HttpTransfer>& transfer) {
  begun = true;
  engine = &e;
  const char* kind = kAudioKind;
  if (body == Body::Picture) {
    if (!BeginPicture(transfer)) return;
    kind = kPictureKind;
  } else {
    // The job captures copies and shared pointers, never this object, because it can outlive it.
    // The captured transfer keeps the answer's bytes alive while they are decoded.
    job = std::make_unique<BackgroundJob>(
        [result = result, transfer, name = clipName, bounds = limits](const std::atomic<bool>& cancelled) {
          try {
            const platform::AudioLimits audio{bounds.audioSeconds, bounds.audioSampleBytes, &cancelled};
            auto clip = AudioClip::FromWav(transfer->Response().body, name, audio);
            // Error and limit flag are read before the clip is moved away. The clip is stored even
            // when it carries an error.
            result->error = clip->error();
            result->overLimit = clip->overLimit();
            result->audio = std::move(clip);
          } catch (...) {
            result->error = "The audio could not be decoded: " + CurrentExceptionText();
          }
        });
  }
  // Only the condition is taken out of the job's wait, so that Send's own wait can ask it through
  // Over.
  ended = job->Wait(e, kind).wait.condition;
}

bool WebRequest::Decoding::BeginPicture(const std::shared_ptr<platform::HttpTransfer>& transfer) {
  const std::string& bytes = transfer->Response().body;
  std::string why;
  // The size is learnt first, so an oversized picture is refused before memory for its pixels is
  // needed.
  const auto size = platform::ProbeImage(bytes, &why);
  if (!size || size->width <= 0 || size->height <= 0) {
    result->error = "The answer is no picture of a known format." + (why.empty() ? "" : " " + why);
    return false;
  }
  const std::string pixels = std::to_string(size->width) + " x " + std::to_string(size->height) + " pixels";
  if (maxSide > 0 && (size->width > maxSide || size->height > maxSide)) {
    result->error = "The picture of " + pixels + " is larger than " + std::to_string(maxSide) + " on a side.";
    return false;
  }
  // Widened before multiplying: 65536 x 65536 would not fit in 32 bits.
  if (static_cast<long long>(size->width) * size->height > platform::kMaxImagePixels) {
    result->error = "The picture of " + pixels + " has more than the " + std::to_string(platform::kMaxImagePixels) +
                    " pixels decoded here.";
    return false;
  }
  // Four bytes per pixel: 1920 x 1080 needs 8,294,400 bytes.
  const std::uint64_t need = static_cast<std::uint64_t>(size->width) * static_cast<std::uint64_t>(size->height) * 4;
  DecodeSystem& decodes = engine->System<DecodeSystem>();
  PictureBudget& budget = decodes.pictures();
  // Taken before the job starts, so pictures still being decoded count too. With the default 256
  // MiB, four pictures of 4096 x 4096 at 64 MiB each just fit, and a fifth is refused until one of
  // them goes.
  auto hold = budget.Take(need, limits.pictureBytes);
  if (!hold) {
    result->overLimit = true;
    result->error = "The picture of " + pixels + " needs " + platform::ByteSize(need) + ", but pictures may hold " +
                    platform::ByteSize(limits.pictureBytes) + " together and " + platform::ByteSize(budget.held()) +
                    " of it are in use.";
    return false;
  }
  job = std::make_unique<BackgroundJob>([result = result, transfer, hold,
                                         graveyard = decodes.graveyard()](const std::atomic<bool>& cancelled) mutable {
    // Given back before the job counts as ended, unless a texture keeps it.
    auto mine = std::move(hold);
    // The only look at the flag: a cancel that comes after this lets the decode run to its end.
    if (cancelled.load(std::memory_order_relaxed)) return;
    std::string error;
    std::optional<platform::Image> image;
    try {
      image = platform::DecodeImage(transfer->Response().body, &error);
    } catch (...) {
      error = "The picture could not be decoded: " + CurrentExceptionText();
    }
    if (!image) {
      result->error = std::move(error);
      return;
    }
    // The budget was charged by the probed size, so a texture of any other size would make its
    // count wrong.
    if (image->rgba.size() != mine->bytes()) {
      result->error = "The picture decoded to another size than its header declares.";
      return;
    }
    // The hold moves into the texture's deleter, so the bytes stay taken for as long as the
    // texture lives.
    result->picture =
        DecodeSystem::Keep(Texture2D{image->width, image->height, std::move(image->rgba)}, std::move(mine), graveyard);
  });
  return true;
}

WebRequest WebRequest::Get(std::string url, AnswerKind kind) {
  WebRequest r;
  r.request_.method = "GET";
  r.request_.url = std::move(url);
  r.kind_ = kind;
  return r;
}

WebRequest WebRequest::Download(std::string url, std::string file) {
  WebRequest r = Get(std::move(url), AnswerKind::Package);
  r.request_.bodyFile = std::move(file);
  r.request_.resume = true;
  // Lifts the overall time limit; the stall limit that Send sets still ends a transfer that hardly
  // moves.
  r.request_.timeoutMs = 0;
  return r;
}

WebRequest WebRequest::PostForm(std::string url, const std::vector<std::pair<std::string, std::string>>& form,
                                AnswerKind kind) {
  WebRequest r;
  r.kind_ = kind;
  r.request_.method = "POST";
  r.request_.url = std::move(url);
  r.request_.body = platform::FormEncode(form);
  r.request_.contentType = "application/x-www-form-urlencoded";
  return r;
}

WebRequest WebRequest::GetPicture(std::string url, int maxSide) {
  WebRequest r = Get(std::move(url), AnswerKind::Media);
  r.body_ = Body::Picture;
  r.maxSide_ = maxSide;
  return r;
}

WebRequest WebRequest::GetAudio(std::string url, std::string clipName) {
  WebRequest r = Get(std::move(url), AnswerKind::Media);
  r.body_ = Body::Audio;
  r.clipName_ = std::move(clipName);
  return r;
}

WebRequest& WebRequest::operator=(WebRequest&& o) noexcept {
  if (this != &o) {
    // Must come first, while the transfer and engine being replaced are still here to cancel with.
    Abort();
    request_ = std::move(o.request_);
    kind_ = o.kind_;
    body_ = o.body_;
    maxSide_ = o.maxSide_;
    clipName_ = std::move(o.clipName_);
    decoding_ = std::move(o.decoding_);
    transfer_ = std::move(o.transfer_);
    // With its transfer and engine gone, the moved-from request has nothing to cancel when it is
    // destroyed.
    engine_ = std::exchange(o.engine_, nullptr);
  }
  return *this;
}

WebRequest::~WebRequest() { Abort(); }

// Stops only a transfer still under way; a running decode is handed over when its Decoding is
// destroyed.
void WebRequest::Abort() {
  if (transfer_ && engine_ && !transfer_->Done()) engine_->http().Cancel(transfer_);
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  request_.headers.emplace_back(std::move(name), std::move(value));
}

WaitAwaiter WebRequest::Send(Engine& engine) {
  // Sending again gives up the previous transfer if it has not finished.
  Abort();
  engine_ = &engine;
  const NetLimits* set = engine.Service<NetLimits>();
  // Copied, so the decode keeps the limits in force at sending even if the service changes
  // meanwhile.
  const NetLimits limits = set ? *set : NetLimits{};
  request_.maxBodyBytes = limits.Cap(kind_);
  request_.stallSeconds = limits.stallSeconds;
  request_.stallBytesPerSecond = limits.stallBytesPerSecond;
  transfer_ = engine.http().Start(request_);
  // The wait captures the transfer rather than this request, which may be moved or destroyed while
  // the wait is pending.
  auto t = transfer_;
  decoding_.reset();
  if (body_ == Body::Raw) return WaitUntil([t] { return t->Done(); });
  decoding_ = std::make_shared<Decoding>(body_, maxSide_, clipName_, limits);
  // Holds the decoding alive for the wait. A failed transfer never begins a decode, so the wait
  // ends in the same call, with the reason in error() and decodeError() left empty.
  return WaitUntil([t, d = decoding_, &engine] {
    if (!t->Done()) return false;
    if (!d->begun && !t->Response().Failed()) d->Begin(engine, t);
    return d->Over();
  });
}

// Null for raw requests, before Send, and after a refused or failed decode.
std::shared_ptr<Texture2D> WebRequest::picture() const { return decoding_ ? decoding_->result->picture : nullptr; }
std::shared_ptr<AudioClip> WebRequest::audio() const { return decoding_ ? decoding_->result->audio : nullptr; }
const std::string& WebRequest::decodeError() const { return decoding_ ? decoding_->result->error : kEmpty; }
bool WebRequest::overLimit() const { return decoding_ && decoding_->result->overLimit; }

const std::string& WebRequest::text() const { return transfer_ ? transfer_->Response().body : kEmpty; }
const std::string& WebRequest::error() const { return transfer_ ? transfer_->Response().error : kEmpty; }

}  // namespace engine
