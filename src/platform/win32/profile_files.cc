#include "platform/win32/profile_files.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/profile_encoding.h"
#include "platform/profile_rules.h"
#include "platform/win32/win32_support.h"
#include "runtime/errors.h"

namespace qv::platform::win32 {
namespace {

// Open for reading only what the others let us share, and letting them do
// anything meanwhile: another program may write or replace the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The identity of one version of a file.
struct Identity {
  uint32_t volume = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  uint64_t written = 0;  // last write time, 100 ns units
  uint32_t links = 0;
  uint32_t attributes = 0;
  // Links and attributes are facts about the version, not what tells one
  // version from the next.
  bool operator==(const Identity& o) const {
    return volume == o.volume && index == o.index && size == o.size && written == o.written;
  }
};

Identity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  Identity id;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  id.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  id.written = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  id.links = info.nNumberOfLinks;
  id.attributes = info.dwFileAttributes;
  return id;
}

// The identity of the file at `path` now; false when it cannot be had.
bool CurrentIdentity(const std::wstring& path, Identity* id) {
  Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return false;
  *id = IdentityOf(info);
  return true;
}

// Reads the rest of `file`, never more than kMaxProfileFileBytes in all.
// `*too_large` tells a file that grew past it while it was read.
bool ReadAll(HANDLE file, std::string* out, bool* too_large) {
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return false;
    if (n == 0) return true;
    if (static_cast<int64_t>(out->size()) + n > kMaxProfileFileBytes) {
      *too_large = true;
      return false;
    }
    out->append(buffer, n);
  }
}

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(file, data.data(), chunk, &n, nullptr) || n == 0) return false;
    data.remove_prefix(n);
  }
  return true;
}

std::string TemporaryPrefix(const std::string& name) { return "." + name + "."; }

bool IsTemporaryOf(std::string_view entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + 6 || entry.substr(0, prefix.size()) != prefix) return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                     });
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".") return name;
  const char last = folder.back();
  return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

// A new temporary file beside `path`, open for writing and shared with
// nobody: as long as we hold it, nobody can delete it (see
// RemoveStaleTemporaries). Sets `*error` (0, or the Win32 error) and
// `*temp` to its name.
Handle CreateTemporary(const std::string& path, std::string* temp, DWORD* error) {
  static std::mt19937 random{std::random_device{}()};
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string stem = JoinPath(FolderOf(path), TemporaryPrefix(NameOf(path)));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += kAlphabet[random() % (sizeof kAlphabet - 1)];
    Handle file(CreateFileW(WidePath(name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) {
      *temp = std::move(name);
      *error = 0;
      return file;
    }
    *error = GetLastError();
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) break;
  }
  return Handle();
}

