/*
 * A thin wrapper that gives one std::string a C-style interface, with int lengths and null text
 * treated as nothing to add.
 */
#pragma once
// The small growable string the framework passes display texts and paths in.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

class WDL_String
{
public:
  WDL_String() = default;
  explicit WDL_String(const char* text, int maxLength = -1) { Set(text, maxLength); }

  // Copies at most maxLength characters (all of them when maxLength < 0).
  void Set(const char* text, int maxLength = -1)
  {
    mText.clear();
    Append(text, maxLength);
  }

  void Append(const char* text, int maxLength = -1)
  {
    if (!text)
      return;
    size_t n = std::strlen(text);
    if (maxLength >= 0 && static_cast<size_t>(maxLength) < n)
      n = static_cast<size_t>(maxLength);
    mText.append(text, n);
  }

  void SetFormatted(int maxLength, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
  {
    // With the limit raised to 0 the buffer still has its one byte for the terminator, and the
    // result is empty.
    if (maxLength < 0)
      maxLength = 0;
    std::string buffer(static_cast<size_t>(maxLength) + 1, '\0');
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would need, not what it stored: with maxLength 4
    // and the text "12345", n is 5 and the result is cut to "1234". A negative n reports a
    // formatting error and leaves the string empty.
    buffer.resize(n < 0 ? 0 : (n > maxLength ? static_cast<size_t>(maxLength) : static_cast<size_t>(n)));
    mText = buffer;
  }

  const char* Get() const { return mText.c_str(); }
  int GetLength() const { return static_cast<int>(mText.size()); }
  void SetLength(int length) { mText.resize(length < 0 ? 0 : static_cast<size_t>(length)); }

private:
  std::string mText;
};
