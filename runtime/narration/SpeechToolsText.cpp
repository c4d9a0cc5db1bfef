/*
 * Speaks a text as a chain of one request and one playback per sentence. AcceptSpeakText drops the
 * old text, splits the new one and enters Continue, which skips blanks and has Request start
 * SentenceRoutine. The routine hands the clip to the audio source and sets isSpeak; Update then
 * notices that playback has stopped, and EndSentence moves i forward and calls Continue again. The
 * pause fields decide whether an arriving clip plays at once or waits for Resume. StartUp must run
 * before anything that uses jo.
 */
#include <runtime/narration/SpeechToolsText.h>

#include <runtime/bridge/HostActivity.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/bridge/UnicodeEscape.h>
#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/SceneNames.h>
#include <runtime/narration/SpeechText.h>

#include <engine/core/Engine.h>
#include <engine/net/WebRequest.h>

#include <nlohmann/json.hpp>

namespace runtime {

namespace {

constexpr char kSpeechFailedNotice[] = "文字转语音失败";

// The service's own words in a JSON error answer, for the log.
std::string ServiceMessage(const std::string& body) {
  // With exceptions turned off, a body that does not parse yields a discarded value, which the
  // object test below rejects. An object with err_no 7 and err_msg "busy" gives " (err_no 7)
  // busy".
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) return {};
  std::string out;
  if (auto no = json.find("err_no"); no != json.end() && no->is_number_integer())
    out += " (err_no " + std::to_string(no->get<long long>()) + ")";
  if (auto msg = json.find("err_msg"); msg != json.end() && msg->is_string()) out += " " + msg->get<std::string>();
  return out;
}

std::string FlagOf(const std::string& setting) {
  if (setting == "speech") return "--speech URL";
  if (setting == "speechCuid") return "--speech-cuid ID";
  // The fallthrough serves "speechToken", the only other name MissingSpeechSettings produces.
  return "--speech-token TOKEN";
}

}  // namespace

void SpeechToolsText::Fields(engine::FieldVisitor& f) {
  f.Ref("text2", text2);
  f.Ref("_Audio", _Audio);
}

void SpeechToolsText::Start() { StartUp(); }

void SpeechToolsText::StartUp() {
  // Start and the message handlers both come through here, in either order; the guard keeps the
  // voice and the host from being read twice and the audio error from being logged twice.
  if (startedUp_) return;
  startedUp_ = true;
  type = Context(*this).prefs.GetString(kHostSoundVO);
  jo = &Context(*this).host;
  if (!_Audio) LogError("SpeechToolsText on '" + gameObject().name() + "' has no audio player; set its _Audio.");
}

void SpeechToolsText::Presenter(const engine::Message<>& message) { engine().SendMessage(kPresenterObject, message); }

void SpeechToolsText::Update() {
  if (isPause) {
    // A "play" after a "suspend" brings the game clock back without a
    // "continue"; the narration goes on with it.
    if (engine().timeScale() <= 0) {
      // Remembers that the clock stood still. Only a stop followed by a positive scale resumes by
      // itself; a pause during which the clock kept running waits for StartCurrentSpeak.
      scaleWasZero_ = true;
    } else if (scaleWasZero_) {
      Resume(true);
    }
    // Leaves before the end test, so audio held by a pause cannot count as a finished sentence.
    return;
  }
  const bool playing = _Audio && _Audio->isPlaying();
  // Without an audio source playing is false, so a sentence ends on the next unpaused Update after
  // its answer and the text still runs through.
  if (isSpeak && i < static_cast<int>(_splitsStrings.size()) && !playing) EndSentence();
}

void SpeechToolsText::AcceptSpeakText(const std::string& text) {
  StartUp();
  Presenter(kStartAgain2);
  // Must come before _splitsStrings and i change, as it stops the routine of the old sentence. It
  // leaves isPause alone: a text accepted during a pause is fetched, but its audio waits for
  // Resume.
  DropCurrentText();
  _splitsStrings = SplitSentences(text);
  i = 0;
  Continue();
}

void SpeechToolsText::DropCurrentText() {
  if (routine_ != 0) StopRoutine(routine_);  // aborts its request
  routine_ = 0;
  isSpeak = false;
  playOnResume_ = false;
  if (_Audio) _Audio->Stop();
  // Clears the subtitle only while it still shows what the narration wrote; text put there by
  // others stays.
  if (text2 && !shown_.empty() && text2->text() == shown_) text2->SetText("");
  shown_.clear();
}

void SpeechToolsText::EndSentence() {
  isSpeak = false;
  Presenter(kStartAgain);
  Presenter(kStopAnimator);
  // Moves on before logging, so the log counts sentences from 1: the end of index 0 is reported as
  // sentence 1.
  ++i;
  Log("第" + std::to_string(i) + "句播放结束了");
  Continue();
}

