#pragma once

// A run-time error: the one way the engine ends the program. Carries the
// run-time error number (a system code such as 2 or 5, or an engine code from
// 1001 up), the context naming the operation that reported it, and the file
// concerned. Thrown by the error hook and by EndWithRunError; only main (or a
// test) catches it.

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace orvel {

// The run-time error numbers of the engine's own failures. The system's codes
// of file failures (2 file not found, 4 too many open files, 5 access denied,
// 33 lock violation, 100 disk read error, 101 disk write error) are named in
// platform/posix_file.h and serve as run-time error numbers unchanged.
// An allocation that failed (std::bad_alloc), wherever it happened.
constexpr int HeapOverflow = 203;
constexpr int ListIndexOutOfRange = 213;
constexpr int NotADbaseTable = 1001;
constexpr int BadRecordNumber = 1002;
constexpr int NoSuchField = 1003;
constexpr int WrongFieldType = 1004;
constexpr int BadMemoBlock = 1005;
constexpr int NoSuchKeyField = 1006;
constexpr int NoTableSelected = 1008;

class RunError : public std::exception {
 public:
  RunError(int code, std::int32_t context, std::string file, std::string detail = {});

  int Code() const { return code_; }
  std::int32_t Context() const { return context_; }
  const std::string& File() const { return file_; }
  // Extra words, such as the system's own text of an operating-system failure.
  const std::string& Detail() const { return detail_; }

  // One line: "run-time error 1001: not a dBase table: data/x.dbf", with the
  // detail after the file when there is one.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int code_;
  std::int32_t context_;
  std::string file_;
  std::string detail_;
  std::string message_;
};

// The plain text of a run-time error number ("file not found", "not a dBase
// table" ...); "unknown error" for a number without one.
std::string RunErrorText(int code);

// The exit status of a program ended by run-time error `code`: its low 8 bits.
int RunErrorExitStatus(int code);

// The run-time error that ended a program by `error`: a RunError as it is,
// a failed allocation (std::bad_alloc) as HeapOverflow; nothing for any other
// exception.
std::optional<RunError> AsRunError(const std::exception_ptr& error);

// Ends the program with run-time error `code` by throwing RunError.
[[noreturn]] void EndWithRunError(int code, std::int32_t context = 0, std::string file = {},
                                  std::string detail = {});

}  // namespace orvel
