/*
 * Holds the parts of Platform shared by every backend: the choice of file a profile read goes to,
 * made before the backend's ReadProfileFile, and the split of ProgramPath into its folder and its
 * base name.
 */
#include "platform/platform.h"

#include "platform/profile_rules.h"

namespace qv::platform {

std::string Platform::GetPrivateProfileString(const Text& section, const Text& key,
                                              const Text& default_value, size_t size,
                                              const Text& file) {
  // GetProfileString calls back here with a named win.ini path, so this branch is taken at most
  // once per read.
  if (file.absent()) return GetProfileString(section, key, default_value, size);
  if (file.view().empty()) return ReadProfile(nullptr, section, key, default_value, size);
  return ReadProfileFile(section, key, default_value, size, file.view());
}

std::string Platform::GetProfileString(const Text& section, const Text& key,
                                       const Text& default_value, size_t size) {
  return GetPrivateProfileString(section, key, default_value, size,
                                 WindowsDirectory() + kPathSeparator + "win.ini");
}

std::string Platform::ProgramDirectory() {
  std::string path = ProgramPath();
  size_t slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  // A program in the root folder, such as "/prog", gives "/" rather than "".
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string Platform::ExeBaseName() {
  std::string path = ProgramPath();
  size_t slash = path.find_last_of(kPathSeparators);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // `dot > 0` keeps a name beginning with its only dot whole: ".qv" stays ".qv", while "qv.exe"
  // becomes "qv".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace qv::platform
