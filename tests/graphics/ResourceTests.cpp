/*
 * Checks where resources are looked up: in the bundle's Resources folder, in the user's Music
 * folder, then at the plain path, and for images in which order the scale variants are tried. Most
 * tests run a table of cases against real files in a TempFolder, and count on UseAsHome making its
 * home folder HOME and its work folder the working directory. LocateResourceIn is given its places
 * by the test, whereas LocateResource and SearchImageResource use the process's own, so those
 * depend on the environment and the module's bundle identifier.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "core/IPluginBase.h"
#include "graphics/IGraphicsResources.h"

using iplug::resources::LocateResourceIn;
using iplug::resources::ResourcePlaces;
using tovrak_test::TempFolder;

namespace
{

constexpr const char* kID = "com.Example.vst3.Plug";

// A failed EXPECT does not stop the helper, so the caller still compares whatever text was left in
// the path.
std::string MusicFolder()
{
  WDL_String path;
  EXPECT_TRUE(iplug::GetUserMusicFolder(path));
  return path.Get();
}

TEST(UserMusicFolder, ReadsUserDirsAsDataAndFallsBackToHomeMusic)
{
  struct Case
  {
    const char* userDirs; // nullptr: no file
    const char* expected; // relative to HOME when it does not start with '/'
  };
  // The last usable line wins: a then b gives b, but a relative path after Tunes leaves Tunes in
  // force. A trailing slash is dropped, an escaped quote is unescaped, and XDG_MUSICX_DIR must not
  // match by its beginning. The folders named are not created, so the answer may not depend on
  // their existence.
  const Case cases[] = {
    {nullptr, "Music"},
    {"XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", "Tunes"},
    {"  XDG_MUSIC_DIR = \"$HOME/Tunes/\"  \n", "Tunes"},
    {"XDG_MUSIC_DIR=\"$HOME\"\n", ""},
    {"XDG_MUSIC_DIR=\"/srv/music\"\n", "/srv/music"},
    {"XDG_MUSIC_DIR=\"$HOME/My \\\"Songs\\\"\"\n", "My \"Songs\""},
    {"XDG_MUSIC_DIR=\"$HOME/a\"\nXDG_MUSIC_DIR=\"$HOME/b\"\n", "b"},
    {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSICX_DIR=\"/x\"\n", "Music"},
    // Nothing but a leading $HOME is expanded, and nothing is ever run.
    {"XDG_MUSIC_DIR=\"$(touch pwned)\"\n", "Music"},
    {"XDG_MUSIC_DIR=\"~/Tunes\"\n", "Music"},
    {"XDG_MUSIC_DIR=\"${HOME}/Tunes\"\n", "Music"},
    {"XDG_MUSIC_DIR=$HOME/Tunes\n", "Music"},
    {"XDG_MUSIC_DIR=\"$HOME/Tunes\n", "Music"},
    {"# XDG_MUSIC_DIR=\"/x\"\n", "Music"},
    {"XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_MUSIC_DIR=\"relative\"\n", "Tunes"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.userDirs ? c.userDirs : "(no file)");
    TempFolder temp;
    temp.UseAsHome();
    if (c.userDirs)
      temp.Write("home/.config/user-dirs.dirs", c.userDirs);
    const std::string home = temp / "home";
    // "Tunes" becomes home/Tunes, "/srv/music" stays as it is, and the empty text means HOME
    // itself, without a slash at the end.
    const std::string expected =
      c.expected[0] == '/' ? c.expected : (*c.expected ? home + "/" + c.expected : home);
    EXPECT_EQ(MusicFolder(), expected);
    // A shell run on the $(touch pwned) line would leave its file in the working directory, so the
    // file's absence shows that the text was not executed.
    EXPECT_FALSE(::access((temp / "work/pwned").c_str(), F_OK) == 0);
  }
}

TEST(UserMusicFolder, ConfigHomeIsHonouredOnlyWhenAbsolute)
{
  TempFolder temp;
  temp.Write("home/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/FromDotConfig\"\n");
  temp.Write("xdg/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/FromXdg\"\n");

  temp.UseAsHome((temp / "xdg").c_str());
  EXPECT_EQ(MusicFolder(), temp / "home/FromXdg");
  // A relative config home is passed over, and the look-up goes on to .config under HOME.
  temp.UseAsHome("xdg");
  EXPECT_EQ(MusicFolder(), temp / "home/FromDotConfig");

  // A pipe in the file's place is not waited on.
  temp.MakeFolder("fifo");
  ASSERT_EQ(::mkfifo((temp / "fifo/user-dirs.dirs").c_str(), 0600), 0);
  // The file in .config is still there, yet the answer is Music and not FromDotConfig: an absolute
  // config home rules .config out even when its own file cannot be used.
  temp.UseAsHome((temp / "fifo").c_str());
  EXPECT_EQ(MusicFolder(), temp / "home/Music");
}

// The three places, each holding a file of the same name, and which one each request takes.
TEST(LocateResource, TakesTheFirstPlaceThatHoldsTheFileUnderTheRules)
{
  TempFolder temp;
  temp.UseAsHome();
  const std::string bundle = temp / "Plug.vst3/Contents/Resources";
  const std::string music = temp / "Music";
  // The letters b, m and p mark bundle, Music and plain path for a reader; the checks compare
  // paths, not contents.
  temp.Write("Plug.vst3/Contents/Resources/BG.png", "b");
  temp.Write("Plug.vst3/Contents/Resources/only-bundle.png", "b");
  temp.Write("Plug.vst3/Contents/Resources/Roboto.ttf", "b");
  temp.Write("Music/Plug/Resources/BG.png", "m");
  temp.Write("Music/Plug/Resources/only-music.png", "m");
  temp.Write("Music/Resources/BG.png", "m");
  temp.Write("work/BG.png", "p");
  temp.Write("work/sub/BG.png", "p");
  temp.Write("work/BG.ttf", "p");
  // Folders under a file's name in two of the places: the search must pass over both and find
  // nothing.
  temp.MakeFolder("Music/Plug/Resources/folder.png");
  temp.MakeFolder("work/folder.png");
  // The table keeps a bare pointer into this string, so it has to live as long as the cases.
  const std::string absolute = temp / "work/BG.ttf";

  struct Case
  {
    const char* name;
    const char* type;
    const char* bundleID;
    const char* subPath;
    std::string expected; // empty: not found
  };
  // In the bundle and the Music folder the candidate is the name's last component with the type as
  // its extension. So BG.PNG with type png finds BG.png, while BG.png with type PNG seeks BG.PNG,
  // misses on a case-sensitive file system and falls to the plain path. Bundle identifiers must
  // match in case as well: "plug" for "Plug" skips the bundle. The plain path takes the name
  // unchanged, including "sub/".
  const Case cases[] = {
    {"BG.png", "png", kID, "Plug", bundle + "/BG.png"},
    {"BG.PNG", "png", kID, "Plug", bundle + "/BG.png"}, // extension compared ignoring case
    {"BG.png", "PNG", kID, "Plug", temp / "work/BG.png"}, // ... the candidates carry the type's case
    {"BG.png", "png", "com.Example.vst3.plug", "Plug", music + "/Plug/Resources/BG.png"},
    {"BG.png", "png", "", "Plug", music + "/Plug/Resources/BG.png"},
    {"BG.png", "png", nullptr, "Plug", music + "/Plug/Resources/BG.png"},
    {"only-music.png", "png", kID, "Plug", music + "/Plug/Resources/only-music.png"},
    {"only-bundle.png", "png", "other", "Plug", ""},
    {"sub/BG.png", "png", "other", "Plug", music + "/Plug/Resources/BG.png"}, // last component only
    {"sub/BG.png", "png", "other", "Else", temp / "work/sub/BG.png"},
    {"BG.png", "png", "other", "", music + "/Resources/BG.png"},
    // Extension other than the type: neither the bundle nor the shared folder.
    {"BG.png", "ttf", kID, "Plug", temp / "work/BG.png"},
    {"BG.ttf", "png", kID, "Plug", temp / "work/BG.ttf"},
    {"Roboto", "ttf", kID, "Plug", ""},
    {"Roboto.ttf", "ttf", kID, "Plug", bundle + "/Roboto.ttf"},
    {"BG.png", "", kID, "Plug", temp / "work/BG.png"},
    {"BG.png", nullptr, kID, "Plug", temp / "work/BG.png"},
    // Plain paths, absolute or relative to the working directory.
    {"BG.png", "png", "other", "Else", temp / "work/BG.png"},
    {absolute.c_str(), "ttf", "other", "Else", absolute},
    // Folders are not files; missing names and nothing at all are not found.
    {"folder.png", "png", kID, "Plug", ""},
    {"missing.png", "png", kID, "Plug", ""},
    {"", "png", kID, "Plug", ""},
    {nullptr, "png", kID, "Plug", ""},
  };

  ResourcePlaces places;
  places.moduleBundleID = kID;
  places.bundleResourcePath = bundle.c_str();
  places.musicFolder = music.c_str();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " / " + (c.type ? c.type : "(null)") + " / "
                 + (c.bundleID ? c.bundleID : "(null)") + " / " + c.subPath);
    // The old text must be replaced by the path found, or cleared when nothing is found.
    WDL_String result("stale");
    EXPECT_EQ(LocateResourceIn(places, c.name, c.type, result, c.bundleID, c.subPath), !c.expected.empty());
    EXPECT_EQ(result.Get(), c.expected);
  }
}

TEST(LocateResource, BundleStepNeedsTheModuleToHaveAnIdentifier)
{
  TempFolder temp;
  temp.UseAsHome();
  const std::string bundle = temp / "Plug.vst3/Contents/Resources";
  temp.Write("Plug.vst3/Contents/Resources/BG.png", "b");
  // Two missing identifiers must not count as a match, so "" asked of a module with "" is refused
  // although the file is in the bundle. The cast gives both list elements the type const char*,
  // without which the loop would not compile.
  for (const char* moduleID : {"", static_cast<const char*>(nullptr)})
  {
    ResourcePlaces places;
    places.moduleBundleID = moduleID;
    places.bundleResourcePath = bundle.c_str();
    for (const char* asked : {"", static_cast<const char*>(nullptr), kID})
    {
      WDL_String result;
      EXPECT_FALSE(LocateResourceIn(places, "BG.png", "png", result, asked, "Plug"));
    }
  }
}

TEST(BundleResourcePath, FollowsTheModulePathOfABundle)
{
  // The path is judged by its text, as the test creates none of these folders. The last two
  // components give way to Resources, provided that the folder above them is named Contents and
  // has a bundle folder over it. An empty file name and an empty or ".." folder in the
  // architecture's place are refused.
  const std::pair<const char*, const char*> cases[] = {
    {"/home/u/.vst3/Plug.vst3/Contents/x86_64-linux/Plug.so", "/home/u/.vst3/Plug.vst3/Contents/Resources"},
    {"/Plug.vst3/Contents/x86_64-linux/Plug.so", "/Plug.vst3/Contents/Resources"},
    {"build/Plug.vst3/Contents/x86_64-linux/Plug.so", "build/Plug.vst3/Contents/Resources"},
    {"/usr/lib/Plug.so", ""},
    {"/usr/lib/x86_64-linux/Plug.so", ""},
    {"/Contents/x86_64-linux/Plug.so", ""},
    {"/a/Plug.vst3/Contents/x86_64-linux/", ""},
    {"/a/Plug.vst3/Contents//Plug.so", ""},
    {"/a/Plug.vst3/Contents/../Plug.so", ""},
    {"/a/Plug.vst3/NotContents/x86_64-linux/Plug.so", ""},
    {"Plug.so", ""},
    {"", ""},
  };
  for (const auto& [module, expected] : cases)
  {
    SCOPED_TRACE(module);
    WDL_String path("stale");
    EXPECT_EQ(iplug::resources::BundleResourcePathForModule(module, path), *expected != '\0');
    EXPECT_STREQ(path.Get(), expected);
  }
  WDL_String none("stale");
  // Null is answered like a path outside a bundle, with false and no crash.
  EXPECT_FALSE(iplug::resources::BundleResourcePathForModule(nullptr, none));

  // This test program is no bundle.
  WDL_String own("stale");
  EXPECT_FALSE(iplug::GetModuleBundleResourcePath(own));
  EXPECT_STREQ(own.Get(), "");
}

TEST(ModuleBundleID, IsTheConfigIdentifierOfThePluginBase)
{
  iplug::Config config{};
  config.bundleID = "com.Example.vst3.FromConfig";
  // Constructing the base object is enough to publish the identifier; nothing else in this test
  // sets it.
  iplug::IPluginBase plug(0, config);
  EXPECT_STREQ(iplug::GetModuleBundleID().Get(), "com.Example.vst3.FromConfig");
}

// End to end through the process's own places: no bundle here, the Music folder of the
// temporary HOME, then the plain path.
TEST(LocateResource, FallsBackToTheMusicFolderThenThePlainPath)
{
  TempFolder temp;
  temp.UseAsHome();
  // Module and request now share an identifier, so the bundle step is skipped for want of a bundle
  // path and not because the names differ.
  iplug::SetModuleBundleID(kID);
  temp.Write("work/BG.png", "p");
  WDL_String result;
  EXPECT_TRUE(iplug::LocateResource("BG.png", "png", result, kID, nullptr, "Plug"));
  // The name was relative, but the path comes back absolute.
  EXPECT_EQ(result.Get(), temp / "work/BG.png");

  temp.Write("home/Music/Plug/Resources/BG.png", "m");
  // The same request now has a new answer, so the places are searched afresh on each call and a
  // found path is not remembered.
  EXPECT_TRUE(iplug::LocateResource("BG.png", "png", result, kID, nullptr, "Plug"));
  EXPECT_EQ(result.Get(), temp / "home/Music/Plug/Resources/BG.png");

  // Moving the Music folder takes home/Music out of the search: its BG.png still exists, yet the
  // plain path wins until Audio holds a copy.
  temp.Write("home/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Audio\"\n");
  EXPECT_TRUE(iplug::LocateResource("BG.png", "png", result, kID, nullptr, "Plug"));
  EXPECT_EQ(result.Get(), temp / "work/BG.png");
  temp.Write("home/Audio/Plug/Resources/BG.png", "m");
  EXPECT_TRUE(iplug::LocateResource("BG.png", "png", result, kID, nullptr, "Plug"));
  EXPECT_EQ(result.Get(), temp / "home/Audio/Plug/Resources/BG.png");

  EXPECT_FALSE(iplug::LocateResource("KNOB.png", "png", result, kID, nullptr, "Plug"));
  // The result still held the path from the call before, which a failed search has to clear.
  EXPECT_STREQ(result.Get(), "");
}

TEST(SearchImageResource, TriesTheScaleVariantsInOrder)
{
  struct Case
  {
    std::vector<const char*> files; // in the working directory
    const char* name;
    int targetScale;
    float screenScale;
    const char* expected; // nullptr: none
    int expectedScale;
  };
  const std::vector<const char*> all = {"KNOB.png", "KNOB@2x.png", "KNOB@3x.png"};
  const Case cases[] = {
    // Screen scale 1: 1, 3, 2.
    {all, "KNOB.png", 0, 1.f, "KNOB.png", 1},
    {{"KNOB@2x.png", "KNOB@3x.png"}, "KNOB.png", 0, 1.f, "KNOB@3x.png", 3},
    {{"KNOB@2x.png"}, "KNOB.png", 0, 1.f, "KNOB@2x.png", 2},
    // Screen scale 2: 2, 3, 1; any scale above 1 and up to 2 counts as 2.
    {all, "KNOB.png", 0, 2.f, "KNOB@2x.png", 2},
    {{"KNOB.png", "KNOB@3x.png"}, "KNOB.png", 0, 2.f, "KNOB@3x.png", 3},
    {{"KNOB.png"}, "KNOB.png", 0, 2.f, "KNOB.png", 1},
    {all, "KNOB.png", 0, 1.25f, "KNOB@2x.png", 2},
    // Screen scale 3: 3, 2, 1.
    {{"KNOB.png", "KNOB@2x.png"}, "KNOB.png", 0, 3.f, "KNOB@2x.png", 2},
    {all, "KNOB.png", 0, 2.5f, "KNOB@3x.png", 3},
    // An explicit target scale wins over the screen's; odd screen values count as 1.
    {all, "KNOB.png", 1, 2.f, "KNOB.png", 1},
    {all, "KNOB.png", 0, 0.f, "KNOB.png", 1},
    {all, "KNOB.png", 0, -2.f, "KNOB.png", 1},
    {all, "KNOB.png", 0, std::numeric_limits<float>::quiet_NaN(), "KNOB.png", 1},
    {{"KNOB@3x.png"}, "KNOB.png", 0, std::numeric_limits<float>::infinity(), "KNOB@3x.png", 3},
    // The variant keeps the name's own extension, dot and case.
    {{"KNOB@2x.PNG"}, "KNOB.PNG", 0, 2.f, "KNOB@2x.PNG", 2},
    {{"photo@2x.jpeg"}, "photo.jpeg", 0, 2.f, "photo@2x.jpeg", 2},
    {{"photo.JPG"}, "photo.JPG", 0, 2.f, "photo.JPG", 1},
    {{"a.b@2x.png"}, "a.b.png", 0, 2.f, "a.b@2x.png", 2},
    // Only image extensions are sought, even where a file exists.
    {{"font.ttf"}, "font.ttf", 0, 1.f, nullptr, 0},
    {{"BG.gif"}, "BG.gif", 0, 1.f, nullptr, 0},
    {{"BG"}, "BG", 0, 1.f, nullptr, 0},
    {{}, "KNOB.png", 0, 2.f, nullptr, 0},
    {{}, "", 0, 2.f, nullptr, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.targetScale) + "/" + std::to_string(c.screenScale));
    TempFolder temp;
    temp.UseAsHome();
    // The Music folder stays empty and the process has no bundle, so these files can be reached by
    // the plain path alone.
    for (const char* file : c.files)
      temp.Write(std::string("work/") + file, "x");
    WDL_String path("stale");
    // Neither -1 nor "stale" is an expected value, so a search that finds nothing must still set
    // both outputs, to 0 and to the empty text.
    int scale = -1;
    EXPECT_EQ(iplug::igraphics::SearchImageResource(c.name, c.targetScale, c.screenScale, kID, "Plug", path, scale),
              c.expected != nullptr);
    EXPECT_EQ(path.Get(), c.expected ? temp / (std::string("work/") + c.expected) : std::string());
    EXPECT_EQ(scale, c.expectedScale);
  }
}

// Each variant goes through the whole look-up before the next variant is tried.
TEST(SearchImageResource, ScaleOrderComesBeforePlaceOrder)
{
  TempFolder temp;
  temp.UseAsHome();
  temp.Write("work/KNOB.png", "p");
  temp.Write("home/Music/Plug/Resources/KNOB@2x.png", "m");
  WDL_String path;
  int scale = 0;
  ASSERT_TRUE(iplug::igraphics::SearchImageResource("KNOB.png", 0, 2.f, kID, "Plug", path, scale));
  EXPECT_EQ(path.Get(), temp / "home/Music/Plug/Resources/KNOB@2x.png");
  EXPECT_EQ(scale, 2);
  // At scale 1 the plain name comes first. It is missing from the Music folder but found at the
  // plain path, which ends the search although the Music folder, an earlier place, holds the 2x
  // file.
  ASSERT_TRUE(iplug::igraphics::SearchImageResource("KNOB.png", 0, 1.f, kID, "Plug", path, scale));
  EXPECT_EQ(path.Get(), temp / "work/KNOB.png");
  EXPECT_EQ(scale, 1);
}

} // namespace
