#include "platform/code_page.h"

#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wchar.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/ascii_case.h"
#include "platform/cp437.h"
#include "platform/file_lookup.h"

namespace orvel::platform {
namespace {

// Characters come out of iconv as UTF-32 in this byte order.
constexpr const char* UnicodeName = "UTF-32LE";

// An iconv conversion descriptor, closed when it goes.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (IsOpen()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as it can into `out` (starting the shift state
  // afresh), and puts out what the decoder holds back at its end; gives 0
  // when all of it was converted, else the errno value that stopped it
  // (EILSEQ, EINVAL or E2BIG). Both views move past what was done.
  int Convert(std::string_view& in, char*& out, std::size_t& out_left) const {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in_pointer = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    const std::size_t result = iconv(cd_, &in_pointer, &in_left, &out, &out_left);
    int error = result == static_cast<std::size_t>(-1) ? errno : 0;
    in.remove_prefix(in.size() - in_left);
    // Some decoders (code pages 1255 and 1258) hold a letter back in case a
    // combining mark follows; the text given is whole, so it comes out now.
    if (error != E2BIG &&
        iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1) &&
        error == 0) {
      error = errno;
    }
    return error;
  }

 private:
  iconv_t cd_;
};

char32_t ReadUtf32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<char32_t>(b[0]) | static_cast<char32_t>(b[1]) << 8 |
         static_cast<char32_t>(b[2]) << 16 | static_cast<char32_t>(b[3]) << 24;
}

// The character that stands for a byte the code page leaves undefined.
char32_t UndefinedByteCharacter(std::uint8_t byte) { return byte; }

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Macintosh Greek (code page 10006, language driver 0x98), which the C
// library's iconv lacks: the characters of the bytes 0x80 to 0xFF; the
// bytes below are ASCII.
constexpr const char* MacGreekName = "MAC-GREEK";
constexpr char16_t MacGreekHigh[128] = {
    0x00C4, 0x00B9, 0x00B2, 0x00C9, 0x00B3, 0x00D6, 0x00DC, 0x0385, 0x00E0, 0x00E2, 0x00E4, 0x0384,
    0x00A8, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00A3, 0x2122, 0x00EE, 0x00EF, 0x2022, 0x00BD,
    0x2030, 0x00F4, 0x00F6, 0x00A6, 0x20AC, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x0393, 0x0394, 0x0398,
    0x039B, 0x039E, 0x03A0, 0x00DF, 0x00AE, 0x00A9, 0x03A3, 0x03AA, 0x00A7, 0x2260, 0x00B0, 0x00B7,
    0x0391, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x0392, 0x0395, 0x0396, 0x0397, 0x0399, 0x039A, 0x039C,
    0x03A6, 0x03AB, 0x03A8, 0x03A9, 0x03AC, 0x039D, 0x00AC, 0x039F, 0x03A1, 0x2248, 0x03A4, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x03A5, 0x03A7, 0x0386, 0x0388, 0x0153, 0x2013, 0x2015, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x0389, 0x038A, 0x038C, 0x038E, 0x03AD, 0x03AE, 0x03AF, 0x03CC, 0x038F,
    0x03CD, 0x03B1, 0x03B2, 0x03C8, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03BE, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03CE, 0x03C1, 0x03C3, 0x03C4, 0x03B8, 0x03C9, 0x03C2,
    0x03C7, 0x03C5, 0x03B6, 0x03CA, 0x03CB, 0x0390, 0x03B0, 0x00AD};

// The iconv names of the numbered code pages that are not "CP" + number.
std::string NumberedCodePageName(std::string_view digits) {
  const long number = digits.size() > 6 ? -1 : std::stol(std::string(digits));
  if (number == 65001) return "UTF-8";
  if (number >= 28591 && number <= 28599) return "ISO-8859-" + std::to_string(number - 28590);
  if (number == 28605) return "ISO-8859-15";
  if (number == 10000) return "MACINTOSH";
  if (number == 10007) return "MAC-CYRILLIC";
  if (number == 10029) return "MAC-CENTRALEUROPE";
  if (number == 10006) return MacGreekName;
  return "CP" + std::string(digits);
}

}  // namespace

struct CodePage::Tables {
  std::string Name;
  bool MultiByte = false;
  // The character of each byte standing alone.
  std::array<char32_t, 256> Single{};
  // Single as UTF-8, for the exports of single-byte code pages.
  std::array<std::string, 256> SingleUtf8;
  ByteUtf8Table ByteUtf8{};
  // True when every byte below 0x80 is its own character, as in every code
  // page but a few: texts are then converted eight ASCII bytes at a time.
  bool AsciiSame = false;
  // Single-byte code pages: the byte of each character (the lowest byte when
  // several bytes give one character).
  std::unordered_map<char32_t, std::uint8_t> Bytes;
  // Multi-byte code pages: the stored bytes to UTF-32 and back.
  std::unique_ptr<Converter> Decoder;
  std::unique_ptr<Converter> Encoder;

