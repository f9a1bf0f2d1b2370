// Access lists for the Windows tests: a file or folder opened to every user
// of the machine, as an administrator or a careless installer would.
#pragma once

#include "platform/win32/win32_support.h"

#include <aclapi.h>

#include <string>

namespace qv::testing {

// Whether the access list of `path` grants Everyone the right to write.
inline bool EveryoneMayWrite(const std::wstring& path, PSID everyone) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool found = false;
  for (DWORD i = 0; list && i < list->AceCount && !found; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry) || static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE)
      continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    found = EqualSid(&allowed->SidStart, everyone) && (allowed->Mask & (FILE_WRITE_DATA | GENERIC_WRITE));
  }
  LocalFree(descriptor);
  return found;
}

// Adds an entry granting Everyone the right to write to the access list of
// `path`. Read back, since the system may not keep it (a file system
// without access lists, a Wine that keeps only the permission bits it maps
// to): false when it did not take.
inline bool OpenToEveryone(const std::string& path) {
  const std::wstring wide = platform::win32::WidePath(path);
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) return false;
  PACL old_list = nullptr, new_list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old_list,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  EXPLICIT_ACCESS_W grant{};
  grant.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
  grant.grfAccessMode = GRANT_ACCESS;
  grant.grfInheritance = NO_INHERITANCE;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  grant.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
  const bool set = SetEntriesInAclW(1, &grant, old_list, &new_list) == ERROR_SUCCESS &&
                   SetNamedSecurityInfoW(const_cast<LPWSTR>(wide.c_str()), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION, nullptr, nullptr, new_list,
                                         nullptr) == ERROR_SUCCESS;
  if (new_list) LocalFree(new_list);
  LocalFree(descriptor);
  return set && EveryoneMayWrite(wide, everyone);
}

}  // namespace qv::testing
