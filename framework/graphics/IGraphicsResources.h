#pragma once
// Finding and decoding the editor's files: the module's own bundle, the user's Music
// folder, a plain path; PNG/JPEG into cairo surfaces, font files into cairo faces.
#include <cairo.h>

#include "wdlstring.h"

namespace iplug
{
// main thread. Steps: bundle (only when bundleID equals the module's own identifier and
// the name's extension equals type, ignoring case), then
// <music folder>/<subPath>/Resources/<basename-without-ext>.<type>, then the plain path.
bool LocateResource(const char* name, const char* type, WDL_String& result, const char* bundleID,
                    void* pHInstance, const char* sharedResourcesSubPath);
void SetModuleBundleID(const char* bundleID);
bool GetModuleBundleResourcePath(WDL_String& path);
bool GetUserMusicFolder(WDL_String& path);

namespace igraphics
{
cairo_surface_t* LoadImageSurface(const char* path);
cairo_font_face_t* LoadFontFace(const char* path);
bool SearchImageResource(const char* name, int targetScale, float screenScale, const char* bundleID,
                         const char* sharedSubPath, WDL_String& path, int& foundScale);
} // namespace igraphics
} // namespace iplug
