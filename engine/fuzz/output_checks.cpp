/*
 * Checks exported text for its form: JSON lines, a MySQL script or a PostgreSQL script. Each check
 * returns an empty string when the output is sound and otherwise a message about the first
 * problem. JSON goes line by line through a recursive reader that keeps one position and moves it
 * forward. Both SQL checks first let SplitStatements cut the script by the quoting rules of a
 * Dialect, then compare the statements with the order expected; the PostgreSQL check goes on by
 * itself through the data rows after COPY. The statements are views into the output, which must
 * outlive them.
 */
#include "engine/fuzz/output_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvel::fuzz {
namespace {

// ---- JSON ----

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // True when the text is exactly one object, with blanks around it allowed.
  bool WholeObject() {
    SkipBlanks();
    // Value would accept any JSON value, so the brace is asked for first.
    if (!Peek('{') || !Value()) return false;
    SkipBlanks();
    return at_ == text_.size();
  }

 private:
  bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
  // Consumes the word only on a full match; what follows it is left to the caller, so "truex"
  // fails at the x.
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool Digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }
  // A leading 0 ends the integer part. In "01" the number stops after the 0, and the caller then
  // finds a 1 where a comma or a closing bracket has to be.
  bool Number() {
    if (Peek('-')) ++at_;
    if (Peek('0')) {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    if (Peek('.')) {
      ++at_;
      if (!Digits()) return false;
    }
    if (Peek('e') || Peek('E')) {
      ++at_;
      if (Peek('+') || Peek('-')) ++at_;
      if (!Digits()) return false;
    }
    return true;
  }
  // One UTF-8 character of at least two bytes, whose first byte is at at_.
  bool Utf8Character() {
    const auto byte = static_cast<std::uint8_t>(text_[at_]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters, and
    // nothing above F4 starts a valid character.
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      code = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (at_ + length > text_.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text_[at_ + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Indexed by length: the smallest code that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong; ED A0 80 gives 0xD800, a surrogate.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    at_ += length;
    return true;
  }
  // Expects at_ on the opening quote, which the callers have checked, and leaves it after the
  // closing one.
  bool String() {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const auto c = static_cast<std::uint8_t>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // Control characters have to be escaped within a string, so a raw tab or carriage return
      // fails here.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++at_ >= text_.size()) return false;
        const char escaped = text_[at_++];
        if (escaped == 'u') {
          for (int k = 0; k < 4; ++k, ++at_) {
            if (at_ >= text_.size()) return false;
            const char h = text_[at_];
            if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F')))
              return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
          return false;
        }
      } else if (c < 0x80) {
        ++at_;
      } else if (!Utf8Character()) {
        return false;
      }
    }
    return false;
  }
  // Reads one value of any kind and leaves at_ right after it. A failure ends the whole check, so
  // neither the position nor the depth is restored on the way out.
  bool Value() {
    SkipBlanks();
    // The limit bounds the recursion. Plain values count as a level too: 64 arrays inside one
    // another pass, while a number within the innermost would be level 65.
    if (at_ >= text_.size() || ++depth_ > 64) return false;
    bool sound = false;
    switch (text_[at_]) {
      case '{':
      case '[': {
        const char close = text_[at_] == '{' ? '}' : ']';
        const bool object = close == '}';
        ++at_;
        SkipBlanks();
        // Empty containers are settled here, because the loop below demands a value after the
        // opening bracket and after each comma. That is also why a trailing comma, as in [1,], is
        // refused.
        if (Peek(close)) {
          ++at_;
          sound = true;
          break;
        }
        for (;;) {
          if (object) {
            SkipBlanks();
            if (!Peek('"') || !String()) return false;
            SkipBlanks();
            if (!Peek(':')) return false;
            ++at_;
          }
          if (!Value()) return false;
          SkipBlanks();
          if (Peek(',')) {
            ++at_;
            continue;
          }
          if (!Peek(close)) return false;
          ++at_;
          sound = true;
          // Leaves the loop only; the break after it leaves the switch.
          break;
        }
        break;
      }
      case '"':
        sound = String();
        break;
      case 't':
        sound = Literal("true");
        break;
      case 'f':
        sound = Literal("false");
        break;
      case 'n':
        sound = Literal("null");
        break;
      default:
        sound = Number();
    }
    --depth_;
    return sound;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

// ---- SQL ----

bool StartsWith(std::string_view text, std::string_view prefix) {
  // A text shorter than the prefix gives a shorter piece and does not match. An empty prefix
  // matches everything.
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// One statement of a script: its text from its first character to the one
// before its ";", and the number of values in its first parenthesized list
// (columns of a CREATE, values of an INSERT), -1 when it has none, with the
// text after that list.
struct Statement {
  std::string_view Text;
  // 0 stands for an empty list "()", which is not the same as having no list.
  int ListItems = -1;
  std::string_view AfterList;
};

// How a dialect quotes: strings in ' (MySQL also takes a backslash escape),
// names in ` (MySQL) or " (PostgreSQL), each doubled inside.
struct Dialect {
  bool BackslashEscapes;
  // This character is tried before the foreign quotes are refused, so of " and ` each dialect
  // accepts just its own.
  char NameQuote;
  // The comment lines the writer writes at a statement's start.
  std::string_view CommentStart;
};

// Splits `script` into statements from `at` on; stops after a statement
// that starts with `stop_after` (the COPY of PostgreSQL) and leaves `at`
// after its ";". "" when sound, else what is wrong.
std::string SplitStatements(std::string_view script, std::size_t& at, const Dialect& dialect,
                            std::string_view stop_after, std::vector<Statement>& statements) {
  while (true) {
    // Blanks and the writer's comment lines before a statement.
    for (;;) {
      while (at < script.size() && TrimBlanks(script.substr(at, 1)).empty()) ++at;
      // Comments are skipped only between statements; inside one, the same characters are reported
      // as a problem.
      if (at < script.size() && StartsWith(script.substr(at), dialect.CommentStart)) {
        const auto end = script.find('\n', at);
        at = end == std::string_view::npos ? script.size() : end + 1;
        continue;
      }
      break;
    }
    // Only blanks and comments were left, which is sound. An empty script thus gives no
    // statements, and the callers notice what is missing.
    if (at >= script.size()) return {};
    const std::size_t start = at;
    Statement statement;
    int depth = 0;
    int commas = 0;
    bool list_open = false;
    bool list_done = false;
    std::size_t list_end = 0;
    bool content_in_list = false;
    for (;; ++at) {
      // Text after the last ";" is no statement, even when it reads like one.
      if (at >= script.size()) return "a statement without its \";\" at the end";
      const char c = script[at];
      // Quoted text is passed over as a whole, so that a semicolon, comma or parenthesis in a
      // value does not count as syntax.
      if (c == '\'' || c == dialect.NameQuote) {
        const bool is_string = c == '\'';
        for (++at;; ++at) {
          if (at >= script.size()) return "a quote that is never closed";
          if (is_string && dialect.BackslashEscapes && script[at] == '\\') {
            // Steps over the backslash, and the loop over the character after it, so in 'a\'b' the
            // middle quote does not end the string.
            ++at;
            continue;
          }
          if (script[at] == c) {
            // A doubled quote stands for one inside the text: 'it''s' is a single string.
            if (at + 1 < script.size() && script[at + 1] == c) {
              ++at;
              continue;
            }
            break;
          }
        }
        // An empty string is a value too, so the quotes alone make the list not empty.
        if (list_open && depth >= 1) content_in_list = true;
        continue;
      }
      if (c == '"' || c == '`' || c == '#' ||
          (c == '-' && at + 1 < script.size() && script[at + 1] == '-') ||
          (c == '/' && at + 1 < script.size() && script[at + 1] == '*')) {
        // Quotes the statement from its start up to one character past the offending one; substr
        // stops at the end of the script by itself.
        return "a quote or a comment where the writer writes none: " +
               std::string(script.substr(start, at - start + 2));
      }
      if (c == ';') break;
      if (c == '(') {
        // Only the first list at the outer level is counted; later parentheses still have to
        // balance.
        if (!list_open && !list_done) list_open = true;
        ++depth;
      } else if (c == ')') {
        if (--depth < 0) return "a \")\" that closes nothing";
        if (list_open && depth == 0) {
          list_open = false;
          list_done = true;
          list_end = at + 1;
        }
      } else if (list_open) {
        // Commas in deeper parentheses belong to a type, not to the list: (a decimal(10,2), b int)
        // has one comma at depth 1 and so 2 items.
        if (c == ',' && depth == 1) ++commas;
        if (!TrimBlanks(script.substr(at, 1)).empty()) content_in_list = true;
      }
    }
    statement.Text = script.substr(start, at - start);
    if (list_done) {
      statement.ListItems = content_in_list ? commas + 1 : 0;
      statement.AfterList = script.substr(list_end, at - list_end);
    }
    ++at;  // the ";"
    statements.push_back(statement);
    // The test for an empty stop_after is needed, as an empty prefix would match the first
    // statement and end the split there.
    if (!stop_after.empty() && StartsWith(statement.Text, stop_after)) return {};
  }
}

// True when `text` holds only letters, digits, "=", "_" and blanks.
bool PlainWords(std::string_view text) {
  // Used on the text after the column list of a CREATE. Words such as ENGINE=InnoDB pass, while a
  // parenthesis, a comma or a quote does not.
  for (const char c : text) {
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '=' || c == '_' || c == ' ' || c == '\n' || c == '\r';
    if (!word) return false;
  }
  return true;
}

}  // namespace

// Each line must be one object and end in a line feed, the last one included; a blank line fails.
// Empty output is sound.
std::string CheckJsonLines(std::string_view output) {
  std::size_t line_number = 0;
  while (!output.empty()) {
    ++line_number;
    const auto end = output.find('\n');
    if (end == std::string_view::npos) return "a last line without its line end";
    if (!JsonReader(output.substr(0, end)).WholeObject()) {
      // At most 200 bytes of the line go into the message.
      return "line " + std::to_string(line_number) + " is no JSON object: " +
             std::string(output.substr(0, std::min<std::size_t>(end, 200)));
    }
    output.remove_prefix(end + 1);
  }
  return {};
}

// Follows the script as a small state machine: head, one CREATE, START TRANSACTION, rows, COMMIT.
// A statement that does not fit the current state falls through to the message at the end of the
// loop, so nothing may follow the COMMIT.
std::string CheckMysqlScript(std::string_view output) {
  std::vector<Statement> statements;
  std::size_t at = 0;
  const Dialect mysql{true, '`', "#"};
  if (auto problem = SplitStatements(output, at, mysql, {}, statements); !problem.empty())
    return problem;
  // The statements in the writer's order: the head, CREATE, then the rows in
  // one transaction.
  int creates = 0;
  int columns = -1;
  bool in_transaction = false;
  bool committed = false;
  for (const auto& statement : statements) {
    const std::string_view text = statement.Text;
    const bool plain = statement.ListItems < 0;
    // The head is accepted only before the CREATE and without any parentheses, so a DROP later in
    // the script is reported.
    if (creates == 0 && plain &&
        (text == "SET NAMES utf8mb4" || StartsWith(text, "DROP TABLE IF EXISTS "))) {
      continue;
    }
    if (StartsWith(text, "CREATE table ")) {
      // The column list must have at least one item, and its count is what every INSERT is
      // measured against.
      if (++creates > 1 || statement.ListItems <= 0 || !PlainWords(statement.AfterList))
        return "a CREATE TABLE the writer does not write: " + std::string(text);
      columns = statement.ListItems;
      continue;
    }
    if (text == "START TRANSACTION" && creates == 1 && !in_transaction && !committed) {
      in_transaction = true;
      continue;
    }
    if (text == "COMMIT" && in_transaction) {
      in_transaction = false;
      committed = true;
      continue;
    }
    // One row per INSERT: the first list must have as many values as the table has columns, and
    // nothing but blanks may follow it. A list of column names or a second row would leave text
    // there.
    if (StartsWith(text, "INSERT into ") && in_transaction && statement.ListItems == columns &&
        TrimBlanks(statement.AfterList).empty()) {
      continue;
    }
    return "a statement the writer does not write: " + std::string(text.substr(0, 300));
  }
  // An empty output ends here, since no statement was seen.
  if (creates != 1) return "no CREATE TABLE";
  if (!committed) return "no COMMIT of the rows";
  return {};
}

std::string CheckPgsqlScript(std::string_view output) {
  std::vector<Statement> statements;
  std::size_t at = 0;
  const Dialect pgsql{false, '"', "--"};
  // The split stops at the COPY, because the rows after it are not SQL and a quote in them would
  // be taken for the start of a string.
  if (auto problem = SplitStatements(output, at, pgsql, "COPY ", statements); !problem.empty())
    return problem;
  const std::vector<std::string_view> order = {"SET client_encoding = 'UTF8'", "BEGIN",
                                               "DROP TABLE IF EXISTS ", "CREATE TABLE ", "COPY "};
  if (statements.size() != order.size()) return "not the writer's statements before the data";
  int columns = -1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Statement& statement = statements[i];
    // SET and BEGIN must match to the last character; the others go on with a table name, so only
    // their start is compared.
    const bool exact = i < 2;
    if (exact ? statement.Text != order[i] : !StartsWith(statement.Text, order[i]))
      return "a statement the writer does not write: " + std::string(statement.Text);
    if (i == 3) {
      if (statement.ListItems < 0 || !TrimBlanks(statement.AfterList).empty())
        return "a CREATE TABLE the writer does not write";
      columns = statement.ListItems;
    } else if (statement.ListItems >= 0) {
      // Neither DROP nor COPY may have parentheses, so the COPY names no columns and takes them in
      // table order.
      return "a list in: " + std::string(statement.Text);
    }
  }
  const std::string_view copy = statements[4].Text;
  // 11 is the length of " FROM stdin". The size is tested first because the subtraction would wrap
  // around on a shorter text.
  if (copy.size() < 11 || copy.substr(copy.size() - 11) != " FROM stdin")
    return "a COPY that reads from elsewhere";
  // `at` stands just after the ";" of the COPY, and the rows start on the next line.
  if (at >= output.size() || output[at] != '\n') return "no line end after COPY";
  ++at;
  for (std::size_t row = 1;; ++row) {
    const auto end = output.find('\n', at);
    if (end == std::string_view::npos) return "no end mark of the data";
    const std::string_view line = output.substr(at, end - at);
    at = end + 1;
    // A line of just a backslash and a dot ends the data. It is tested before the column count,
    // which it would fail in a table of several columns.
    if (line == "\\.") break;
    std::size_t tabs = 0;
    for (const char c : line) tabs += c == '\t' ? 1 : 0;
    if (line.find('\r') != std::string_view::npos)
      return "a carriage return in data line " + std::to_string(row);
    // Tabs separate the columns, so 3 columns need 2 tabs. A table without columns still has a
    // line per row, which must be empty; max keeps the comparison at 1 for it.
    if (static_cast<int>(tabs) + 1 != std::max(columns, 1) || (columns == 0 && !line.empty()))
      return "data line " + std::to_string(row) +
             " of another column count: " + std::string(line.substr(0, 200));
  }
  // The rest must match exactly, so neither a missing COMMIT nor text after it passes.
  if (output.substr(at) != "COMMIT;\n") return "not the writer's end after the data";
  return {};
}

}  // namespace orvel::fuzz