  void FillUtf8() {
    AsciiSame = true;
    for (std::size_t b = 0; b < Single.size(); ++b) {
      SingleUtf8[b] = EncodeUtf8(Single[b]);
      ByteUtf8[b].Length = static_cast<std::uint8_t>(SingleUtf8[b].size());
      SingleUtf8[b].copy(ByteUtf8[b].Bytes.data(), ByteUtf8[b].Bytes.size());
      if (b < 0x80 && Single[b] != b) AsciiSame = false;
    }
    for (int b = 255; b >= 0; --b) Bytes[Single[b]] = static_cast<std::uint8_t>(b);
  }
};

CodePage::CodePage(std::shared_ptr<const Tables> tables) : tables_(std::move(tables)) {}

std::optional<CodePage> CodePage::Open(std::string_view name) {
  const std::string iconv_name = IconvCodePageName(name);
  // A "//" would pass iconv's error-handling suffixes.
  if (iconv_name.empty() || iconv_name.find('/') != std::string::npos) return std::nullopt;
  auto tables = std::make_shared<Tables>();
  tables->Name = iconv_name;
  if (iconv_name == MacGreekName) {
    for (int b = 0; b < 256; ++b) tables->Single[b] = b < 0x80 ? b : MacGreekHigh[b - 0x80];
    tables->FillUtf8();
    return CodePage(std::move(tables));
  }
  tables->Decoder = std::make_unique<Converter>(UnicodeName, iconv_name.c_str());
  tables->Encoder = std::make_unique<Converter>(iconv_name.c_str(), UnicodeName);
  if (!tables->Decoder->IsOpen() || !tables->Encoder->IsOpen()) return std::nullopt;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::string_view in(&byte, 1);
    std::array<char, 16> decoded{};
    char* out = decoded.data();
    std::size_t out_left = decoded.size();
    const int error = tables->Decoder->Convert(in, out, out_left);
    if (error == EINVAL) tables->MultiByte = true;
    tables->Single[b] = error == 0 && out_left + 4 <= decoded.size()
                            ? ReadUtf32(decoded.data())
                            : UndefinedByteCharacter(static_cast<std::uint8_t>(b));
  }
  tables->FillUtf8();
  return CodePage(std::move(tables));
}

const CodePage& CodePage::Console() {
  static const CodePage console = [] {
    // Built from the console's own table, so that tables in code page 437
    // convert exactly as the screen shows them, with or without iconv.
    auto tables = std::make_shared<Tables>();
    tables->Name = "CP437";
    for (int b = 0; b < 256; ++b)
      tables->Single[b] =
          b < 0x80 ? static_cast<char32_t>(b) : Cp437Glyph(static_cast<std::uint8_t>(b));
    tables->FillUtf8();
    return CodePage(std::move(tables));
  }();
  return console;
}

const std::string& CodePage::Name() const { return tables_->Name; }

std::string CodePage::ShownName() const {
  const std::string_view name = tables_->Name;
  if (StartsWith(name, "CP") && AllDigits(name.substr(2))) return std::string(name.substr(2));
  return tables_->Name;
}

bool CodePage::IsMultiByte() const { return tables_->MultiByte; }

std::string CodePage::ToUtf8(std::string_view stored) const {
  std::string utf8;
  AppendUtf8(utf8, stored);
  return utf8;
}

void CodePage::AppendUtf8(std::string& out, std::string_view stored) const {
  if (!tables_->MultiByte) {
    AppendSingleByteUtf8(out, stored);
    return;
  }
  std::vector<char> decoded(stored.size() * 4 + 16);
  while (!stored.empty()) {
    char* out_pointer = decoded.data();
    std::size_t out_left = decoded.size();
    const int error = tables_->Decoder->Convert(stored, out_pointer, out_left);
    for (const char* c = decoded.data(); c + 4 <= out_pointer; c += 4)
      out += EncodeUtf8(ReadUtf32(c));
    if (error == EILSEQ || error == EINVAL) {
      out += tables_->SingleUtf8[static_cast<std::uint8_t>(stored.front())];
      stored.remove_prefix(1);
    }
  }
}

void CodePage::AppendSingleByteUtf8(std::string& out, std::string_view stored) const {
  const auto& utf8 = tables_->ByteUtf8;
  const bool ascii_same = tables_->AsciiSame;
  // Runs of bytes that stand for themselves go over in one piece.
  const char* run = stored.data();
  const char* const end = run + stored.size();
  const char* at = run;
  while (at < end) {
    if (ascii_same) {
      constexpr std::uint64_t Highs = 0x8080808080808080;
      std::uint64_t word = 0;
      while (end - at >= 8 && (std::memcpy(&word, at, sizeof word), (word & Highs) == 0)) at += 8;
      while (at < end && static_cast<unsigned char>(*at) < 0x80) ++at;
      if (at == end) break;
    }
    const auto& sequence = utf8[static_cast<std::uint8_t>(*at)];
    if (sequence.Length == 1 && sequence.Bytes[0] == *at) {
      ++at;
      continue;
    }
    out.append(run, at);
    out.append(sequence.Bytes.data(), sequence.Length);
    run = ++at;
  }
  out.append(run, end);
}

