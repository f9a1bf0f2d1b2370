// The platform contract: what every implementation of platform.h must do,
// as one value-parameterised suite. platform_contract_test.cc holds the
// cases and runs them against the in-memory fake; each backend's folder of
// tests runs them against that backend (INSTANTIATE_TEST_SUITE_P with a
// Backend that makes its subject).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace qv::testing {

// One platform under test, with what the cases need around it.
class ContractSubject {
 public:
  virtual ~ContractSubject() = default;
  virtual platform::Platform& platform() = 0;
  virtual platform::Clock& clock() = 0;
  // An empty folder the case may fill, in the platform's own notation,
  // without a trailing separator.
  virtual std::string Folder() = 0;
  // Another process on the same machine: it competes for the same locks.
  virtual std::unique_ptr<platform::Platform> AnotherProcess() = 0;
  // The whole content of a file as it lies on the disk; nothing when missing.
  virtual std::optional<std::string> Contents(const std::string& path) = 0;
  // Makes the file read-only for this process. False where that cannot be
  // arranged; the case then skips.
  virtual bool MakeReadOnly(const std::string& path) = 0;
  // A trace-monitor address no other test uses, in the platform's notation
  // (see Platform::MonitorAddress); nobody listens there yet.
  virtual std::string MonitorPlace() = 0;

  // Lets every user of the machine write the file or folder `path`, as the
  // system keeps that (permission bits, an access list). False where that
  // cannot be arranged, or the system does not keep what was set; the case
  // then skips.
  virtual bool OpenToEveryone(const std::string&) { return false; }

  // The program's session. Points the platform's start at login at a place
  // of the case's own, so that no case ever leaves an entry in the user's
  // real session, and puts back what it changed when the subject ends.
  // False where that cannot be arranged; the case then skips.
  virtual bool KeepAutostartApart() { return false; }
  // Sends this process the request to stop that the system sends (after the
  // case has called StopOnRequest). False where that cannot be done without
  // reaching other processes; the case then skips.
  virtual bool RequestStop() { return false; }
  // Leaves the platform no window front-end to find.
  virtual void HideWindowFrontEnd() {}
};

struct Backend {
  const char* name;
  std::function<std::unique_ptr<ContractSubject>()> make;
};

inline std::string PrintToString(const Backend& backend) { return backend.name; }

class PlatformContract : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { subject_ = GetParam().make(); }

  platform::Platform& platform() { return subject_->platform(); }
  ContractSubject& subject() { return *subject_; }
  // `name` in the case's folder ("" gives the folder with a separator).
  std::string At(const std::string& name) {
    return subject_->Folder() + platform::kPathSeparator + name;
  }

 private:
  std::unique_ptr<ContractSubject> subject_;
};

}  // namespace qv::testing
