#pragma once
// The plug-in as an API wrapper sees it: edits travel to the host through the
// Inform… hooks that each format implements.
#include "IPluginBase.h"

namespace iplug
{

class IPlugAPIBase : public IPluginBase
{
public:
  IPlugAPIBase(int nParams, const Config& config) : IPluginBase(nParams, config) {}

  // main thread: an edit of the plug-in's own making (editor). The value is stored,
  // the host is told, then the plug-in hears of it.
  void SetParameterValue(int paramIdx, double normalizedValue);

  // main thread: begin/perform/end of an edit, for the host
  virtual void BeginInformHostOfParamChange(int /*paramIdx*/) {}
  virtual void InformHostOfParamChange(int /*paramIdx*/, double /*normalizedValue*/) {}
  virtual void EndInformHostOfParamChange(int /*paramIdx*/) {}

  // main thread: the editor asks the host for a view of this size in points
  virtual bool EditorResize(int /*viewWidth*/, int /*viewHeight*/) { return false; }

  void BeginInformHostOfParamChangeFromUI(int paramIdx) override { BeginInformHostOfParamChange(paramIdx); }
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override
  {
    SetParameterValue(paramIdx, normalizedValue);
  }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override { EndInformHostOfParamChange(paramIdx); }
};

} // namespace iplug
