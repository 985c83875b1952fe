#include "import/xml_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "import/xml_namespaces.h"
#include "import/xml_source.h"
#include "platform/utf.h"

// A pull scanner over the UTF-8 bytes of the document (those of another
// encoding come converted into its window). Every token is checked
// in full before it is reported, so the nodes before an error are exactly the
// well-formed ones; text is converted to UTF-16 once, into buffers that keep
// their memory from token to token.
namespace soleprop {
namespace {

using platform::decode_utf8_at;

// Classes of the ASCII bytes.
enum : unsigned char {
  name_start = 1,   // may begin a name
  name_more = 2,    // may continue one
  blank = 4,        // white space of the XML grammar
  plain_text = 8,   // copied as it is into text: no markup, reference, line end or "]"
  plain_value = 16  // the same in attribute values, where tabs and line feeds become blanks
};

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0x20; c < 0x80; ++c) classes[c] = plain_text | plain_value;
  for (const char c : {'&', '<', ']'}) classes[static_cast<unsigned char>(c)] = 0;
  for (const char c : {'\t', '\n'}) classes[static_cast<unsigned char>(c)] = plain_text;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= name_start | name_more;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= name_start | name_more;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= name_more;
  classes['_'] |= name_start | name_more;
  for (const char c : {'-', '.'}) classes[static_cast<unsigned char>(c)] |= name_more;
  for (const char c : {' ', '\t', '\n', '\r'}) classes[static_cast<unsigned char>(c)] |= blank;
  return classes;
}
constexpr auto classes = make_classes();

bool is_blank(char c) { return classes[static_cast<unsigned char>(c)] & blank; }

// The Char production: tab, line feed, carriage return and everything from
// U+0020 on except the surrogates, U+FFFE and U+FFFF.
bool is_xml_char(char32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c < 0xFFFE) return true;
  return c >= 0x10000 && c <= 0x10FFFF;
}

bool in_ranges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (const auto& [low, high] : ranges) {
    if (c >= low && c <= high) return true;
  }
  return false;
}

// NameStartChar and NameChar beyond ASCII.
bool is_name_start(char32_t c) {
  return in_ranges(c, {{0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x2FF}, {0x370, 0x37D}, {0x37F, 0x1FFF}, {0x200C, 0x200D},
                       {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD},
                       {0x10000, 0xEFFFF}});
}
bool is_name_char(char32_t c) { return is_name_start(c) || c == 0xB7 || in_ranges(c, {{0x300, 0x36F}, {0x203F, 0x2040}}); }

// One scalar value of well-formed UTF-8 at p (before end) and its length in
// bytes; 0 for anything malformed.
std::size_t decode_utf8(const char* p, const char* end, char32_t& value) {
  return decode_utf8_at(std::string_view(p, static_cast<std::size_t>(end - p)), 0, value);
}

char16_t* put_unit(char16_t* out, char32_t c) {
  if (c < 0x10000) {
    *out++ = static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
  return out;
}

// Well-formed UTF-8 (a name already checked) to UTF-16; returns the end of the output.
char16_t* widen(std::string_view bytes, char16_t* out) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      *out++ = static_cast<unsigned char>(*p++);
      continue;
    }
    char32_t c = 0;
    const std::size_t used = decode_utf8(p, end, c);
    out = put_unit(out, c);
    p += used;
  }
  return out;
}

// A name of the document (well-formed UTF-8) equals a UTF-16 text.
bool same_name(std::string_view utf8, std::u16string_view wide) {
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  std::size_t k = 0;
  while (p != end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      if (k == wide.size() || wide[k] != static_cast<unsigned char>(*p)) return false;
      ++p;
      ++k;
      continue;
    }
    char32_t c = 0;
    const std::size_t used = decode_utf8(p, end, c);
    if (used == 0) return false;
    char16_t units[2];
    const auto length = static_cast<std::size_t>(put_unit(units, c) - units);
    if (wide.substr(k, length) != std::u16string_view(units, length)) return false;
    p += used;
    k += length;
  }
  return k == wide.size();
}

// An encoding name compared as the usual converters compare them: letters and
// digits only, case ignored ("UTF-8", "utf8" and "Utf_8" are one name).
bool encoding_is_one_of(std::string_view name, std::initializer_list<std::string_view> folded_names) {
  std::string folded;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) folded.push_back(c);
  }
  return std::find(folded_names.begin(), folded_names.end(), folded) != folded_names.end();
}

// EncName: a letter, then letters, digits, ".", "_" and "-".
bool is_encoding_name(std::string_view name) {
  if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (classes[static_cast<unsigned char>(c)] & name_more) && c != ':';
  });
}

