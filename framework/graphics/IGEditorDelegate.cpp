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
bool Applicable(int width, int height, float scale)
{
  return width != 0 && height != 0 && scale != 0.f && std::isfinite(scale);
}
} // namespace

// The instance is made on the host's main thread; the editor lives there too.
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
  const bool fresh = !mGraphics;
  if (fresh)
  {
    mGraphics.reset(CreateGraphics());
    if (!mGraphics)
      return nullptr;
    if (Applicable(mLastWidth, mLastHeight, mLastScale))
      mGraphics->Resize(mLastWidth, mLastHeight, mLastScale, true);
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
  mEditorOpen.store(true, std::memory_order_relaxed);
  QueuedMessage stale;
  while (mQueue.Pop(stale))
  {
    if (stale.kind == QueuedMessage::kResize)
      ApplyEditorSize(stale.width, stale.height, stale.scale);
  }
  mQueueOverflowed.store(false, std::memory_order_relaxed);
  OnUIOpen();
  return view;
}

void IGEditorDelegate::CloseWindow()
{
  if (mClosing || !mGraphics)
    return;
  mClosing = true;
  OnUIClose();
  mEditorOpen.store(false, std::memory_order_relaxed);
  mLastWidth = mGraphics->Width();
  mLastHeight = mGraphics->Height();
  mLastScale = mGraphics->GetDrawScale();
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
}

// State

int IGEditorDelegate::GetEditorWidth() const { return mGraphics ? mGraphics->Width() : mLastWidth; }
int IGEditorDelegate::GetEditorHeight() const { return mGraphics ? mGraphics->Height() : mLastHeight; }
float IGEditorDelegate::GetEditorScale() const { return mGraphics ? mGraphics->GetDrawScale() : mLastScale; }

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

  // A scale that is not a finite number would reach the editor's resize
  // unchecked; it counts as absent.
  if (!std::isfinite(scale))
    scale = 0.f;

  if (!mGraphics)
  {
    mLastWidth = width;
    mLastHeight = height;
    mLastScale = scale;
  }
  else if (OnMainThread())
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
