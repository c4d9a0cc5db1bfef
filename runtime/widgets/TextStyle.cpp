/*
 * Each command writes straight to the element it is given. The alignment words sit in one table
 * that pairs the anchor with its pivot x, so a new word needs only a new row.
 */
#include <runtime/widgets/TextStyle.h>

#include <engine/core/HtmlColor.h>

namespace runtime {

void SetTextColor(engine::Text* text, const std::string& colour) {
  if (!text) return;
  // The colour starts as (0, 0, 0, 0) and is applied whether or not it parsed.
  text->color = engine::ParseHtmlColor(colour).value_or(engine::Color(0, 0, 0, 0));
}

void SetTextFontSize(engine::Text* text, int size) {
  if (text) text->fontSize = size;
}

std::optional<float> SetTextAlignment(engine::Text* text, const std::string& word) {
  struct Word {
    const char* word;
    engine::TextAnchor anchor;
    float pivotX;
  };
  static const Word kWords[] = {{"left", engine::TextAnchor::MiddleLeft, 0.0f},
                                {"center", engine::TextAnchor::MiddleCenter, 0.5f},
                                {"right", engine::TextAnchor::MiddleRight, 1.0f}};
  for (const Word& w : kWords) {
    if (word != w.word) continue;
    if (text) text->alignment = w.anchor;
    // Returned even for a null text, so the result tells whether the word was known: "right" gives
    // 1.0, "Right" gives nullopt.
    return w.pivotX;
  }
  return std::nullopt;
}

}  // namespace runtime
