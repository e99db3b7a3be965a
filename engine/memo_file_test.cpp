// Memo files over real files: reading and wrapping, the ends of texts and of
// files, writing with block reuse and the dBase IV free chain, locks and
// read-only files, and files exchanged with other programs (python3-dbf
// writes dBase III memo files; python3-dbfread reads what we write).

#include "engine/memo_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/dbase3_memo.h"
#include "engine/dbase4_memo.h"
#include "engine/dbf_format.h"
#include "engine/foxpro_memo.h"
#include "engine/table_slots.h"
#include "platform/posix_file.h"
#include "platform/signals.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/lock_holder.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::engine {
namespace {

using namespace std::string_literals;

using testkit::ReadFileBytes;
using testkit::RunErrorOf;
using testkit::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t H = HardLineEnd;
constexpr std::uint8_t S = SoftLineEnd;

struct Line {
  std::string Text;
  std::uint8_t Mark;
  friend bool operator==(const Line&, const Line&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Line& line) {
    return out << "{\"" << line.Text << "\", " << (line.Mark == H ? "hard" : "soft") << "}";
  }
};

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Little32(std::uint32_t value) {
  std::string bytes(4, '\0');
  WriteUint32(reinterpret_cast<std::uint8_t*>(bytes.data()), value);
  return bytes;
}

// Block 0 with `first` at offset 0 and `second` at offset 4.
std::string HeaderBlock(std::uint32_t first, std::uint32_t second = 0) {
  return (Little32(first) + Little32(second)).append(MemoBlockSize - 8, '\0');
}

// `text` followed by zeros to the end of its last block.
std::string Padded(std::string text) {
  text.resize((text.size() + MemoBlockSize - 1) / MemoBlockSize * MemoBlockSize, '\0');
  return text;
}

// A dBase IV memo: its block header and its text.
std::string Dbase4Text(const std::string& text, std::uint32_t length, std::uint16_t offset = 8) {
  std::string block = "\xFF\xFF";
  block += static_cast<char>(offset & 0xFF);
  block += static_cast<char>(offset >> 8);
  return block + Little32(length) + text;
}
std::string Dbase4Text(const std::string& text) {
  return Dbase4Text(text, static_cast<std::uint32_t>(text.size() + 8));
}

std::vector<Line> LinesOf(MemoFile& memo) {
  std::vector<Line> lines;
  for (std::int32_t i = 0; i < memo.LineCount(); ++i) {
    std::string text = memo.GetLine(i);
    lines.push_back({std::move(text), memo.LineBreakMark()});
  }
  return lines;
}

// The text the lines came from: soft-wrapped lines join with nothing, a hard
// line end is CR LF.
std::string Rejoined(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) text += line.Text + (line.Mark == H ? "\r\n" : "");
  return text;
}

// A text of `words` pseudo-random words: short and long words, hyphenated
// ones, a few longer than a line, a line end every now and then and a few
// empty lines. No 0x8D and no 0x1A, so that every byte comes back in the lines.
std::string LongText(int words, unsigned seed) {
  std::string text;
  for (int i = 0; i < words; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned r = (seed >> 16) & 0x7FFF;
    std::string word(1 + r % 12, static_cast<char>('a' + r % 26));
    if (r % 17 == 0) word += "-" + word;
    if (r % 211 == 0) word.assign(100 + r % 50, 'W');
    text += word;
    if (r % 23 == 0) {
      text += "\r\n";
      if (r % 3 == 0) text += "\r\n";
    } else {
      text += ' ';
    }
  }
  return text + "end\r\n";
}

// No line is longer than the width, except by one blank or "-" kept at its end.
void ExpectLinesFit(const std::vector<Line>& lines, std::size_t width) {
  for (const Line& line : lines) {
    ASSERT_LE(line.Text.size(), width + 1) << line;
    if (line.Text.size() == width + 1) {
      ASSERT_TRUE(line.Text.back() == ' ' || line.Text.back() == '-') << line;
    }
  }
}

class MemoFileTest : public testkit::EngineFixture {
 protected:
  void TearDown() override {
    platform::LockWaitMilliseconds = saved_lock_wait_;
    EngineFixture::TearDown();
  }

