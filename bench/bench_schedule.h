// A schedule of many events written into a temporary folder, as a long-used
// installation has it: every event with all the keys the editors store.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/profile_document.h"

namespace qv::bench {

class ScheduleFolder {
 public:
  // `events` daily events that last ran on 7 December 1998: the first `due`
  // of them (all when negative) at 10:30 PM, the others at 9:00 AM.
  explicit ScheduleFolder(int events, const std::string& program = "/opt/qv/qv.exe", int due = -1)
      : events_(events) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
    dir_ = mkdtemp(tmpl.data()) ? tmpl : ".";
    file_ = dir_ + "/qvsched.ini";
    std::ostringstream out;
    out << "[Globals]\r\nMaxEventID=" << events << "\r\nMissionPathDefault=Mission Path: /opt/qv/\r\n\r\n";
    out << "[EventList]\r\n";
    for (int n = 1; n <= events; ++n)
      out << "Event" << n << "=Daily at " << (due < 0 || n <= due ? "10:30 PM" : "9:00 AM") << " run "
          << program << " START(A" << n << ".MIS) CLOSE\r\n";
    for (int n = 1; n <= events; ++n) {
      out << "\r\n[Event" << n << "]\r\nProgram=" << program << "\r\nCommandLine=START(A" << n
          << ".MIS) CLOSE\r\nFrequency=DAILY\r\nStartTime=" << (due < 0 || n <= due ? "10:30 PM" : "9:00 AM")
          << "\r\nStartDate=12/7/1998\r\n"
          << "LastRun=12/07/1998 22:30:00\r\nMissionList=A" << n
          << ".MIS\r\nClose=1\r\nMinimized=0\r\nHangup=0\r\nOverride=0\r\nRetryTimes=\r\nRetryWait=\r\n";
    }
    std::ofstream(file_, std::ios::binary) << out.str();
  }
  ~ScheduleFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScheduleFolder(const ScheduleFolder&) = delete;
  ScheduleFolder& operator=(const ScheduleFolder&) = delete;

  const std::string& dir() const { return dir_; }
  const std::string& file() const { return file_; }
  int events() const { return events_; }

 private:
  int events_;
  std::string dir_, file_;
};

// The reference every schedule benchmark is measured against: reading the
// file and parsing it once, nothing else.
inline size_t BareParse(const std::string& file) {
  std::string content(std::filesystem::file_size(file), '\0');
  std::FILE* f = std::fopen(file.c_str(), "rb");
  const size_t read = std::fread(content.data(), 1, content.size(), f);
  std::fclose(f);
  content.resize(read);
  qv::platform::ProfileDocument doc(std::move(content));
  return read + doc.Get("Globals", "MaxEventID").value_or("").size();
}

}  // namespace qv::bench
