/*
 * Holds the command table as constant data and answers lookups in it. The field constants pair an
 * Item member with the wording used in error lines and the conversion its text needs; the rows
 * combine them with the object and message names shared with the receiving components. A lookup by
 * code and studio type yields the row to run, while a lookup by code alone tells an unknown
 * command from one that has no row in the current studio.
 */
#include <runtime/dispatch/CommandRow.h>

#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>

namespace runtime {

namespace {

constexpr CommandField kText{&Item::text, "text"};
constexpr CommandField kEventType{&Item::eventType, "event word"};
constexpr CommandField kUrl{&Item::url, "video location"};
constexpr CommandField kIsMute{&Item::isMute, "mute switch"};
constexpr CommandField kImages{&Item::images, "images"};
constexpr CommandField kTextColor{&Item::textColor, "text colour"};
// The receiver of a font size gets an int, so text such as "12.5" fails the step instead of being
// rounded.
constexpr CommandField kFont{&Item::font, "font size", Convert::Integer};
constexpr CommandField kTextAlignment{&Item::textAlignment, "alignment"};
constexpr CommandField kAnimationStyle{&Item::animationStyle, "animation style"};
constexpr CommandField kIntervalTime{&Item::intervalTime, "interval", Convert::Number};

constexpr const char* kEveryStudio = nullptr;

// Each step reads as field, target, target for several images, skipBlank, note. Steps run from top
// to bottom, so a row's main content goes out before its colour, size or event word.
constexpr CommandRow kRows[] = {
    {"model_1", kEveryStudio, {{{"我是人物模型控件"}}}, {{{kEventType, {kPresenterObject, kModelEventType.name}}}}},
    {"video_1",
     kStudioType3D,
     {{{"我是视频控件 + type:", nullptr, true}}},
     {{{kUrl, {kAVProVideoObject, kPlayVide.name}},
       {kEventType, {kAVProVideoObject, kVideoEventType.name}},
       {kIsMute, {kAVProVideoObject, kVideoIsMute.name}}}}},
    // The split of "images" only picks the widget; the widgets split the text themselves.
    {"banner_1",
     kStudioType3D,
     {{{"我是轮播图控件"}}},
     {{{kImages, {kImageControl1Object, kResourceMode1.name}, {kRotationChartObject, kRoationImage.name}},
       {kEventType,
        {kImageControl1Object, kImageEventType_1.name},
        {kRotationChartObject, kRotationEventType.name},
        true}}}},
    {"text_1",
     kEveryStudio,
     {{{"我是人物朗读文本控件"}}},
     {{{kText, {kSpeechTextObject, kAcceptSpeakText.name}, {}, false, "朗读文本内容："},
       {kTextColor, {kVRShowTextObject, kVRTextColor.name}},
       {kFont, {kVRShowTextObject, kVRTextFontSize.name}},
       {kTextAlignment, {kVRShowTextObject, kVRTtextAlignment.name}}}}},
    {"marquee_1",
     kEveryStudio,
     {{{"我是直播间跑马灯控件"}, {"拿到标题：", &Item::text}}},
     {{{kText, {kMarqueeShowTextObject, kMarqueeTextLate.name}},
       {kTextColor, {kMarqueeShowTextObject, kMarqueeTextColor.name}},
       {kFont, {kMarqueeShowTextObject, kMarqueeTextFontSize.name}}}}},
    {"tv_1",
     kEveryStudio,
     {{{"我是直播间台标控件"}}},
     {{{kText, {kTVObject, kTBShow.name}},
       {kTextColor, {kTVObject, kTBShowTextColor.name}},
       {kFont, {kTVObject, kTBShowTextFontSize.name}},
       {kTextAlignment, {kTVObject, kTBShowTtextAlignment.name}},
       {kAnimationStyle, {kTVObject, kTB_Invoke.name}},
       {kIntervalTime, {kTVObject, kTBAnimationStart.name}}}}},
};

}  // namespace

// The first match wins. With an empty studio type only the rows for every studio can match, so
// "text_1" is found and "video_1" is not.
const CommandRow* FindCommandRow(std::string_view code, std::string_view studioType) {
  for (const CommandRow& row : kRows)
    if (row.code == code && (!row.studioType || row.studioType == studioType)) return &row;
  return nullptr;
}

std::span<const CommandRow> CommandRows() { return kRows; }

// True for "video_1" even in a 2D studio, where FindCommandRow returns nullptr; the caller uses
// the difference to choose between silence and an error.
bool IsKnownCommandCode(std::string_view code) {
  for (const CommandRow& row : kRows)
    if (row.code == code) return true;
  return false;
}

}  // namespace runtime
