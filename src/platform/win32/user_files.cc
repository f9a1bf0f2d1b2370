#include "platform/win32/user_files.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/profile_rules.h"
#include "platform/win32/profile_files.h"
#include "platform/win32/win32_support.h"
#include "runtime/errors.h"

namespace qv::platform::win32 {
namespace {

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool IsFolder(DWORD attributes) {
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The length of the root of a full path: "C:\" (3), "\\server\share\" or
// the "\\?\" forms; 0 for a relative path.
size_t RootLength(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
  if (path.rfind(L"\\\\", 0) != 0) return 0;
  size_t at = path.find(L'\\', 2);                         // after the server
  if (at != std::wstring::npos) at = path.find(L'\\', at + 1);  // after the share
  return at == std::wstring::npos ? path.size() : at + 1;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(got < n ? got : 0);
  return full.empty() ? path : full;
}

// The path the file system itself gives the existing file or folder `path`
// (links followed, short names expanded), without the "\\?\" prefix.
std::optional<std::wstring> FinalPath(const std::wstring& path) {
  Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  wchar_t buffer[32768];
  const DWORD n = GetFinalPathNameByHandleW(file.get(), buffer, static_cast<DWORD>(std::size(buffer)),
                                            FILE_NAME_NORMALIZED);
  if (n == 0 || n >= std::size(buffer)) return std::nullopt;
  std::wstring final_path(buffer, n);
  if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + final_path.substr(8);
  if (final_path.rfind(L"\\\\?\\", 0) == 0) return final_path.substr(4);
  return final_path;
}

// Upper-cased by SessionObjectName.
std::wstring CanonicalPath(std::string_view schedule) {
  std::wstring full = FullPath(WidePath(schedule));
  if (auto final_path = FinalPath(full)) {
    full = *final_path;
  } else if (size_t cut = full.find_last_of(L'\\'); cut != std::wstring::npos) {
    // A schedule that does not exist yet: its folder's final path and its name.
    if (auto folder = FinalPath(full.substr(0, cut + 1))) {
      std::wstring name = full.substr(cut + 1);
      full = *folder + (folder->ends_with(L'\\') ? L"" : L"\\") + name;
    }
  }
  return full;
}

// Rights over a file that change what it holds, or who may.
constexpr ACCESS_MASK kFileWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// Rights over a folder that put a file in the schedule's place or take it
// away, or change who may. Making a subfolder (FILE_ADD_SUBDIRECTORY) is
// not among them: every user may do that at the root of a drive.
constexpr ACCESS_MASK kFolderWriteRights =
    FILE_ADD_FILE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::string SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "";
  std::string result = Narrow(text);
  LocalFree(text);
  return result;
}

// "DOMAIN\name", the bare name for an account of no domain ("Everyone"), or
// the identifier where the system knows no name.
std::string AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD name_size = std::size(name), domain_size = std::size(domain);
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) return SidText(sid);
  return domain_size > 0 ? Narrow(domain) + "\\" + Narrow(name) : Narrow(name);
}

// The account this process runs as; empty where the token cannot be read.
std::vector<BYTE> OurSid() {
  Handle token;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  token = Handle(raw);
  DWORD size = 0;
  GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !GetTokenInformation(raw, TokenUser, user.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  std::vector<BYTE> copy(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
  return copy;
}

// Whoever the schedule is already in the hands of: our account, the
// object's owner, the Administrators, SYSTEM and TrustedInstaller (who
// change the system's own files), and the owner's stand-in OWNER RIGHTS.
bool Trusted(PSID sid, PSID owner, const std::vector<BYTE>& ours) {
  if (!ours.empty() && EqualSid(sid, const_cast<BYTE*>(ours.data()))) return true;
  if (owner && EqualSid(sid, owner)) return true;
  for (WELL_KNOWN_SID_TYPE known : {WinBuiltinAdministratorsSid, WinLocalSystemSid, WinCreatorOwnerRightsSid})
    if (IsWellKnownSid(sid, known)) return true;
  return SidText(sid) == Narrow(kTrustedInstaller);
}

// The accounts besides the trusted ones that the access list of `path`
// grants any of `rights`, each once, in the list's order.
std::vector<FileCheck::Account> OthersWhoMayWrite(const std::wstring& path, ACCESS_MASK rights,
                                                  const std::vector<BYTE>& ours) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  std::vector<FileCheck::Account> others;
  auto add = [&](PSID sid) {
    FileCheck::Account account{AccountName(sid), SidText(sid)};
    for (const FileCheck::Account& known : others)
      if (known.sid == account.sid) return;
    others.push_back(std::move(account));
  };
  if (!dacl) {
    // No access list at all lets everybody do everything.
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    if (CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size)) add(everyone);
  } else {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* entry = nullptr;
      if (!GetAce(dacl, i, &entry)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(entry);
      // Only what applies to this object itself; a denial before a grant
      // is not weighed, so an odd list errs towards a warning.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      PSID sid = &allowed->SidStart;
      if ((allowed->Mask & rights) && !Trusted(sid, owner, ours)) add(sid);
    }
  }
  LocalFree(descriptor);
  return others;
}