bool equal_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    if (c != lower[i]) return false;
  }
  return true;
}

// A growing array of UTF-16 units that keeps its memory from token to token.
class Units {
 public:
  // Room for `more` units after the first `size` ones, which are kept.
  char16_t* room(std::size_t size, std::size_t more) {
    if (size + more > capacity_) {
      const std::size_t capacity = std::max(size + more, capacity_ * 2 + 64);
      auto grown = std::make_unique<char16_t[]>(capacity);
      if (size != 0) std::memcpy(grown.get(), data_.get(), size * sizeof(char16_t));
      data_ = std::move(grown);
      capacity_ = capacity;
    }
    return data_.get() + size;
  }
  const char16_t* at(std::size_t offset) const { return data_.get() + offset; }
  std::u16string_view view(std::size_t offset, std::size_t length) const {
    return length == 0 ? std::u16string_view() : std::u16string_view(data_.get() + offset, length);
  }

 private:
  std::unique_ptr<char16_t[]> data_;
  std::size_t capacity_ = 0;
};

// Attributes of no namespace that are compared pairwise; more, or any in a
// namespace, go through the namespace scopes and the distinct names.
constexpr std::size_t few_attributes = 8;

// A qualified name as the document writes it.
struct QName {
  std::string_view whole;
  std::string_view prefix;  // empty without one
  std::string_view local;
};

enum class Run { text, cdata, attribute };

// Where a text that goes on past text_piece bytes of `rest` is cut into
// pieces: at most text_piece bytes in, and neither inside a character of UTF-8,
// a reference (`references`), a line end nor "]]>", which are refused or
// normalised whole; 0 when no such place comes early enough.
std::size_t text_cut(std::string_view rest, bool references) {
  std::size_t cut = XmlReader::text_piece;
  // Back to the first byte of a character (a longer run is malformed either way).
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80; ++i) --cut;
  if (references && cut > 0) {
    const std::size_t reference = rest.rfind('&', cut - 1);
    if (reference != std::string_view::npos && rest.substr(0, cut).find(';', reference) == std::string_view::npos) {
      cut = reference;
    }
  }
  if (cut > 0 && rest[cut - 1] == '\r') --cut;
  // A piece then ends in at most one "]" and the next begins with any other two.
  for (int i = 0; i < 2 && cut > 0 && rest[cut - 1] == ']'; ++i) --cut;
  return cut;
}

// The length of the next piece of a text that ends where `close` begins ("<",
// or "]]>" for a CDATA section), and whether it is the text's last: the rest of
// the text when that is at most text_piece bytes or cannot be cut, else the
// piece text_cut gives; npos when the text does not end within `rest`. Only as
// much of `rest` is searched as the piece needs.
// `searched` tells how many bytes were looked through for it.
std::size_t piece_length(std::string_view rest, std::string_view close, bool references, bool& last,
                         std::size_t& searched) {
  last = true;
  const std::size_t near = rest.substr(0, XmlReader::text_piece + close.size()).find(close);
  if (near != std::string_view::npos) {
    searched = near + close.size();
    return near;
  }
  searched = std::min(rest.size(), XmlReader::text_piece + close.size());
  if (rest.size() > XmlReader::text_piece) {
    if (const std::size_t cut = text_cut(rest, references); cut != 0) {
      last = false;
      return cut;
    }
  }
  const std::size_t far = rest.find(close, XmlReader::text_piece + 1);
  searched = far == std::string_view::npos ? rest.size() : far + close.size();
  return far;
}


}  // namespace

struct XmlReader::State : xml::Input {
  explicit State(std::string_view bytes) : Input(bytes) { check_input(); }
  explicit State(Source source) : Input(std::move(source)) { check_input(); }

  Node next();

  // Each of these reports the error itself and returns Node::error or false.
  Node refuse(const char* why) {
    failed = true;
    problem = why;
    return node = Node::error;
  }
  bool refused(const char* why) {
    refuse(why);
    return false;
  }
  Node start_tag();
  Node end_tag();
  Node text();
  Node cdata_piece();
  bool comment();
  bool processing_instruction();
  bool xml_declaration(const char* at);
  bool read_as(std::string_view encoding);
  bool outside_root();
  // A converted document whose bytes turned out malformed is refused there.
  void check_input() {
    if (!failed && malformed()) refuse("malformed UTF-16");
  }
  bool pull() {
    const bool got = Input::pull();
    check_input();
    return got;
  }
  // How far the next token has been looked through while more of it comes in,
  // so that each piece is looked through once: offsets from p.
  struct TokenScan {
    std::size_t at = 0;      // looked through up to here
    char quote = 0;          // in a start tag: the quote of the value there
    std::size_t opened = 0;  // where that value began
    std::size_t values = 0;  // bytes of the values before it
  };
  bool token_in_window(TokenScan& scan) const;
  void ensure_token() {
    TokenScan scan;
    while (more_to_come() && !token_in_window(scan) && pull()) {
    }
  }
  std::size_t piece_of(std::string_view rest, std::string_view close, bool references, bool& last) const {
    std::size_t searched = 0;
    const std::size_t length = piece_length(rest, close, references, last, searched);
    scanned += searched;
    return length;
  }

