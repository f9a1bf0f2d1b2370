// What the fuzz targets that run the system's modules share: one temporary
// folder per fuzzing process, the real platform pointed into it, a clock
// that stands still and a Ui that answers everything without a screen.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/services.h"
#include "forms/form.h"
#include "forms/ui.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/kit_answers_platform.h"
#include "platform/platform.h"
#include "platform/system_info.h"
#include "runtime/date.h"

namespace qv::fuzzing {

// A folder that lives as long as the fuzzing process and is removed at its
// end. In memory where the system offers a folder there: every profile write
// syncs its file, which on a disk would dominate each run.
class ProcessFolder {
 public:
  ProcessFolder() {
    std::error_code ec;
    const std::filesystem::path base = access("/dev/shm", W_OK) == 0
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path(ec);
    std::string name = (base / "qvfuzz.XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name;
    std::filesystem::create_directories(path_ + "/windows");
    std::filesystem::create_directories(path_ + "/program");
  }
  ~ProcessFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Replaces the file `path` with `content` under a new inode, as an editor
// saving it would: the platform's cache of parsed profiles sees the change
// even when size and time stamp stay the same.
inline void ReplaceFile(const std::string& path, std::string_view content) {
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  std::filesystem::rename(temp, path);
}

inline const ProcessFolder& Folder() {
  static const ProcessFolder folder;
  return folder;
}

// Message boxes take their first button; a modal form runs `on_modal` and unloads.
class AnsweringUi : public forms::Ui {
 public:
  std::function<void(forms::Form&)> on_modal;
  int boxes = 0;
  forms::MsgAnswer MsgBox(const std::string&, forms::MsgButtons buttons, forms::MsgIcon,
                          const std::string&) override {
    ++boxes;
    return forms::FirstButton(buttons);
  }
  void ShowModal(forms::Form& form) override {
    form.RaiseLoad();
    if (on_modal) on_modal(form);
    form.Unload();
  }
  void SetMousePointer(forms::MousePointer) override {}
  void DoEvents() override {}
};

// One run of the system: its services over the real platform, with the
// Windows directory and the program inside the process folder. Errors that
// reach the kit are collected instead of printed; no trace monitor is looked
// for.
struct Run {
  std::unique_ptr<platform::Platform> machine = platform::MakeSystemPlatform(
      platform::PlatformOptions{Folder() / "windows", Folder() / "program/qvsched"});
  platform::KitAnswersPlatform platform{*machine};
  platform::FakeClock clock{*MakeDate(1998, 12, 7, 22, 30, 0)};
  AnsweringUi ui;
  Services services{platform, clock, ui};
  std::vector<int> errors;

  Run() {
    platform.monitor_address = Folder() / "no-monitor";
    platform.under_debugger = false;
    platform.memory = platform::MemoryStatus{};
    services.kit.SetErrorSink([this](const stayrix::ErrorReport& e) {
      errors.push_back(e.number);
      return false;
    });
  }
};

}  // namespace qv::fuzzing
