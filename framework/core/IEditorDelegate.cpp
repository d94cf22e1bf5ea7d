/*
 * Builds the fixed parameter list and pushes each parameter's normalised value to the controls
 * when the editor opens or a state is restored.
 */
#include "IEditorDelegate.h"

namespace iplug
{

IEditorDelegate::IEditorDelegate(int nParams)
{
  // A negative count would become a huge size_t in reserve.
  if (nParams < 0)
    nParams = 0;
  mParams.reserve(static_cast<size_t>(nParams));
  for (int i = 0; i < nParams; ++i)
    mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

void IEditorDelegate::SendAllParameterValues()
{
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IEditorDelegate::OnRestoreState() { SendAllParameterValues(); }

void IEditorDelegate::OnUIOpen() { SendAllParameterValues(); }

} // namespace iplug