  const char* ncname_end(const char* at) const;
  bool qualified_name(const char*& at, QName& name) const;
  const char* decode(const char* from, const char* to, Run run, Units& units, std::size_t offset,
                     std::size_t& length) const;
  bool check_chars(const char* from, const char* to) const;
  bool check_attributes();
  std::optional<xml::Binding> namespace_of(std::string_view prefix) const {
    scanned += prefix.size() + 1;
    return scopes.find(prefix);
  }
  void set_name(std::string_view local) {
    name_length = static_cast<std::size_t>(widen(local, name.room(0, local.size())) - name.at(0));
  }
  void close_element() {
    open_names.resize(open.back().name_at);
    scopes.close_to(open.back().bindings);
    open.pop_back();
    --depth;
    if (open.empty()) root_closed = true;
  }

  std::optional<Declared> declared;  // the encoding the XML declaration named, till it ends
  bool failed = false;
  bool finished = false;
  bool root_closed = false;
  bool pending_end = false;  // the start just reported was a self-closing element
  bool in_cdata = false;     // inside a CDATA section, of which a piece was reported
  Node node = Node::error;
  int depth = 0;
  std::string problem;
  // Bytes looked through and names looked up, beside those the input moved and the names compared.
  mutable std::uint64_t scanned = 0;

  Units name;
  std::size_t name_length = 0;
  Units text_units;
  std::size_t text_length = 0;
  // Where the bytes of the document the current text node was decoded from
  // begin (they end at p, or at the "]]>" that ends a CDATA section), and
  // where decode last met a character reference.
  const char* text_begin = nullptr;
  mutable const char* last_reference = nullptr;
  // Every such byte of UTF-8 is that character in the text, and only a
  // character reference can make one more (the named ones make "<", ">", "&",
  // "'" and '"'); with one among the bytes (or one that only seems to be, in
  // a window moved since), the text itself is looked through.
  bool text_holds(char c) const {
    if (std::memchr(text_begin, c, static_cast<std::size_t>(p - text_begin)) != nullptr) return true;
    const std::less<const char*> before;
    return !before(last_reference, text_begin) && before(last_reference, p) &&
           text_units.view(0, text_length).find(static_cast<char16_t>(c)) != std::u16string_view::npos;
  }

  // The attributes of the current element start, names and values in one array.
  struct Attribute {
    QName name;
    std::size_t value_at = 0;
    std::size_t value_length = 0;
    bool declaration = false;  // xmlns or xmlns:prefix
  };
  std::vector<Attribute> attributes;
  Units attribute_units;
  xml::DistinctNames distinct;

  // Names and prefixes are kept apart from the document, which may be dropped behind the reader.
  xml::NamespaceScopes scopes;
  struct Open {
    std::size_t name_at;  // the qualified name in open_names
    std::size_t name_length;
    std::size_t bindings;  // how many declarations were in force before it
  };
  std::vector<Open> open;
  std::string open_names;
};

