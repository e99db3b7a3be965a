#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <streambuf>
#include <vector>

namespace orvel::platform {
namespace {

SystemError WriteFailure(int errno_value) {
  return {SystemCode(errno_value, IoDirection::Write), errno_value};
}

// True when `path` is an existing regular file that this process may not
// write; `status` then holds its status.
bool IsReadOnlyFile(const std::string& path, struct stat& status) {
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), W_OK) != 0;
}

// Gives an existing regular file that this process may not write its
// owner's write permission.
void MakeWritable(const std::string& path) {
  struct stat status {};
  if (IsReadOnlyFile(path, status)) ::chmod(path.c_str(), status.st_mode | S_IWUSR);
}

}  // namespace

// The stream's buffer: bytes gather here and go to the descriptor when it is
// full, on a flush and on close. After a failure every further write fails.
class OutputFile::Buffer : public std::streambuf {
 public:
  Buffer() : bytes_(BufferSize) { Reset(); }

  void Attach(int descriptor, bool owned) {
    descriptor_ = descriptor;
    owned_ = owned;
    error_ = {};
    Reset();
  }

  SystemError Error() const { return error_; }

  SystemError Close() {
    Drain();
    if (owned_ && descriptor_ >= 0 && ::close(descriptor_) != 0 && errno != EINTR && !error_) {
      error_ = WriteFailure(errno);
    }
    descriptor_ = -1;
    owned_ = false;
    return error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    // A piece at least as large as the buffer goes out directly.
    if (count < static_cast<std::streamsize>(bytes_.size())) {
      return std::streambuf::xsputn(bytes, count);
    }
    if (!Drain() || !WriteAll(bytes, static_cast<std::size_t>(count))) return 0;
    return count;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  static constexpr std::size_t BufferSize = 1 << 16;

  void Reset() { setp(bytes_.data(), bytes_.data() + bytes_.size()); }

  // Writes what the buffer holds; false after a failure, now or before.
  bool Drain() {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    Reset();
    return WriteAll(bytes_.data(), pending);
  }

  bool WriteAll(const char* bytes, std::size_t count) {
    if (error_) return false;
    if (descriptor_ < 0 && count > 0) {
      error_ = WriteFailure(EBADF);
      errno = EBADF;
      return false;
    }
    while (count > 0) {
      const ssize_t written = ::write(descriptor_, bytes, count);
      if (written < 0) {
        if (errno == EINTR) continue;
        error_ = WriteFailure(errno);
        return false;
      }
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
    return true;
  }

  std::vector<char> bytes_;
  int descriptor_ = -1;
  bool owned_ = false;
  SystemError error_;
};

OutputFile::OutputFile() : buffer_(std::make_unique<Buffer>()), stream_(buffer_.get()) {}

OutputFile::~OutputFile() { buffer_->Close(); }

SystemError OutputFile::Create(const std::string& path, bool make_writable) {
  buffer_->Close();
  stream_.clear();
  replacing_ = false;
  if (make_writable) MakeWritable(path);
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return WriteFailure(errno);
  buffer_->Attach(descriptor, true);
  return {};
}

SystemError OutputFile::Replace(const std::string& path, ReadOnlyFile read_only) {
  buffer_->Close();
  stream_.clear();
  replacing_ = false;
  struct stat status {};
  if (read_only == ReadOnlyFile::Refuse && IsReadOnlyFile(path, status)) {
    return WriteFailure(EACCES);
  }
  if (read_only == ReadOnlyFile::MakeWritable) MakeWritable(path);
  if (const auto error = replacement_.Open(path)) return error;
  replacing_ = true;
  buffer_->Attach(replacement_.ReleaseDescriptor(), true);
  return {};
}

void OutputFile::UseStandardOutput() {
  buffer_->Close();
  stream_.clear();
  replacing_ = false;
  buffer_->Attach(STDOUT_FILENO, false);
}

SystemError OutputFile::Error() const { return buffer_->Error(); }

SystemError OutputFile::Close() {
  const SystemError error = buffer_->Close();
  if (!replacing_) return error;
  replacing_ = false;
  // A failed version never takes the previous file's place.
  if (error) return error;
  return replacement_.Commit();
}

}  // namespace orvel::platform
