#pragma once
// The editor delegate of the graphics layer: it owns the editor's graphics while
// the editor is open and remembers its size and scale while it is closed, which
// is what the state stores.
#include <functional>

#include "core/IEditorDelegate.h"

namespace iplug
{
namespace igraphics
{

class IGraphics;

class IGEditorDelegate : public IEditorDelegate
{
public:
  explicit IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

  // thread of the host's state call: width (int32), height (int32), scale (float32)
  bool SerializeEditorState(IByteChunk& chunk) const override;
  // Returns startPos + 12, or -1 when the chunk ran short (the values not read
  // count as zero and are remembered so).
  int UnserializeEditorState(const IByteChunk& chunk, int startPos) override;

  // The editor's size and scale as the state sees them.
  int GetEditorWidth() const;
  int GetEditorHeight() const;
  float GetEditorScale() const;

  // Remembered values of a closed editor (0, 0, 0 until it first closes or a
  // state is restored).
  int mLastWidth = 0;
  int mLastHeight = 0;
  float mLastScale = 0.f;

  std::function<IGraphics*()> mMakeGraphicsFunc;
  std::function<void(IGraphics*)> mLayoutFunc;
};

} // namespace igraphics
} // namespace iplug