// Whether everything the next token is read from is in memory: the token up to
// the end of what closes it (a start tag's ">" outside its quoted values).
bool XmlReader::State::token_in_window(TokenScan& scan) const {
  const std::string_view rest(p, static_cast<std::size_t>(end - p));
  if (rest.empty()) return false;
  // Whether `close` comes after `from`, looking again only where it may have
  // begun in the bytes already looked through.
  const auto found = [&](std::string_view close, std::size_t from) {
    from = std::max(from, scan.at < close.size() ? 0 : scan.at - (close.size() - 1));
    scan.at = rest.size();
    const std::size_t at = rest.find(close, from);
    scanned += (at == std::string_view::npos ? rest.size() : at + close.size()) - std::min(from, rest.size());
    return at != std::string_view::npos;
  };
  // A long text inside an element comes a piece at a time; outside, only white
  // space may stand, which is passed over whole.
  bool last = true;
  if (in_cdata) return piece_of(rest, "]]>", false, last) != std::string_view::npos;
  if (rest[0] != '<') {
    if (open.empty()) return found("<", 0);
    return piece_of(rest, "<", true, last) != std::string_view::npos;
  }
  if (rest.size() < 2) return false;
  switch (rest[1]) {
    case '/':
      return found(">", 2);
    case '?':
      return found("?>", 2);
    case '!':
      if (rest.size() < 9) return false;
      if (rest.starts_with("<!--")) return found("-->", 4);
      return true;
    default: {
      // Or as far as attribute values beyond the limits, which refuse the tag.
      const std::size_t from = std::max<std::size_t>(scan.at, 1);
      for (std::size_t i = from; i < rest.size(); ++i) {
        const char c = rest[i];
        if (scan.quote != 0) {
          if (c == scan.quote) {
            scan.quote = 0;
            scan.values += i - scan.opened;
            if (i - scan.opened > max_value_length || scan.values > max_attributes_length) {
              scanned += i - from;
              return true;
            }
          }
        } else if (c == '"' || c == '\'') {
          scan.quote = c;
          scan.opened = i + 1;
        } else if (c == '>') {
          scanned += i - from;
          return true;
        }
      }
      scanned += rest.size() - std::min(from, rest.size());
      scan.at = rest.size();
      const std::size_t open_value = scan.quote == 0 ? 0 : rest.size() - scan.opened;
      return open_value > max_value_length || scan.values + open_value > max_attributes_length;
    }
  }
}

// The end of the NCName that begins at `at`, or nullptr when none begins there.
const char* XmlReader::State::ncname_end(const char* at) const {
  if (at == end) return nullptr;
  char32_t c;
  if (static_cast<unsigned char>(*at) < 0x80) {
    if (!(classes[static_cast<unsigned char>(*at)] & name_start)) return nullptr;
    ++at;
  } else {
    const std::size_t used = decode_utf8(at, end, c);
    if (used == 0 || !is_name_start(c)) return nullptr;
    at += used;
  }
  while (at != end) {
    const auto b = static_cast<unsigned char>(*at);
    if (b < 0x80) {
      if (!(classes[b] & name_more)) break;
      ++at;
      continue;
    }
    const std::size_t used = decode_utf8(at, end, c);
    if (used == 0 || !is_name_char(c)) break;
    at += used;
  }
  return at;
}

// NCName or NCName ":" NCName, moving `at` past it.
bool XmlReader::State::qualified_name(const char*& at, QName& name) const {
  const char* const begin = at;
  // Most names are ASCII and have no prefix: taken directly when an ASCII
  // character other than ":" ends them.
  if (at != end && (classes[static_cast<unsigned char>(*at)] & name_start)) {
    const char* q = at + 1;
    while (q != end && (classes[static_cast<unsigned char>(*q)] & name_more)) ++q;
    if (q == end || (static_cast<unsigned char>(*q) < 0x80 && *q != ':')) {
      name.prefix = {};
      name.whole = name.local = std::string_view(begin, static_cast<std::size_t>(q - begin));
      at = q;
      return true;
    }
  }
  const char* first = ncname_end(at);
  if (!first) return false;
  if (first != end && *first == ':') {
    const char* second = ncname_end(first + 1);
    if (!second || (second != end && *second == ':')) return false;
    name.prefix = std::string_view(begin, first - begin);
    name.local = std::string_view(first + 1, second - first - 1);
    at = second;
  } else {
    name.prefix = {};
    name.local = std::string_view(begin, first - begin);
    at = first;
  }
  name.whole = std::string_view(begin, at - begin);
  return true;
}

