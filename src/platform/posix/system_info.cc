// System facts from the proc file system.
#include "platform/posix/system_info.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::platform::posix {
namespace {

// The number after `key` in the "key: value" lines of `file`; -1 when absent.
long long ProcValue(const char* file, const char* key) {
  // The "e" mode letter (a glibc extension) opens the file close-on-exec, so programs started
  // meanwhile don't inherit it.
  FILE* f = std::fopen(file, "re");
  if (!f) return -1;
  long long value = -1;
  char line[256];
  const size_t key_len = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    // The key must be followed directly by ':'; strtoll skips the spaces, so "MemTotal:   16303452
    // kB" gives 16303452.
    if (std::strncmp(line, key, key_len) == 0 && line[key_len] == ':') {
      value = std::strtoll(line + key_len + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return value;
}

}  // namespace

MemoryStatus GetMemoryStatus() {
  MemoryStatus status;
  const long long total_kb = ProcValue("/proc/meminfo", "MemTotal");
  long long available_kb = ProcValue("/proc/meminfo", "MemAvailable");
  if (available_kb < 0) available_kb = ProcValue("/proc/meminfo", "MemFree");  // old kernels
  // Readings that make no sense leave the default status.
  if (total_kb <= 0 || available_kb < 0 || available_kb > total_kb) return status;
  status.available_bytes = static_cast<uint64_t>(available_kb) * 1024u;
  // Used share in percent: 16000000 kB total with 4000000 kB available gives 75.
  status.load = static_cast<int>((total_kb - available_kb) * 100 / total_kb);
  return status;
}

bool RunningUnderDebugger() { return ProcValue("/proc/self/status", "TracerPid") > 0; }

// Only when traced, because an untraced SIGTRAP would end the process.
void BreakIntoDebugger() {
  if (RunningUnderDebugger()) std::raise(SIGTRAP);
}

}  // namespace qv::platform::posix
