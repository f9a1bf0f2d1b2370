// The platform layer: everything the system asks of the operating system,
// behind one interface so that the logic stays the same on every platform and
// tests run against temporary folders or an in-memory fake with a clock they
// advance. A new platform implements Platform and Clock (and the small
// interfaces they hand out: ReportFacts, MonitorConnection); the contract
// test suite says what each must do.
//
// Failures come back as the system's run-time error numbers (runtime/errors.h)
// or, for program starts, the shell's result codes below; no operating-system
// error code crosses this boundary. Names are bytes in the system's narrow
// encoding.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/monitor_channel.h"
#include "platform/report_facts.h"
#include "platform/system_info.h"
#include "runtime/date.h"
#include "runtime/regional.h"
#include "runtime/text.h"

namespace qv::platform {

// The separator the system puts between a folder and a name.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Every character that separates a folder from a name in a path: the
// system's own, and on Windows "/" as well, which it takes alike.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// Whether `c` is one of kPathSeparators.
constexpr bool IsPathSeparator(char c) { return kPathSeparators.find(c) != std::string_view::npos; }

// Whether `path` names its file from the top of a file system ("/..." on
// POSIX systems; "C:...", "\\server\..." or "\..." on Windows) rather
// than from the current folder.
bool IsFullPath(std::string_view path);

// File attribute bits of the directory search.
enum FileAttribute : int {
  kAttrNormal = 0,
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrVolume = 8,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

struct FileStatus {
  bool directory = false;
  int64_t length = 0;
  DateValue modified = 0;  // local time
};

// What tells one version of a file from the next without reading it: the
// file a name reaches, its size and the system's own time stamps, in the
// system's own units. Two stamps of one name are equal only while nothing
// was written to, replaced or removed at that name in between (the one blind
// spot: an in-place write of the same size within one tick of the system's
// file clock, a few milliseconds).
struct FileStamp {
  bool exists = false;
  uint64_t volume = 0;
  uint64_t file = 0;
  int64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

// Held while it lives; see Platform::LockScheduleForEdit.
class EditLock {
 public:
  virtual ~EditLock() = default;
};

// Which part of the way to a file another user can change (FileCheck).
enum class OpenPart {
  kFile,    // the file itself
  kFolder,  // a folder that holds it, or one above that
  kLink,    // a symbolic link the path leads through
};

// What stands at the path of a file the system reads or writes whole (the
// schedule, a profile file, the error log): whether it can be used, and
// whether a user other than ours or the administrator (root) can change
// what it holds: the schedule's commands run as our user.
struct FileCheck {
  bool exists = false;
  // Why the file cannot be used, "" when it can or does not exist: "is a
  // folder", "is not a regular file (a FIFO)", "is a loop of symbolic
  // links", "cannot be read".
  std::string unusable;
  int error = 0;  // the run-time error number a read or write of it meets; 0 when usable
  // The first place on the way to the file through which another user can
  // change it: the file, a folder above it (up to the root), or a symbolic
  // link, that another user owns or, by its permission bits, may write and
  // reach. "" when nobody else can (also for a file that does not exist yet
  // in a folder of ours).
  std::string open_to_others;
  int open_mode = 0;  // that path's permission bits
  OpenPart open_part = OpenPart::kFile;
  // The user who owns open_to_others, when that user is neither ours nor
  // the administrator; "" when it is open through its permission bits.
  std::string other_owner;
  // Where an access list decides (Windows): the accounts that may write
  // open_to_others besides ours, its owner, the administrators, the system
  // and the installer, each by name ("Everyone") and security identifier
  // ("S-1-1-0"). Empty where permission bits decide (open_mode).
  struct Account {
    std::string name;
    std::string sid;
  };
  std::vector<Account> open_to;
  // The file the path's symbolic links lead to; "" when the path is no link.
  std::string target;
  // The name of the user this process runs as, for the fix a message names.
  std::string user;
  // False for a file that exists and that we may not write (no write
  // permission for us, a read-only mount): a save of it fails.
  bool writable = true;
};

// The check of a file that exists and cannot be used: `why` as
// FileCheck::unusable says it, `error` the run-time error number.
inline FileCheck UnusableFile(const std::string& why, int error) {
  FileCheck check;
  check.exists = true;
  check.unusable = why;
  check.error = error;
  return check;
}

// What became of a request for a schedule's single-instance lock.
enum class LockResult {
  kLocked,       // held by this process until the platform object ends
  kHeldByOther,  // another process holds it: a scheduler already runs on the file
  kFailed,       // the lock could not be made at all; see LockOutcome::reason
};

struct LockOutcome {
  LockResult result = LockResult::kFailed;
  std::string lock_file;  // where the lock is kept, or was to be
  std::string reason;     // for kFailed: the folder or file at fault and the system's words
  long holder = 0;        // for kHeldByOther: the running scheduler's process id, 0 when unknown
  std::string note;       // for kLocked: what the user should know of a lock weaker than usual
};

// ---- The program's session: its window, its start at login, its stop ----

// The build's name for this system, as the error kit's Start and Stop lines
// carry it after the kit's version: "POSIX build", "Windows build". Each
// backend defines it.
extern const char kBuildName[];

// The window front-end's entry, exported under kWindowEntryName: shows the
// main window on `schedule_file` (whose lock the caller holds), with
// `command_line` as the program's command line, and returns the program's
// exit status once the window closes. It makes its own platform and clock.
using WindowEntry = int (*)(int* argc, char** argv, const char* command_line,
                            const char* schedule_file);
inline constexpr char kWindowEntryName[] = "qvsched_window_main";

// The window front-end as Platform::LoadWindowFrontEnd found it.
struct WindowFrontEnd {
  WindowEntry entry = nullptr;
  // Without an entry, why it cannot be had, naming where it was looked for:
  // "the window front-end PATH cannot be loaded: REASON".
  std::string error;
};

// What became of a change of the program's start at login.
struct AutostartOutcome {
  bool done = false;
  // One line without its end: what was done ("Autostart is on: ..."), or
  // why it could not be ("cannot write ...: Path not found").
  std::string said;
};

// Phrases the program's help uses for what differs between systems, each a
// part of a sentence. A line break in one continues at the help's indentation.
struct HelpPhrases {
  // The folder that holds the schedule where the program's folder cannot.
  std::string schedule_folder;
  // The requests that stop a run without a window.
  std::string stop_requests;
  // Where the entries that start programs at login are kept.
  std::string autostart_place;
};

// The shell's answers to a program start (Platform::ShellExecute). Anything
// above 31 means "started": the shell handed back an instance handle there,
// and callers only compare against 32.
inline constexpr uint32_t kShellStarted = 33;
inline constexpr uint32_t kShellOutOfResources = 0;
inline constexpr uint32_t kShellFileNotFound = 2;
inline constexpr uint32_t kShellPathNotFound = 3;
inline constexpr uint32_t kShellAccessDenied = 5;
inline constexpr uint32_t kShellOutOfMemory = 8;
inline constexpr uint32_t kShellBadFormat = 11;
inline constexpr uint32_t kShellNoAssociation = 31;

// How a program that ShellExecute started ended (Platform::TakeEndedPrograms).
struct ProgramEnd {
  std::string process_id;  // as TakeStartedProcess gave it
  bool signaled = false;   // ended by a signal (POSIX systems)
  int code = 0;            // the exit status; the signal's number when signaled
  double run_seconds = 0;  // from its start to the moment its end was seen
};

// Wall-clock time, local, as used by the due rules and shown to the user.
class Clock {
 public:
  virtual ~Clock() = default;
  // The current local date and time as a date value, in whole seconds.
  virtual DateValue Now() = 0;
  // Blocks until just past the next whole second of the wall clock, so that
  // a loop calling it sees every second once; the wait follows the wall
  // clock even where that is shifted (a test running the program at another
  // time). Returns early, with false, once `stop` is true (a signal handler
  // or another thread sets it); true when the second came.
  virtual bool WaitForNextSecond(const std::atomic<bool>& stop) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- Profile (INI) files -------------------------------------------------

