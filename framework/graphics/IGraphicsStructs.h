#pragma once
// Plain records of the graphics layer: colours, rectangles in logical points, text
// styles, mouse modifiers and the small enumerations the controls take.
#include <algorithm>
#include <cstring>

namespace iplug
{
namespace igraphics
{

// Orientation of a knob's drag and of a bubble's placement.
enum class EDirection
{
  Vertical = 0,
  Horizontal = 1
};

// What the corner handle changes: the draw scale (the logical size stays) or the size.
enum class EUIResizerMode
{
  Scale = 0,
  Size = 1
};

enum class EAlign
{
  Near = 0,
  Center = 1,
  Far = 2
};

enum class EVAlign
{
  Top = 0,
  Middle = 1,
  Bottom = 2
};

// Pointer shapes the core may ask the platform part for.
enum class ECursor
{
  Arrow,
  SizeNWSE
};

// Alpha, red, green, blue, each 0 to 255.
struct IColor
{
  int A = 255;
  int R = 0;
  int G = 0;
  int B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}

  bool operator==(const IColor& other) const
  {
    return A == other.A && R == other.R && G == other.G && B == other.B;
  }
  bool operator!=(const IColor& other) const { return !(*this == other); }
};

inline constexpr IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);

// Left, top, right, bottom in logical points (y grows downwards).
struct IRECT
{
  float L = 0.f;
  float T = 0.f;
  float R = 0.f;
  float B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  // All four edges zero.
  bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
  // No area.
  bool IsFlat() const { return !(R > L && B > T); }

  bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  bool Intersects(const IRECT& o) const { return L < o.R && o.L < R && T < o.B && o.T < B; }

  IRECT Union(const IRECT& o) const
  {
    if (IsFlat())
      return o;
    if (o.IsFlat())
      return *this;
    return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
  }
  IRECT Intersect(const IRECT& o) const
  {
    if (!Intersects(o))
      return IRECT();
    return IRECT(std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B));
  }
  IRECT GetPadded(float l, float t, float r, float b) const { return IRECT(L - l, T - t, R + r, B + b); }
  IRECT GetPadded(float all) const { return GetPadded(all, all, all, all); }
  IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
  // A rectangle of w x h centred in this one.
  IRECT GetCentredInside(float w, float h) const
  {
    const float l = L + 0.5f * (W() - w);
    const float t = T + 0.5f * (H() - h);
    return IRECT(l, t, l + w, t + h);
  }

  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
};

// A text style: font id, size in points, colours, angle and alignment.
struct IText
{
  static constexpr int kMaxFontLength = 64;

  float mSize = 14.f;
  IColor mFGColor = COLOR_BLACK;
  char mFont[kMaxFontLength] = {};
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f;
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;

  IText() = default;
  IText(float size, const IColor& color, const char* font, EAlign align, EVAlign valign, float angle,
        const IColor& entryBG, const IColor& entryFG)
    : mSize(size)
    , mFGColor(color)
    , mAlign(align)
    , mVAlign(valign)
    , mAngle(angle)
    , mTextEntryBGColor(entryBG)
    , mTextEntryFGColor(entryFG)
  {
    if (font)
    {
      std::strncpy(mFont, font, kMaxFontLength - 1);
      mFont[kMaxFontLength - 1] = '\0';
    }
  }
};

inline const IText DEFAULT_TEXT(14.f, COLOR_BLACK, "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
                                COLOR_WHITE, COLOR_BLACK);

// Buttons and keys held during a mouse event.
struct IMouseMod
{
  bool L = false;
  bool R = false;
  bool S = false; // Shift
  bool C = false; // Control
  bool A = false; // Alt
};

} // namespace igraphics
} // namespace iplug
