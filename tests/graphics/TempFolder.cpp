/*
 * Creates a uniquely named directory and, on destruction, restores the saved environment variables
 * and working directory before deleting the tree. Construction only records that state; HOME,
 * XDG_CONFIG_HOME and the working directory change when UseAsHome runs. All three are
 * process-wide, so overlapping instances must end in reverse order of creation.
 */
#include "TempFolder.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tovrak_test
{
namespace
{
const char* const kEnvNames[] = {"HOME", "XDG_CONFIG_HOME"};

// A nonzero result ends the nftw walk, so the first entry that cannot be removed leaves the rest
// in place. The walk is depth first because remove() refuses a directory that still has entries.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void MakeFolders(const std::string& path)
{
  // Starting at 1 avoids an empty prefix for absolute paths: "/tmp/a/b" tries "/", "/tmp",
  // "/tmp/a", then the whole path below. Results are ignored because existing folders are
  // expected.
  for (size_t p = 1; p != std::string::npos; p = path.find('/', p + 1))
    ::mkdir(path.substr(0, p).c_str(), 0700);
  ::mkdir(path.c_str(), 0700);
}
} // namespace

TempFolder::TempFolder()
{
  std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tovrak-res-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp");
  mPath = pattern;
  char cwd[PATH_MAX];
  mOldCwd = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
  for (const char* name : kEnvNames)
  {
    const char* value = std::getenv(name);
    // The flag tells an unset variable from an empty one, so the destructor knows whether to unset
    // it or set it to "".
    mOldEnv.push_back({name, {value != nullptr, value ? value : ""}});
  }
}

TempFolder::~TempFolder()
{
  for (const auto& [name, old] : mOldEnv)
  {
    if (old.first)
      ::setenv(name.c_str(), old.second.c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  if (::chdir(mOldCwd.c_str()) != 0)
    std::abort();
  ::nftw(mPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void TempFolder::MakeFolder(const std::string& relative) const { MakeFolders(*this / relative); }

std::string TempFolder::Write(const std::string& relative, const std::string& bytes) const
{
  const std::string path = *this / relative;
  MakeFolders(path.substr(0, path.rfind('/')));
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

std::string TempFolder::Write(const std::string& relative, const std::vector<unsigned char>& bytes) const
{
  return Write(relative, std::string(bytes.begin(), bytes.end()));
}

void TempFolder::UseAsHome(const char* xdgConfigHome) const
{
  MakeFolder("home");
  MakeFolder("work");
  ::setenv("HOME", (*this / "home").c_str(), 1);
  if (xdgConfigHome)
    ::setenv("XDG_CONFIG_HOME", xdgConfigHome, 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  if (::chdir((*this / "work").c_str()) != 0)
    throw std::runtime_error("chdir");
}

} // namespace tovrak_test
