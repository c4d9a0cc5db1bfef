#pragma once
// The viewer counts and cuts text with the engine's UTF-16 helpers.

#include <engine/ui/Utf16.h>

namespace runtime {

using engine::AppendUtf8;
using engine::SplitUtf8Chars;
using engine::Utf16Length;
using engine::Utf16Prefix;
using engine::Utf16Substring;

}  // namespace runtime