// The characters of [from, to) as UTF-16 into units from `offset` on, with line
// ends normalised and references replaced (not in CDATA); in attribute values
// every white-space character becomes a blank. Returns what is wrong, or nullptr.
const char* XmlReader::State::decode(const char* from, const char* to, Run run, Units& units, std::size_t offset,
                                     std::size_t& length) const {
  char16_t* const first = units.room(offset, static_cast<std::size_t>(to - from));
  char16_t* out = first;
  const unsigned char plain = run == Run::attribute ? plain_value : plain_text;
  const char* q = from;
  while (q != to) {
    const auto c = static_cast<unsigned char>(*q);
    if (classes[c] & plain) {
      *out++ = c;
      ++q;
      continue;
    }
    if (c == '\r') {
      *out++ = run == Run::attribute ? u' ' : u'\n';
      ++q;
      if (q != to && *q == '\n') ++q;
      continue;
    }
    if (c == '\t' || c == '\n') {  // in an attribute value
      *out++ = u' ';
      ++q;
      continue;
    }
    if (c == ']') {
      if (run == Run::text && to - q >= 3 && q[1] == ']' && q[2] == '>') return "\"]]>\" in text";
      *out++ = c;
      ++q;
      continue;
    }
    if (c == '<') {
      if (run != Run::cdata) return "\"<\" in an attribute value";
      *out++ = c;
      ++q;
      continue;
    }
    if (c == '&') {
      if (run == Run::cdata) {
        *out++ = c;
        ++q;
        continue;
      }
      const void* found = std::memchr(q + 1, ';', static_cast<std::size_t>(to - q - 1));
      if (!found) return "a reference without its \";\"";
      const char* semicolon = static_cast<const char*>(found);
      const std::string_view reference(q + 1, static_cast<std::size_t>(semicolon - q - 1));
      if (reference.starts_with('#')) {
        last_reference = q;
        const bool hexadecimal = reference.size() > 1 && reference[1] == 'x';
        const std::string_view digits = reference.substr(hexadecimal ? 2 : 1);
        if (digits.empty()) return "a malformed character reference";
        char32_t value = 0;
        for (const char d : digits) {
          unsigned digit;
          if (d >= '0' && d <= '9') {
            digit = static_cast<unsigned>(d - '0');
          } else if (hexadecimal && d >= 'a' && d <= 'f') {
            digit = static_cast<unsigned>(d - 'a' + 10);
          } else if (hexadecimal && d >= 'A' && d <= 'F') {
            digit = static_cast<unsigned>(d - 'A' + 10);
          } else {
            return "a malformed character reference";
          }
          value = std::min<char32_t>(value * (hexadecimal ? 16 : 10) + digit, 0x110000);
        }
        if (!is_xml_char(value)) return "a character reference to a character XML does not allow";
        out = put_unit(out, value);
      } else if (reference == "lt") {
        *out++ = u'<';
      } else if (reference == "gt") {
        *out++ = u'>';
      } else if (reference == "amp") {
        *out++ = u'&';
      } else if (reference == "apos") {
        *out++ = u'\'';
      } else if (reference == "quot") {
        *out++ = u'"';
      } else {
        return "a reference to an undeclared entity";
      }
      q = semicolon + 1;
      continue;
    }
    if (c < 0x80) return "a character XML does not allow";
    char32_t value;
    const std::size_t used = decode_utf8(q, to, value);
    if (used == 0) return "malformed UTF-8";
    if (!is_xml_char(value)) return "a character XML does not allow";
    out = put_unit(out, value);
    q += used;
  }
  length = static_cast<std::size_t>(out - first);
  return nullptr;
}

// Well-formed UTF-8 of XML characters only.
bool XmlReader::State::check_chars(const char* from, const char* to) const {
  while (from != to) {
    const auto c = static_cast<unsigned char>(*from);
    if (c >= 0x20 && c < 0x80) {
      ++from;
      continue;
    }
    char32_t value;
    const std::size_t used = decode_utf8(from, to, value);
    if (used == 0 || !is_xml_char(value)) return false;
    from += used;
  }
  return true;
}

// Namespace declarations bound, prefixes resolved, no attribute twice (by its
// written name, nor by its namespace and local name).
bool XmlReader::State::check_attributes() {
  // Prefixed attributes twice by their written names are twice by their expanded ones too.
  distinct.clear(attributes.size());
  bool prefixed = false;
  for (const auto& attribute : attributes) {
    if (attribute.declaration || attribute.name.prefix.empty()) {
      if (!distinct.add(attribute.name.whole, {}, 0)) return refused("an attribute given twice");
    } else {
      prefixed = true;
    }
  }
  using xml::NamespaceScopes;
  for (const auto& attribute : attributes) {
    if (!attribute.declaration) continue;
    const bool default_namespace = attribute.name.prefix.empty();
    const std::string_view prefix = default_namespace ? std::string_view() : attribute.name.local;
    const std::u16string_view uri = attribute_units.view(attribute.value_at, attribute.value_length);
    if (prefix == "xmlns" || uri == NamespaceScopes::xmlns_namespace ||
        (prefix == "xml") != (uri == NamespaceScopes::xml_namespace) || (!default_namespace && uri.empty())) {
      return refused("an illegal namespace declaration");
    }
    scanned += prefix.size() + uri.size() + 1;
    scopes.declare(prefix, uri);
  }
  if (!prefixed) return true;
  distinct.clear(attributes.size());
  std::string_view last_prefix;
  std::optional<xml::Binding> last_binding;
  for (const auto& attribute : attributes) {
    if (attribute.declaration || attribute.name.prefix.empty()) continue;
    // Attributes of one prefix mostly come together: it is looked up once for them.
    if (!last_binding || attribute.name.prefix != last_prefix) {
      last_prefix = attribute.name.prefix;
      last_binding = namespace_of(last_prefix);
    }
    if (!last_binding) return refused("an undeclared namespace prefix");
    if (!distinct.add(attribute.name.local, last_binding->uri, last_binding->uri_hash)) {
      return refused("an attribute given twice");
    }
  }
  return true;
}