  // The value of `key` in `section` of the profile file `file`, cut to
  // `size` - 1 characters. A missing file, section or key gives `default_value`
  // (trailing blanks removed, never its first character, then one pair of
  // enclosing quotes); a present empty value gives "". An absent `section`
  // lists the file's section names, an absent `key` the section's key names,
  // each followed by a NUL character (see profile_rules.h for the names left
  // out and the cut of a long list). Only a regular file is read: a
  // folder, a FIFO or a device reads as a missing file, and never blocks; so
  // does a file larger than kMaxProfileFileBytes (64 MB), judged by its size
  // before any of it is read. An absent `file` is the Windows profile (GetProfileString); an empty one is
  // a missing file. Those two rules are the same on every platform; the
  // backend reads a named file (ReadProfileFile).
  std::string GetPrivateProfileString(const Text& section, const Text& key, const Text& default_value,
                                      size_t size, const Text& file);

  // Stores `value` under `key` in `section` of `file`, creating the file, the
  // section (at the end of the file) or the key (at the end of its section) as
  // needed and otherwise replacing the value in place; every other line stays
  // as it was. An absent `value` removes the key, an absent `key` the whole
  // section. Symbolic links are written through to their target. The file is
  // replaced atomically, so a write that fails leaves it whole, except where
  // a replacement would change what the file is (other hard links to it, a
  // writable file in a folder we may not write): that file is rewritten in
  // place. A new file gets no write permission for its group or everyone,
  // whatever the umask; an existing one keeps its mode. Returns 0, or the
  // run-time error number of the failure (5 for a name or value that cannot
  // be stored on one line, 70 or 75 when the file cannot be written, 75 too
  // when it is not a regular file or is larger than 64 MB, 76 when its folder
  // does not exist, 61 when the disk is full).
  //
  // Another program may save the file at the same time: the write replaces
  // only the version it read, and when the file changed under it, reads it
  // again and applies the change to what is there now (75 when the file
  // keeps changing through every try; see ProfileCache::Write).
  virtual int WritePrivateProfileString(const Text& section, const Text& key, const Text& value,
                                        const Text& file) = 0;

