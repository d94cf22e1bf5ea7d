// The plug-in's artwork: the panel, the knob and the switch, drawn in logical points.
#pragma once

#include "Canvas.h"

namespace tovrak::artwork {

// Sizes the editor expects of the files (points; the @2x files are twice in pixels).
inline constexpr int kPanelWidth = 394;
inline constexpr int kPanelHeight = 558;
inline constexpr int kKnobSize = 128;  // one knob frame is kKnobSize x kKnobSize
inline constexpr int kKnobFrames = 61;
inline constexpr int kSwitchWidth = 92;
inline constexpr int kSwitchHeight = 90;
inline constexpr int kSwitchFrames = 2;

// Where the editor places its controls (top-left corners, points); the background's
// labels and scales are drawn around these.
struct Place {
  double x, y;
};
inline constexpr Place kGatePlace{36, 79};
inline constexpr Place kHoldPlace{229, 79};
inline constexpr Place kFilterPlace{36, 350};
inline constexpr Place kMixPlace{229, 350};
inline constexpr Place kSwitchPlace{151, 233};

// Knob geometry inside a frame, radii in points from the frame's centre. The scale
// marks of the background lie between the value arc and the frame's edge.
inline constexpr double kBodyRadius = 40.0;
inline constexpr double kArcRadius = 46.5;
inline constexpr double kMarkInner = 51.5;
inline constexpr double kMarkOuter = 56.5;

// Each draws one picture with its top-left corner at the origin of cr.
void DrawBackground(cairo_t* cr, const Fonts& fonts);
void DrawKnob(cairo_t* cr, double value);      // value 0 ... 1
void DrawSwitch(cairo_t* cr, bool engaged);    // false: dry, true: gate engaged

}  // namespace tovrak::artwork