XmlReader::Node XmlReader::State::start_tag() {
  if (root_closed) return refuse("content after the root element");
  const char* q = p + 1;
  QName element;
  if (!qualified_name(q, element)) return refuse("a malformed element name");
  if (element.whole.size() > max_name_length) return refuse("a name too long");
  attributes.clear();
  std::size_t units_used = 0;
  std::size_t values_length = 0;
  const std::size_t bindings_before = scopes.mark();
  bool self_closing = false;
  bool declarations = false;
  bool prefixed = false;
  for (;;) {
    const char* const before_blanks = q;
    while (q != end && is_blank(*q)) ++q;
    if (q == end) return refuse("the document ends inside a tag");
    if (*q == '>') {
      ++q;
      break;
    }
    if (*q == '/') {
      if (q + 1 == end || q[1] != '>') return refuse("a malformed tag");
      q += 2;
      self_closing = true;
      break;
    }
    if (q == before_blanks) return refuse("attributes not separated by white space");
    if (attributes.size() == max_attributes) return refuse("too many attributes");
    Attribute& attribute = attributes.emplace_back();
    if (!qualified_name(q, attribute.name)) return refuse("a malformed attribute name");
    if (attribute.name.whole.size() > max_name_length) return refuse("a name too long");
    while (q != end && is_blank(*q)) ++q;
    if (q == end || *q != '=') return refuse("an attribute without a value");
    ++q;
    while (q != end && is_blank(*q)) ++q;
    if (q == end || (*q != '"' && *q != '\'')) return refuse("an attribute value without quotes");
    // The closing quote is looked for no further than the limits allow.
    const char* const value = q + 1;
    const std::size_t most = std::min(max_value_length, max_attributes_length - values_length);
    const std::size_t searched = std::min(static_cast<std::size_t>(end - value), most + 1);
    const void* found = std::memchr(value, *q, searched);
    if (!found) {
      if (searched <= most) return refuse("the document ends inside an attribute value");
      return refuse(most == max_value_length ? "an attribute value too long" : "attribute values too long together");
    }
    const char* const close = static_cast<const char*>(found);
    values_length += static_cast<std::size_t>(close - value);
    attribute.value_at = units_used;
    if (const char* problem_found =
            decode(value, close, Run::attribute, attribute_units, units_used, attribute.value_length)) {
      return refuse(problem_found);
    }
    units_used += attribute.value_length;
    attribute.declaration =
        attribute.name.prefix == "xmlns" || (attribute.name.prefix.empty() && attribute.name.local == "xmlns");
    declarations = declarations || attribute.declaration;
    prefixed = prefixed || !attribute.name.prefix.empty();
    q = close + 1;
  }
  if (declarations || prefixed || attributes.size() > few_attributes) {
    if (!check_attributes()) return node;
  } else {
    for (std::size_t i = 1; i < attributes.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (attributes[i].name.whole == attributes[j].name.whole) return refuse("an attribute given twice");
      }
    }
  }
  if (!element.prefix.empty() && (element.prefix == "xmlns" || !namespace_of(element.prefix))) {
    return refuse("an undeclared namespace prefix");
  }
  if (++depth > max_depth) return refuse("elements nested too deep");
  open.push_back({open_names.size(), element.whole.size(), bindings_before});
  open_names.append(element.whole);
  set_name(element.local);
  pending_end = self_closing;
  p = q;
  return node = Node::element_start;
}

XmlReader::Node XmlReader::State::end_tag() {
  const char* q = p + 2;
  QName element;
  if (!qualified_name(q, element)) return refuse("a malformed end tag");
  while (q != end && is_blank(*q)) ++q;
  if (q == end || *q != '>') return refuse("a malformed end tag");
  if (open.empty() || std::string_view(open_names).substr(open.back().name_at) != element.whole) {
    return refuse("an end tag that does not match its start");
  }
  close_element();
  set_name(element.local);
  p = q + 1;
  return node = Node::element_end;
}

XmlReader::Node XmlReader::State::text() {
  bool last = true;
  const std::size_t length = piece_of(std::string_view(p, static_cast<std::size_t>(end - p)), "<", true, last);
  if (length == std::string_view::npos) return refuse("the document ends inside an element");
  if (const char* problem_found = decode(p, p + length, Run::text, text_units, 0, text_length)) {
    return refuse(problem_found);
  }
  text_begin = p;
  p += length;
  return node = Node::text;
}