// ReplaceWithTemporary's answer when the file must be written in place instead.
constexpr int kReplaceRefused = -1;

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`: the file on disk is always the old version or the new one whole.
// `exists`: whether there is a file to replace, which may then be written in
// place when the folder refuses the temporary file or the file the rename.
int ReplaceWithTemporary(const std::string& path, std::string_view bytes, bool exists) {
  std::string temp;
  DWORD error = 0;
  Handle file = CreateTemporary(path, &temp, &error);
  if (!file.valid()) return exists && error == ERROR_ACCESS_DENIED ? kReplaceRefused : ErrorFromWin32(error);
  const std::wstring wide_temp = WidePath(temp);
  if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
    error = GetLastError();
    file.Reset();
    DeleteFileW(wide_temp.c_str());
    return ErrorFromWin32(error);
  }
  // Closed before the rename, which a handle without shared deletion would
  // refuse; from here to the rename a start could take it for a dead save's
  // and remove it, and the rename then fails: the write fails whole.
  file.Reset();
  if (MoveFileExW(wide_temp.c_str(), WidePath(path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  error = GetLastError();
  DeleteFileW(wide_temp.c_str());
  return exists && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
             ? kReplaceRefused
             : ErrorFromWin32(error);
}

// Writes `bytes` over the existing file `path`, keeping what the file is
// (its links, its security). Not atomic: when the write fails half way, the
// old bytes are put back as far as the disk lets us.
int WriteInPlace(const std::string& path, std::string_view bytes, std::string_view old_bytes) {
  Handle file(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return ErrorFromWin32(GetLastError());
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return kErrPathFileAccess;
  if (!WriteAll(file.get(), bytes) || !SetEndOfFile(file.get())) {
    const DWORD error = GetLastError();
    SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
    if (WriteAll(file.get(), old_bytes)) SetEndOfFile(file.get());
    FlushFileBuffers(file.get());
    return ErrorFromWin32(error);
  }
  return FlushFileBuffers(file.get()) ? 0 : ErrorFromWin32(GetLastError());
}

// The name the file at `path` has in its folder, letter case and all, or
// `path` itself when there is none: a replacement under another case of the
// name would rename the file.
std::string ExistingName(const std::string& path) {
  // The search takes "*" and "?" as patterns; no file name holds them.
  if (path.find_first_of("*?") != std::string::npos) return path;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  return JoinPath(FolderOf(path), Narrow(found.cFileName));
}

}  // namespace

int ReplaceWhole(const std::string& path, std::string_view bytes) {
  return ReplaceWithTemporary(path, bytes, false);
}

int SaveFile(const std::string& requested, std::string_view bytes, std::string_view old_bytes) {
  const std::string path = ExistingName(requested);
  Identity id;
  const bool exists = CurrentIdentity(WidePath(path), &id);
  // Renaming over a link or a reparse point would replace it by a plain file.
  const bool replaceable = !exists || (id.links == 1 && !(id.attributes & FILE_ATTRIBUTE_REPARSE_POINT));
  int error = replaceable ? ReplaceWithTemporary(path, bytes, exists) : kReplaceRefused;
  if (error == kReplaceRefused) error = WriteInPlace(path, bytes, old_bytes);
  return error;
}

int RemoveStaleTemporaries(const std::string& file) {
  if (!ValidPath(file)) return 0;
  const std::string folder = FolderOf(file);
  const std::string prefix = TemporaryPrefix(NameOf(file));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(JoinPath(folder, prefix + "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::string> candidates;
  do {
    const std::string name = Narrow(found.cFileName);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryOf(name, prefix))
      candidates.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  int removed = 0;
  // A live save holds its file unshared: deleting it fails.
  for (const std::string& name : candidates)
    if (DeleteFileW(WidePath(JoinPath(folder, name)).c_str())) ++removed;
  return removed;
}

namespace {

// A version of a file as read or saved: its identity, and the encoding a
// save writes back.
struct FileVersion final : ProfileVersion {
  FileVersion(const Identity& id, ProfileEncoding read_as) : identity(id), encoding(read_as) {}
  Identity identity;
  ProfileEncoding encoding;
};

}  // namespace

ProfileRead Win32ProfileStore::Read(std::string_view requested) {
  const std::string found(requested);
  Handle file(CreateFileW(WidePath(requested).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ProfileReadStatus::kMissing
                                                                            : ProfileReadStatus::kUnreadable,
            {}, found, nullptr};
  }
  // Only a file on a disk: a folder, a pipe or a device reads as no file.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return {ProfileReadStatus::kNotAFile, {}, found, nullptr};
  // Judged by its size before a byte is read.
  const int64_t size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  if (size > kMaxProfileFileBytes) return {ProfileReadStatus::kTooLarge, {}, found, nullptr};
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size));
  bool too_large = false;
  if (!ReadAll(file.get(), &bytes, &too_large))
    return {too_large ? ProfileReadStatus::kTooLarge : ProfileReadStatus::kUnreadable, {}, found, nullptr};
  ProfileEncoding encoding;
  std::string content = DecodeProfileBytes(std::move(bytes), &encoding);
  // File times count 100 ns steps.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
  };
  const bool settling = ticks(now) - ticks(info.ftLastWriteTime) < int64_t{kSettleMilliseconds} * 10000;
  return {ProfileReadStatus::kLoaded, std::move(content), found,
          std::make_shared<FileVersion>(IdentityOf(info), encoding), settling};
}

bool Win32ProfileStore::Unchanged(std::string_view path, ProfileVersion& version) {
  Identity now;
  return CurrentIdentity(WidePath(path), &now) && now == static_cast<const FileVersion&>(version).identity;
}

int Win32ProfileStore::Writable(const std::string&, const ProfileVersion* version) {
  const auto* read = static_cast<const FileVersion*>(version);
  return read && (read->identity.attributes & FILE_ATTRIBUTE_READONLY) ? kErrPermissionDenied : 0;
}

int Win32ProfileStore::Save(const std::string& found, const ProfileVersion* version,
                            std::string_view content, std::string_view old_content,
                            std::shared_ptr<ProfileVersion>* saved) {
  const auto* read = static_cast<const FileVersion*>(version);
  // Another program saved the file since we read it: read it again rather
  // than replace its content. Checked once, before the temporary is
  // written; the replacement itself has no exchange to check it after.
  if (read) {
    Identity now;
    if (!CurrentIdentity(WidePath(found), &now) || !(now == read->identity)) return kSaveStale;
  }
  // A file read as UTF-16 is written back so, mark and byte order kept.
  const ProfileEncoding encoding = read ? read->encoding : ProfileEncoding::kBytes;
  const bool bytes = encoding == ProfileEncoding::kBytes;
  const std::string encoded = bytes ? std::string() : EncodeProfileText(content, encoding);
  const std::string old_encoded = bytes ? std::string() : EncodeProfileText(old_content, encoding);
  if (int error = SaveFile(found, bytes ? content : std::string_view(encoded),
                           bytes ? old_content : std::string_view(old_encoded)))
    return error;
  Identity now;
  if (CurrentIdentity(WidePath(found), &now)) *saved = std::make_shared<FileVersion>(now, encoding);
  return 0;
}

}  // namespace qv::platform::win32
