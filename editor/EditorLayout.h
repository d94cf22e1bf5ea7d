#pragma once
// The editor's controls: corner handle, background, value bubble and its font, four
// bitmap knobs and the bitmap switch.
#include "graphics/IGraphics.h"

// main thread, once for each new graphics context, before its values arrive
void EditorLayout(iplug::igraphics::IGraphics* pGraphics);