// The rest of a CDATA section, or its next piece.
XmlReader::Node XmlReader::State::cdata_piece() {
  bool last = true;
  const std::size_t length = piece_of(std::string_view(p, static_cast<std::size_t>(end - p)), "]]>", false, last);
  if (length == std::string_view::npos) return refuse("the document ends inside a CDATA section");
  if (const char* problem_found = decode(p, p + length, Run::cdata, text_units, 0, text_length)) {
    return refuse(problem_found);
  }
  text_begin = p;
  p += length + (last ? 3 : 0);
  in_cdata = !last;
  return node = Node::text;
}

bool XmlReader::State::comment() {
  const char* const from = p + 4;
  for (const char* q = from;;) {
    const void* found = std::memchr(q, '-', static_cast<std::size_t>(end - q));
    if (!found) return refused("the document ends inside a comment");
    const char* const dash = static_cast<const char*>(found);
    if (dash + 1 != end && dash[1] == '-') {
      if (dash + 2 == end || dash[2] != '>') return refused("\"--\" inside a comment");
      if (!check_chars(from, dash)) return refused("a character XML does not allow");
      p = dash + 3;
      return true;
    }
    q = dash + 1;
  }
}

bool XmlReader::State::processing_instruction() {
  const char* const target = p + 2;
  const char* q = ncname_end(target);
  if (!q) return refused("a malformed processing instruction");
  if (equal_ignoring_ascii_case(std::string_view(target, static_cast<std::size_t>(q - target)), "xml")) {
    if (p != start || std::string_view(target, 3) != "xml") return refused("an XML declaration not at the start");
    return xml_declaration(q);
  }
  const std::string_view rest(q, static_cast<std::size_t>(end - q));
  if (rest.starts_with("?>")) {
    p = q + 2;
    return true;
  }
  if (rest.empty() || !is_blank(*q)) return refused("a malformed processing instruction");
  const std::size_t close = rest.find("?>");
  if (close == std::string_view::npos) return refused("the document ends inside a processing instruction");
  if (!check_chars(q, q + close)) return refused("a character XML does not allow");
  p = q + close + 2;
  return true;
}

// version, then optionally encoding and standalone, in this order.
bool XmlReader::State::xml_declaration(const char* q) {
  const auto blanks = [&] {
    const char* const before = q;
    while (q != end && is_blank(*q)) ++q;
    return q != before;
  };
  // name S? = S? and a quoted value
  const auto pseudo_attribute = [&](std::string_view name, std::string_view& value) {
    if (!std::string_view(q, static_cast<std::size_t>(end - q)).starts_with(name)) return false;
    q += name.size();
    blanks();
    if (q == end || *q != '=') return false;
    ++q;
    blanks();
    if (q == end || (*q != '"' && *q != '\'')) return false;
    const void* found = std::memchr(q + 1, *q, static_cast<std::size_t>(end - q - 1));
    if (!found) return false;
    value = std::string_view(q + 1, static_cast<std::size_t>(static_cast<const char*>(found) - q - 1));
    q = static_cast<const char*>(found) + 1;
    return true;
  };
  std::string_view value;
  if (!blanks() || !pseudo_attribute("version", value)) return refused("a malformed XML declaration");
  if (value != "1.0") return refused("an XML version other than 1.0");
  bool blank = blanks();
  if (blank && q != end && *q == 'e') {
    if (!pseudo_attribute("encoding", value)) return refused("a malformed XML declaration");
    if (!read_as(value)) return false;
    blank = blanks();
  }
  if (blank && q != end && *q == 's') {
    if (!pseudo_attribute("standalone", value) || (value != "yes" && value != "no")) {
      return refused("a malformed XML declaration");
    }
    blanks();
  }
  if (!std::string_view(q, static_cast<std::size_t>(end - q)).starts_with("?>")) {
    return refused("a malformed XML declaration");
  }
  p = q + 2;
  // The declaration is ASCII in either encoding; what follows it is converted.
  if (declared) {
    convert_rest(*declared);
    declared.reset();
    check_input();
  }
  return true;
}

