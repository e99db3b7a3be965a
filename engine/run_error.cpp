/*
 * Moves a run-time error between its forms: number, exception, message line and exit status.
 * EndWithRunError throws a RunError, whose constructor builds the whole message through
 * ComposeMessage and RunErrorText, so what() later only hands out a stored string. AsRunError goes
 * the other way, from a caught exception of unknown type back to a RunError.
 */
#include "engine/run_error.h"

#include <utility>

#include "platform/posix_file.h"

namespace orvel {
namespace {

std::string ComposeMessage(int code, const std::string& file, const std::string& detail) {
  std::string message = "run-time error " + std::to_string(code) + ": " + RunErrorText(code);
  if (!file.empty()) message += ": " + file;
  if (!detail.empty()) message += ": " + detail;
  return message;
}

}  // namespace

// The message is composed from the members, because the parameters file and detail have been moved
// from by then. This needs message_ to stay the last member in the class: members are initialized
// in the order of their declaration.
RunError::RunError(int code, std::int32_t context, std::string file, std::string detail)
    : code_(code),
      context_(context),
      file_(std::move(file)),
      detail_(std::move(detail)),
      message_(ComposeMessage(code_, file_, detail_)) {}

std::optional<RunError> AsRunError(const std::exception_ptr& error) {
  try {
    // Throwing again is how the type behind an exception_ptr is found out; error must not be null.
    std::rethrow_exception(error);
  } catch (const RunError& run_error) {
    return run_error;
  } catch (const std::bad_alloc&) {
    return RunError(HeapOverflow, 0, {});
  } catch (...) {
    return std::nullopt;
  }
}

std::string RunErrorText(int code) {
  switch (code) {
    case platform::FileNotFound:
      return "file not found";
    case platform::TooManyOpenFiles:
      return "too many open files";
    case platform::AccessDenied:
      return "file access denied";
    case platform::LockViolation:
      return "lock violation";
    case platform::DiskReadError:
      return "disk read error";
    case platform::DiskWriteError:
      return "disk write error";
    case HeapOverflow:
      return "heap overflow";
    case ListIndexOutOfRange:
      return "list index out of range";
    case NotADbaseTable:
      return "not a dBase table";
    case BadRecordNumber:
      return "bad record number";
    case NoSuchField:
      return "no such field";
    case WrongFieldType:
      return "wrong field type";
    case BadMemoBlock:
      return "bad memo block";
    case NoSuchKeyField:
      return "key expression names no field";
    case NoTableSelected:
      return "no table selected";
    default:
      return "unknown error";
  }
}

int RunErrorExitStatus(int code) {
  // Code 1001 gives 233 (1001 - 3 * 256); a code such as 256 would give 0 and becomes 255.
  const int status = code & 0xFF;
  // A run-time error never ends the program with the status of success.
  return status == 0 ? 255 : status;
}

void EndWithRunError(int code, std::int32_t context, std::string file, std::string detail) {
  throw RunError(code, context, std::move(file), std::move(detail));
}

}  // namespace orvel
