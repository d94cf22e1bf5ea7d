#include "IGEditorDelegate.h"

#include <cmath>

#include "IGraphics.h"

namespace iplug
{
namespace igraphics
{
namespace
{
// A size and scale worth applying: all three non-zero, and a scale that is a number.
// An infinite scale is applied: the resize brings it to the nearer end of its range.
bool Applicable(int width, int height, float scale)
{
  return width != 0 && height != 0 && scale != 0.f && !std::isnan(scale);
}
} // namespace

IGEditorDelegate::IGEditorDelegate(int nParams)
  : IEditorDelegate(nParams)
  , mMainThread(std::this_thread::get_id())
{
}

IGEditorDelegate::~IGEditorDelegate()
{
  mEditorOpen.store(false, std::memory_order_relaxed);
  if (mGraphics)
    mGraphics->CloseWindow();
  mGraphics.reset();
}

IGraphics* IGEditorDelegate::CreateGraphics()
{
  return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr;
}

void IGEditorDelegate::LayoutUI(IGraphics* pGraphics)
{
  if (mLayoutFunc && pGraphics)
    mLayoutFunc(pGraphics);
}

void* IGEditorDelegate::OpenWindow(void* pParent)
{
  mMainThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  const bool fresh = !mGraphics;
  if (fresh)
  {
    mGraphics.reset(CreateGraphics());
    if (!mGraphics)
      return nullptr;
    const int width = mLastWidth;
    const int height = mLastHeight;
    const float scale = mLastScale;
    if (Applicable(width, height, scale))
      mGraphics->Resize(width, height, scale, true);
  }

  void* view = mGraphics->OpenWindow(pParent);
  if (!view)
  {
    // No window could be made: no editor, and the remembered values stay as they were.
    mGraphics->CloseWindow();
    mGraphics.reset();
    return nullptr;
  }
  if (fresh)
    LayoutUI(mGraphics.get());

  // From here on queued values get drained; what was queued before is older than the
  // values sent right after.
  PublishEditorRows();
  mEditorOpen.store(true);
  QueuedMessage stale;
  while (mQueue.Pop(stale))
  {
    if (stale.kind == QueuedMessage::kResize)
      ApplyEditorSize(stale.width, stale.height, stale.scale);
  }
  mQueueOverflowed.store(false, std::memory_order_relaxed);
  PublishEditorRows();
  OnUIOpen();
  return view;
}

void IGEditorDelegate::CloseWindow()
{
  if (mClosing || !mGraphics)
    return;
  mClosing = true;
  OnUIClose();
  // Remembered first: a save on another thread that sees the editor closed reads them.
  mLastWidth = mGraphics->Width();
  mLastHeight = mGraphics->Height();
  mLastScale = mGraphics->GetDrawScale();
  mEditorOpen.store(false);
  mGraphics->CloseWindow();
  mGraphics.reset();
  mClosing = false;
}

// Values for the controls

void IGEditorDelegate::SendValueToControls(int paramIdx, double normalizedValue)
{
  IGraphics* ui = mGraphics.get();
  if (!ui)
    return;
  for (int i = 0; i < ui->NControls(); ++i)
  {
    IControl* c = ui->GetControl(i);
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx)
        c->SetValueFromDelegate(normalizedValue, v);
  }
}

void IGEditorDelegate::Enqueue(const QueuedMessage& message) noexcept
{
  if (!mQueue.Push(message))
    mQueueOverflowed.store(true, std::memory_order_relaxed);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  const IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  const double normalizedValue = normalized ? value : param->ToNormalized(value);
  if (!OnMainThread())
  {
    if (mEditorOpen.load(std::memory_order_relaxed))
      Enqueue(QueuedMessage{QueuedMessage::kValue, paramIdx, normalizedValue, 0, 0, 0.f});
    return;
  }
  SendValueToControls(paramIdx, normalizedValue);
}

void IGEditorDelegate::SendParameterValueFromAPI(int paramIdx, double value, bool normalized) noexcept
{
  if (!mEditorOpen.load(std::memory_order_relaxed))
    return;
  const IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  const double normalizedValue = normalized ? value : param->ToNormalized(value);
  Enqueue(QueuedMessage{QueuedMessage::kValue, paramIdx, normalizedValue, 0, 0, 0.f});
}

void IGEditorDelegate::DrainValueQueue()
{
  QueuedMessage message;
  while (mQueue.Pop(message))
  {
    if (message.kind == QueuedMessage::kResize)
      ApplyEditorSize(message.width, message.height, message.scale);
    else
      SendValueToControls(message.paramIdx, message.normalizedValue);
  }
  // Some values were dropped: every control takes its parameter's current value.
  if (mQueueOverflowed.exchange(false, std::memory_order_relaxed))
    for (int i = 0; i < NParams(); ++i)
      SendValueToControls(i, GetParam(i)->GetNormalized());
  PublishEditorRows();
}

// State

// On the main thread the graphics itself; elsewhere what the main thread last published
// while the editor is open, the remembered values while it is closed.
int IGEditorDelegate::GetEditorWidth() const
{
  if (OnMainThread())
    return mGraphics ? mGraphics->Width() : mLastWidth.load();
  return mEditorOpen.load() ? mOpenWidth.load() : mLastWidth.load();
}

int IGEditorDelegate::GetEditorHeight() const
{
  if (OnMainThread())
    return mGraphics ? mGraphics->Height() : mLastHeight.load();
  return mEditorOpen.load() ? mOpenHeight.load() : mLastHeight.load();
}

float IGEditorDelegate::GetEditorScale() const
{
  if (OnMainThread())
    return mGraphics ? mGraphics->GetDrawScale() : mLastScale.load();
  return mEditorOpen.load() ? mOpenScale.load() : mLastScale.load();
}

void IGEditorDelegate::PublishEditorRows()
{
  if (!mGraphics)
    return;
  mOpenWidth.store(mGraphics->Width());
  mOpenHeight.store(mGraphics->Height());
  mOpenScale.store(mGraphics->GetDrawScale());
}

bool IGEditorDelegate::SerializeEditorState(IByteChunk& chunk) const
{
  const int width = GetEditorWidth();
  const int height = GetEditorHeight();
  const float scale = GetEditorScale();
  chunk.Put(&width);
  chunk.Put(&height);
  return chunk.Put(&scale) > 0;
}

void IGEditorDelegate::ApplyEditorSize(int width, int height, float scale)
{
  if (mGraphics && Applicable(width, height, scale))
    mGraphics->Resize(width, height, scale, true);
  PublishEditorRows();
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

  // Only the main thread looks at the graphics; another thread knows only whether the
  // editor is open.
  const bool onMain = OnMainThread();
  if (onMain ? !mGraphics : !mEditorOpen.load())
  {
    mLastWidth = width;
    mLastHeight = height;
    mLastScale = scale;
  }
  else if (onMain)
  {
    ApplyEditorSize(width, height, scale);
  }
  else if (Applicable(width, height, scale))
  {
    // The graphics belongs to the main thread: the resize waits for its next tick.
    Enqueue(QueuedMessage{QueuedMessage::kResize, -1, 0.0, width, height, scale});
  }
  return pos;
}

} // namespace igraphics
} // namespace iplug
