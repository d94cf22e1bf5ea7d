#pragma once
// Finding the editor's files (bundle, the user's shared folder, a plain path) and
// turning them into cairo images and font faces.
//
// All of it runs on the main thread; nothing here is reached from the audio thread.
// The look-ups only read the file system and the environment; the loaders return
// new objects that the caller owns (cairo reference counting).
#include <cairo.h>

#include "wdlstring.h"

namespace iplug
{

// main thread. Steps: bundle (only when bundleID equals the module's own Config bundle identifier
// given with SetModuleBundleID, and the name's extension equals type, ignoring case), then
// <XDG music dir>/<subPath>/Resources/<basename-without-ext>.<type>, then the plain path.
// The first file found ends the search; when none is found, result is empty and false is returned.
// pHInstance is the module handle of other platforms; here the module finds itself.
bool LocateResource(const char* name, const char* type, WDL_String& result, const char* bundleID,
                    void* pHInstance, const char* sharedResourcesSubPath);

// any thread. The identifier under which this module's bundle is known; the plug-in base
// sets it from its configuration record (every instance of a module gives the same one).
void SetModuleBundleID(const char* bundleID);
// The identifier set above ("" until set).
WDL_String GetModuleBundleID();

// <bundle>/Contents/Resources of the shared object that holds this code (found with dladdr);
// false when the module does not sit inside a bundle.
bool GetModuleBundleResourcePath(WDL_String& path);

// XDG_MUSIC_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, else ~/.config), else $HOME/Music, with the
// home folder written out in full; false only when no home folder is known.
bool GetUserMusicFolder(WDL_String& path);

// The pieces of the look-up that depend on the running process, made explicit so that each
// rule can be checked on its own.
namespace resources
{

// <bundle>/Contents/Resources for a module at <bundle>/Contents/<platform>/<file>; false for a
// path of any other shape.
bool BundleResourcePathForModule(const char* modulePath, WDL_String& path);

// Where LocateResource looks. Null or empty members switch their step off.
struct ResourcePlaces
{
  const char* moduleBundleID = nullptr;      // the identifier the bundle is known by
  const char* bundleResourcePath = nullptr;  // <bundle>/Contents/Resources
  const char* musicFolder = nullptr;         // the user's Music folder
};

bool LocateResourceIn(const ResourcePlaces& places, const char* name, const char* type, WDL_String& result,
                      const char* bundleID, const char* sharedResourcesSubPath);

} // namespace resources

namespace igraphics
{

// main thread. Decodes PNG/JPEG with stb_image into a premultiplied CAIRO_FORMAT_ARGB32 image
// surface; nullptr on failure (missing, damaged or unsupported file, or an image too large).
cairo_surface_t* LoadImageSurface(const char* path);

// main thread. Loads the font file with FreeType and makes a cairo font face (FreeType face kept
// alive by the cairo face's user data); nullptr on failure.
cairo_font_face_t* LoadFontFace(const char* path);

// main thread. The image look-up with scale variants: for target scale s (0 = ceil(screenScale)),
// tries s, 3 (unless s is 3), then 2 and 1 other than s; scale 1 uses the name itself, others
// "%s@%dx%s" (stem, scale, ".ext"); only names whose extension contains png/jpg/jpeg (any case).
// Each candidate goes through LocateResource. Fills path and the scale of the file found; false
// when none.
bool SearchImageResource(const char* name, int targetScale, float screenScale, const char* bundleID,
                         const char* sharedSubPath, WDL_String& path, int& foundScale);

} // namespace igraphics
} // namespace iplug
