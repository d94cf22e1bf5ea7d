// Stand-in until the resource look-up lands: plain paths and the bundle folder only.
#include "IGraphicsResources.h"

#include <cairo-ft.h>
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

namespace iplug
{
namespace
{
std::string sModuleBundleID;

bool FileExists(const std::string& path)
{
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

void SetModuleBundleID(const char* bundleID) { sModuleBundleID = bundleID ? bundleID : ""; }

bool GetModuleBundleResourcePath(WDL_String& path)
{
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&GetModuleBundleResourcePath), &info) || !info.dli_fname)
    return false;
  std::string p = info.dli_fname;
  const size_t contents = p.rfind("/Contents/");
  if (contents == std::string::npos)
    return false;
  path.Set((p.substr(0, contents) + "/Contents/Resources").c_str());
  return true;
}

bool GetUserMusicFolder(WDL_String& path)
{
  const char* home = std::getenv("HOME");
  if (!home)
    return false;
  path.Set((std::string(home) + "/Music").c_str());
  return true;
}

bool LocateResource(const char* name, const char* type, WDL_String& result, const char* bundleID,
                    void* /*pHInstance*/, const char* /*sharedResourcesSubPath*/)
{
  result.Set("");
  if (!name || !*name)
    return false;
  WDL_String bundle;
  if (bundleID && sModuleBundleID == bundleID && GetModuleBundleResourcePath(bundle))
  {
    std::string candidate = std::string(bundle.Get()) + "/" + name;
    if (FileExists(candidate))
    {
      result.Set(candidate.c_str());
      return true;
    }
  }
  (void)type;
  if (FileExists(name))
  {
    result.Set(name);
    return true;
  }
  return false;
}

namespace igraphics
{

cairo_surface_t* LoadImageSurface(const char* path)
{
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path, &w, &h, &n, 4);
  if (!data)
    return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      const unsigned char* s = data + 4 * (y * w + x);
      uint32_t a = s[3];
      uint32_t px = (a << 24) | ((s[0] * a / 255) << 16) | ((s[1] * a / 255) << 8) | (s[2] * a / 255);
      *reinterpret_cast<uint32_t*>(dst + y * stride + 4 * x) = px;
    }
  cairo_surface_mark_dirty(surface);
  stbi_image_free(data);
  return surface;
}

cairo_font_face_t* LoadFontFace(const char* path)
{
  static FT_Library library = nullptr;
  if (!library && FT_Init_FreeType(&library))
    return nullptr;
  FT_Face face = nullptr;
  if (!path || FT_New_Face(library, path, 0, &face))
    return nullptr;
  cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, 0);
  static cairo_user_data_key_t key;
  cairo_font_face_set_user_data(cface, &key, face, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
  return cface;
}

bool SearchImageResource(const char* name, int targetScale, float screenScale, const char* bundleID,
                         const char* sharedSubPath, WDL_String& path, int& foundScale)
{
  if (targetScale == 0)
    targetScale = static_cast<int>(std::ceil(screenScale));
  std::string n = name ? name : "";
  const size_t dot = n.rfind('.');
  const std::string stem = dot == std::string::npos ? n : n.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : n.substr(dot);
  int order[4] = {targetScale, 3, 2, 1};
  for (int s : order)
  {
    if (s != targetScale && (s == order[0]))
      continue;
    std::string candidate = s == 1 ? n : stem + "@" + std::to_string(s) + "x" + ext;
    if (LocateResource(candidate.c_str(), ext.empty() ? "" : ext.c_str() + 1, path, bundleID, nullptr,
                       sharedSubPath))
    {
      foundScale = s;
      return true;
    }
  }
  return false;
}

} // namespace igraphics
} // namespace iplug
