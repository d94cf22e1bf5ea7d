#pragma once
// What an editor and a plug-in share: the parameter list and the hooks through
// which parameter values travel between host, processing and controls.
#include <memory>
#include <vector>

#include "IByteChunk.h"
#include "IParam.h"

namespace iplug
{

class IEditorDelegate
{
public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // any thread; nullptr for an index outside the list
  IParam* GetParam(int paramIdx) const noexcept
  {
    return (paramIdx >= 0 && paramIdx < NParams()) ? mParams[static_cast<size_t>(paramIdx)].get() : nullptr;
  }
  int NParams() const noexcept { return static_cast<int>(mParams.size()); }

  // main or audio thread: a parameter's value has changed. The source and the
  // sample offset are dropped; the plug-in's hook sees every source alike.
  virtual void OnParamChange(int paramIdx, EParamSource /*source*/, int /*sampleOffset*/ = -1)
  {
    OnParamChange(paramIdx);
  }
  // main or audio thread
  virtual void OnParamChange(int /*paramIdx*/) {}

  // thread of the caller: every parameter, in index order
  void OnParamReset(EParamSource source)
  {
    for (int i = 0; i < NParams(); ++i)
      OnParamChange(i, source, -1);
  }

  // thread of the host's state call: tell the open editor's controls every value
  virtual void OnRestoreState();

  // main thread: editor opened / about to close
  virtual void OnUIOpen();
  virtual void OnUIClose() {}

  // any thread: a value for the controls bound to a parameter (none without an editor)
  virtual void SendParameterValueFromDelegate(int /*paramIdx*/, double /*value*/, bool /*normalized*/) {}
  // audio thread: a value the host sent with a block, for the controls; must neither
  // allocate nor lock
  virtual void SendParameterValueFromAPI(int /*paramIdx*/, double /*value*/, bool /*normalized*/) noexcept {}

  // main thread: an edit made in the editor, reported to the host
  virtual void BeginInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  virtual void SendParameterValueFromUI(int /*paramIdx*/, double /*normalizedValue*/) {}
  virtual void EndInformHostOfParamChangeFromUI(int /*paramIdx*/) {}

  // thread of the host's state call: the editor's share of the state
  virtual bool SerializeEditorState(IByteChunk& /*chunk*/) const { return true; }
  virtual int UnserializeEditorState(const IByteChunk& /*chunk*/, int startPos) { return startPos; }

  // main thread
  virtual void* OpenWindow(void* /*parent*/) { return nullptr; }
  virtual void CloseWindow() {}

private:
  // Every parameter's normalised value to the controls bound to it.
  void SendAllParameterValues();

  std::vector<std::unique_ptr<IParam>> mParams;
};

} // namespace iplug
