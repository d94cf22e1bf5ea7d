#include "IGEditorDelegate.h"

#include <cmath>

namespace iplug
{
namespace igraphics
{

int IGEditorDelegate::GetEditorWidth() const { return mLastWidth; }
int IGEditorDelegate::GetEditorHeight() const { return mLastHeight; }
float IGEditorDelegate::GetEditorScale() const { return mLastScale; }

bool IGEditorDelegate::SerializeEditorState(IByteChunk& chunk) const
{
  const int width = GetEditorWidth();
  const int height = GetEditorHeight();
  const float scale = GetEditorScale();
  chunk.Put(&width);
  chunk.Put(&height);
  return chunk.Put(&scale) > 0;
}

int IGEditorDelegate::UnserializeEditorState(const IByteChunk& chunk, int startPos)
{
  int width = 0;
  int height = 0;
  float scale = 0.f;
  int pos = chunk.Get(&width, startPos);
  if (pos >= 0)
    pos = chunk.Get(&height, pos);
  if (pos >= 0)
    pos = chunk.Get(&scale, pos);

  // A scale that is not a number would pass every range check of the editor's
  // resize; it counts as absent. An infinite one is kept as read: the opening
  // editor brings it into its range like any other.
  if (std::isnan(scale))
    scale = 0.f;

  mLastWidth = width;
  mLastHeight = height;
  mLastScale = scale;
  return pos;
}

} // namespace igraphics
} // namespace iplug