// The declared encoding must be the one the document is in: UTF-8 (or ASCII)
// and UTF-16 as found; Windows-1251 and ISO-8859-1 are converted from the end
// of the declaration on.
bool XmlReader::State::read_as(std::string_view name) {
  if (!is_encoding_name(name)) return refused("a malformed encoding name");
  if (encoding() == Encoding::utf16) {
    if (encoding_is_one_of(name, {"utf16", "utf16le", "utf16be"})) return true;
    return refused("an encoding that differs from the document's");
  }
  if (encoding_is_one_of(name, {"utf8"})) return true;
  // A byte-order mark of UTF-8 allows no other encoding.
  if (encoding() == Encoding::utf8_with_mark) return refused("an encoding that differs from the document's");
  if (encoding_is_one_of(name, {"usascii", "ascii"})) return true;
  if (encoding_is_one_of(name, {"windows1251", "cp1251"})) {
    declared = Declared::cp1251;
  } else if (encoding_is_one_of(name, {"iso88591", "latin1"})) {
    declared = Declared::latin1;
  } else {
    return refused("an encoding that is not supported");
  }
  return true;
}

// Before and after the root element only white space, comments and processing instructions.
bool XmlReader::State::outside_root() {
  while (p != end && is_blank(*p)) ++p;
  if (p != end && *p != '<') return refused(root_closed ? "content after the root element" : "text before the root element");
  return true;
}

XmlReader::Node XmlReader::State::next() {
  if (failed) return node = Node::error;
  if (finished) return node = Node::end;
  if (pending_end) {
    pending_end = false;
    close_element();
    return node = Node::element_end;
  }
  for (;;) {
    ensure_token();
    if (failed) return node;
    if (open.empty()) {
      if (!outside_root()) return node;
      ensure_token();
      if (failed) return node;
    }
    // Each token's bytes count once where it is taken; what comes before is
    // counted where it is looked through.
    const char* const token = p;
    const auto taken = [&](Node made) {
      scanned += static_cast<std::size_t>(p - token);
      return made;
    };
    if (in_cdata) return taken(cdata_piece());
    if (p == end) {
      if (!open.empty()) return refuse("the document ends inside an element");
      if (!root_closed) return refuse("no root element");
      finished = true;
      return node = Node::end;
    }
    if (*p != '<') return taken(text());
    if (end - p < 2) return refuse("the document ends inside a tag");
    switch (p[1]) {
      case '/':
        return taken(end_tag());
      case '?':
        if (!processing_instruction()) return node;
        continue;
      case '!': {
        const std::string_view rest(p, static_cast<std::size_t>(end - p));
        if (rest.starts_with("<!--")) {
          if (!comment()) return node;
          taken(node);
          continue;
        }
        if (rest.starts_with("<![CDATA[")) {
          if (open.empty()) return refuse("a CDATA section outside the root element");
          p += 9;
          in_cdata = true;
          continue;
        }
        if (rest.starts_with("<!DOCTYPE")) return refuse("a document type declaration");
        return refuse("malformed markup");
      }
      default:
        return taken(start_tag());
    }
  }
}

XmlReader::XmlReader(std::string_view bytes) : state_(std::make_unique<State>(bytes)) {}

XmlReader::XmlReader(Source more) : state_(std::make_unique<State>(std::move(more))) {}

XmlReader::~XmlReader() = default;

XmlReader::Node XmlReader::next() { return state_->next(); }

std::u16string_view XmlReader::local_name() const {
  const auto& s = *state_;
  if (s.node != Node::element_start && s.node != Node::element_end) return {};
  return s.name.view(0, s.name_length);
}

std::u16string_view XmlReader::namespace_uri() const {
  const auto& s = *state_;
  if (s.node != Node::element_start) return {};
  const std::string_view name = std::string_view(s.open_names).substr(s.open.back().name_at);
  const std::size_t colon = name.find(':');
  const auto binding = s.scopes.find(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
  return binding ? binding->uri : std::u16string_view();
}

std::u16string_view XmlReader::node_value() const {
  const auto& s = *state_;
  if (s.node != Node::text) return {};
  return s.text_units.view(0, s.text_length);
}

bool XmlReader::node_value_holds(char c) const {
  const auto& s = *state_;
  return s.node == Node::text && s.text_holds(c);
}

std::u16string_view XmlReader::attribute_value(std::u16string_view name) const {
  const auto& s = *state_;
  if (s.node != Node::element_start) return {};
  for (const auto& attribute : s.attributes) {
    if (!attribute.declaration && same_name(attribute.name.local, name)) {
      return s.attribute_units.view(attribute.value_at, attribute.value_length);
    }
  }
  return {};
}

std::string XmlReader::error_text() const { return state_->problem; }

std::uint64_t XmlReader::steps() const {
  const auto& s = *state_;
  return s.scanned + s.bytes_moved() + s.distinct.compared() + s.scopes.probes();
}

}  // namespace soleprop
