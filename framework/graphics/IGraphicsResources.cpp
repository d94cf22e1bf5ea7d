#include "IGraphicsResources.h"

#include <cairo-ft.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// The decoder is compiled into this file alone, for the two formats the editor uses, with its
// functions kept private to the module so that no other copy in the host can clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
// cairo refuses image surfaces with a side above 32767 pixels; nothing larger is decoded.
#define STBI_MAX_DIMENSIONS 32767
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace iplug
{
namespace
{

// Image files are read whole before decoding; anything larger is not artwork.
constexpr off_t kMaxImageFileBytes = 256 * 1024 * 1024;
constexpr int kMaxImageSide = STBI_MAX_DIMENSIONS;
// 64 M pixels: 256 MiB decoded, several times the largest variant the editor ships.
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 26;
// user-dirs.dirs is a handful of lines; a larger file is not read.
constexpr off_t kMaxUserDirsBytes = 64 * 1024;

std::mutex& ModuleBundleIDMutex()
{
  static std::mutex mutex;
  return mutex;
}

std::string& ModuleBundleIDStorage()
{
  static std::string id;
  return id;
}

bool IsEmpty(const char* text) { return !text || !*text; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
  if (a.size() != std::strlen(b))
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i]))
      return false;
  return true;
}

// A name split at the '.' that starts its extension; only the last path component can hold one.
struct NameParts
{
  std::string stem;      // the name without its extension (with any folders)
  std::string baseStem;  // the last path component without its extension
  std::string extension; // without the dot
  bool hasExtension = false;
};

NameParts SplitName(const std::string& name)
{
  NameParts parts;
  const size_t slash = name.rfind('/');
  const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot >= baseStart)
  {
    parts.stem = name.substr(0, dot);
    parts.extension = name.substr(dot + 1);
    parts.hasExtension = true;
  }
  else
    parts.stem = name;
  parts.baseStem = parts.stem.substr(baseStart);
  return parts;
}

