#pragma once
// The editor delegate of the graphics layer: it makes the editor's graphics when the
// editor opens (factory, remembered size and scale, layout, every value), owns it until
// the editor closes, remembers its size and scale while it is closed (what the state
// stores), carries the user's edits to the plug-in and the host's values to the
// controls. Values that arrive on other threads wait in a lock-free queue until the
// main thread's tick.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "core/IEditorDelegate.h"
#include "core/IPlugQueue.h"

namespace iplug
{
namespace igraphics
{

class IGraphics;

class IGEditorDelegate : public IEditorDelegate
{
public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // main thread: makes the graphics (factory; remembered size and scale when all three
  // are non-zero and finite; the platform's open; the layout; every value to its
  // control). Returns the platform's view handle, nullptr when no graphics was made.
  void* OpenWindow(void* pParent) override;
  // main thread: remembers width, height and scale, then destroys the graphics
  void CloseWindow() override;
  // main thread: the open editor's graphics, or nullptr
  IGraphics* GetUI() const { return mGraphics.get(); }

  // main thread: calls the installed factory (nullptr when none is installed)
  virtual IGraphics* CreateGraphics();
  // main thread: calls the installed layout function on a graphics without controls
  virtual void LayoutUI(IGraphics* pGraphics);

  // any thread: a value for the controls bound to a parameter. On the main thread it
  // reaches them at once; from any other thread it is queued for the next tick.
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  // audio thread (host automation): queued without allocation or locks
  void SendParameterValueFromAPI(int paramIdx, double value, bool normalized) noexcept override;
  // main thread: the redraw tick and the view's idle timer drain the queue
  void DrainValueQueue();
  // main thread: the view's 20 ms idle timer
  virtual void OnIdle() { DrainValueQueue(); }

  // main thread: the editor changed its size or scale; the view is viewWidth x
  // viewHeight points (width and height x draw scale). The platform view asks the host.
  virtual void EditorResizeFromUI(int /*viewWidth*/, int /*viewHeight*/, bool /*needsPlatformResize*/) {}
  // main thread: right-click on a control bound to a parameter; x, y in logical points.
  // True when the host showed its menu.
  virtual bool PopupHostContextMenuForParam(int /*paramIdx*/, int /*x*/, int /*y*/) { return false; }

  // any thread: the editor limits the graphics' Resize keeps to (the plug-in's configuration)
  virtual int GetMinWidth() const { return 1; }
  virtual int GetMaxWidth() const { return 1 << 16; }
  virtual int GetMinHeight() const { return 1; }
  virtual int GetMaxHeight() const { return 1 << 16; }

  // thread of the host's state call: width (int32), height (int32), scale (float32) of
  // the open editor, else the remembered values
  bool SerializeEditorState(IByteChunk& chunk) const override;
  // Returns startPos + 12, or -1 when the chunk ran short (the values not read count as
  // zero). Closed: the values are remembered as read. Open: applied when all three are
  // non-zero.
  int UnserializeEditorState(const IByteChunk& chunk, int startPos) override;

  // The editor's size and scale as the state sees them.
  int GetEditorWidth() const;
  int GetEditorHeight() const;
  float GetEditorScale() const;

  // Remembered values of a closed editor (0, 0, 0 until it first closes or a state is
  // restored while it is closed). Atomic: a state call on another thread writes them
  // while the editor is closed.
  std::atomic<int> mLastWidth{0};
  std::atomic<int> mLastHeight{0};
  std::atomic<float> mLastScale{0.f};

  std::function<IGraphics*()> mMakeGraphicsFunc;
  std::function<void(IGraphics*)> mLayoutFunc;

private:
  struct QueuedMessage
  {
    enum EKind : int
    {
      kValue,
      kResize
    };
    int kind;
    int paramIdx;
    double normalizedValue;
    int width;
    int height;
    float scale;
  };
  static constexpr std::size_t kQueueSize = 1024;

  // The editor's thread: where it was last opened (before that, where the instance was made).
  bool OnMainThread() const
  {
    return std::this_thread::get_id() == mMainThread.load(std::memory_order_relaxed);
  }
  void Enqueue(const QueuedMessage& message) noexcept;
  // main thread: the value to every control bound to the parameter
  void SendValueToControls(int paramIdx, double normalizedValue);
  void ApplyEditorSize(int width, int height, float scale);
  // main thread: the open editor's size and scale, for state calls on other threads
  void PublishEditorRows();

  std::unique_ptr<IGraphics> mGraphics;
  bool mClosing = false;
  std::atomic<std::thread::id> mMainThread;
  // Read by other threads: whether queued values would ever be drained.
  std::atomic<bool> mEditorOpen{false};
  // The open editor's size and scale as the main thread last saw them: a save on another
  // thread reads these, never the graphics, which the main thread may be destroying.
  std::atomic<int> mOpenWidth{0};
  std::atomic<int> mOpenHeight{0};
  std::atomic<float> mOpenScale{0.f};
  // A value was dropped because the queue was full: the next drain sends every value.
  std::atomic<bool> mQueueOverflowed{false};
  IPlugQueue<QueuedMessage, kQueueSize> mQueue;
};

} // namespace igraphics
} // namespace iplug
