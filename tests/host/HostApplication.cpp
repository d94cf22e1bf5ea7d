/*
 * Implements the host callbacks that a plug-in calls, plus the UTF-8 and UTF-16 conversions for
 * their strings. Each ComponentHandler callback becomes a Call appended under the mutex and is
 * answered with kResultOk, so a test can check the order of edits afterwards. HostApplication
 * gives its name and refuses to create objects, but counts the requests.
 */
#include "HostApplication.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace vst3host {

tresult PLUGIN_API HostApplication::getName(String128 name) {
  if (name == nullptr) return kInvalidArgument;
  const std::u16string wide = toUtf16(mName);
  // String128 holds 128 units, so at most 127 are copied to leave room for the terminator.
  const std::size_t count = std::min<std::size_t>(wide.size(), 127);
  for (std::size_t i = 0; i < count; ++i) name[i] = static_cast<TChar>(wide[i]);
  name[count] = 0;
  return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj) {
  ++mCreateCalls;
  // Clears the result so that a caller testing only the pointer also sees that nothing was
  // created.
  if (obj != nullptr) *obj = nullptr;
  return kNoInterface;
}

std::vector<ComponentHandler::Call> ComponentHandler::calls() const {
  // The copy is made under the lock, so the test can walk it while callbacks keep recording.
  std::lock_guard<std::mutex> guard(mLock);
  return mCalls;
}

void ComponentHandler::clear() {
  std::lock_guard<std::mutex> guard(mLock);
  mCalls.clear();
}

void ComponentHandler::record(const Call& call) {
  std::lock_guard<std::mutex> guard(mLock);
  mCalls.push_back(call);
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
  record({Kind::BeginEdit, id, 0.0, 0});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
  record({Kind::PerformEdit, id, valueNormalized, 0});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
  record({Kind::EndEdit, id, 0.0, 0});
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
  record({Kind::RestartComponent, 0, 0.0, flags});
  return kResultOk;
}

// Stops at a zero or at maxChars, so a full field without a terminator is not overrun; null text
// gives an empty string.
std::string toUtf8(const char16* text, std::size_t maxChars) {
  std::string out;
  for (std::size_t i = 0; text != nullptr && i < maxChars && text[i] != 0; ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. An unpaired surrogate is encoded alone as three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < maxChars && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte takes the top bits and the next byte the low six: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string toUtf16(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c = b;
    std::size_t extra = 0;
    // Tested from the highest lead byte down, since each comparison would also match the longer
    // forms. The mask keeps the payload bits, and extra is the number of bytes that follow.
    if (b >= 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      extra = 1;
    }
    ++i;
    // The size check ends a sequence cut off at the end of the text without reading past it.
    for (std::size_t k = 0; k < extra && i < text.size(); ++k, ++i)
      c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    // Code points above 0xFFFF need two units: 0x1F600 less 0x10000 is 0xF600, which splits into
    // D83D and DE00, the reverse of toUtf8.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace vst3host