  // While a hold on `file` lasts, reads of it trust the copy they last
  // compared with the disk instead of comparing at every call: a load of
  // thousands of keys sees one version of the file and pays for one check.
  // Holds nest; writes always compare. A platform without a cache ignores it.
  virtual void HoldProfile(const Text& file, bool hold) {
    (void)file;
    (void)hold;
  }

  // A batch of writes to `file`, from Begin to the matching End: each write
  // is checked at once (one the file refuses as it stands fails then) and
  // every read sees it, but they all reach the disk in one save when the
  // last batch on the file ends. That save takes the same care as a single
  // write (another program's save meanwhile is kept, our edits applied on
  // top). EndProfileBatch returns 0 or the run-time error number of that
  // save, none of the batch's writes then made. Batches nest. A platform
  // without a cache writes at once and ends a batch with 0.
  virtual void BeginProfileBatch(const Text& file) { (void)file; }
  virtual int EndProfileBatch(const Text& file) {
    (void)file;
    return 0;
  }

  // The Windows profile: the file win.ini in the Windows directory.
  std::string GetProfileString(const Text& section, const Text& key, const Text& default_value,
                               size_t size);

  // ---- Folders and program identity ----------------------------------------

  // The Windows directory, without a trailing separator.
  virtual std::string WindowsDirectory() = 0;
  // The full path of the running executable.
  virtual std::string ProgramPath() = 0;
  virtual std::string CurrentDirectory() = 0;

