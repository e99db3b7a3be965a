/*
 * Checks the conversions between stored bytes and Unicode in both directions, the naming of code
 * pages, and the reading of a table's .cpg file. The conversion tests open their code pages by
 * name through one helper and compare with fixed strings, or with a second, slower way to the same
 * result. Apart from the console's own table, the code pages used here come from iconv, so the
 * results depend on the C library knowing them. The file tests build what they need in a temporary
 * directory.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cp437.h"
#include "testkit/temp_dir.h"

namespace orvel::platform {
namespace {

// An unknown name is recorded as a failure and the console code page stands in, so the calling
// test runs on through its other cases instead of reading an empty optional.
CodePage Opened(const std::string& name) {
  const std::optional<CodePage> page = CodePage::Open(name);
  if (!page) ADD_FAILURE() << "iconv does not know " << name;
  return page.value_or(CodePage::Console());
}

TEST(CodePage, StoredBytesInUtf8) {
  struct Case {
    std::string code_page;
    std::string stored;
    std::string utf8;
  };
  // The row of control bytes passes a length because a string built from the literal alone would
  // end at the first NUL. In the row "x\xFFy", the decoder stops at 0xFF, which is then put out as
  // U+00FF, and decoding resumes at "y".
  const Case cases[] = {
      {"1252", "Aur\xE9lie", "Aur\u00E9lie"},
      {"1252", "\x81\x8D", "\u0081\u008D"},  // undefined in 1252: the character of the same number
      {"1252", "\x80", "\u20AC"},
      {"850", "\x82t\x82", "\u00E9t\u00E9"},
      {"852", "\xA5", "\u0105"},
      {"866", "\x8F\xE0\xA8\xA2\xA5\xE2", "\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"1250", "\x8A", "\u0160"},
      {"ISO-8859-15", "\xA4", "\u20AC"},
      {"437", "\x82\xE1", "\u00E9\u00DF"},
      // Control bytes stay bytes: the exports escape them as they are.
      {"1252", std::string("a\tb\r\n\x01\x7F\0", 9), std::string("a\tb\r\n\x01\x7F\0", 9)},
      {"UTF-8", "Aur\xC3\xA9lie", "Aur\u00E9lie"},
      {"UTF-8", "x\xFFy", "x\u00FFy"},  // no UTF-8: the byte's own character
      {"UTF-8", "ab\xC3", "ab\u00C3"},  // a character cut off by the field's end
      {"932", "\x93\xFA\x96\x7B", "\u65E5\u672C"},
      {"936", "\xD6\xD0\xCE\xC4", "\u4E2D\u6587"},
      {"949", "\xC7\xD1\xB1\xDB", "\uD55C\uAE00"},
      {"950", "\xA4\xA4\xA4\xE5", "\u4E2D\u6587"},
      {"932", "\x93\xFA\x80", "\u65E5\u0080"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Opened(c.code_page).ToUtf8(c.stored), c.utf8) << c.code_page << " " << c.stored;
  }
}

TEST(CodePage, LongTextsConvertAsTheirBytesOneByOne) {
  // Runs of ASCII of every length around the eight bytes taken at a time,
  // between bytes of every value; EBCDIC (IBM037) has no ASCII half.
  std::string text;
  // Each byte b follows b % 19 copies of a letter, so the runs are 0 to 18 long: b = 200 adds ten
  // times "s", then 0xC8. That covers runs shorter than one eight-byte word, exactly one, and two
  // with a rest.
  for (int b = 0; b < 256; ++b) {
    text.append(static_cast<std::size_t>(b % 19), static_cast<char>('a' + b % 26));
    text.push_back(static_cast<char>(b));
  }
  for (const char* name : {"437", "1252", "866", "KOI8-R", "IBM037"}) {
    const CodePage page = Opened(name);
    std::string expected;
    // Built byte by byte from CharacterOf, so the expected text does not pass through the
    // run-copying loop under test.
    for (const char c : text)
      expected += EncodeUtf8(page.CharacterOf(static_cast<std::uint8_t>(c)));
    // Different starts shift where the eight-byte steps fall within the runs.
    for (std::size_t start : {0, 1, 5, 8}) {
      std::string out = "x";
      page.AppendUtf8(out, std::string_view(text).substr(start));
      // The leading "x" shows that AppendUtf8 keeps what `out` already holds. The part to skip is
      // measured in converted bytes, not by `start`, because in IBM037 even a byte below 0x80,
      // such as "b", can take two bytes in UTF-8.
      EXPECT_EQ(out, "x" + expected.substr(page.ToUtf8(text.substr(0, start)).size())) << name;
    }
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(page.SingleByteUtf8(), nullptr);
    const auto& sequence = (*page.SingleByteUtf8())[0xE9];
    EXPECT_EQ(std::string(sequence.Bytes.data(), sequence.Length), page.ToUtf8("\xE9")) << name;
  }
  EXPECT_EQ(Opened("932").SingleByteUtf8(), nullptr);
}

TEST(CodePage, TheConsoleCodePageConvertsEveryByteAsIconvDoes) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Two separate sources must agree here: Console() takes the bytes from 0x80 up from Cp437Glyph,
  // while Open asks iconv.
  EXPECT_EQ(CodePage::Console().ToUtf8(all), Opened("CP437").ToUtf8(all));
  EXPECT_EQ(CodePage::Console().ShownName(), "437");
}

TEST(CodePage, CharactersAndTheBytesTheyTake) {
  using C = CodePage::Character;
  struct Case {
    std::string code_page;
    std::string stored;
    std::vector<C> characters;
  };
  // Some literals are split because a hex escape would swallow a following "a" or "A" as another
  // digit. For "\xC3\xA9" one byte is reported as incomplete and two give U+00E9, hence a length
  // of 2. A cut-off end is dropped here, whereas ToUtf8 keeps its bytes as characters.
  const Case cases[] = {
      {"1251",
       "\xC4"
       "a",
       {C{U'\u0414', 1}, C{U'a', 1}}},
      {"UTF-8", "A\xC3\xA9\xE2\x82\xAC", {C{U'A', 1}, C{U'\u00E9', 2}, C{U'\u20AC', 3}}},
      {"UTF-8", "A\xE2\x82", {C{U'A', 1}}},  // half a character at the end is left out
      {"UTF-8",
       "\x82"
       "A",
       {C{U'\u0082', 1}, C{U'A', 1}}},
      {"932", "a\x93\xFA\xB1", {C{U'a', 1}, C{U'\u65E5', 2}, C{U'\uFF71', 1}}},
      {"932", "\x93\xFA\x93", {C{U'\u65E5', 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Opened(c.code_page).Characters(c.stored), c.characters) << c.code_page;
  }
}

TEST(CodePage, TypedCharactersInTheCodePage) {
  struct Case {
    std::string code_page;
    char32_t typed;
    std::optional<std::string> stored;
  };
  // U+0081 returns to 0x81 in 1252 because the reverse map is filled from the same table that
  // decodes undefined bytes. In 932 the second byte of U+0414 is the ASCII letter "D", so a trail
  // byte cannot be told from a letter by its value alone.
  const Case cases[] = {
      {"1252", U'\u00E9', "\xE9"},
      {"1252", U'\u0414', std::nullopt},
      {"1252", U'\u0081', "\x81"},
      {"866", U'\u0414', "\x84"},
      {"437", U'\u00E9', "\x82"},
      {"437", U'\u20AC', std::nullopt},
      {"UTF-8", U'\u00E9', "\xC3\xA9"},
      {"932", U'\u65E5', "\x93\xFA"},
      {"932", U'\u0414',
       "\x84"
       "D"},
      {"950", U'\u00E9', std::nullopt},
  };
  for (const auto& c : cases) {
    // The cast makes std::hex print the code point as a number, such as 414 for U+0414.
    EXPECT_EQ(Opened(c.code_page).Encode(c.typed), c.stored)
        << c.code_page << " U+" << std::hex << static_cast<int>(c.typed);
  }
}

TEST(CodePage, NamesOfCodePages) {
  struct Case {
    std::string name;
    std::string iconv_name;
    std::string shown;
    bool multi_byte;
  };
  // " ANSI 1251\r\n" is trimmed and upper-cased, loses "ANSI " and, being all digits, becomes
  // "CP1251". ShownName drops "CP" only before digits alone, so "WINDOWS-1250" is shown whole.
  const Case cases[] = {
      {"1252", "CP1252", "1252", false},
      {" ANSI 1251\r\n", "CP1251", "1251", false},
      {"oem 866", "CP866", "866", false},
      {"cp850", "CP850", "850", false},
      {"88591", "ISO-8859-1", "ISO-8859-1", false},
      {"8859-15", "ISO-8859-15", "ISO-8859-15", false},
      {"28605", "ISO-8859-15", "ISO-8859-15", false},
      {"utf8", "UTF-8", "UTF-8", true},
      {"65001", "UTF-8", "UTF-8", true},
      {"10007", "MAC-CYRILLIC", "MAC-CYRILLIC", false},
      {"Windows-1250", "WINDOWS-1250", "WINDOWS-1250", false},
      {"936", "CP936", "936", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IconvCodePageName(c.name), c.iconv_name) << c.name;
    const CodePage page = Opened(c.name);
    EXPECT_EQ(page.ShownName(), c.shown) << c.name;
    EXPECT_EQ(page.IsMultiByte(), c.multi_byte) << c.name;
  }
  // The name with "//" is refused before iconv sees it, as iconv would take the suffix for an
  // option. "ANSI" alone keeps its letters, since the prefix is matched with its trailing blank.
  for (const std::string unknown : {"", "KLINGON", "99999", "CP1252//TRANSLIT", "ANSI"}) {
    EXPECT_FALSE(CodePage::Open(unknown)) << unknown;
  }
}

TEST(CodePage, CodePageFileBesideTheTable) {
  testkit::TempDir dir;
  // The extension is in upper case although the reader asks for ".cpg", so this also covers the
  // lookup by ResolveFileName.
  std::ofstream(dir / "roads.CPG") << "ANSI 1251\r\nignored\r\n";
  std::ofstream(dir / "empty.cpg") << "";
  // The line is cut at the newline only, so the carriage return stays; IconvCodePageName trims it
  // later.
  EXPECT_EQ(ReadCodePageFile((dir / "roads").string()), "ANSI 1251\r");
  EXPECT_EQ(ReadCodePageFile((dir / "empty").string()), "");
  EXPECT_EQ(ReadCodePageFile((dir / "none").string()), std::nullopt);
  EXPECT_EQ(CodePageFileProblem((dir / "roads").string()), "");
  // A missing file is not reported as a problem, though reading it gives nothing.
  EXPECT_EQ(CodePageFileProblem((dir / "none").string()), "");
}

TEST(CodePage, CodePageFileThatIsNoRegularFileIsNeverWaitedFor) {
  // A FIFO without a writer would block an open for reading, and a device
  // may never end: both are left alone at once.
  testkit::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.cpg").c_str(), 0644), 0);
  // Opening follows the link, so the type check sees the device itself and refuses it before any
  // byte is read.
  std::filesystem::create_symlink("/dev/zero", dir / "device.cpg");
  std::filesystem::create_directory(dir / "folder.cpg");
  for (const char* name : {"fifo", "device"}) {
    const std::string table = (dir / name).string();
    EXPECT_EQ(ReadCodePageFile(table), std::nullopt) << name;
    EXPECT_EQ(CodePageFileProblem(table), "not a regular file") << name;
  }
  // For a directory only the missing result is checked, not the reason given.
  EXPECT_EQ(ReadCodePageFile((dir / "folder").string()), std::nullopt);
}

}  // namespace
}  // namespace orvel::platform
