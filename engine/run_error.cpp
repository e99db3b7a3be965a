#include "engine/run_error.h"

#include <utility>

namespace orvel {
namespace {

std::string ComposeMessage(int code, const std::string& file, const std::string& detail) {
  std::string message = "run-time error " + std::to_string(code) + ": " + RunErrorText(code);
  if (!file.empty()) message += ": " + file;
  if (!detail.empty()) message += ": " + detail;
  return message;
}

}  // namespace

RunError::RunError(int code, std::int32_t context, std::string file, std::string detail)
    : code_(code),
      context_(context),
      file_(std::move(file)),
      detail_(std::move(detail)),
      message_(ComposeMessage(code_, file_, detail_)) {}

std::string RunErrorText(int code) {
  switch (code) {
    case 2:
      return "file not found";
    case 4:
      return "too many open files";
    case 5:
      return "file access denied";
    case 33:
      return "lock violation";
    case 100:
      return "disk read error";
    case 101:
      return "disk write error";
    case 213:
      return "list index out of range";
    case 1001:
      return "not a dBase table";
    case 1002:
      return "bad record number";
    case 1003:
      return "no such field";
    case 1004:
      return "wrong field type";
    case 1005:
      return "bad memo block";
    case 1006:
      return "key expression names no field";
    case 1008:
      return "no table selected";
    default:
      return "unknown error";
  }
}

int RunErrorExitStatus(int code) {
  const int status = code & 0xFF;
  // A run-time error never ends the program with the status of success.
  return status == 0 ? 255 : status;
}

void EndWithRunError(int code, std::int32_t context, std::string file, std::string detail) {
  throw RunError(code, context, std::move(file), std::move(detail));
}

}  // namespace orvel