  // The folder of ProgramPath() without a trailing separator, and the
  // executable's name without folder and extension.
  std::string ProgramDirectory();
  std::string ExeBaseName();

  // The user's own configuration folder, without a trailing separator; it
  // need not exist. On POSIX systems $XDG_CONFIG_HOME where that is an
  // absolute path, else ~/.config.
  virtual std::string ConfigDirectory() = 0;

  // The user's own folder for state that outlives a run but is no setting
  // (the start history), without a trailing separator; it need not exist.
  // On POSIX systems $XDG_STATE_HOME where that is an absolute path, else
  // ~/.local/state; on Windows the local (not roaming) application-data
  // folder, %LOCALAPPDATA%.
  virtual std::string StateDirectory() = 0;

  // Whether this process may create files in the folder `folder`, as the
  // permissions and the file system allow. False for a folder that does not
  // exist or is not a folder.
  virtual bool CanCreateFiles(std::string_view folder) = 0;

  // Creates the folder `folder` and the missing folders above it, each new
  // one open to the user alone. Returns 0 when `folder` is a folder
  // afterwards, otherwise the run-time error number (76 when a part of the
  // path is a file, 70 when a folder may not be created).
  virtual int CreateFolder(std::string_view folder) = 0;

  // Makes `folder` the current directory. Returns 0, or the run-time error
  // number (76 when it does not exist, 70 when it may not be entered).
  virtual int ChangeDirectory(std::string_view folder) = 0;

  // ---- Files ---------------------------------------------------------------

  // The names (without folder) in the folder of `path_pattern` that match its
  // last part, which may hold "*" and "?" and is matched without regard to
  // case, in case-insensitive name order. Normal files always match; hidden
  // files only with kAttrHidden, folders only with kAttrDirectory in
  // `attributes`. A last part that is empty matches everything. A folder that
  // does not exist gives no names; other failures raise a run-time error.
  virtual std::vector<std::string> FindFiles(std::string_view path_pattern, int attributes) = 0;

  // Appends `text` to the file `path`, creating it when missing (without
  // write permission for its group or everyone). Only a regular file is
  // written: a folder, a FIFO or a device is refused. On POSIX systems a
  // symbolic link in the file's place is not followed, and a file that
  // belongs to another user than ours or root is refused (70): another
  // user's link or file must not take records (or text they choose) into a
  // file of ours. Returns 0, or the
  // run-time error number of the failure (the caller decides what is lost).
  virtual int AppendToFile(std::string_view path, std::string_view text) = 0;
  // AppendToFile, and the record on the disk before it returns (for a record
  // that must survive the machine's crash, not just the program's).
  virtual int AppendToFileDurably(std::string_view path, std::string_view text) {
    return AppendToFile(path, text);
  }

  // The whole of the regular file `path` into `*text`. Returns 0, or the
  // run-time error number (53 when there is no such file, 75 when it is a
  // folder or no regular file, 70 when it may not be read); `*text` is
  // empty then. A FIFO is refused without waiting for a writer.
  virtual int ReadWholeFile(std::string_view path, std::string* text) = 0;

  // Gives the file `from` the name `to`, replacing a file there, in one step
  // where the system allows. Returns 0, or the run-time error number (53
  // when `from` does not exist, 70 when it may not be renamed).
  virtual int RenameFile(std::string_view from, std::string_view to) = 0;

  // Size, kind and time stamp of a file or folder; nothing when it does not exist.
  virtual std::optional<FileStatus> StatFile(std::string_view path) = 0;

  // The stamp of the file `path` names now, found as a profile read finds it
  // (the name in another letter case where the one given is missing); a
  // stamp with exists false when there is none. Costs one look at the file's
  // status, so a program can ask every second whether a file changed.
  virtual FileStamp StampFile(std::string_view path) = 0;