const CodePage::ByteUtf8Table* CodePage::SingleByteUtf8() const {
  return tables_->MultiByte ? nullptr : &tables_->ByteUtf8;
}

std::vector<CodePage::Character> CodePage::Characters(std::string_view stored) const {
  std::vector<Character> characters;
  if (!tables_->MultiByte) {
    for (const char c : stored)
      characters.push_back({tables_->Single[static_cast<std::uint8_t>(c)], 1});
    return characters;
  }
  while (!stored.empty()) {
    // The shortest start of the text that makes a whole character.
    const std::size_t longest = std::min<std::size_t>(4, stored.size());
    std::size_t length = 0;
    for (std::size_t tried = 1; tried <= longest && length == 0; ++tried) {
      std::string_view in = stored.substr(0, tried);
      std::array<char, 16> decoded{};
      char* out = decoded.data();
      std::size_t out_left = decoded.size();
      const int error = tables_->Decoder->Convert(in, out, out_left);
      if (error == EINVAL) {
        if (tried == stored.size()) return characters;  // cut off at the end of the text
        continue;
      }
      if (error != 0 || out == decoded.data()) break;
      characters.push_back({ReadUtf32(decoded.data()), static_cast<std::uint8_t>(tried)});
      // A sequence that gives several characters (a letter and its accent)
      // shows them all in its place.
      for (const char* c = decoded.data() + 4; c + 4 <= out; c += 4)
        characters.push_back({ReadUtf32(c), 0});
      length = tried;
    }
    if (length == 0) {
      characters.push_back({tables_->Single[static_cast<std::uint8_t>(stored.front())], 1});
      length = 1;
    }
    stored.remove_prefix(length);
  }
  return characters;
}

char32_t CodePage::CharacterOf(std::uint8_t byte) const { return tables_->Single[byte]; }

std::optional<std::string> CodePage::Encode(char32_t code_point) const {
  if (!tables_->MultiByte) {
    const auto found = tables_->Bytes.find(code_point);
    if (found == tables_->Bytes.end()) return std::nullopt;
    return std::string(1, static_cast<char>(found->second));
  }
  const std::array<char, 4> utf32 = {
      static_cast<char>(code_point & 0xFF), static_cast<char>((code_point >> 8) & 0xFF),
      static_cast<char>((code_point >> 16) & 0xFF), static_cast<char>((code_point >> 24) & 0xFF)};
  std::string_view in(utf32.data(), utf32.size());
  std::array<char, 16> encoded{};
  char* out = encoded.data();
  std::size_t out_left = encoded.size();
  if (tables_->Encoder->Convert(in, out, out_left) != 0 || out == encoded.data())
    return std::nullopt;
  return std::string(encoded.data(), out);
}

int DisplayWidth(char32_t code_point) {
  if (code_point < 0x1100) return 1;
  // The C library knows the widths under a UTF-8 locale, whatever locale the
  // program runs in.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return 1;
  const locale_t previous = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(code_point));
  uselocale(previous);
  return width == 2 ? 2 : 1;
}

std::string IconvCodePageName(std::string_view name) {
  const std::string upper = UpperAscii(Trimmed(name));
  std::string_view rest = upper;
  for (const std::string_view prefix : {"ANSI ", "OEM "}) {
    if (StartsWith(rest, prefix)) rest = Trimmed(rest.substr(prefix.size()));
  }
  if (rest == "UTF8") return "UTF-8";
  if (StartsWith(rest, "8859")) {
    rest.remove_prefix(4);
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '_')) rest.remove_prefix(1);
    return "ISO-8859-" + std::string(rest);
  }
  if (AllDigits(rest)) return NumberedCodePageName(rest);
  return std::string(rest);
}

namespace {

// The .cpg file beside the table, opened for reading: -1 when there is none,
// it cannot be opened, or it is no regular file (a FIFO, a device), with the
// reason in `problem`. A FIFO is opened without waiting for a writer.
int OpenCodePageFile(const std::string& table_file_name, std::string& problem) {
  const std::string path = ResolveFileName(table_file_name + ".cpg");
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    problem = "not a regular file";
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::string> ReadCodePageFile(const std::string& table_file_name) {
  std::string problem;
  const int fd = OpenCodePageFile(table_file_name, problem);
  if (fd < 0) return std::nullopt;
  std::string line;
  // A code page name is short; a large file is no .cpg of the convention.
  char buffer[256];
  ssize_t got = 0;
  while (line.size() < sizeof buffer && line.find('\n') == std::string::npos &&
         (got = ::read(fd, buffer, sizeof buffer - line.size())) > 0) {
    line.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (got < 0) return std::nullopt;
  return line.substr(0, line.find('\n'));
}

std::string CodePageFileProblem(const std::string& table_file_name) {
  std::string problem;
  const int fd = OpenCodePageFile(table_file_name, problem);
  if (fd < 0) return problem;
  char byte = 0;
  const bool readable = ::read(fd, &byte, 1) >= 0;
  problem = readable ? "" : std::strerror(errno);
  ::close(fd);
  return problem;
}

}  // namespace orvel::platform
