#pragma once

// DbfBuilder: writes the small dBase table a test needs. It checks nothing,
// so it also makes broken files: any version byte, a header or record length
// that does not fit the fields, a wrong stored record count, a missing
// end-of-file mark, stray bytes at the end.
//
//   DbfBuilder().Field("NAME", 'C', 8).Field("AGE", 'N', 3)
//       .Record({"ADA", "36"}).DeletedRecord({"BOB", "41"}).WriteTo(dir / "P.DBF");

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvel::testkit {

class DbfBuilder {
 public:
  // Version byte (0x03 unless set).
  DbfBuilder& Version(std::uint8_t version);
  // Adds a field. `name` is stored in the 11 name bytes, NUL-padded (11
  // characters leave no NUL); `flags` goes to byte 18 (FoxPro's field flags).
  DbfBuilder& Field(const std::string& name, char type, std::uint8_t length,
                    std::uint8_t decimals = 0, std::uint8_t flags = 0);
  // Adds a record that is not deleted. Each value is placed in its field as a
  // dBase program stores it: "C", "D" and "L" padded with blanks on the
  // right, every other type right-aligned; a longer value is cut. Missing
  // values are blank.
  DbfBuilder& Record(const std::vector<std::string>& values);
  // Adds a record marked deleted ("*").
  DbfBuilder& DeletedRecord(const std::vector<std::string>& values);
  // Adds a record of exactly these bytes, deletion flag included, with no
  // padding or cutting.
  DbfBuilder& RawRecord(const std::string& bytes);
  // Overrides the header length (normally 32 + 32 x fields + 1).
  DbfBuilder& HeaderLength(std::uint16_t length);
  // Overrides the record length (normally 1 + the sum of the field lengths).
  DbfBuilder& RecordLength(std::uint16_t length);
  // Overrides the record count in the header (normally the number of records).
  DbfBuilder& StoredRecordCount(std::uint32_t count);
  // The date of the last update in the header (1 January 1995 unless set).
  DbfBuilder& Date(int year, int month, int day);
  // The language driver id in header byte 29 (0 unless set).
  DbfBuilder& LanguageDriver(std::uint8_t id);
  // Whether the file ends with the mark 0x1A (it does unless set).
  DbfBuilder& EndMark(bool present);
  // Bytes written after the records and the end-of-file mark.
  DbfBuilder& Trailing(const std::string& bytes);

  // The whole file. A header length larger than the descriptors is filled
  // with the terminator 0x0D and then zero bytes.
  std::vector<std::uint8_t> Bytes() const;
  // Writes Bytes() to `path` and gives `path`.
  std::filesystem::path WriteTo(const std::filesystem::path& path) const;

  // The record length the records are built with.
  std::size_t BuiltRecordLength() const;

 private:
  struct FieldSpec {
    std::string Name;
    char Type;
    std::uint8_t Length;
    std::uint8_t Decimals;
    std::uint8_t Flags;
  };
  std::string PlaceValues(const std::vector<std::string>& values, char flag) const;

  std::uint8_t version_ = 0x03;
  std::vector<FieldSpec> fields_;
  std::vector<std::string> records_;
  std::vector<std::vector<std::string>> pending_values_;
  std::vector<char> pending_flags_;
  std::optional<std::uint16_t> header_length_;
  std::optional<std::uint16_t> record_length_;
  std::optional<std::uint32_t> stored_count_;
  int year_ = 1995, month_ = 1, day_ = 1;
  std::uint8_t language_driver_ = 0;
  bool end_mark_ = true;
  std::string trailing_;
};

// A Visual FoxPro table (version 0x30, with the 263-byte backlink after the
// descriptors) with each binary field form and no records: NAME C(6), CNT I,
// AMT B, PAY Y, AT T, a nullable V(6), Q(4), a nullable N(5) and the
// _NullFlags field, whose bits are V's length bit 0 and NULL bit 1, Q's
// length bit 2 and N's NULL bit 3.
DbfBuilder VisualFoxProFields();

// The `size` lowest bytes of `value`, the least significant first: the
// binary numbers of FoxPro tables.
std::string LittleEndian(std::uint64_t value, int size);

// Every byte of the file at `path` (empty when it cannot be read).
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
// The same bytes as one string.
std::string ReadFileText(const std::filesystem::path& path);

// Writes `bytes` to a new file `path`, removing a file already there.
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Sets the last-modification time of `path` to noon of the given local date.
// False when the system refuses.
bool SetLastWriteDate(const std::filesystem::path& path, int year, int month, int day);

// Writes a dBase III memo file holding `memos` in that order, each in whole
// blocks of 512 bytes from block 1 on and ended by two 0x1A bytes. Gives the
// start block of each memo, as the memo field stores it (right-aligned in 10
// characters).
std::vector<std::string> WriteDbase3Memo(const std::filesystem::path& path,
                                         const std::vector<std::string>& memos);

// `path` without its extension, as the viewer passes a table name to UseTable.
std::string PathWithoutExtension(const std::filesystem::path& path);

}  // namespace orvel::testkit