bool RegularFileExists(const std::string& path)
{
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string WithoutTrailingSlashes(std::string path)
{
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string CurrentDirectory()
{
  std::vector<char> buffer(PATH_MAX);
  while (!::getcwd(buffer.data(), buffer.size()))
  {
    if (errno != ERANGE || buffer.size() > (1u << 20))
      return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string HomeFolder()
{
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/')
    return WithoutTrailingSlashes(home);
  // No usable HOME: the account's own entry.
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
      && found->pw_dir[0] == '/')
    return WithoutTrailingSlashes(found->pw_dir);
  return std::string();
}

// One line of user-dirs.dirs, read the way xdg-user-dirs writes and reads it:
//   XDG_MUSIC_DIR="$HOME/Music"   or   XDG_MUSIC_DIR="/absolute/path"
// with '\' escaping the next character. The line is data: nothing in it is expanded but the
// leading $HOME. Returns false for a line that sets nothing usable.
bool ParseMusicDirLine(const std::string& line, const std::string& home, std::string& folder)
{
  static const char kKey[] = "XDG_MUSIC_DIR";
  size_t p = line.find_first_not_of(" \t");
  if (p == std::string::npos || line.compare(p, sizeof(kKey) - 1, kKey) != 0)
    return false;
  p += sizeof(kKey) - 1;
  p = line.find_first_not_of(" \t", p);
  if (p == std::string::npos || line[p] != '=')
    return false;
  p = line.find_first_not_of(" \t", p + 1);
  if (p == std::string::npos || line[p] != '"')
    return false;
  ++p;

  std::string value;
  if (line.compare(p, 6, "$HOME/") == 0)
  {
    value = home + "/";
    p += 6;
  }
  else if (line.compare(p, 6, "$HOME\"") == 0)
  {
    value = home;
    p += 5;
  }
  else if (p >= line.size() || line[p] != '/')
    return false;

  for (; p < line.size() && line[p] != '"'; ++p)
  {
    if (line[p] == '\\' && p + 1 < line.size())
      ++p;
    if (line[p] == '\0')
      return false;
    value += line[p];
  }
  if (p >= line.size())
    return false; // no closing quote
  folder = WithoutTrailingSlashes(value);
  return true;
}

// The whole of a regular file of 1 .. maxBytes bytes; empty for anything else. Opened without
// blocking, so that a FIFO in the file's place cannot hold up the caller.
std::vector<unsigned char> ReadRegularFile(const char* path, off_t maxBytes)
{
  std::vector<unsigned char> bytes;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return bytes;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= maxBytes)
  {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size())
    {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

// Any address inside this module: dladdr names the shared object that holds it.
const char kModuleAnchor = 0;

} // namespace

void SetModuleBundleID(const char* bundleID)
{
  std::lock_guard<std::mutex> lock(ModuleBundleIDMutex());
  ModuleBundleIDStorage() = bundleID ? bundleID : "";
}

WDL_String GetModuleBundleID()
{
  std::lock_guard<std::mutex> lock(ModuleBundleIDMutex());
  return WDL_String(ModuleBundleIDStorage().c_str());
}

bool GetModuleBundleResourcePath(WDL_String& path)
{
  path.Set("");
  Dl_info info{};
  if (!::dladdr(&kModuleAnchor, &info) || IsEmpty(info.dli_fname))
    return false;
  std::string modulePath = info.dli_fname;
  if (modulePath[0] != '/')
  {
    // Loaded by a relative name: it was relative to the working directory of that moment.
    char* resolved = ::realpath(info.dli_fname, nullptr);
    if (!resolved)
      return false;
    modulePath = resolved;
    std::free(resolved);
  }
  return resources::BundleResourcePathForModule(modulePath.c_str(), path);
}

bool GetUserMusicFolder(WDL_String& path)
{
  path.Set("");
  const std::string home = HomeFolder();
  if (home.empty())
    return false;

  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  const std::string configFolder =
    (configHome && configHome[0] == '/') ? WithoutTrailingSlashes(configHome) : home + "/.config";

  std::string folder = home + "/Music";
  const std::vector<unsigned char> bytes = ReadRegularFile((configFolder + "/user-dirs.dirs").c_str(), kMaxUserDirsBytes);
  const std::string text(bytes.begin(), bytes.end());
  // The last line that sets the folder wins, as when the file is sourced by a shell.
  for (size_t start = 0; start < text.size();)
  {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string parsed;
    if (ParseMusicDirLine(text.substr(start, end - start), home, parsed))
      folder = parsed;
    start = end + 1;
  }
  path.Set(folder.c_str());
  return true;
}

bool LocateResource(const char* name, const char* type, WDL_String& result, const char* bundleID,
                    void* /*pHInstance*/, const char* sharedResourcesSubPath)
{
  const WDL_String moduleBundleID = GetModuleBundleID();
  resources::ResourcePlaces places;
  places.moduleBundleID = moduleBundleID.Get();

  // The bundle's folder is only looked for when the identifiers agree.
  WDL_String bundleResources;
  if (!IsEmpty(bundleID) && std::strcmp(bundleID, moduleBundleID.Get()) == 0
      && GetModuleBundleResourcePath(bundleResources))
    places.bundleResourcePath = bundleResources.Get();

  WDL_String music;
  if (GetUserMusicFolder(music))
    places.musicFolder = music.Get();

  return resources::LocateResourceIn(places, name, type, result, bundleID, sharedResourcesSubPath);
}

namespace resources
{

bool BundleResourcePathForModule(const char* modulePath, WDL_String& path)
{
  path.Set("");
  if (IsEmpty(modulePath))
    return false;
  const std::string module = modulePath;
  // <bundle>/Contents/<platform>/<file>
  const size_t fileSlash = module.rfind('/');
  if (fileSlash == std::string::npos || fileSlash == 0 || fileSlash + 1 == module.size())
    return false;
  const size_t platformSlash = module.rfind('/', fileSlash - 1);
  if (platformSlash == std::string::npos || platformSlash == 0)
    return false;
  const std::string platform = module.substr(platformSlash + 1, fileSlash - platformSlash - 1);
  if (platform.empty() || platform == "." || platform == "..")
    return false;
  static const char kContents[] = "/Contents";
  const size_t contentsLength = sizeof(kContents) - 1;
  if (platformSlash < contentsLength + 1 || module.compare(platformSlash - contentsLength, contentsLength, kContents) != 0)
    return false;
  const std::string bundle = module.substr(0, platformSlash - contentsLength);
  if (bundle.empty() || bundle.back() == '/')
    return false;
  path.Set((bundle + "/Contents/Resources").c_str());
  return true;
}

bool LocateResourceIn(const ResourcePlaces& places, const char* name, const char* type, WDL_String& result,
                      const char* bundleID, const char* sharedResourcesSubPath)
{
  result.Set("");
  if (IsEmpty(name))
    return false;

  const std::string fileName = name;
  const NameParts parts = SplitName(fileName);
  const bool extensionMatches = !IsEmpty(type) && parts.hasExtension && EqualsIgnoringCase(parts.extension, type);

  if (extensionMatches && !IsEmpty(bundleID) && !IsEmpty(places.moduleBundleID)
      && std::strcmp(bundleID, places.moduleBundleID) == 0 && !IsEmpty(places.bundleResourcePath))
  {
    const std::string candidate = std::string(places.bundleResourcePath) + "/" + parts.stem + "." + type;
    if (RegularFileExists(candidate))
    {
      result.Set(candidate.c_str());
      return true;
    }
  }

  if (extensionMatches && !IsEmpty(places.musicFolder))
  {
    std::string candidate = places.musicFolder;
    if (!IsEmpty(sharedResourcesSubPath))
      candidate += std::string("/") + sharedResourcesSubPath;
    candidate += "/Resources/" + parts.baseStem + "." + type;
    if (RegularFileExists(candidate))
    {
      result.Set(candidate.c_str());
      return true;
    }
  }

  if (RegularFileExists(fileName))
  {
    // The full path, so that it stays valid when the working directory changes.
    const std::string full = fileName[0] == '/' ? fileName : CurrentDirectory() + "/" + fileName;
    result.Set(full.c_str());
    return true;
  }
  return false;
}

} // namespace resources

namespace igraphics
{

cairo_surface_t* LoadImageSurface(const char* path)
{
  if (IsEmpty(path))
    return nullptr;
  const std::vector<unsigned char> bytes = ReadRegularFile(path, kMaxImageFileBytes);
  if (bytes.empty())
    return nullptr;

  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) || width <= 0 || height <= 0
      || width > kMaxImageSide || height > kMaxImageSide
      || std::uint64_t(width) * std::uint64_t(height) > kMaxImagePixels)
    return nullptr;

  stbi_uc* rgba = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (!rgba)
    return nullptr;
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide
      || std::uint64_t(width) * std::uint64_t(height) > kMaxImagePixels)
  {
    stbi_image_free(rgba);
    return nullptr;
  }

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(surface);
    stbi_image_free(rgba);
    return nullptr;
  }

  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // stb gives straight RGBA bytes; cairo wants premultiplied ARGB in native-endian 32-bit words.
  for (int y = 0; y < height; ++y)
  {
    const stbi_uc* src = rgba + size_t(y) * size_t(width) * 4;
    auto* dst = reinterpret_cast<std::uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < width; ++x, src += 4)
    {
      const std::uint32_t a = src[3];
      std::uint32_t r = src[0], g = src[1], b = src[2];
      if (a != 255)
      {
        // Rounded to nearest: c * a / 255.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  stbi_image_free(rgba);
  return surface;
}

cairo_font_face_t* LoadFontFace(const char* path)
{
  if (IsEmpty(path))
    return nullptr;
  // One FreeType library per face: nothing is shared between faces, so faces may be made and
  // released on any thread without a lock.
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0)
    return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path, 0, &face) != 0 || !face)
  {
    FT_Done_FreeType(library);
    return nullptr;
  }

  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_status(fontFace) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(fontFace);
    FT_Done_FreeType(library);
    return nullptr;
  }

  // cairo keeps released faces in its font caches and may finish them long after the editor
  // closed, even after this module was unloaded: the clean-up it calls is FreeType's own
  // (closing the library closes its face), never a function of this module.
  static const cairo_user_data_key_t kLibraryKey{};
  const auto doneLibrary = reinterpret_cast<cairo_destroy_func_t>(reinterpret_cast<void (*)()>(&FT_Done_FreeType));
  if (cairo_font_face_set_user_data(fontFace, &kLibraryKey, library, doneLibrary) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(fontFace);
    FT_Done_FreeType(library);
    return nullptr;
  }
  return fontFace;
}