// Fills check.open_to_others from the access lists of the file `path`, full
// path `full` (when it exists), and of its folder.
void CheckAccessLists(FileCheck& check, std::string_view path, const std::wstring& full, bool exists) {
  // A volume that keeps no access lists (FAT, a USB stick) answers with an
  // empty one, which would name everyone and a fix that cannot be made.
  wchar_t volume[MAX_PATH];
  DWORD flags = 0;
  if (GetVolumePathNameW(full.c_str(), volume, MAX_PATH) &&
      GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      !(flags & FILE_PERSISTENT_ACLS))
    return;
  const std::vector<BYTE> ours = OurSid();
  if (exists) {
    check.open_to = OthersWhoMayWrite(full, kFileWriteRights, ours);
    if (!check.open_to.empty()) {
      check.open_to_others = std::string(path);
      check.open_part = OpenPart::kFile;
      return;
    }
  }
  const size_t cut = full.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return;
  // The root keeps its separator: "C:" alone is the drive's current folder.
  const std::wstring folder = full.substr(0, cut < RootLength(full) ? cut + 1 : cut);
  check.open_to = OthersWhoMayWrite(folder, kFolderWriteRights, ours);
  if (!check.open_to.empty()) {
    check.open_to_others = Narrow(folder);
    check.open_part = OpenPart::kFolder;
  }
}

std::string OurAccountName() {
  std::vector<BYTE> ours = OurSid();
  return ours.empty() ? "" : AccountName(ours.data());
}

}  // namespace

std::string ConfigDirectory() {
  wchar_t buffer[32768];
  const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, static_cast<DWORD>(std::size(buffer)));
  if (n > 0 && n < std::size(buffer)) return Narrow(std::wstring_view(buffer, n));
  // Started without the user's environment: the profile folder's usual place.
  const DWORD m = GetEnvironmentVariableW(L"USERPROFILE", buffer, static_cast<DWORD>(std::size(buffer)));
  if (m > 0 && m < std::size(buffer)) return Narrow(std::wstring_view(buffer, m)) + "\\AppData\\Roaming";
  return "C:\\";
}

std::string StateDirectory() {
  wchar_t buffer[32768];
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, static_cast<DWORD>(std::size(buffer)));
  if (n > 0 && n < std::size(buffer)) return Narrow(std::wstring_view(buffer, n));
  const DWORD m = GetEnvironmentVariableW(L"USERPROFILE", buffer, static_cast<DWORD>(std::size(buffer)));
  if (m > 0 && m < std::size(buffer)) return Narrow(std::wstring_view(buffer, m)) + "\\AppData\\Local";
  return "C:\\";
}