  std::string TablePath(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path MemoPath(const std::string& name) const { return dir_ / (name + ".DBT"); }

  // Writes the memo file of table `name` and opens it as a memo object of type M.
  template <class M>
  std::unique_ptr<M> Open(const std::string& name, const std::string& bytes) {
    WriteFileBytes(MemoPath(name), ToBytes(bytes));
    auto memo = std::make_unique<M>(TablePath(name));
    memo->OpenMemo();
    return memo;
  }

  // Runs `script` with the system's Python 3 in the test's directory and
  // gives what it printed. A failing script fails the test.
  std::string RunPython(const std::string& script) const {
    const auto script_path = dir_ / "script.py";
    const auto output_path = dir_ / "output.txt";
    std::ofstream(script_path) << script;
    const std::string command = "cd '" + dir_.Path().string() + "' && /usr/bin/python3 " +
                                script_path.string() + " > " + output_path.string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream output;
    output << std::ifstream(output_path).rdbuf();
    EXPECT_EQ(status, 0) << output.str();
    return output.str();
  }

  testkit::TempDir dir_;
  int saved_lock_wait_ = platform::LockWaitMilliseconds;
};

TEST_F(MemoFileTest, ReadsDbase3TextsIntoLines) {
  struct Case {
    const char* what;
    std::string text;  // from offset 0 of block 1; the file ends where it ends
    std::int32_t width;
    std::vector<Line> lines;
  };
  const std::string hundred(100, 'a');
  const std::string hyphen_text = std::string(60, 'x') + "-" + std::string(20, 'y') + "\x1A";
  const Case cases[] = {
      {"letters", "ABC\x1A", 70, {{"ABC", H}}},
      {"a final line end adds no line", "ABC\r\n\x1A\x1A", 70, {{"ABC", H}}},
      {"empty lines", "\r\n\r\n\x1A", 70, {{"", H}, {"", H}}},
      {"only the first 0x1A counts",
       "AB\x1A"
       "CD\x1A",
       70,
       {{"AB", H}}},
      {"a lone line feed is ignored", "A\nB\x1A", 70, {{"AB", H}}},
      {"0x8D joins with a blank", "ABC\x8D\nDEF\x1A", 70, {{"ABC DEF", H}}},
      {"0x8D after a blank adds none", "ABC \x8D\nDEF\x1A", 70, {{"ABC DEF", H}}},
      {"0x8D after a hyphen adds none", "ABC-\x8D\nDEF\x1A", 70, {{"ABC-DEF", H}}},
      {"0x8D at the start of a line adds none", "\x8D\nABC\x1A", 70, {{"ABC", H}}},
      {"a word longer than the width is cut",
       hundred + "\x1A",
       70,
       {{std::string(70, 'a'), S}, {std::string(30, 'a'), H}}},
      {"a hyphen at the wrapping point",
       hyphen_text,
       70,
       {{std::string(60, 'x') + "-", S}, {std::string(20, 'y'), H}}},
      {"wrapped lines keep their blank",
       "one two three\x1A",
       5,
       {{"one ", S}, {"two ", S}, {"three", H}}},
      {"a blank just past the width stays on the line",
       "abcde fgh\x1A",
       5,
       {{"abcde ", S}, {"fgh", H}}},
      {"no 0x1A before the end of the file", "ABC\r\nDEF", 70, {{"ABC", H}, {"DEF", H}}},
      {"bytes above 0x7F are text", "\x81\xE9\xFF\x1A", 70, {{"\x81\xE9\xFF", H}}},
  };
  for (const auto& c : cases) {
    auto memo = Open<Dbase3Memo>("T", HeaderBlock(9) + c.text);
    memo->SetLineWidth(c.width);
    memo->ReadMemo(1);
    EXPECT_EQ(LinesOf(*memo), c.lines) << c.what;
    EXPECT_EQ(memo->StartBlock(), 1) << c.what;
  }
}

TEST_F(MemoFileTest, LongMemosReadWholeOrOnlyTheirFirstLineAndStopForASignal) {
  // 400,000 empty lines and 1 MB of one unbroken word without an end mark.
  std::string empty_lines;
  for (int i = 0; i < 400000; ++i) empty_lines += "\r\n";
  const std::string unbroken(1 << 20, 'w');
  for (const auto& [text, line_count] :
       {std::pair{empty_lines + "\x1A", 400000}, std::pair{unbroken, (1 << 20) / 70 + 1}}) {
    auto memo = Open<Dbase3Memo>("T", HeaderBlock(9) + text);
    memo->ReadMemo(1);
    EXPECT_EQ(memo->LineCount(), line_count);
    memo->ReadFirstLines(1, 1);
    EXPECT_GE(memo->LineCount(), 1);
    EXPECT_LE(memo->LineCount(), MemoBlockSize / 2);  // the first block only
    EXPECT_EQ(memo->BlockCount(), 1);
    EXPECT_EQ(memo->GetLine(0), text.substr(0, text[0] == 'w' ? 70 : 0));

    platform::NoteSignal(SIGTERM);
    bool terminated = false;
    try {
      memo->ReadMemo(1);
    } catch (const platform::Terminated& signal) {
      terminated = signal.Signal == SIGTERM;
    }
    platform::NoteSignal(0);
    EXPECT_TRUE(terminated);
  }
}

TEST_F(MemoFileTest, ReadsDbase4TextsIntoLines) {
  struct Case {
    const char* what;
    std::string block;  // block 1; the file ends where it ends
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"length 8 holds no text", Padded(Dbase4Text("", 8)), {}},
      {"length 13 holds HELLO", Padded(Dbase4Text("HELLO")), {{"HELLO", H}}},
      {"the length ends the text",
       Padded(Dbase4Text("HELLO\r\nWORLD", 16)),
       {{"HELLO", H}, {"W", H}}},
      {"lines", Padded(Dbase4Text("HELLO\r\nWORLD\r\n")), {{"HELLO", H}, {"WORLD", H}}},
      // Writers store pictures and other data in memo fields: inside the
      // length 0x1A is a character; only end marks at its very end are left out.
      {"0x1A inside the length is text",
       Padded(Dbase4Text("AB\x1A"
                         "CD")),
       {{"AB\x1A"
         "CD",
         H}}},
      {"end marks at the end of the length", Padded(Dbase4Text("ABC\r\n\x1A\x1A")), {{"ABC", H}}},
      {"only end marks", Padded(Dbase4Text("\x1A\x1A")), {}},
      {"a length that ends before the text ends at 0x1A",
       Padded(Dbase4Text("AB\x1A"
                         "CD",
                         4)),
       {{"AB", H}}},
      {"a length past the end of the file", Dbase4Text("ABC\r\nDE", 5000), {{"ABC", H}, {"DE", H}}},
      {"the text starts at the offset", Padded(Dbase4Text("..HELLO", 15, 10)), {{"HELLO", H}}},
  };
  for (const auto& c : cases) {
    auto memo = Open<Dbase4Memo>("T", HeaderBlock(2) + c.block);
    memo->ReadMemo(1);
    EXPECT_EQ(LinesOf(*memo), c.lines) << c.what;
  }
}

