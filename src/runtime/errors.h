// Run-time errors: the one exception type that crosses procedure boundaries.
//
// Every error the system raises carries the platform's error number and its
// standard description, so the error kit can classify and explain it.
#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// The error numbers the system raises by name.
enum ErrorNumber : int {
  kErrInvalidCall = 5,        // Invalid procedure call or argument
  kErrOverflow = 6,           // Overflow
  kErrOutOfMemory = 7,        // Out of memory
  kErrSubscript = 9,          // Subscript out of range
  kErrDivisionByZero = 11,    // Division by zero
  kErrTypeMismatch = 13,      // Type mismatch
  kErrInternal = 51,          // Internal error
  kErrBadFileName = 52,       // Bad file name or number
  kErrFileNotFound = 53,      // File not found
  kErrDiskFull = 61,          // Disk full
  kErrDeviceUnavailable = 68, // Device unavailable
  kErrPermissionDenied = 70,  // Permission denied
  kErrDiskNotReady = 71,      // Disk not ready
  kErrPathFileAccess = 75,    // Path/File access error
  kErrPathNotFound = 76,      // Path not found
  kErrInvalidProperty = 380,  // Invalid property value
  kErrPrinter = 482,          // Printer error
};

// The platform's standard description of an error number; "Application-defined
// or object-defined error" for numbers it does not know.
std::string ErrorDescription(int number);

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(int number);
  RuntimeError(int number, std::string description);

  int number() const { return number_; }
  const std::string& description() const { return description_; }

 private:
  int number_;
  std::string description_;
};

// Throws RuntimeError(number) with the standard description.
[[noreturn]] void Raise(int number);

}  // namespace qv