namespace
{

// The smallest whole number not below the screen scale, at least 1. No screen comes near the
// upper bound; it keeps the conversion defined for any value.
int ScaleForScreen(float screenScale)
{
  if (!(screenScale > 1.f))
    return 1;
  if (screenScale >= 16.f)
    return 16;
  return static_cast<int>(std::ceil(screenScale));
}

bool IsImageExtension(const std::string& extension)
{
  std::string lower = extension;
  for (char& c : lower)
    c = LowerAscii(c);
  return lower.find("png") != std::string::npos || lower.find("jpg") != std::string::npos
         || lower.find("jpeg") != std::string::npos;
}

} // namespace

bool SearchImageResource(const char* name, int targetScale, float screenScale, const char* bundleID,
                         const char* sharedSubPath, WDL_String& path, int& foundScale)
{
  path.Set("");
  foundScale = 0;
  if (IsEmpty(name))
    return false;
  const std::string fileName = name;
  const NameParts parts = SplitName(fileName);
  if (!parts.hasExtension || !IsImageExtension(parts.extension))
    return false;

  const int s = targetScale > 0 ? targetScale : ScaleForScreen(screenScale);
  int order[4];
  int n = 0;
  order[n++] = s;
  for (int scale : {3, 2, 1})
    if (scale != s)
      order[n++] = scale;

  for (int i = 0; i < n; ++i)
  {
    WDL_String candidate;
    if (order[i] == 1)
      candidate.Set(name);
    else
      candidate.SetFormatted(static_cast<int>(fileName.size()) + 32, "%s@%dx%s", parts.stem.c_str(), order[i],
                             ("." + parts.extension).c_str());
    if (LocateResource(candidate.Get(), parts.extension.c_str(), path, bundleID, nullptr, sharedSubPath))
    {
      foundScale = order[i];
      return true;
    }
  }
  path.Set("");
  return false;
}

} // namespace igraphics
} // namespace iplug
