#pragma once
// The narration on "SpeechText": reads a text aloud sentence by sentence
// through the speech service, shows the sentence being spoken in the
// subtitle text and keeps the presenter's talking animation in step. One
// text at a time: a new text ends the sentence being fetched or played.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Message.h>
#include <engine/media/AudioSource.h>
#include <engine/ui/Ui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

class HostActivity;

class SpeechToolsText : public engine::Component {
  VSTUDIO_COMPONENT(SpeechToolsText)
 public:
  static void Bind(engine::Handlers<SpeechToolsText>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;
  void Update() override;

  void AcceptSpeakText(const std::string& text);
  void PauseCurrentSpeak();  // the audio holds and the narration waits
  void StartCurrentSpeak();  // goes on where it was paused
  void ButUptext();          // asks the host for the previous text
  void ButDowntext();        // asks the host for the next text

  int i = 0;                                // current sentence of _splitsStrings
  engine::Text* text2 = nullptr;            // the subtitle text
  std::vector<std::string> _splitsStrings;  // sentences of the current text
  bool isSpeak = false;                     // a sentence's audio is out and its end not yet handled
  bool isPause = false;
  engine::AudioSource* _Audio = nullptr;
  std::string type;  // the voice: preference "hostSoundVO"
  HostActivity* jo = nullptr;

 private:
  void StartUp();  // the reads of Start, also for a text that arrives first
  void Presenter(const engine::Message<>& message);
  void EndSentence();
  // Goes on at sentence i: blank sentences end at once, the first other one
  // is requested; past the last one the host is told.
  void Continue();
  void Request(int index);
  engine::Routine SentenceRoutine(std::string sentence);
  void Fail(const std::string& reason);
  void Resume(bool startAnimator);
  void DropCurrentText();

  bool startedUp_ = false;
  engine::RoutineId routine_ = 0;  // the sentence routine running, 0 for none
  bool playOnResume_ = false;      // an answer came while paused
  bool scaleWasZero_ = false;      // the game clock stood still during the pause
  std::string shown_;              // what the narration last wrote into text2
};

}  // namespace runtime
