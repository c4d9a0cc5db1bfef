#pragma once
// The three text-style commands that the subtitle, the marquee, the station
// logo text and the clock share: colour, font size and alignment. None is
// ever rejected; a missing text element makes them do nothing.

#include <engine/ui/Ui.h>

#include <optional>
#include <string>

namespace runtime {

// An HTML colour or colour name. A string that is no colour still applies,
// as (0, 0, 0, 0): the text turns transparent black.
void SetTextColor(engine::Text* text, const std::string& colour);

// Applied unchanged, without bounds.
void SetTextFontSize(engine::Text* text, int size);

// Exactly "left", "center" or "right" (case-sensitive) anchor the text at the
// middle left, centre or right. Returns the pivot x that goes with the word
// (0, 0.5 or 1), or nullopt for any other word, which changes nothing.
std::optional<float> SetTextAlignment(engine::Text* text, const std::string& word);

}  // namespace runtime