TEST_F(MemoFileTest, NoLinesWithoutAMemoAtTheBlock) {
  auto dbase3 = Open<Dbase3Memo>("T3", HeaderBlock(2) + Padded("ABC\x1A"));
  auto dbase4 = Open<Dbase4Memo>("T4", HeaderBlock(2) + Padded(Dbase4Text("ABC")));
  for (MemoFile* memo :
       {static_cast<MemoFile*>(dbase3.get()), static_cast<MemoFile*>(dbase4.get())}) {
    memo->ReadMemo(1);
    ASSERT_EQ(memo->LineCount(), 1);
    for (std::int32_t block : {0, -1, 2, 1000000, 2147483647}) {
      memo->ReadMemo(block);
      EXPECT_EQ(memo->LineCount(), 0) << block;  // the lines read before are gone too
    }
  }
  // A device, whose reads never come back short, is no memo file.
  std::filesystem::create_symlink("/dev/zero", MemoPath("TZ"));
  Dbase3Memo zero(TablePath("TZ"));
  const auto refused = RunErrorOf([&] { zero.OpenMemo(); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Code(), 5);
  EXPECT_EQ(refused->Detail(), "not a regular file");
  // A dBase IV block header cut off by the end of the file holds no text.
  auto cut = Open<Dbase4Memo>("T5", HeaderBlock(2) + Dbase4Text("ABC").substr(0, 6));
  cut->ReadMemo(1);
  EXPECT_EQ(cut->LineCount(), 0);
}

TEST_F(MemoFileTest, Dbase4BlockWithoutItsMarkEndsTheProgramWith1005) {
  auto memo =
      Open<Dbase4Memo>("T", HeaderBlock(2) + Padded("\xFE\xFF\x08\x00\x0D\x00\x00\x00HELLO"));
  const auto error = RunErrorOf([&] { memo->ReadMemo(1); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), 1005);
  EXPECT_EQ(error->Context(), 6199);
}

TEST_F(MemoFileTest, FindingTheMemoFile) {
  // Not there: run-time error 2 at construction, without the error hook.
  testkit::ErrorRecorder recorder;
  const auto missing = RunErrorOf([&] { Dbase3Memo memo(TablePath("NONE")); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Code(), 2);
  EXPECT_EQ(missing->Context(), 6101);
  EXPECT_TRUE(recorder.Errors().empty());
  EXPECT_EQ(OpenFilesList().Count(), 0);
  EXPECT_FALSE(MemoFileExists(TablePath("NONE")));

  // A name in another case is found.
  WriteFileBytes(dir_ / "people.dbt", ToBytes(HeaderBlock(2) + "ABC\x1A"));
  EXPECT_TRUE(MemoFileExists(TablePath("people")));
  Dbase3Memo memo(TablePath("people"));
  EXPECT_EQ(memo.MemoState(), MemoClosed);
  memo.OpenMemo();
  EXPECT_EQ(memo.MemoState(), MemoOpen);
  memo.ReadMemo(1);
  EXPECT_EQ(LinesOf(memo), (std::vector<Line>{{"ABC", H}}));
  memo.CloseFile();
  EXPECT_EQ(memo.MemoState(), MemoClosed);
  EXPECT_EQ(memo.LineCount(), 0);

  // The variant follows the version byte.
  EXPECT_TRUE(dynamic_cast<Dbase3Memo*>(NewMemoFile(TablePath("people"), 0x83).get()));
  EXPECT_TRUE(dynamic_cast<Dbase4Memo*>(NewMemoFile(TablePath("people"), 0x8B).get()));
  EXPECT_TRUE(dynamic_cast<Dbase4Memo*>(NewMemoFile(TablePath("people"), 0x8C).get()));
  EXPECT_EQ(NewMemoFile(TablePath("people"), 0x03), nullptr);
  EXPECT_EQ(NewMemoFile(TablePath("people"), 0x04), nullptr);
  // The FoxPro versions keep their memos in a ".FPT" file.
  EXPECT_EQ(MemoExtensionFor(TablePath("people"), ".dbf", 0xF5), ".fpt");
  EXPECT_EQ(MemoExtensionFor(TablePath("people"), ".DBF", 0x30), ".FPT");
  // Without an extension the name's capitals decide, for the FoxPro file too.
  EXPECT_EQ(MemoExtensionFor(TablePath("People"), "", 0xF5), ".FPT");
  EXPECT_EQ(MemoExtensionFor(TablePath("people"), "", 0x30), ".fpt");
  EXPECT_FALSE(MemoFileExists(TablePath("people"), ".fpt"));
  WriteFileBytes(dir_ / "people.fpt", std::vector<std::uint8_t>(512, 0));
  EXPECT_TRUE(MemoFileExists(TablePath("people"), ".FPT"));
  EXPECT_TRUE(dynamic_cast<FoxProMemo*>(NewMemoFile(TablePath("people"), 0xF5).get()));
  EXPECT_TRUE(dynamic_cast<FoxProMemo*>(NewMemoFile(TablePath("people"), 0x30).get()));
}

TEST_F(MemoFileTest, ReadsMemosThatPythonDbfWrote) {
  // The texts go to python3-dbf as files, so that every byte is the same.
  const std::vector<std::string> texts = {"Hello\r\nWorld  \r\n",
                                          LongText(8000, 7),
                                          "",
                                          "tail blanks   ",
                                          std::string(1200, 'z') + "\r\n" + std::string(3, 'q'),
                                          LongText(300, 11)};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    WriteFileBytes(dir_ / ("text" + std::to_string(i)), ToBytes(texts[i]));
  }
  const std::string output = RunPython(R"(
import dbf, struct
table = dbf.Table('PEOPLE', 'name C(4); notes M', dbf_type='db3', codepage='cp437')
table.open(dbf.READ_WRITE)
for i in range()" + std::to_string(texts.size()) +
                                       R"():
    text = open('text%d' % i, 'rb').read().decode('cp437')
    table.append({'name': str(i), 'notes': text})
table.close()
data = open('PEOPLE.dbf', 'rb').read()
header_length, record_length = struct.unpack('<HH', data[8:12])
for i in range(struct.unpack('<I', data[4:8])[0]):
    record = data[header_length + i * record_length:][:record_length]
    print(int(record[5:15]))
)");
  std::vector<std::int32_t> blocks;
  std::istringstream numbers(output);
  for (std::int32_t block; numbers >> block;) blocks.push_back(block);
  ASSERT_EQ(blocks.size(), texts.size()) << output;
  ASSERT_GT(texts[1].size(), 40000u);

  const auto memo_path = dir_ / "PEOPLE.dbt";
  Dbase3Memo memo(TablePath("PEOPLE"));
  memo.OpenMemo();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    memo.ReadMemo(blocks[i]);
    const auto lines = LinesOf(memo);
    ExpectLinesFit(lines, 70);
    std::string expected = texts[i];
    if (!expected.empty() && !expected.ends_with("\r\n")) expected += "\r\n";
    EXPECT_EQ(Rejoined(lines), expected) << "memo " << i;
  }

  // Cut in the middle of the long memo, the file gives the lines up to the cut.
  memo.CloseFile();
  const Bytes whole = ReadFileBytes(memo_path);
  const std::size_t cut = static_cast<std::size_t>(blocks[1]) * MemoBlockSize + 20000 + 37;
  WriteFileBytes(memo_path, Bytes(whole.begin(), whole.begin() + cut));
  memo.OpenMemo();
  memo.ReadMemo(blocks[1]);
  const std::string read = Rejoined(LinesOf(memo));
  ASSERT_GE(read.size(), 20000u);
  const std::string present = texts[1].substr(0, 20000 + 37);
  EXPECT_EQ(read.substr(0, present.size()), present);
  EXPECT_LE(read.size(), present.size() + 2);  // the last line ends hard
  memo.ReadMemo(blocks[2]);                    // beyond the cut
  EXPECT_EQ(memo.LineCount(), 0);
}

TEST_F(MemoFileTest, ReadsLongDbase4MemosAcrossBlocks) {
  const std::string long_text = LongText(6000, 3);
  const std::string file = HeaderBlock(0) + Padded(Dbase4Text("first\r\n")) +
                           Padded(Dbase4Text(long_text)) + Padded(Dbase4Text("last"));
  const std::int32_t long_start = 2;
  const std::int32_t last_start =
      long_start + static_cast<std::int32_t>((long_text.size() + 8) / MemoBlockSize + 1);
  auto memo = Open<Dbase4Memo>("T", file);
  memo->ReadMemo(long_start);
  const auto lines = LinesOf(*memo);
  ExpectLinesFit(lines, 70);
  EXPECT_EQ(Rejoined(lines), long_text);
  EXPECT_EQ(memo->BlockCount(), last_start - long_start);
  memo->ReadMemo(last_start);
  EXPECT_EQ(LinesOf(*memo), (std::vector<Line>{{"last", H}}));
}