  // Replaces the whole of the file `path` by `text` at once: a reader sees
  // the old file or the new one, never a part. The file is readable and
  // writable by the user alone. Returns 0 or the run-time error number (76
  // when the folder does not exist, 70 when it may not be written).
  virtual int ReplaceFile(std::string_view path, std::string_view text) = 0;

  // Removes the file `path`. Returns 0, 53 when there is no such file, or
  // the run-time error number of the failure.
  virtual int RemoveFile(std::string_view path) = 0;

  // What stands at `path`, looked at once (see FileCheck). Symbolic links
  // are followed, and each one on the way is judged too. On Windows the
  // access lists of the file and of its folder are read instead of
  // permission bits (FileCheck::open_to).
  virtual FileCheck CheckFile(std::string_view path) = 0;

  // Removes what interrupted saves of the profile file `file` left beside it:
  // the temporary files of its replacement that no live writer holds any
  // more. For the start of the one program that writes the file. Returns how
  // many were removed.
  virtual int RemoveStaleTemporaries(std::string_view file) = 0;

  // ---- Starting programs ---------------------------------------------------

  // Opens `file` as the shell's "open" does, with `parameters` as its command
  // line and `directory` as its working directory, and does not wait for it
  // (beyond a moment for a document's opener to say that nothing opens it).
  // Returns a value above 31 when it started, otherwise the shell's error code
  // (kShellFileNotFound, kShellPathNotFound, kShellAccessDenied,
  // kShellOutOfMemory, kShellBadFormat, kShellNoAssociation: no application
  // is associated with the file's type).
  // An empty `file` is a file not found; a `directory` that does not exist
  // is a path not found.
  virtual uint32_t ShellExecute(std::string_view file, std::string_view parameters,
                                std::string_view directory) = 0;

  // What the desktop's opener wrote on its standard output and error while
  // the last ShellExecute waited for its answer, "" when it said nothing or
  // that call opened no document. Taking it clears it.
  virtual std::string TakeOpenerMessages() { return ""; }

  // The next ShellExecute that starts a program creates the empty file
  // `path` (in a folder that exists) from inside the new process, after
  // every other step of the start and just before the program takes the
  // process over: the file exists only when the start went that far, even
  // when we die a moment later, before we could record it. A platform that
  // cannot do that creates nothing (the default), and neither does the
  // start of a document. "" clears it; a ShellExecute uses it up.
  virtual void MarkNextStart(std::string_view path) { (void)path; }

  // The process id of the program the last ShellExecute started, "" when
  // it started none that the platform follows (a document handed to its
  // application through an association). Taking it clears it.
  virtual std::string TakeStartedProcess() { return ""; }
  // The programs ShellExecute started that have ended since the last call,
  // in no particular order. Never waits: the scheduler asks once a tick.
  virtual std::vector<ProgramEnd> TakeEndedPrograms() { return {}; }

  // ---- Running once per schedule -------------------------------------------

  // Takes the lock that lets only one scheduler run on the schedule file
  // `schedule`, which need not exist yet. The lock belongs to the file, not
  // to the name given nor to the environment: every path, link, letter case
  // or mount that reaches one file, from any user's session, meets the same
  // lock (on POSIX systems a lock file beside the schedule and a lock on the
  // file itself: see posix/schedule_lock.h).
  virtual LockOutcome LockSchedule(std::string_view schedule) = 0;

  // The lock every writer of ours (the scheduler, its editors, qvschedctl)
  // holds around one read-change-replace of the schedule `schedule` (say,
  // reading MaxEventID and writing it one higher), so that two of them never
  // build on the same version. It belongs to the file as LockSchedule's does,
  // and does not conflict with it. Waits for another holder at most
  // kEditLockWaitMilliseconds; null when the lock could not be had (taken
  // all that time, or no place to keep it): the caller goes on without it,
  // and each single write still never replaces a version it did not read.
  // Not re-entrant: a holder must not ask again.
  std::unique_ptr<EditLock> LockScheduleForEdit(std::string_view schedule) {
    return LockScheduleForEditWithin(schedule, kEditLockWaitMilliseconds);
  }
  static constexpr int kEditLockWaitMilliseconds = 5000;
  // The same, waiting at most `wait_ms`.
  virtual std::unique_ptr<EditLock> LockScheduleForEditWithin(std::string_view schedule, int wait_ms) = 0;

