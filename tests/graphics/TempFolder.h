#pragma once
// A temporary folder that holds a test's files, with HOME, XDG_CONFIG_HOME and the
// working directory pointed into it for the test's lifetime (never the real user's).
#include <string>
#include <vector>

namespace tovrak_test
{

class TempFolder
{
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return mPath; }
  std::string operator/(const std::string& relative) const { return mPath + "/" + relative; }

  // Writes the bytes to Path()/relative, making the folders on the way.
  std::string Write(const std::string& relative, const std::string& bytes) const;
  std::string Write(const std::string& relative, const std::vector<unsigned char>& bytes) const;
  void MakeFolder(const std::string& relative) const;

  // HOME = Path()/home; XDG_CONFIG_HOME unset unless given; working directory Path()/work.
  void UseAsHome(const char* xdgConfigHome = nullptr) const;

private:
  std::string mPath;
  std::string mOldCwd;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> mOldEnv;
};

} // namespace tovrak_test
