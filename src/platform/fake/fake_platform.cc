/*
 * An in-memory machine for tests: files and folders live in one map keyed by absolute path, each
 * entry a folder or a file with its content, read-only flag, owner, modification time and version.
 * Each FakePlatform is one process on a shared Machine, with its own process id and current
 * directory; AnotherProcess adds a second process that sees the same files, locks, monitors and
 * listeners. Every path goes through Absolute (or ResolveNoCase, which ignores letter case) before
 * it is looked up, and every write goes through Store, which stamps the fake clock's time and a
 * fresh version. Operations answer with the runtime's error codes rather than throwing, except
 * FindFiles.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <utility>

#include "platform/profile_document.h"
#include "platform/profile_encoding.h"
#include "platform/profile_rules.h"
#include "platform/wildcard.h"
#include "runtime/ascii.h"
#include "runtime/errors.h"

namespace qv::platform {
namespace {

// The separator of the platform built for; Root picks the matching form of the fake root.
constexpr char kSep = kPathSeparator;

bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

bool IsAbsolute(std::string_view path) {
  // A leading separator or a drive colon at index 1: "C:x" counts as absolute.
  return (!path.empty() && path.front() == kSep) || (path.size() >= 2 && path[1] == ':');
}

// The folder that holds `path` ("" for a bare name), and the name it has there.
std::string FolderOf(const std::string& path) {
  // "/fake/a/b" gives "/fake/a", "/x" gives "/", and "C:\fake" gives "C:", whose own folder is "".
  const size_t sep = path.find_last_of(kSep);
  if (sep == std::string::npos) return "";
  return sep == 0 ? std::string(1, kSep) : path.substr(0, sep);
}

std::string NameOf(const std::string& path) {
  const size_t sep = path.find_last_of(kSep);
  // A bare name comes back whole; "/fake/a.ini" gives "a.ini".
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  // No doubled separator after a root: Join("/", "x") is "/x". An empty folder also gives "/x", a
  // path from the root.
  if (out.empty() || out.back() != kSep) out += kSep;
  out.append(name);
  return out;
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == kSep) path.pop_back();
  return path;
}

}  // namespace

FakePlatform::FakePlatform() : FakePlatform(std::make_shared<Machine>()) {
  // The root and every folder above it exist, as on any disk.
  for (std::string at = Root(); !at.empty() && !machine_->entries.count(at); at = FolderOf(at)) {
    machine_->entries[at].folder = true;
    // FolderOf("/") is "/" again, which would loop for ever; on a drive, FolderOf("C:") is "" and
    // the loop condition ends it.
    if (at == FolderOf(at)) break;
  }
  for (const char* folder : {"windows", "program"}) machine_->entries[Path({folder})].folder = true;
}

// Each process of a machine takes the next id from its counter, so any two processes of one
// machine have different ids; each starts in the fake root.
FakePlatform::FakePlatform(std::shared_ptr<Machine> machine)
    : machine_(std::move(machine)), current_directory_(Root()) {
  process_id = machine_->next_process_id++;
}

FakePlatform::~FakePlatform() {
  // A process's locks end with it.
  std::erase_if(machine_->locks, [this](const auto& lock) { return lock.second == this; });
}

std::unique_ptr<FakePlatform> FakePlatform::AnotherProcess() {
  // The new process shares machine_ and monitor_address, but its current directory starts again at
  // the root.
  std::unique_ptr<FakePlatform> other(new FakePlatform(machine_));
  other->monitor_address = monitor_address;
  return other;
}

std::string FakePlatform::Root() { return kSep == '/' ? "/fake" : "C:\\fake"; }

// Path({"a", "b"}) is "/fake/a/b" with a slash separator.
std::string FakePlatform::Path(std::initializer_list<std::string_view> parts) {
  std::string path = Root();
  for (std::string_view part : parts) path = Join(path, part);
  return path;
}

// ---- Test set-up ---------------------------------------------------------------

void FakePlatform::SetFile(const std::string& path, std::string content) {
  // Every missing folder above the file is made first, so a test can set a file deep in a tree
  // that does not exist yet.
  const std::string absolute = Absolute(path);
  CreateFolder(FolderOf(absolute));
  Store(absolute, std::move(content));
}

std::optional<std::string> FakePlatform::File(const std::string& path) const {
  const Entry* e = Find(Absolute(path));
  // A missing path and a folder are both nullopt.
  if (!e || e->folder) return std::nullopt;
  return e->content;
}

void FakePlatform::SetReadOnly(const std::string& path, bool read_only) {
  // A path with no entry is left alone; it does not create one.
  if (Entry* e = Find(Absolute(path))) e->read_only = read_only;
}

void FakePlatform::SetOwner(const std::string& path, std::string owner) {
  if (Entry* e = Find(Absolute(path))) e->owner = std::move(owner);
}

bool FakePlatform::HasFolder(const std::string& path) const {
  const Entry* e = Find(Absolute(path));
  return e && e->folder;
}

// ---- Paths and entries -----------------------------------------------------------

std::string FakePlatform::Absolute(std::string_view path) const {
  // Relative paths join the current directory; "." and ".." are kept as they are. From "/fake",
  // "a/b/" becomes "/fake/a/b".
  std::string p = IsAbsolute(path) ? std::string(path) : Join(current_directory_, path);
  return WithoutTrailingSeparators(std::move(p));
}

FakePlatform::Entry* FakePlatform::Find(const std::string& absolute) {
  auto it = machine_->entries.find(absolute);
  return it == machine_->entries.end() ? nullptr : &it->second;
}

const FakePlatform::Entry* FakePlatform::Find(const std::string& absolute) const {
  auto it = machine_->entries.find(absolute);
  return it == machine_->entries.end() ? nullptr : &it->second;
}

// An exact match wins; otherwise only the last name is compared without case, within the same
// folder spelled exactly. With "/fake/a.ini" present, "/fake/A.INI" resolves to it; if several
// names differ only in case, the least by LessNoCase is taken; with none, the absolute path comes
// back for the caller to create.
std::string FakePlatform::ResolveNoCase(const std::string& path) const {
  const std::string absolute = Absolute(path);
  if (Find(absolute)) return absolute;
  const std::string folder = FolderOf(absolute), name = NameOf(absolute);
  std::string found;
  for (const auto& [other, entry] : machine_->entries)
    if (FolderOf(other) == folder && EqualsNoCase(NameOf(other), name) &&
        (found.empty() || LessNoCase(NameOf(other), NameOf(found))))
      found = other;
  return found.empty() ? absolute : found;
}

// The checks go in this order: missing parent folder, a folder at the path, a read-only file. 0
// means the file may be written, new or not.
int FakePlatform::Writable(const std::string& absolute) const {
  const Entry* folder = Find(FolderOf(absolute));
  if (!folder || !folder->folder) return kErrPathNotFound;
  const Entry* e = Find(absolute);
  if (e && e->folder) return kErrPathFileAccess;
  if (e && e->read_only) return kErrPermissionDenied;
  return 0;
}

// Creates the entry when missing and keeps its read-only flag and owner when not. Each store takes
// a new version, so StampFile sees a rewrite with the same size in the same second.
void FakePlatform::Store(const std::string& absolute, std::string content) {
  Entry& e = machine_->entries[absolute];
  e.content = std::move(content);
  e.modified = clock.Now();
  e.version = machine_->next_version++;
}

// ---- Profile files ---------------------------------------------------------------

std::string FakePlatform::ReadProfileFile(const Text& section, const Text& key,
                                          const Text& default_value, size_t size,
                                          std::string_view path) {
  // No document when the path holds a NUL, names nothing, names a folder or exceeds
  // kMaxProfileFileBytes; each is handed to ReadProfile as a null document.
  std::optional<ProfileDocument> document;
  if (!HasNul(path))
    if (const Entry* e = Find(ResolveNoCase(std::string(path)));
        e && !e->folder && static_cast<int64_t>(e->content.size()) <= kMaxProfileFileBytes) {
      ProfileEncoding encoding;
      document.emplace(DecodeProfileBytes(e->content, &encoding));
    }
  return ReadProfile(document ? &*document : nullptr, section, key, default_value, size);
}

int FakePlatform::WritePrivateProfileString(const Text& section, const Text& key, const Text& value,
                                            const Text& file) {
  // The first refusal of section, key, value or file name is returned before the disk is looked
  // at.
  if (int refused = CheckProfileWrite(section, key, value, file.view())) return refused;
  const std::string path = ResolveNoCase(file.str());
  const Entry* e = Find(path);
  if (e && (e->folder || static_cast<int64_t>(e->content.size()) > kMaxProfileFileBytes))
    return kErrPathFileAccess;
  if (e && e->read_only) return kErrPermissionDenied;
  ProfileEncoding encoding = ProfileEncoding::kBytes;
  // A new file starts as kBytes; an existing one keeps the encoding it was decoded from, because
  // the edit is encoded back with it below.
  const ProfileDocument document(e ? DecodeProfileBytes(e->content, &encoding) : std::string());
  std::optional<std::string> edited = EditProfile(document, section, key, value);
  if (!edited) return 0;  // nothing changes: the file is not touched (nor created)
  // Checked only once something changes: a file in a missing folder fails here with
  // path-not-found.
  if (int error = Writable(path)) return error;
  Store(path, EncodeProfileText(*edited, encoding));
  return 0;
}

// ---- Folders -----------------------------------------------------------------------

bool FakePlatform::CanCreateFiles(std::string_view folder) {
  // The folder must exist and not be read-only; a file at that path answers false.
  if (folder.empty() || HasNul(folder)) return false;
  const Entry* e = Find(Absolute(folder));
  return e && e->folder && !e->read_only;
}

int FakePlatform::CreateFolder(std::string_view folder) {
  if (folder.empty() || HasNul(folder)) return kErrBadFileName;
  const std::string path = Absolute(folder);
  // An existing folder succeeds even when read-only; an existing file at the path fails.
  if (const Entry* e = Find(path)) return e->folder ? 0 : kErrPathNotFound;
  const std::string parent = FolderOf(path);
  // The root's own parent is "" or the root itself, so a missing root cannot be made.
  if (parent.empty() || parent == path) return kErrPathNotFound;
  // Parents are made first, recursively: for "/fake/a/b" with only "/fake" present, "/fake/a" is
  // made, then "/fake/a/b".
  if (int error = CreateFolder(parent)) return error;
  if (Find(parent)->read_only) return kErrPermissionDenied;
  Entry& e = machine_->entries[path];
  e.folder = true;
  e.modified = clock.Now();
  return 0;
}

int FakePlatform::ChangeDirectory(std::string_view folder) {
  if (folder.empty() || HasNul(folder)) return kErrBadFileName;
  // HasFolder resolves a relative name against the current directory, so "sub" moves into a folder
  // below it.
  if (!HasFolder(std::string(folder))) return kErrPathNotFound;
  current_directory_ = Absolute(folder);
  return 0;
}

// ---- Files -------------------------------------------------------------------------

std::vector<std::string> FakePlatform::FindFiles(std::string_view path_pattern, int attributes) {
  // Unlike the other operations, a NUL here raises the runtime error instead of returning a code.
  if (HasNul(path_pattern)) Raise(kErrBadFileName);
  const size_t sep = path_pattern.find_last_of(kSep);
  const std::string folder = sep == std::string_view::npos ? current_directory_
                             : sep == 0                     ? std::string(1, kSep)
                                                            : Absolute(path_pattern.substr(0, sep));
  std::string_view pattern = sep == std::string_view::npos ? path_pattern : path_pattern.substr(sep + 1);
  // A pattern ending in a separator, as "/fake/dir/", lists everything in the folder.
  if (pattern.empty()) pattern = "*";
  std::vector<std::string> names;
  for (const auto& [path, entry] : machine_->entries) {
    // Only direct children count; the test for the folder itself matters at "/", whose FolderOf is
    // "/" again.
    if (path == folder || FolderOf(path) != folder) continue;
    const std::string name = NameOf(path);
    if (entry.folder && !(attributes & kAttrDirectory)) continue;
    // Names beginning with a dot count as hidden.
    if (name.front() == '.' && !(attributes & kAttrHidden)) continue;
    if (MatchFileName(pattern, name)) names.push_back(name);
  }
  // Sorted without regard to case, not in the map's own order.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return LessNoCase(a, b); });
  return names;
}

int FakePlatform::AppendToFile(std::string_view path, std::string_view text) {
  if (path.empty() || HasNul(path)) return kErrBadFileName;
  const std::string absolute = Absolute(path);
  if (int error = Writable(absolute)) return error;
  const Entry* e = Find(absolute);
  // A file with any owner set is another user's and may not be appended to; a missing file is
  // created.
  if (e && !e->owner.empty()) return kErrPermissionDenied;
  Store(absolute, (e ? e->content : std::string()) + std::string(text));
  return 0;
}

int FakePlatform::ReadWholeFile(std::string_view path, std::string* text) {
  // Cleared first, so every failure leaves the text empty.
  text->clear();
  if (path.empty() || HasNul(path)) return kErrBadFileName;
  const Entry* e = Find(Absolute(path));
  if (!e) return kErrFileNotFound;
  if (e->folder) return kErrPathFileAccess;
  if (!e->owner.empty()) return kErrPermissionDenied;
  *text = e->content;
  return 0;
}

int FakePlatform::RenameFile(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty() || HasNul(from) || HasNul(to)) return kErrBadFileName;
  const std::string source = Absolute(from), target = Absolute(to);
  const Entry* e = Find(source);
  if (!e) return kErrFileNotFound;
  if (e->folder) return kErrPathFileAccess;
  const Entry* folder = Find(FolderOf(target));
  if (!folder || !folder->folder) return kErrPathNotFound;
  // Both the target's folder and the source's folder must be writable, as a move changes both.
  if (folder->read_only || Find(FolderOf(source))->read_only) return kErrPermissionDenied;
  if (const Entry* old = Find(target); old && old->folder) return kErrPathFileAccess;
  // A rename onto itself succeeds without a new version.
  if (source == target) return 0;
  Entry moved = *e;
  machine_->entries.erase(source);
  // The moved file keeps its content and modification time but takes a new version, so a stamp
  // taken before the move differs.
  moved.version = machine_->next_version++;
  machine_->entries[target] = std::move(moved);
  return 0;
}

// Looked up exactly as spelled, unlike StampFile, which ignores case.
std::optional<FileStatus> FakePlatform::StatFile(std::string_view path) {
  if (HasNul(path)) return std::nullopt;
  const Entry* e = Find(Absolute(path));
  if (!e) return std::nullopt;
  return FileStatus{e->folder, static_cast<int64_t>(e->content.size()), e->modified};
}

FileStamp FakePlatform::StampFile(std::string_view path) {
  if (HasNul(path)) return {};
  const Entry* e = Find(ResolveNoCase(std::string(path)));
  if (!e || e->folder) return {};
  // Only the version and size come from the entry; the other fields are fixed, so two stamps
  // differ exactly when the version or size changed.
  return FileStamp{true, 0, e->version, static_cast<int64_t>(e->content.size()), 0, 0};
}

int FakePlatform::ReplaceFile(std::string_view path, std::string_view text) {
  if (path.empty() || HasNul(path)) return kErrBadFileName;
  const std::string absolute = Absolute(path);
  // A replacement puts a new file in the old one's place: only the folder
  // decides whether it may, not the old file.
  const Entry* folder = Find(FolderOf(absolute));
  if (!folder || !folder->folder) return kErrPathNotFound;
  if (folder->read_only) return kErrPermissionDenied;
  const Entry* e = Find(absolute);
  if (e && e->folder) return kErrPathFileAccess;
  Store(absolute, std::string(text));
  // The replacement is a new file, so it is never read-only, whatever the old one was.
  machine_->entries[absolute].read_only = false;
  return 0;
}

// Neither read-only nor an owner stops a removal; only a bad name, a missing path or a folder
// does.
int FakePlatform::RemoveFile(std::string_view path) {
  if (path.empty() || HasNul(path)) return kErrBadFileName;
  auto it = machine_->entries.find(Absolute(path));
  if (it == machine_->entries.end()) return kErrFileNotFound;
  if (it->second.folder) return kErrPathFileAccess;
  machine_->entries.erase(it);
  return 0;
}

FileCheck FakePlatform::CheckFile(std::string_view path) {
  if (path.empty() || HasNul(path)) return UnusableFile("is not a valid file name", kErrBadFileName);
  const std::string absolute = Absolute(path);
  const Entry* e = Find(absolute);
  FileCheck check;
  // For a missing file none of these branches runs and the check stays as default-constructed,
  // still searched for owners below.
  if (e && e->folder) check = UnusableFile("is a folder", kErrPathFileAccess);
  else if (const int64_t size = e ? static_cast<int64_t>(e->content.size()) : 0; size > kMaxProfileFileBytes)
    check = UnusableFile(TooLargeText(size), kErrPathFileAccess);
  else if (e) check = UnusableFile("", 0);
  if (e && !e->folder) check.writable = !e->read_only;
  // The file, then each folder above it: the first of another user's.
  for (std::string at = absolute;; at = FolderOf(at)) {
    const Entry* part = Find(at);
    if (part && !part->owner.empty()) {
      check.open_to_others = at;
      check.open_mode = 0644;
      check.open_part = at == absolute ? OpenPart::kFile : OpenPart::kFolder;
      check.other_owner = part->owner;
      break;
    }
    // Stops after the root: "/" is its own folder, and a drive's "C:" has "" above it. For
    // "/fake/a/x.ini" with an owner on "/fake/a", the search stops there with kFolder.
    if (FolderOf(at) == at || FolderOf(at).empty()) break;
  }
  return check;
}

// ---- Program starts ------------------------------------------------------------------

uint32_t FakePlatform::ShellExecute(std::string_view file, std::string_view parameters,
                                    std::string_view directory) {
  const Start start{std::string(file), std::string(parameters), std::string(directory)};
  // Recorded before any check, so a test sees failed starts as well; start_result, when set,
  // decides the answer alone.
  starts.push_back(start);
  if (start_result) return start_result(start);
  // The program first, then the folder it is to run in, as the program is
  // found before it starts.
  if (file.empty() || HasNul(file)) return kShellFileNotFound;
  const std::string absolute = Absolute(file);
  const Entry* e = Find(absolute);
  // A missing program is file-not-found when its folder exists and path-not-found when it does
  // not.
  if (!e) return HasFolder(FolderOf(absolute)) ? kShellFileNotFound : kShellPathNotFound;
  if (e->folder) return kShellAccessDenied;
  if (!directory.empty() && !HasFolder(start.directory)) return kShellPathNotFound;
  return kShellStarted;
}

// Returns the messages and leaves opener_says empty.
std::string FakePlatform::TakeOpenerMessages() { return std::exchange(opener_says, {}); }

// ---- The lock, the report, the monitor ------------------------------------------------

LockOutcome FakePlatform::LockSchedule(std::string_view schedule) {
  LockOutcome outcome;
  if (schedule.empty() || HasNul(schedule)) {
    outcome.reason = "the schedule file name is not valid";
    return outcome;
  }
  // Names differing only in letter case are one schedule: the profile read
  // finds either under the other.
  const std::string key = LCase(Absolute(schedule));
  outcome.lock_file = key + ".lock";
  // Every request is a lock of its own, as every open of a lock file is:
  // asking twice, even from one process, finds the first one holding it.
  const auto [held, taken] = machine_->locks.emplace(key, this);
  // The lock stays until the process holding it is destroyed; the holder's process id tells a
  // second process who has it.
  outcome.result = taken ? LockResult::kLocked : LockResult::kHeldByOther;
  if (!taken) outcome.holder = held->second->process_id;
  return outcome;
}

namespace {

// Removes its key from the machine's set when destroyed, so the next request for that schedule
// succeeds; the set must outlive the lock.
class FakeEditLock final : public EditLock {
 public:
  FakeEditLock(std::set<std::string>& held, std::string key) : held_(held), key_(std::move(key)) {}
  ~FakeEditLock() override { held_.erase(key_); }

 private:
  std::set<std::string>& held_;
  std::string key_;
};

}  // namespace

// Nothing runs beside a fake process while it waits: a lock held is never
// let go, and the answer is at once that it could not be had.
std::unique_ptr<EditLock> FakePlatform::LockScheduleForEditWithin(std::string_view schedule, int) {
  if (schedule.empty() || HasNul(schedule)) return nullptr;
  std::string key = LCase(Absolute(schedule));
  // A held key refuses at once with null, whichever process holds it.
  if (!machine_->edit_locks.insert(key).second) return nullptr;
  return std::make_unique<FakeEditLock>(machine_->edit_locks, std::move(key));
}

bool FakePlatform::EditLocked(std::string_view schedule) const {
  // The key is spelled as LockScheduleForEditWithin spells it, so a lock taken in another case is
  // found.
  return machine_->edit_locks.count(LCase(Absolute(schedule))) > 0;
}

WindowFrontEnd FakePlatform::LoadWindowFrontEnd() {
  if (window_entry) return {window_entry, ""};
  return {nullptr, "the window front-end " + Path({"program", "window"}) + " cannot be loaded: not there"};
}

AutostartOutcome FakePlatform::SetAutostart(bool on, const std::optional<std::string>& schedule) {
  if (!on) {
    if (!std::exchange(autostart, std::nullopt)) return {true, "Autostart was already off."};
    return {true, "Autostart is off."};
  }
  // For a schedule "s.ini" the command is program_path followed by " --schedule s.ini".
  autostart = program_path + (schedule ? " --schedule " + *schedule : std::string());
  return {true, "Autostart is on: the session starts " + *autostart + " at login."};
}

HelpPhrases FakePlatform::DescribeForHelp() {
  return {"the fake's configuration folder", "a request to stop", "the fake's memory"};
}

std::unique_ptr<ReportFacts> FakePlatform::MakeReportFacts() {
  return std::make_unique<FakeReportFacts>(report_facts);
}

std::unique_ptr<MonitorConnection> FakePlatform::ConnectMonitor(std::string_view address) {
  // A scripted monitor is tried first; one that has quit leaves the address to a listener
  // registered there.
  if (address.empty()) return nullptr;
  if (auto it = machine_->monitors.find(std::string(address));
      it != machine_->monitors.end() && !it->second->gone)
    return ConnectFakeMonitor(it->second);
  if (auto it = machine_->listeners.find(std::string(address)); it != machine_->listeners.end()) {
    std::shared_ptr<FakeListenerState> state = it->second;
    bool gone;
    {
      std::lock_guard<std::mutex> lock(state->mu);
      // A listener's gone flag is read under its mutex, as its Run may be writing it on another
      // thread.
      gone = state->gone;
    }
    if (!gone) return ConnectFakeListener(std::move(state));
  }
  return nullptr;
}

std::unique_ptr<MonitorListener> FakePlatform::ListenForMonitor(std::string_view address, std::string* error) {
  const std::string name(address);
  if (name.empty() || HasNul(name)) {
    *error = "not a monitor address: " + name;
    return nullptr;
  }
  // A live listener or a scripted monitor there is one listening already.
  if (auto it = machine_->monitors.find(name); it != machine_->monitors.end() && !it->second->gone) {
    *error = "another monitor is listening on " + name;
    return nullptr;
  }
  // A listener that has ended no longer holds the address and is replaced below.
  if (auto it = machine_->listeners.find(name); it != machine_->listeners.end()) {
    std::lock_guard<std::mutex> lock(it->second->mu);
    if (!it->second->gone) {
      *error = "another monitor is listening on " + name;
      return nullptr;
    }
  }
  auto state = std::make_shared<FakeListenerState>();
  machine_->listeners[name] = state;
  // The keyboard lines come from this process's monitor_keyboard, which lives as long as the
  // platform.
  return MakeFakeListener(std::move(state), &monitor_keyboard);
}

}  // namespace qv::platform