  // ---- The program's session: its window, its start at login, its stop ------

  // Whether a window could be shown: a display to draw on exists (POSIX
  // systems: $DISPLAY or $WAYLAND_DISPLAY set; a Windows session always has
  // its desktop).
  virtual bool DisplayAvailable() = 0;

  // Finds the window front-end and its entry. On POSIX systems it is a
  // module loaded only now (so a run without a window maps no toolkit),
  // looked for beside the program, in an installation's private library
  // folder, else where the build put it; on Windows it is linked into the
  // program, and the entry first lets go of a console that only this program
  // uses (one the desktop gave it). Without it, WindowFrontEnd::error says why.
  virtual WindowFrontEnd LoadWindowFrontEnd() = 0;

  // Makes the user's session start ProgramPath() at login (on), with
  // "--schedule `schedule`" when given, or no longer (off), where this
  // system keeps such starts: an XDG autostart entry
  // (ConfigDirectory()/autostart/qvsched.desktop) on POSIX systems, the
  // value "qvsched" of the user's Run key on Windows. Turning off what is
  // already off is done, and says so.
  virtual AutostartOutcome SetAutostart(bool on, const std::optional<std::string>& schedule) = 0;

  // Whether the user's session starts this program at login now.
  virtual bool AutostartIsOn() = 0;

  // From now on the user's requests to stop the process (Ctrl+C, and the
  // system's own: SIGTERM; a console's close, logoff or shutdown) set `stop`
  // instead of ending it, so a run without a window ends cleanly. `stop`
  // must outlive the process's handling of them.
  virtual void StopOnRequest(std::atomic<bool>& stop) = 0;

  // From now on the user's request to load the schedule again (SIGHUP on
  // POSIX systems) no longer ends the process; TakeReloadRequest answers
  // whether one came since it was last asked. For the whole process, whichever
  // platform object asks. Systems without such a request answer false.
  virtual void ReloadOnRequest() {}
  virtual bool TakeReloadRequest() { return false; }

  // How the program's help names what differs on this system.
  virtual HelpPhrases DescribeForHelp() = 0;

  // ---- Regional settings ---------------------------------------------------

  // The user's own regional settings, before the Windows profile's [intl]
  // keys replace any of them (see regional_profile.h). Where the platform
  // keeps none of its own (POSIX systems), the United States defaults, so
  // that nothing depends on the machine's locales.
  virtual RegionalSettings UserRegionalSettings() = 0;

  // ---- The error kit: system report, memory, debugger ----------------------

  // The facts of this machine for the system report. Owned by the caller;
  // it may call back into this platform, which must outlive it.
  virtual std::unique_ptr<ReportFacts> MakeReportFacts() = 0;

  // The memory status of the machine now. Zeros when it cannot be read.
  // Asked once per trace-monitor line: it must be cheap.
  virtual MemoryStatus GetMemoryStatus() = 0;

  // True while a debugger is attached to this process (the development
  // environment of this platform). False when that cannot be told.
  virtual bool RunningUnderDebugger() = 0;

  // Stops in the attached debugger, which can resume the program. Does
  // nothing when no debugger is attached: outside it the stop would end the
  // program.
  virtual void BreakIntoDebugger() = 0;

  // ---- The error sound, and the trace monitor's window ----------------------

  // How many devices can play a sound file now: the wave output devices on
  // Windows; on Linux the sound server's outputs (see posix/sound.h). 0 when
  // there are none or they cannot be asked.
  virtual int SoundDevices() = 0;

