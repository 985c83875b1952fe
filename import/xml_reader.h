#pragma once
// A forward-only pull reader of one XML document held in memory, for files
// that come from outside. UTF-8 bytes are read in place (never copied) and must
// outlive the reader; UTF-16 (told by its byte-order mark or a first "<") and a
// declared Windows-1251 or ISO-8859-1 are converted to UTF-8 a piece at a time
// as they are read, whole or in pieces alike. It refuses,
// by reporting Node::error:
// - a document type declaration, at once, before anything declared in it is used;
// - elements nested deeper than max_depth;
// - beyond what any real document needs, so that what it holds stays in
//   proportion to the document: a name longer than max_name_length bytes, an
//   attribute value longer than max_value_length bytes, an element whose
//   attribute values take more than max_attributes_length bytes together, an
//   element with more than max_attributes attributes (namespace declarations
//   among them);
// - every well-formedness error of XML 1.0 and of its namespaces (an undeclared
//   prefix among them), malformed UTF-8 and any other declared encoding;
//   malformed UTF-16 where it comes, after the nodes before it, as with UTF-8.
// Names are local names: the namespace prefix is dropped. A text longer than
// text_piece bytes comes as several text nodes, one after another, each cut
// where no character, reference or line end is cut in two.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "import/xml_source.h"

namespace soleprop {

class XmlReader {
 public:
  enum class Node {
    element_start,
    element_end,  // also reported right after the start of a self-closing element
    text,         // character data, CDATA sections and white space alike
    end,          // the document ended well-formed
    error,        // the document is refused; the reader stays here
  };
  static constexpr int max_depth = 128;
  // The first two as libxml2 has them by default.
  static constexpr std::size_t max_name_length = 50'000;
  static constexpr std::size_t max_value_length = 10'000'000;
  static constexpr std::size_t max_attributes = 1'024;
  // One value at its limit and as much again beside it.
  static constexpr std::size_t max_attributes_length = 2 * max_value_length;
  static constexpr std::size_t text_piece = 1 << 16;

  explicit XmlReader(std::string_view bytes);
  // The same document in pieces, for a document too large to hold at once: the
  // reader keeps little more than what it has not read yet. `more(out, room)`
  // writes the next piece (at most `room` bytes) to `out` and tells its length,
  // 0 at the end.
  using Source = xml::Source;
  explicit XmlReader(Source more);
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // Moves to the next element start, element end or text; comments, processing
  // instructions and the XML declaration are passed over. After end or error
  // every further call reports the same.
  Node next();

  // The views below stay valid until the next call of next().
  // Local name of the current element start or end, else empty.
  std::u16string_view local_name() const;
  // The namespace the current element start's name is in (the URI its prefix,
  // or without one the default namespace, is bound to), else empty.
  std::u16string_view namespace_uri() const;
  // Value of the current text node, else empty.
  std::u16string_view node_value() const;
  // Whether that value holds the ASCII character `c` (none of "&", "]", ">"
  // and the line ends), found in the document's bytes at the speed of a
  // memory search.
  bool node_value_holds(char c) const;
  // Value of the current element start's first attribute with this local name
  // (exact and case-sensitive, prefix ignored), else empty.
  std::u16string_view attribute_value(std::u16string_view name) const;
  // The parser's own description of the error, for diagnostics only.
  std::string error_text() const;
  // How much the reading has done so far: the bytes it looked through, moved
  // and converted, and the names it compared and looked up. In proportion to
  // the document's bytes whatever they hold, so that a test can bound it.
  std::uint64_t steps() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace soleprop