bool CanCreateFiles(std::string_view folder) {
  if (!ValidPath(folder)) return false;
  const std::wstring path = WidePath(folder);
  if (!IsFolder(AttributesOf(path))) return false;
  // Access lists decide, and only trying tells what they allow: a file made
  // and gone at once.
  wchar_t name[64];
  std::swprintf(name, std::size(name), L"\\.qvsched-probe-%lu-%lu", GetCurrentProcessId(),
                GetTickCount());
  Handle probe(CreateFileW((path + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return probe.valid();
}

int CreateFolder(std::string_view folder) {
  if (!ValidPath(folder)) return kErrBadFileName;
  const std::wstring path = FullPath(WidePath(folder));
  // Each level below the root: only the missing ones are made.
  for (size_t end = path.find(L'\\', RootLength(path));; end = path.find(L'\\', end + 1)) {
    const std::wstring part = path.substr(0, end);
    const DWORD attributes = AttributesOf(part);
    if (attributes != kNoAttributes) {
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return kErrPathNotFound;
    } else if (!part.empty() && !CreateDirectoryW(part.c_str(), nullptr) &&
               GetLastError() != ERROR_ALREADY_EXISTS) {
      const DWORD error = GetLastError();
      return error == ERROR_ACCESS_DENIED ? kErrPermissionDenied : ErrorFromWin32(error);
    }
    if (end == std::wstring::npos) break;
  }
  return IsFolder(AttributesOf(path)) ? 0 : kErrPathNotFound;
}

int ChangeDirectory(std::string_view folder) {
  if (!ValidPath(folder)) return kErrBadFileName;
  if (SetCurrentDirectoryW(WidePath(folder).c_str())) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_DIRECTORY ? kErrPathNotFound
                                                                    : ErrorFromWin32(error);
}

int ReplaceWholeFile(std::string_view path, std::string_view text) {
  if (!ValidPath(path)) return kErrBadFileName;
  return ReplaceWhole(std::string(path), text);
}

int RemoveFile(std::string_view path) {
  if (!ValidPath(path)) return kErrBadFileName;
  if (DeleteFileW(WidePath(path).c_str())) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? kErrFileNotFound : ErrorFromWin32(error);
}

int AppendToFile(std::string_view path, std::string_view text, bool durable) {
  if (!ValidPath(path)) return kErrBadFileName;
  // The platform refuses a folder as "access denied"; it is no file at all.
  // The read-only attribute is checked here too: Wine lets an administrator
  // through it, Windows does not.
  const DWORD attributes = AttributesOf(WidePath(path));
  if (IsFolder(attributes)) return kErrPathFileAccess;
  if (attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_READONLY)) return kErrPermissionDenied;
  // Opened for each record and closed after it, so a log never stays locked.
  Handle file(CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return ErrorFromWin32(GetLastError());
  // Only a file on a disk: a pipe without a reader would hold the program.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return kErrPathFileAccess;
  while (!text.empty()) {
    DWORD n = 0;
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 30)),
                   &n, nullptr))
      return ErrorFromWin32(GetLastError());
    if (n == 0) return kErrDiskFull;
    text.remove_prefix(n);
  }
  if (durable && !FlushFileBuffers(file.get())) return ErrorFromWin32(GetLastError());
  return 0;
}

int ReadWholeFile(std::string_view path, std::string* text) {
  text->clear();
  if (!ValidPath(path)) return kErrBadFileName;
  if (IsFolder(AttributesOf(WidePath(path)))) return kErrPathFileAccess;
  Handle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kErrFileNotFound : ErrorFromWin32(error);
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return kErrPathFileAccess;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      const DWORD error = GetLastError();
      text->clear();
      return ErrorFromWin32(error);
    }
    if (n == 0) return 0;
    text->append(buffer, n);
  }
}

int RenameFile(std::string_view from, std::string_view to) {
  if (!ValidPath(from) || !ValidPath(to)) return kErrBadFileName;
  if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? kErrFileNotFound : ErrorFromWin32(error);
}

