// The user's own folders and files on POSIX systems: the configuration
// folder, private folders made on demand, and whole files written at once.
// See the matching Platform functions for what each returns.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform::posix {

// $XDG_CONFIG_HOME when absolute (a relative one is ignored, as the XDG base
// directory rules ask), else $HOME/.config, else the password database's home
// folder with /.config.
std::string ConfigDirectory();

// $XDG_STATE_HOME when absolute, else the home folder (as ConfigDirectory
// finds it) with /.local/state.
std::string StateDirectory();

bool CanCreateFiles(std::string_view folder);

// Missing folders are made with mode 0700; folders that exist keep theirs.
int CreateFolder(std::string_view folder);

int ChangeDirectory(std::string_view folder);

// A temporary file of mode 0600 beside `path`, synced and renamed over it.
int ReplaceFile(std::string_view path, std::string_view text);

int RemoveFile(std::string_view path);

// Opened without following a final symbolic link and without blocking, so
// neither a link nor a FIFO put in the file's place takes the read elsewhere.
int ReadWholeFile(std::string_view path, std::string* text);

// rename(2): one step, replacing the target.
int RenameFile(std::string_view from, std::string_view to);

}  // namespace qv::platform::posix
