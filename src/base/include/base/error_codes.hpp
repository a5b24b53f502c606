// SPDX-License-Identifier: MIT
#pragma once
// The program's error numbers, in one table: each number's name in the
// code, its name in the stop line, and what it means in plain words. The
// error trap, the command line's failure line, the print-queue helper and
// the README's error table all take them from here.

#include <array>
#include <cstdint>
#include <string_view>

namespace base {

// Every error that reaches the trap has a number from 1 to 255; the ones
// below are those the program raises. Numbers of 256 and above are
// internal conditions that never enter the trap.
enum class ErrorCode : std::int16_t {
  None = 0,
  ReturnWithoutRoutine = 3,  // a resume with no routine to go back from
  IllegalFunctionCall = 5,   // a bad argument to a text or console service
  OutOfTextSpace = 14,
  TextTooComplex = 16,
  DeviceTimeout = 24,  // the printer is not ready
  DeviceFault = 25,    // the printer reports a write fault
  OutOfPaper = 27,
  BadFileNumber = 52,  // the stream is not open
  FileNotFound = 53,
  FileAlreadyOpen = 55,  // the stream is still open from a job cut short
  DeviceIoError = 57,
  DiskFull = 61,
  InputPastEnd = 62,  // redirected input ended inside a line entry
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
  StopCondition = 256,  // the quit after an error report
};

constexpr int number(ErrorCode code) { return static_cast<int>(code); }
// The code of a number, named or not: the trap reports any number.
constexpr ErrorCode error_code(int number) { return static_cast<ErrorCode>(number); }

struct ErrorInfo {
  ErrorCode code;
  std::string_view name;     // as the stop line names it: "Device timeout"
  std::string_view meaning;  // in plain words, for a message: "printer not ready"
  // A failure a user can meet: the printer stream's and the line entry's.
  // The others stand for faults of the program itself, or for devices a
  // Linux system does not have. The README's error table lists these.
  bool met_in_use = false;
};

inline constexpr std::array<ErrorInfo, 22> kErrors = {{
    {ErrorCode::ReturnWithoutRoutine, "Return without routine", "return without routine"},
    {ErrorCode::IllegalFunctionCall, "Illegal function call", "illegal function call"},
    {ErrorCode::OutOfTextSpace, "Out of text space", "out of text space"},
    {ErrorCode::TextTooComplex, "Text expression too complex", "text expression too complex"},
    {ErrorCode::DeviceTimeout, "Device timeout", "printer not ready", true},
    {ErrorCode::DeviceFault, "Device fault", "write fault", true},
    {ErrorCode::OutOfPaper, "Out of paper", "out of paper", true},
    {ErrorCode::BadFileNumber, "Bad file number", "stream not open", true},
    {ErrorCode::FileNotFound, "File not found", "file not found", true},
    {ErrorCode::FileAlreadyOpen, "File already open", "stream already open"},
    {ErrorCode::DeviceIoError, "Device I/O error", "device I/O error", true},
    {ErrorCode::DiskFull, "Disk full", "disk full", true},
    {ErrorCode::InputPastEnd, "Input past end", "input past end", true},
    {ErrorCode::BadFileName, "Bad file name", "bad file name"},
    {ErrorCode::TooManyFiles, "Too many files", "too many files", true},
    {ErrorCode::DeviceUnavailable, "Device unavailable", "device unavailable", true},
    {ErrorCode::PermissionDenied, "Permission denied", "permission denied", true},
    {ErrorCode::DiskNotReady, "Disk not ready", "disk not ready"},
    {ErrorCode::DiskMediaError, "Disk media error", "disk media error"},
    {ErrorCode::PathFileAccessError, "Path/File access error", "path or file access error", true},
    {ErrorCode::PathNotFound, "Path not found", "path not found", true},
    {ErrorCode::StopCondition, "Program stopped", "program stopped"},
}};

// The table's entry for the code, or nullptr for a number it does not name.
constexpr const ErrorInfo* find_error(ErrorCode code) {
  for (const ErrorInfo& info : kErrors)
    if (info.code == code) return &info;
  return nullptr;
}

}  // namespace base