FileCheck CheckFile(std::string_view path) {
  FileCheck check;
  if (!ValidPath(path)) return UnusableFile("is not a valid file name", kErrBadFileName);
  const std::wstring wide = WidePath(path);
  const DWORD attributes = AttributesOf(wide);
  const DWORD error = attributes == kNoAttributes ? GetLastError() : ERROR_SUCCESS;
  check.user = OurAccountName();
  if (attributes == kNoAttributes) {
    if (error == ERROR_FILE_NOT_FOUND) CheckAccessLists(check, path, FullPath(wide), false);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return check;
    check.exists = true;
    check.unusable = "cannot be reached";
    check.error = ErrorFromWin32(error);
    return check;
  }
  check.exists = true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    check.unusable = "is a folder";
    check.error = kErrPathFileAccess;
    return check;
  }
  Handle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    check.unusable = "cannot be read";
    check.error = ErrorFromWin32(GetLastError());
  } else if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    check.unusable = "is not a regular file (a device)";
    check.error = kErrPathFileAccess;
  } else if (LARGE_INTEGER size; GetFileSizeEx(file.get(), &size) && size.QuadPart > kMaxProfileFileBytes) {
    check.unusable = TooLargeText(size.QuadPart);
    check.error = kErrPathFileAccess;
  }
  CheckAccessLists(check, path, FullPath(wide), true);
  return check;
}

std::optional<FileStatus> StatFile(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!ValidPath(path) || !GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  return FileStatus{(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                    static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow),
                    LocalDateValue(data.ftLastWriteTime)};
}

FileStamp StampFile(std::string_view path) {
  if (!ValidPath(path)) return {};
  // Opened for its attributes only, sharing everything: no writer is kept out.
  HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  FILE_BASIC_INFO basic = {};
  // The change time moves with a rename too; where the system does not
  // keep it, the rest still tells a replacement by the file index.
  const bool changed = GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0;
  CloseHandle(file);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  auto wide = [](DWORD high, DWORD low) { return static_cast<int64_t>((uint64_t{high} << 32) | low); };
  return FileStamp{true, info.dwVolumeSerialNumber,
                   static_cast<uint64_t>(wide(info.nFileIndexHigh, info.nFileIndexLow)),
                   wide(info.nFileSizeHigh, info.nFileSizeLow),
                   wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
                   changed ? basic.ChangeTime.QuadPart : 0};
}

namespace {

// A semaphore of one, not a mutex: a mutex is its owning thread's to take
// again, and two writers of one process must exclude each other too.
class SemaphoreEditLock final : public EditLock {
 public:
  explicit SemaphoreEditLock(HANDLE semaphore) : semaphore_(semaphore) {}
  ~SemaphoreEditLock() override {
    ReleaseSemaphore(semaphore_, 1, nullptr);
    CloseHandle(semaphore_);
  }
  SemaphoreEditLock(const SemaphoreEditLock&) = delete;
  SemaphoreEditLock& operator=(const SemaphoreEditLock&) = delete;

 private:
  HANDLE semaphore_;
};

}  // namespace

// A holder that dies without letting go leaves the count taken only while
// another writer still has the semaphore open; the object and its count
// start afresh once nobody does, and a waiter meanwhile gives up after its
// bound and goes on without the lock.
std::unique_ptr<EditLock> LockScheduleForEdit(std::string_view schedule, int wait_ms) {
  if (!ValidPath(schedule)) return nullptr;
  const std::wstring name = SessionObjectName(L"qvsched-edit-", Narrow(CanonicalPath(schedule)));
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
  if (!semaphore) return nullptr;
  if (WaitForSingleObject(semaphore, static_cast<DWORD>(wait_ms)) == WAIT_OBJECT_0)
    return std::make_unique<SemaphoreEditLock>(semaphore);
  CloseHandle(semaphore);
  return nullptr;
}

LockOutcome LockSchedule(std::string_view schedule, HANDLE* mutex) {
  LockOutcome outcome;
  *mutex = nullptr;
  if (!ValidPath(schedule)) {
    outcome.reason = "the schedule file name is not valid";
    return outcome;
  }
  const std::wstring name = SessionObjectName(L"qvsched-", Narrow(CanonicalPath(schedule)));
  outcome.lock_file = Narrow(name);
  HANDLE handle = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!handle) {
    outcome.reason = SystemText(GetLastError());
    return outcome;
  }
  // The mutex lives while any process holds a handle to it: if it was there
  // already, another scheduler holds it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(handle);
    outcome.result = LockResult::kHeldByOther;
    return outcome;
  }
  *mutex = handle;
  outcome.result = LockResult::kLocked;
  return outcome;
}

}  // namespace qv::platform::win32