TEST_F(MemoFileTest, WritesTheFormatsByteForByte) {
  struct Case {
    const char* what;
    bool dbase4;
    std::vector<Line> lines;
    std::string expected;  // the whole file after the write
  };
  const Case cases[] = {
      {"dBase III", false, {{"ABC", H}}, HeaderBlock(2) + Padded("ABC\r\n\x1A\x1A")},
      {"dBase IV", true, {{"ABC", H}}, HeaderBlock(2) + Padded(Dbase4Text("ABC\r\n"))},
      // 504 text bytes and the header fill the block exactly: one block more.
      {"dBase IV exact block",
       true,
       {{std::string(250, 'a'), H}, {std::string(250, 'b'), H}},
       HeaderBlock(3) +
           Dbase4Text(std::string(250, 'a') + "\r\n" + std::string(250, 'b') + "\r\n") +
           std::string(MemoBlockSize, '\0')},
      // 511 text bytes leave room for one 0x1A only.
      {"dBase III one byte short of a block",
       false,
       {{std::string(254, 'a'), H}, {std::string(253, 'b'), H}},
       HeaderBlock(2) + std::string(254, 'a') + "\r\n" + std::string(253, 'b') + "\r\n\x1A"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<MemoFile> memo;
    if (c.dbase4) {
      memo = Open<Dbase4Memo>("T", HeaderBlock(1));
    } else {
      memo = Open<Dbase3Memo>("T", HeaderBlock(1));
    }
    for (const Line& line : c.lines) memo->PutLine(line.Text, -1);
    EXPECT_EQ(memo->WriteMemo(0), 1) << c.what;
    memo->CloseFile();
    const Bytes written = ReadFileBytes(MemoPath("T"));
    EXPECT_EQ(std::string(written.begin(), written.end()), c.expected) << c.what;
  }
}

TEST_F(MemoFileTest, SoftLineEndsAreWrittenAsTheyWereRead) {
  auto memo = Open<Dbase3Memo>("T", HeaderBlock(2) + Padded("Hello world\x1A"));
  memo->SetLineWidth(6);
  memo->ReadMemo(1);
  ASSERT_EQ(LinesOf(*memo), (std::vector<Line>{{"Hello ", S}, {"world", H}}));
  EXPECT_EQ(memo->WriteMemo(1), 1);  // in place: the new text fits the old block
  memo->CloseFile();
  const Bytes written = ReadFileBytes(MemoPath("T"));
  EXPECT_EQ(std::string(written.begin(), written.end()),
            HeaderBlock(2) + Padded("Hello \x8D\nworld\r\n\x1A\x1A"));
}

// Puts `lines` into the memo's line list (hard line ends) and writes them as
// the memo that replaces the one at `old_start`.
std::int32_t Write(MemoFile& memo, const std::vector<std::string>& lines, std::int32_t old_start) {
  memo.ClearLines();
  for (const auto& line : lines) memo.PutLine(line, -1);
  return memo.WriteMemo(old_start);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> Repeated(int count, std::size_t length, char letter) {
  return std::vector<std::string>(count, std::string(length, letter));
}

TEST_F(MemoFileTest, Dbase3ReusesBlocksOnlyWhenTheTextFits) {
  auto memo = Open<Dbase3Memo>("T", HeaderBlock(1));
  struct Step {
    const char* what;
    std::vector<std::string> lines;
    std::int32_t old_start;
    std::int32_t start;       // where the text goes
    std::uint32_t next_free;  // block 0 afterwards
  };
  const Step steps[] = {
      {"a new memo of 808 bytes takes two blocks", Repeated(4, 200, 'a'), 0, 1, 3},
      {"a shorter text stays in place", {"short"}, 1, 1, 3},
      // Its old text now fills one block only.
      {"a longer text moves to the end", Repeated(6, 200, 'b'), 1, 3, 6},
      {"a new memo goes to the next free block", {"new"}, 0, 6, 7},
  };
  std::vector<std::pair<std::int32_t, std::string>> kept;
  for (const auto& step : steps) {
    EXPECT_EQ(Write(*memo, step.lines, step.old_start), step.start) << step.what;
    EXPECT_EQ(memo->BlockCount(), static_cast<std::int32_t>(Joined(step.lines).size() / 512 + 1));
    const Bytes file = ReadFileBytes(MemoPath("T"));
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(ReadUint32(file.data()), step.next_free) << step.what;
    kept.emplace_back(step.start, Joined(step.lines));
  }
  // The memos at 1, 3 and 6 read back as written last.
  memo->SetLineWidth(254);
  for (std::size_t i = 1; i < kept.size(); ++i) {
    memo->ReadMemo(kept[i].first);
    EXPECT_EQ(Rejoined(LinesOf(*memo)), kept[i].second) << kept[i].first;
  }
}

TEST_F(MemoFileTest, Dbase3NewTextsNeverOverwriteMemosBelowAStaleHeader) {
  // Block 0 says block 1 is free, but block 1 holds a memo.
  auto memo = Open<Dbase3Memo>("T", HeaderBlock(1) + Padded("KEEP\x1A\x1A"));
  EXPECT_EQ(Write(*memo, {"new"}, 0), 2);
  memo->ReadMemo(1);
  EXPECT_EQ(LinesOf(*memo), (std::vector<Line>{{"KEEP", H}}));
  memo->ReadMemo(2);
  EXPECT_EQ(LinesOf(*memo), (std::vector<Line>{{"new", H}}));
}

TEST_F(MemoFileTest, Dbase4FreeChainReusesReleasedBlocks) {
  auto memo = Open<Dbase4Memo>("T", HeaderBlock(1));
  struct Step {
    const char* what;
    std::vector<std::string> lines;
    std::int32_t old_start;
    std::int32_t start;
    std::uint32_t chain_start;  // block 0 afterwards
    std::int64_t file_blocks;
  };
  const Step steps[] = {
      {"A at the end", {"A"}, 0, 1, 2, 2},
      {"B, two blocks, at the end", Repeated(4, 200, 'b'), 0, 2, 4, 4},
      {"C at the end", {"C"}, 0, 4, 5, 5},
      // B's two blocks are freed; the first takes the new text, the second stays free.
      {"B shorter, in place", {"b"}, 2, 2, 3, 5},
      {"D takes the block left over", {"D"}, 0, 3, 5, 5},
      {"E at the end again", {"E"}, 0, 5, 6, 6},
      {"A longer, from the chain or the end", Repeated(3, 200, 'a'), 1, 6, 1, 8},
  };
  std::map<std::int32_t, std::string> memos;
  for (const auto& step : steps) {
    EXPECT_EQ(Write(*memo, step.lines, step.old_start), step.start) << step.what;
    memos.erase(step.old_start);
    memos[step.start] = Joined(step.lines);
    const Bytes file = ReadFileBytes(MemoPath("T"));
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(ReadUint32(file.data()), step.chain_start) << step.what;
    EXPECT_EQ(static_cast<std::int64_t>(file.size()), step.file_blocks * 512) << step.what;
  }
  // Block 1, freed last, heads the chain; it points to the end of the file.
  const Bytes file = ReadFileBytes(MemoPath("T"));
  EXPECT_EQ(ReadUint32(&file[512]), 8u);
  EXPECT_EQ(ReadUint32(&file[516]), 1u);

  memo->SetLineWidth(254);
  std::string expected_script =
      "from dbfread.memo import DB4MemoFile\nmemo = DB4MemoFile('T.DBT')\n";
  for (const auto& [start, text] : memos) {
    memo->ReadMemo(start);
    EXPECT_EQ(Rejoined(LinesOf(*memo)), text) << start;
    WriteFileBytes(dir_ / ("expected" + std::to_string(start)), ToBytes(text));
    expected_script += "assert memo[" + std::to_string(start) +
                       "][:" + std::to_string(text.size()) + "] == open('expected" +
                       std::to_string(start) + "', 'rb').read(), " + std::to_string(start) + "\n";
  }
  // An independent reader agrees.
  memo->CloseFile();
  RunPython(expected_script + "print('ok')\n");
}

TEST_F(MemoFileTest, Dbase4WritesPastAChainThatLoopsOrLeavesTheFile) {
  struct Case {
    const char* what;
    std::string chain;  // blocks 0, 2 and 3; block 1 holds a memo
  };
  const std::string memo1 = Padded(Dbase4Text("KEEP"));
  const std::string free_block = std::string(MemoBlockSize, '\0');
  const Case cases[] = {
      {"a chunk that points to itself", HeaderBlock(2) + memo1 + HeaderBlock(2, 1) + free_block},
      {"two chunks that point to each other",
       HeaderBlock(2) + memo1 + HeaderBlock(3, 1) + HeaderBlock(2, 1)},
      {"a link beyond the end of the file", HeaderBlock(99) + memo1 + free_block + free_block},
      {"a link to block 0", HeaderBlock(2) + memo1 + HeaderBlock(0, 1) + free_block},
      {"a chunk larger than the file", HeaderBlock(3) + memo1 + free_block + HeaderBlock(4, 50)},
  };
  const auto lines = Repeated(3, 200, 'x');  // two blocks
  for (const auto& c : cases) {
    auto memo = Open<Dbase4Memo>("T", c.chain);
    EXPECT_EQ(Write(*memo, lines, 0), 4) << c.what;
    memo->SetLineWidth(254);
    memo->ReadMemo(4);
    EXPECT_EQ(Rejoined(LinesOf(*memo)), Joined(lines)) << c.what;
    memo->ReadMemo(1);
    EXPECT_EQ(LinesOf(*memo), (std::vector<Line>{{"KEEP", H}})) << c.what;
    memo->CloseFile();
    EXPECT_EQ(ReadFileBytes(MemoPath("T")).size(), 6u * 512) << c.what;
  }
}

TEST_F(MemoFileTest, WrittenMemosReadBackAndOtherReadersAgree) {
  // About 40 KB in lines of 0 to 120 characters.
  std::vector<std::string> lines;
  unsigned seed = 9;
  for (int i = 0; i < 650; ++i) {
    seed = seed * 1103515245u + 12345u;
    lines.push_back(std::string(((seed >> 16) & 0x7FFF) % 121, static_cast<char>('a' + i % 26)));
  }
  const std::string text = Joined(lines);
  WriteFileBytes(dir_ / "expected", ToBytes(text));
  for (const bool dbase4 : {false, true}) {
    std::unique_ptr<MemoFile> memo;
    if (dbase4) {
      memo = Open<Dbase4Memo>("T", HeaderBlock(1));
    } else {
      memo = Open<Dbase3Memo>("T", HeaderBlock(1));
    }
    EXPECT_EQ(Write(*memo, {"first"}, 0), 1);
    const std::int32_t start = Write(*memo, lines, 0);
    EXPECT_EQ(start, 2);
    memo->SetLineWidth(254);
    memo->ReadMemo(start);
    EXPECT_EQ(Rejoined(LinesOf(*memo)), text);
    memo->CloseFile();
    const std::string reader = dbase4 ? "DB4MemoFile" : "DB3MemoFile";
    RunPython("from dbfread.memo import " + reader + "\n" +  //
              "text = " + reader + "('T.DBT')[2]\n" + "expected = open('expected', 'rb').read()\n" +
              "assert text[:len(expected)] == expected, (len(text), len(expected))\n" +
              "assert text[len(expected):].strip(b'\\0') == b'', text[len(expected):]\n");
  }
}

TEST_F(MemoFileTest, WritingNoLinesWritesNothing) {
  auto memo = Open<Dbase3Memo>("T", HeaderBlock(2) + Padded("ABC\x1A\x1A"));
  const Bytes before = ReadFileBytes(MemoPath("T"));
  memo->ClearLines();
  EXPECT_EQ(memo->WriteMemo(1), 0);
  EXPECT_FALSE(memo->Locked());
  EXPECT_EQ(ReadFileBytes(MemoPath("T")), before);
}

TEST_F(MemoFileTest, WriteMemoNeedsTheLockOfBlockZero) {
  platform::LockWaitMilliseconds = 0;
  auto memo = Open<Dbase3Memo>("T", HeaderBlock(1));
  const Bytes before = ReadFileBytes(MemoPath("T"));
  memo->PutLine("ABC", -1);
  {
    testkit::LockHolder other(MemoPath("T"), 0, 1);
    ASSERT_TRUE(other.Holding());
    const auto error = RunErrorOf([&] { memo->WriteMemo(0); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), 5);
    EXPECT_EQ(error->Context(), 6102);
    EXPECT_EQ(ReadFileBytes(MemoPath("T")), before);
  }
  // Once the other program lets go, the write goes through and releases the lock.
  EXPECT_EQ(memo->WriteMemo(0), 1);
  EXPECT_FALSE(memo->Locked());
}

// Opening for reading only needs a user the file refuses writing to; a test
// running as root drops to an unprivileged user in a child process.
TEST_F(MemoFileTest, ReadOnlyMemoFileReadsAndRefusesWrites) {
  WriteFileBytes(MemoPath("T"), ToBytes(HeaderBlock(2) + Padded("ABC\x1A\x1A")));
  const Bytes before = ReadFileBytes(MemoPath("T"));
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(MemoPath("T").c_str(), 0444), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(20);
    Dbase3Memo memo(TablePath("T"));
    memo.OpenMemo();
    if (!memo.IsReadOnly()) ::_exit(10);
    memo.ReadMemo(1);
    if (memo.LineCount() != 1 || memo.GetLine(0) != "ABC") ::_exit(11);
    memo.PutLine("more", -1);
    try {
      memo.WriteMemo(1);
    } catch (const RunError& error) {
      ::_exit(error.Code() == 5 ? 0 : 13);
    }
    ::_exit(12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // 10 not read-only, 11 misread, 12 written, 13 other error
  EXPECT_EQ(ReadFileBytes(MemoPath("T")), before);
}

TEST_F(MemoFileTest, LineListOperations) {
  auto memo = Open<Dbase3Memo>("T", HeaderBlock(2) + Padded("two\r\nfour\x1A"));
  memo->ReadMemo(1);
  memo->PutLine("five", -1);  // appended
  memo->PutLine("one", 0);    // before line 0
  memo->PutLine("three", 2);
  memo->PutLine("never", 5);  // beyond the count: nothing
  memo->PutLine(std::string(300, 'x'), -1);
  const auto lines = LinesOf(*memo);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ((std::vector<Line>(lines.begin(), lines.end() - 1)),
            (std::vector<Line>{{"one", H}, {"two", H}, {"three", H}, {"four", H}, {"five", H}}));
  EXPECT_EQ(lines.back().Text.size(), 255u);
  EXPECT_EQ(testkit::RunErrorCode([&] { memo->GetLine(6); }), 213);
  EXPECT_EQ(testkit::RunErrorCode([&] { memo->GetLine(-1); }), 213);

  memo->SetLineWidth(0);
  EXPECT_EQ(memo->LineWidth(), 1);
  memo->SetLineWidth(1000);
  EXPECT_EQ(memo->LineWidth(), 254);
}

// ---- The joined text against the lines ----

// The memo's lines as the exports join them: one blank after a hard line end
// except the last line's, nothing after a soft one.
std::string JoinedLines(MemoFile& memo) {
  std::string joined;
  for (std::int32_t i = 0; i < memo.LineCount(); ++i) {
    joined += memo.GetLine(i);
    if (i + 1 < memo.LineCount() && memo.LineMark(i) == H) joined += ' ';
  }
  return joined;
}

std::string JoinedText(MemoFile& memo, std::int32_t start_block) {
  std::string joined;
  memo.ReadMemoText(start_block, [&](std::string_view piece) { joined.append(piece); });
  return joined;
}

// Reads the memos at `starts` both ways, with read-ahead on and off and at
// the wrapping widths `widths`, and expects the same text.
void ExpectJoinedTextsMatchLines(MemoFile& memo, const std::vector<std::int32_t>& starts,
                                 const std::vector<std::int32_t>& widths, const std::string& what) {
  for (const bool read_ahead : {false, true}) {
    memo.SetReadAhead(read_ahead);
    for (const std::int32_t width : widths) {
      memo.SetLineWidth(width);
      for (const std::int32_t block : starts) {
        memo.ReadMemo(block);
        const std::string lines = JoinedLines(memo);
        const std::int32_t lines_blocks = memo.BlockCount();
        ASSERT_EQ(JoinedText(memo, block), lines)
            << what << ", block " << block << ", width " << width << ", read-ahead " << read_ahead;
        ASSERT_EQ(memo.BlockCount(), lines_blocks) << what << ", block " << block;
        ASSERT_EQ(memo.LineCount(), 0) << what;
      }
    }
  }
  memo.SetReadAhead(false);
  memo.SetLineWidth(DefaultLineWidth);
}

// Memo texts meant to find where a one-pass join could part from the lines:
// soft and hard line ends, lone CR and LF, 0x8D after a blank, a hyphen or at
// the start of a line, blanks and hyphens at and around the wrapping column,
// words longer than a line, NUL and code page 437 bytes, 0x1A inside.
std::string GeneratedMemoText(std::mt19937& random) {
  static const std::string pieces[] = {"word",
                                       "a",
                                       "hyphen-",
                                       "-",
                                       " ",
                                       "  ",
                                       "\r\n",
                                       "\r",
                                       "\n",
                                       "\x8D\n",
                                       "\x8D",
                                       "\r\n\r\n",
                                       std::string(69, 'x'),
                                       std::string(70, 'y'),
                                       std::string(71, 'z'),
                                       std::string(140, 'w'),
                                       std::string("\0", 1),
                                       "\x81\xA0\x94",
                                       "'\"\\%_",
                                       "\t\b",
                                       "end.",
                                       std::string(30, ' ')};
  std::uniform_int_distribution<int> count(0, 60);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string text;
  for (int n = count(random); n > 0; --n) text += pieces[pick(random)];
  if (percent(random) < 3) text.insert(text.size() / 2, "\x1A");
  return text;
}

// Every block of a file of `size` bytes as a start, inside texts too, and
// the blocks just beyond its end.
std::vector<std::int32_t> EveryBlock(std::size_t size) {
  std::vector<std::int32_t> blocks;
  for (std::size_t block = 0; block <= size / MemoBlockSize + 2; ++block) {
    blocks.push_back(static_cast<std::int32_t>(block));
  }
  return blocks;
}

TEST_F(MemoFileTest, JoinedTextIsTheJoinedLinesOfTheFixtures) {
  for (const char* table : {"testdata/pydbf_people", "testdata/realworld/biblio"}) {
    const auto bytes = ReadFileBytes(std::string(table) + ".dbt");
    const std::string name = std::filesystem::path(table).filename().string();
    auto memo = Open<Dbase3Memo>(name, std::string(bytes.begin(), bytes.end()));
    ExpectJoinedTextsMatchLines(*memo, EveryBlock(bytes.size()), {70, 1, 13, 254}, table);
  }
}

TEST_F(MemoFileTest, JoinedTextIsTheJoinedLinesOfGeneratedTexts) {
  std::mt19937 random(13);
  // dBase III: texts back to back, each ended by 0x1A 0x1A (a few without),
  // the last running into the end of the file in the middle of a block.
  std::string dbase3 = HeaderBlock(0);
  std::vector<std::int32_t> dbase3_starts = {0, -1};
  // dBase IV: block headers with lengths that end the text early, exactly,
  // or after the text (then the 0x1A or the next block's bytes end it).
  std::string dbase4 = HeaderBlock(0);
  std::vector<std::int32_t> dbase4_starts = {0, -1};
  for (int i = 0; i < 3000; ++i) {
    const std::string text = GeneratedMemoText(random);
    dbase3_starts.push_back(static_cast<std::int32_t>(dbase3.size() / MemoBlockSize));
    dbase3 += Padded(text + (i % 50 == 7 ? "" : "\x1A\x1A"));
    const auto length = static_cast<std::uint32_t>(text.size() + 8);
    const std::uint32_t lengths[] = {length, length / 2 + 8, length + 20};
    dbase4_starts.push_back(static_cast<std::int32_t>(dbase4.size() / MemoBlockSize));
    dbase4 += Padded(Dbase4Text(text, lengths[i % 3]));
  }
  dbase3_starts.push_back(static_cast<std::int32_t>(dbase3.size() / MemoBlockSize));
  dbase3 += "a last text without its end\r\nin the middle of a block";
  auto memo3 = Open<Dbase3Memo>("generated3", dbase3);
  // Every fifth block besides the starts: texts read from their middle.
  for (std::size_t block = 3; block < dbase3.size() / MemoBlockSize + 2; block += 5) {
    dbase3_starts.push_back(static_cast<std::int32_t>(block));
  }
  ExpectJoinedTextsMatchLines(*memo3, dbase3_starts, {70, 13}, "dBase III");
  auto memo4 = Open<Dbase4Memo>("generated4", dbase4);
  ExpectJoinedTextsMatchLines(*memo4, dbase4_starts, {70, 13}, "dBase IV");
}

// ---- Memos read in pieces ----

std::string Big32(std::uint32_t value) {
  std::string bytes = Little32(value);
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// A FoxPro memo file with blocks of `block_size` bytes: its 512-byte header,
// then each memo added with its block header, padded to whole blocks.
class FoxProFile {
 public:
  explicit FoxProFile(std::uint16_t block_size) : block_size_(block_size) {
    bytes_ = Big32(0) + "\0\0"s + static_cast<char>(block_size >> 8) +
             static_cast<char>(block_size & 0xFF);
    bytes_.resize(512, '\0');
    Pad();
  }
  // Adds a memo of `type` holding `data`, its length `claimed` (the data's
  // own length for none); gives its block number.
  std::int32_t Add(std::uint32_t type, const std::string& data,
                   std::optional<std::uint32_t> claimed = {}) {
    const auto block = static_cast<std::int32_t>(bytes_.size() / block_size_);
    bytes_ += Big32(type) + Big32(claimed.value_or(static_cast<std::uint32_t>(data.size()))) + data;
    Pad();
    return block;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  void Pad() { bytes_.resize((bytes_.size() + block_size_ - 1) / block_size_ * block_size_, '\0'); }

  std::uint16_t block_size_;
  std::string bytes_;
};

// A text of about `size` bytes whose lines end with CR LF and with 0x8D LF
// after a letter, at distances from 1 to 700 bytes, so that line ends fall
// on every side of the 512-byte blocks and the pieces; and the text the
// exports make of it, each line end one blank.
std::pair<std::string, std::string> StraddlingText(std::size_t size) {
  std::string text;
  std::string joined;
  for (std::size_t i = 0; text.size() < size; ++i) {
    const std::string word(1 + (i * 37) % 700, static_cast<char>('a' + i % 26));
    const char* end = i % 3 == 0 ? "\x8D\n" : "\r\n";
    text += word + end;
    joined += word + " ";
  }
  text += "last";
  joined += "last";
  return {text, joined};
}

TEST_F(MemoFileTest, FoxProTextsReadAsTheSameTextInADbase4FileReads) {
  // Each generated text in a FoxPro file of several block sizes and in a
  // dBase IV file, which reads it to its length as well: the same lines and
  // the same joined text, whole or wrapped narrow, read ahead or not.
  std::mt19937 random(29);
  std::string dbase4 = HeaderBlock(0);
  FoxProFile small(64), odd(33), large(512);
  std::vector<std::int32_t> dbase4_starts, small_starts, odd_starts, large_starts;
  for (int i = 0; i < 600; ++i) {
    std::string text = GeneratedMemoText(random);
    if (i % 100 == 0) text = StraddlingText(100000 + i).first;
    dbase4_starts.push_back(static_cast<std::int32_t>(dbase4.size() / MemoBlockSize));
    dbase4 += Padded(Dbase4Text(text));
    small_starts.push_back(small.Add(FoxProTextMemo, text));
    odd_starts.push_back(odd.Add(FoxProTextMemo, text));
    large_starts.push_back(large.Add(FoxProTextMemo, text));
  }
  auto reference = Open<Dbase4Memo>("reference", dbase4);
  const std::pair<const FoxProFile*, const std::vector<std::int32_t>*> files[] = {
      {&small, &small_starts}, {&odd, &odd_starts}, {&large, &large_starts}};
  for (const auto& [file, starts] : files) {
    WriteFileBytes(dir_ / "FOX.FPT", ToBytes(file->Bytes()));
    FoxProMemo memo(TablePath("FOX"));
    memo.OpenMemo();
    for (const bool read_ahead : {false, true}) {
      memo.SetReadAhead(read_ahead);
      reference->SetReadAhead(read_ahead);
      for (const std::int32_t width : {70, 13}) {
        memo.SetLineWidth(width);
        reference->SetLineWidth(width);
        for (std::size_t i = 0; i < starts->size(); ++i) {
          const std::string what =
              "memo " + std::to_string(i) + ", block size " + std::to_string(memo.BlockSize()) +
              ", width " + std::to_string(width) + ", read-ahead " + std::to_string(read_ahead);
          reference->ReadMemo(dbase4_starts[i]);
          memo.ReadMemo((*starts)[i]);
          ASSERT_EQ(LinesOf(memo), LinesOf(*reference)) << what;
          ASSERT_EQ(JoinedText(memo, (*starts)[i]), JoinedText(*reference, dbase4_starts[i]))
              << what;
        }
      }
    }
  }
}

TEST_F(MemoFileTest, WhereATextEndsIsTheSameForLinesJoinedTextAndTextBytes) {
  // A memo's text ends at its first 0x1A only without a length; with one it
  // runs to its length, less a dBase IV text's end marks. The lines, the
  // joined text and the text's stored bytes agree on it.
  FoxProFile fox(64);
  const std::int32_t fox_block = fox.Add(FoxProTextMemo,
                                         "AB\x1A"
                                         "CD\x1A");
  WriteFileBytes(dir_ / "FOX.FPT", ToBytes(fox.Bytes()));
  FoxProMemo foxpro(TablePath("FOX"));
  foxpro.OpenMemo();
  auto dbase3 = Open<Dbase3Memo>("T3", HeaderBlock(2) + Padded("AB\x1A"
                                                               "CD\x1A\x1A"));
  auto dbase4 = Open<Dbase4Memo>("T4", HeaderBlock(2) + Padded(Dbase4Text("AB\x1A"
                                                                          "CD\x1A\x1A")));
  const std::tuple<const char*, MemoFile*, std::int32_t, std::string> cases[] = {
      {"dBase III", dbase3.get(), 1, "AB"},
      {"dBase IV", dbase4.get(), 1,
       "AB\x1A"
       "CD"},
      {"FoxPro", &foxpro, fox_block,
       "AB\x1A"
       "CD\x1A"},
  };
  for (const auto& [what, memo, block, text] : cases) {
    memo->ReadMemo(block);
    EXPECT_EQ(LinesOf(*memo), (std::vector<Line>{{text, H}})) << what;
    EXPECT_EQ(JoinedText(*memo, block), text) << what;
    std::string bytes;
    memo->ReadMemoBytes(
        block, 0,
        [&](std::string_view piece) {
          bytes.append(piece);
          return true;
        },
        true);
    EXPECT_EQ(bytes, text) << what;
  }
  // As bytes (pictures), a memo with a length is its length whole.
  EXPECT_EQ(dbase4->ReadMemoBytes(1),
            "AB\x1A"
            "CD\x1A\x1A");
}

TEST_F(MemoFileTest, LongTextsComeInPiecesWithLineEndsAcrossThem) {
  const auto [text, joined] = StraddlingText(300000);
  FoxProFile fox(64);
  const std::int32_t fox_start = fox.Add(FoxProTextMemo, text);
  WriteFileBytes(dir_ / "FOX.FPT", ToBytes(fox.Bytes()));
  auto fox_memo = std::make_unique<FoxProMemo>(TablePath("FOX"));
  fox_memo->OpenMemo();
  auto dbase3 = Open<Dbase3Memo>("T3", HeaderBlock(0) + text + "\x1A\x1A");
  auto dbase4 = Open<Dbase4Memo>("T4", HeaderBlock(0) + Dbase4Text(text));
  const std::pair<MemoFile*, std::int32_t> memos[] = {
      {fox_memo.get(), fox_start}, {dbase3.get(), 1}, {dbase4.get(), 1}};
  for (const auto& [memo, start] : memos) {
    for (const bool read_ahead : {false, true}) {
      memo->SetReadAhead(read_ahead);
      std::vector<std::string> pieces;
      memo->ReadMemoText(start, [&](std::string_view piece) { pieces.emplace_back(piece); });
      std::string whole;
      for (const auto& piece : pieces) {
        whole += piece;
        // About one piece's size: a run of one block may pass it.
        EXPECT_LE(piece.size(), MemoPieceSize + MemoBlockSize + 1);
      }
      EXPECT_EQ(whole, joined) << memo->Name() << ", read-ahead " << read_ahead;
      EXPECT_GE(pieces.size(), joined.size() / (MemoPieceSize + MemoBlockSize + 1)) << memo->Name();
      // Only the first lines: the first block read.
      memo->ReadFirstLines(start, 1);
      EXPECT_EQ(memo->BlockCount(), 1) << memo->Name();
      ASSERT_GE(memo->LineCount(), 1) << memo->Name();
      EXPECT_EQ(memo->GetLine(0).substr(0, 4), "a bb") << memo->Name();
    }
  }
}

TEST_F(MemoFileTest, MemoBytesComeInPiecesFromAnyOffsetWithTheirCountFromTheHeader) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string data(100000, '\0');
  for (char& c : data) c = static_cast<char>(byte(random));
  std::string plain = data;  // without 0x1A, for the dBase III file
  std::replace(plain.begin(), plain.end(), '\x1A', '\x1B');

  FoxProFile fox(64);
  const std::int32_t picture = fox.Add(0, data);
  const std::int32_t object = fox.Add(2, data);
  const std::int32_t text = fox.Add(FoxProTextMemo, data);
  const std::int32_t empty = fox.Add(0, "");
  WriteFileBytes(dir_ / "FOX.FPT", ToBytes(fox.Bytes()));
  auto fox_memo = std::make_unique<FoxProMemo>(TablePath("FOX"));
  fox_memo->OpenMemo();
  auto dbase3 = Open<Dbase3Memo>("T3", HeaderBlock(0) + plain + "\x1A" + data);
  auto dbase4 = Open<Dbase4Memo>("T4", HeaderBlock(0) + Dbase4Text(data) + "after");

  struct Case {
    const char* what;
    MemoFile* memo;
    std::int32_t start;
    std::string bytes;
  };
  const Case cases[] = {
      {"FoxPro picture", fox_memo.get(), picture, data},
      {"FoxPro object", fox_memo.get(), object, data},
      {"FoxPro text", fox_memo.get(), text, data},
      {"FoxPro empty picture", fox_memo.get(), empty, ""},
      {"FoxPro block in the header", fox_memo.get(), 1, ""},
      {"dBase III, to its 0x1A", dbase3.get(), 1, plain},
      {"dBase IV, to its length", dbase4.get(), 1, data},
      {"beyond the end of the file", dbase4.get(), 1000000, ""},
  };
  const std::int64_t size = static_cast<std::int64_t>(data.size());
  for (const auto& c : cases) {
    EXPECT_EQ(c.memo->ReadMemoBytes(c.start), c.bytes) << c.what;
    EXPECT_EQ(c.memo->MemoByteCount(c.start), static_cast<std::int64_t>(c.bytes.size())) << c.what;
    const auto length = static_cast<std::int64_t>(c.bytes.size());
    for (const std::int64_t from :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{511}, std::int64_t{512},
          std::int64_t{32767}, std::int64_t{32768}, size - 1, size, size + 5}) {
      // Bytes seen before (none, some before `from`, all up to `from` and
      // past it) change where reading starts, not what it gives.
      for (const std::int64_t seen : {std::int64_t{0}, std::min(from / 2, length),
                                      std::min(from, length), std::min(from + 700, length)}) {
        std::string read;
        c.memo->ReadMemoBytes(
            c.start, from,
            [&](std::string_view piece) {
              EXPECT_LE(piece.size(), MemoPieceSize) << c.what;
              EXPECT_FALSE(piece.empty()) << c.what;
              read += piece;
              return true;
            },
            false, seen);
        const auto expected = from < length ? c.bytes.substr(from) : "";
        EXPECT_EQ(read, expected) << c.what << ", from " << from << ", seen " << seen;
      }
    }
    // A sink that has enough ends the reading.
    int pieces = 0;
    c.memo->ReadMemoBytes(c.start, 0, [&](std::string_view) { return ++pieces < 2; });
    EXPECT_EQ(pieces, c.bytes.empty() ? 0 : 2) << c.what;
  }
  // The data of a FoxPro picture is no text.
  fox_memo->ReadMemo(picture);
  EXPECT_EQ(fox_memo->LineCount(), 0);
  EXPECT_EQ(JoinedText(*fox_memo, object), "");
}

TEST_F(MemoFileTest, LengthsBeyondTheEndOfTheFileReadAsFarAsTheFileGoes) {
  // Block headers that claim 4 GB of a file of a few hundred bytes, and of
  // a sparse file of 3 GB: what the file holds is read, the rest is not
  // there. The count and a read from near the end come from the header
  // without reading the data before.
  FoxProFile fox(64);
  const std::int32_t text = fox.Add(FoxProTextMemo, "cut\r\nshort", 0xFFFFFFFF);
  const std::int32_t picture = fox.Add(0, "data", 0xFFFFFFFF);
  WriteFileBytes(dir_ / "FOX.FPT", ToBytes(fox.Bytes()));
  FoxProMemo memo(TablePath("FOX"));
  memo.OpenMemo();
  const std::int64_t file_size = static_cast<std::int64_t>(fox.Bytes().size());
  const std::int64_t picture_bytes = file_size - picture * 64 - 8;
  EXPECT_EQ(JoinedText(memo, text).substr(0, 14), "cut short"s + std::string(5, '\0'));
  EXPECT_EQ(memo.MemoByteCount(picture), picture_bytes);
  EXPECT_EQ(memo.ReadMemoBytes(picture), "data"s + std::string(picture_bytes - 4, '\0'));
  EXPECT_EQ(memo.CountMemoBlocks(picture), 1);

  auto dbase4 = Open<Dbase4Memo>("T4", HeaderBlock(0) + Dbase4Text("cut\r\nshort", 0x7FFFFFFF));
  dbase4->ReadMemo(1);
  EXPECT_EQ(LinesOf(*dbase4), (std::vector<Line>{{"cut", H}, {"short", H}}));
  EXPECT_EQ(dbase4->MemoByteCount(1), 10);

  const std::int64_t sparse_size = std::int64_t{3} << 30;
  std::filesystem::resize_file(dir_ / "FOX.FPT", static_cast<std::uintmax_t>(sparse_size));
  const std::int64_t sparse_bytes = sparse_size - picture * 64 - 8;
  EXPECT_EQ(memo.MemoByteCount(picture), sparse_bytes);
  std::string tail;
  memo.ReadMemoBytes(picture, sparse_bytes - 10, [&](std::string_view piece) {
    tail += piece;
    return true;
  });
  EXPECT_EQ(tail, std::string(10, '\0'));
  EXPECT_EQ(memo.CountMemoBlocks(picture), static_cast<std::int32_t>((sparse_bytes + 8 + 63) / 64));
}

}  // namespace
}  // namespace orvel::engine