void SpeechToolsText::Continue() {
  const int count = static_cast<int>(_splitsStrings.size());
  // A service refuses an empty text; such a sentence has nothing to read.
  while (i < count && IsBlankSentence(_splitsStrings[static_cast<std::size_t>(i)])) {
    ++i;
    Log("第" + std::to_string(i) + "句播放结束了");
  }
  if (i < count) return Request(i);
  Log("文本整段播放结束了");
  // An empty text also gets here at once: it splits into one blank sentence, which the loop skips.
  jo->Call(kUnityAppNewParagraph, {kPlaybackFinishedArgument});
}

void SpeechToolsText::Request(int index) {
  const RuntimeConfig& config = Context(*this).config;
  SpeechSettings settings{config.speechUrl, config.speechCuid, config.speechToken, type};
  if (auto missing = MissingSpeechSettings(settings); !missing.empty()) {
    std::string list;
    for (const auto& name : missing) list += (list.empty() ? "" : ", ") + name + " (" + FlagOf(name) + ")";
    return Fail("text to speech is not configured; set " + list + ".");
  }
  routine_ = StartRoutine(SentenceRoutine(_splitsStrings[static_cast<std::size_t>(index)]));
}

// Takes the sentence by value, so the coroutine owns its text across the co_await instead of
// pointing into _splitsStrings.
engine::Routine SpeechToolsText::SentenceRoutine(std::string sentence) {
  const RuntimeConfig& config = Context(*this).config;
  // The URL holds the token; it goes nowhere but to the client.
  auto request = engine::WebRequest::GetAudio(
      SpeechRequestUrl(sentence, {config.speechUrl, config.speechCuid, config.speechToken, type}), sentence);
  co_await request.Send(engine());
  // The request is over, so DropCurrentText has no routine left to stop from here on.
  routine_ = 0;
  if (request.failed()) co_return Fail(request.error());
  // A service answers its errors as JSON, also with status 200: a body that
  // is no audio fails like a lost connection.
  auto clip = request.audio();
  // Every failure exit comes before the clip, subtitle and isSpeak are touched, so the previous
  // subtitle stays up after an error.
  if (!clip || clip->overLimit()) co_return Fail(request.decodeError());
  if (!clip->loaded()) co_return Fail("the answer is not WAV audio: " + clip->error() + ServiceMessage(request.text()));

  if (_Audio) _Audio->SetClip(clip);
  if (text2) text2->SetText(sentence);
  shown_ = sentence;
  if (isPause) {
    // The clip is set but silent; Resume must start it with Play, as there is no earlier playback
    // to unpause.
    playOnResume_ = true;
  } else if (_Audio) {
    _Audio->Play();
  }
  isSpeak = true;
  if (!isPause) Presenter(kStartAnimator);
  Log("收到文本开始朗读");
}

// Neither advances i nor sets isSpeak, so the narration stands still after a failure until another
// text is accepted. The reason goes to the log only; the host gets the fixed notice.
void SpeechToolsText::Fail(const std::string& reason) {
  LogError(std::string(kSpeechFailedNotice) + ": " + reason);
  jo->Call(kUnityAppNotice, {DecodeUnicodeEscapes(kSpeechFailedNotice)});
}

void SpeechToolsText::PauseCurrentSpeak() {
  isPause = true;
  // Samples the clock now, so a suspend that came before the pause is noticed even if the scale is
  // positive again by the next Update.
  scaleWasZero_ = engine().timeScale() <= 0;
  if (_Audio) _Audio->Pause();
}

void SpeechToolsText::StartCurrentSpeak() {
  Presenter(kStartAnimator);
  // Passes false because the animator message has just been sent.
  Resume(false);
}

void SpeechToolsText::Resume(bool startAnimator) {
  if (!isPause) return;
  isPause = false;
  scaleWasZero_ = false;
  // SentenceRoutine held back both Play and the animator message for this clip, so both are made
  // up for here. Otherwise the interrupted audio just goes on.
  if (playOnResume_) {
    playOnResume_ = false;
    if (_Audio) _Audio->Play();
    if (startAnimator) Presenter(kStartAnimator);
  } else if (_Audio) {
    _Audio->UnPause();
  }
}

void SpeechToolsText::ButUptext() {
  // A button may be pressed before Start has run, when jo would still be null.
  StartUp();
  Presenter(kStartAgain);
  Presenter(kStopAnimator);
  jo->Call(kUnity_Android_UpText, {});
}

void SpeechToolsText::ButDowntext() {
  StartUp();
  Presenter(kStartAgain);
  Presenter(kStopAnimator);
  jo->Call(kUnity_Android_DownText, {});
}

void SpeechToolsText::Bind(engine::Handlers<SpeechToolsText>& h) {
  h.Add(kAcceptSpeakText, &SpeechToolsText::AcceptSpeakText);
  h.Add(kPauseCurrentSpeak, &SpeechToolsText::PauseCurrentSpeak);
  h.Add(kStartCurrentSpeak, &SpeechToolsText::StartCurrentSpeak);
  h.Add("ButUptext", &SpeechToolsText::ButUptext);
  h.Add("ButDowntext", &SpeechToolsText::ButDowntext);
}

}  // namespace runtime