  // Starts playing the sound file `file` and returns at once, without
  // waiting for the sound or for the device (the error dialog must not wait
  // for it). True when the file went to the player; false when this system
  // has no player at hand. A file the player cannot decode plays nothing.
  virtual bool PlaySoundFile(std::string_view file) = 0;

  // The window this program's text runs in (the terminal's, or the
  // console's on Windows), as an id ActivateWindow takes in another process;
  // 0 when the system does not say.
  virtual uint64_t TerminalWindow() = 0;

  // Asks the desktop to bring the window `window` (another program's, from
  // its TerminalWindow) to the front and give it the keyboard. False when
  // the request could not be made (no desktop, no such window).
  virtual bool ActivateWindow(uint64_t window) = 0;

  // ---- The trace monitor ---------------------------------------------------

  // Where this user's trace monitor listens (see monitor_channel.h), in the
  // platform's own notation; "" when no such place can be had, and then no
  // monitor is looked for.
  virtual std::string MonitorAddress() = 0;

  // Connects to the monitor listening at `address`. Null when nobody listens
  // there, the address is not valid, or the listener runs as another user:
  // trace lines carry arguments (paths, command lines) that are for this
  // user alone. Never blocks longer than kAnswerTimeoutMs.
  virtual std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view address) = 0;

  // ---- The trace monitor's listening side (the monitor program) -------------
  // A new platform implements this and the MonitorListener it hands out
  // (see monitor_channel.h); the monitor's answers are not its business.

  // Listens at `address` (the notation of MonitorAddress) for the kit's
  // connections, open to this user's programs alone. Null when that cannot
  // be, with `*error` saying why for the user, without the program's name:
  // another monitor listens there already, the address is not valid, or the
  // system refused. A place a monitor that did not quit cleanly left behind
  // is taken over.
  virtual std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view address,
                                                            std::string* error) = 0;

  // What an address of MonitorAddress is called here, one word in capitals
  // for the monitor's command line ("SOCKET", "PIPE").
  virtual std::string_view MonitorAddressKind() = 0;

 protected:
  // GetPrivateProfileString of the profile file `path`, never empty.
  virtual std::string ReadProfileFile(const Text& section, const Text& key, const Text& default_value,
                                      size_t size, std::string_view path) = 0;
};

// A hold on a profile file for the life of the object (see HoldProfile).
class ProfileHold {
 public:
  ProfileHold(Platform& platform, std::string file) : platform_(platform), file_(std::move(file)) {
    platform_.HoldProfile(file_, true);
  }
  ~ProfileHold() { platform_.HoldProfile(file_, false); }
  ProfileHold(const ProfileHold&) = delete;
  ProfileHold& operator=(const ProfileHold&) = delete;

 private:
  Platform& platform_;
  std::string file_;
};

// A batch of writes to a profile file (see BeginProfileBatch), ended by
// Commit or, unsaved writes and all, at the end of its scope: an error
// leaving the scope has its own report, and the writes are then made as the
// batch stands.
class ProfileBatch {
 public:
  ProfileBatch(Platform& platform, std::string file) : platform_(platform), file_(std::move(file)) {
    platform_.BeginProfileBatch(file_);
  }
  ~ProfileBatch() {
    if (open_) platform_.EndProfileBatch(file_);
  }
  // Ends the batch: 0, or the run-time error number of its save.
  int Commit() {
    if (!open_) return 0;
    open_ = false;
    return platform_.EndProfileBatch(file_);
  }
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

 private:
  Platform& platform_;
  std::string file_;
  bool open_ = true;
};

// The platform of this machine, from the backend the build chose (POSIX or
// Win32). `windows_dir` and `program_path` replace the real ones when given
// (tests point them at temporary folders).
struct PlatformOptions {
  std::optional<std::string> windows_dir;
  std::optional<std::string> program_path;
};
std::unique_ptr<Platform> MakeSystemPlatform(PlatformOptions options = {});
std::unique_ptr<Clock> MakeSystemClock();

}  // namespace qv::platform
