#include "import/xml_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "import/qt_xml_reference.h"
#include "platform/utf.h"
#include "test_support.h"

namespace soleprop {
namespace {

using Node = XmlReader::Node;
using platform::utf16_to_utf8;
using platform::utf8_to_utf16;
using platform::is_valid_utf8;

// The nodes of a document as "<name", ">name", "'text'", ending with "end" or "error".
std::vector<std::string> walk(std::string_view document) {
  XmlReader reader(document);
  std::vector<std::string> nodes;
  for (;;) {
    const Node node = reader.next();
    switch (node) {
      case Node::element_start: nodes.push_back("<" + *utf16_to_utf8(reader.local_name())); break;
      case Node::element_end: nodes.push_back(">" + *utf16_to_utf8(reader.local_name())); break;
      case Node::text: nodes.push_back("'" + *utf16_to_utf8(reader.node_value()) + "'"); break;
      case Node::end: nodes.push_back("end"); return nodes;
      case Node::error: nodes.push_back("error"); return nodes;
    }
  }
}

TEST(XmlReader, DeliversLocalNamesAndEveryKindOfText) {
  const std::string document =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- a comment --><x:root xmlns:x=\"urn:x\" xmlns=\"urn:d\">"
      "<?pi data?><a/> <b>Сумма &amp; &#1047;<![CDATA[<raw>]]></b><!-- inside --><x:c></x:c></x:root>\n";
  EXPECT_EQ(walk(document), (std::vector<std::string>{"<root", "<a", ">a", "' '", "<b", "'Сумма & З'", "'<raw>'", ">b",
                                                      "<c", ">c", ">root", "end"}));
}

TEST(XmlReader, AttributesByLocalName) {
  const std::string document =
      "<sheet xmlns:r=\"urn:r\" name=\"Лист &quot;1&quot;\" sheetId=\"1\" r:id=\"rId1\" Name=\"other\"><v/></sheet>";
  XmlReader reader(document);
  ASSERT_EQ(reader.next(), Node::element_start);
  EXPECT_EQ(reader.attribute_value(u"name"), u"Лист \"1\"");
  EXPECT_EQ(reader.attribute_value(u"id"), u"rId1");
  EXPECT_EQ(reader.attribute_value(u"Name"), u"other");
  EXPECT_EQ(reader.attribute_value(u"missing"), u"");
  EXPECT_EQ(reader.attribute_value(u"xmlns"), u"");  // declarations are not attributes
  EXPECT_EQ(reader.attribute_value(u"nam"), u"");
  EXPECT_EQ(reader.attribute_value(u"names"), u"");
  ASSERT_EQ(reader.next(), Node::element_start);
  EXPECT_EQ(reader.local_name(), u"v");
  EXPECT_EQ(reader.attribute_value(u"name"), u"");
  EXPECT_EQ(reader.node_value(), u"");
}

// Names beyond ASCII, one of them outside the Basic Multilingual Plane.
TEST(XmlReader, AttributesWithNamesBeyondAscii) {
  XmlReader reader("<a ключ=\"1\" \xF0\x90\x80\x80=\"2\" b=\"3\"/>");
  ASSERT_EQ(reader.next(), Node::element_start);
  EXPECT_EQ(reader.attribute_value(u"ключ"), u"1");
  EXPECT_EQ(reader.attribute_value(u"\U00010000"), u"2");
  EXPECT_EQ(reader.attribute_value(u"b"), u"3");
  EXPECT_EQ(reader.attribute_value(u"клю"), u"");
  EXPECT_EQ(reader.attribute_value(u"ключи"), u"");
  EXPECT_EQ(reader.attribute_value(u"\U00010001"), u"");
}

TEST(XmlReader, NestingIsLimitedTo128Elements) {
  auto nested = [](int depth) {
    std::string document;
    for (int i = 0; i < depth; ++i) document += "<e>";
    for (int i = 0; i < depth; ++i) document += "</e>";
    return document;
  };
  EXPECT_EQ(walk(nested(128)).back(), "end");
  EXPECT_EQ(walk(nested(129)).back(), "error");
  // Depth counts open elements only: many siblings are fine.
  std::string siblings = "<r>";
  for (int i = 0; i < 1000; ++i) siblings += "<e/>";
  EXPECT_EQ(walk(siblings + "</r>").back(), "end");
}

TEST(XmlReader, DoctypeIsRefusedBeforeAnythingElse) {
  // Not a single node comes out, so nothing declared in it is ever used.
  EXPECT_EQ(walk("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>"),
            std::vector<std::string>{"error"});
  EXPECT_EQ(walk("<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>"),
            std::vector<std::string>{"error"});
}

TEST(XmlReader, EveryWellFormednessErrorIsRefused) {
  const char* const documents[] = {
      "",
      "   ",
      "<r>",
      "<r></s>",
      "<r/><r/>",
      "<r/>text",
      "text<r/>",
      "<r a=\"1\" a=\"2\"/>",
      "<r a=\"<\"/>",
      "<r a=1/>",
      "<r>&unknown;</r>",
      "<r>&#0;</r>",
      "<r>&#xD800;</r>",
      "<r>\x01</r>",
      "<r>a & b</r>",
      "<r><![CDATA[x]]</r>",
      "<p:r/>",
      "<r p:a=\"1\"/>",
      "<r>\xFF\xFE</r>",
      "<r>\xC3</r>",
      "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><r/>",
      "<r><!-- a -- b --></r>",
      "<1r/>",
  };
  for (const char* document : documents) {
    EXPECT_EQ(walk(document).back(), "error") << document;
  }
}

TEST(XmlReader, AnErrorStaysAndCutsTheDocumentShort) {
  XmlReader reader("<r><a>x</b></r>");
  EXPECT_EQ(reader.next(), Node::element_start);
  EXPECT_EQ(reader.next(), Node::element_start);
  EXPECT_EQ(reader.next(), Node::text);
  EXPECT_EQ(reader.next(), Node::error);
  EXPECT_FALSE(reader.error_text().empty());
  EXPECT_EQ(reader.next(), Node::error);
  EXPECT_EQ(reader.local_name(), u"");
}

TEST(XmlReader, ReadsDocumentsLargerThanOneReadingStep) {
  // A document far larger than the parser's reading step, with text split across steps.
  std::string document = "<r>";
  for (int i = 0; i < 5000; ++i) document += "<c n=\"" + std::to_string(i) + "\">значение</c>";
  document += "</r>";
  XmlReader reader(document);
  int cells = 0;
  std::u16string text;
  for (Node node = reader.next(); node != Node::end; node = reader.next()) {
    ASSERT_NE(node, Node::error) << reader.error_text();
    if (node == Node::element_start && reader.local_name() == u"c") {
      EXPECT_EQ(reader.attribute_value(u"n"), *utf8_to_utf16(std::to_string(cells)));
      ++cells;
    }
    if (node == Node::text) text += reader.node_value();
  }
  EXPECT_EQ(cells, 5000);
  EXPECT_EQ(text.size(), 5000u * 8);
}

// Each rule of well-formedness with the ways a document breaks it, among them
// those Qt's reader let through (marked "Qt passed").
TEST(XmlReader, RefusesEveryBrokenRule) {
  const struct {
    const char* rule;
    std::string_view document;
  } cases[] = {
      {"tag syntax", "< r/>"},
      {"tag syntax", "<r></ r>"},
      {"tag syntax", "<r/ >"},
      {"tag syntax", "<r a=\"1\"b=\"2\"/>"},
      {"tag syntax", "<r a/>"},
      {"tag syntax", "<r a=\"1\"/"},
      {"tag syntax", "<r><!x></r>"},
      {"names", "<:r/>"},
      {"names", "<r:/>"},
      {"names", "<a:b:c xmlns:a=\"u\"/>"},
      {"names", "<r\xC3\x97/>"},
      {"names", "<\xC2\xB7r/>"},
      {"names", "<-r/>"},
      {"names, Qt passed", "<r a\xC3\x97=\"1\"/>"},
      {"names, Qt passed", "<r xmlns:x=\"u\" x:1a=\"1\"/>"},
      {"names, Qt passed", "<r xmlns:1=\"u\"/>"},
      {"names, Qt passed", "<r><?x\x01?></r>"},
      {"matching end tags", "<a><b></a></b>"},
      {"matching end tags", "<r></R>"},
      {"matching end tags", "<x:r xmlns:x=\"u\" xmlns:y=\"u\"></y:r>"},
      {"matching end tags", "</r>"},
      {"one root", "<r/><s></s>"},
      {"outside the root", "<r/>&amp;"},
      {"outside the root", "&#32;<r/>"},
      {"outside the root", "<r/><![CDATA[x]]>"},
      {"outside the root", "\xC2\xA0<r/>"},
      {"attribute uniqueness", "<r a=\"1\" a='1'/>"},
      {"attribute uniqueness", "<r xmlns:x=\"u\" xmlns:y=\"u\" x:a=\"1\" y:a=\"2\"/>"},
      {"attribute uniqueness, Qt passed", "<r xmlns:x=\"u\" xmlns:x=\"v\"/>"},
      {"attribute uniqueness, Qt passed", "<r xmlns=\"u\" xmlns=\"u\"/>"},
      {"quotes", "<r a=\"1'/>"},
      {"quotes", "<r a='1\"/>"},
      {"\"<\" in attribute values", "<r a='a<b'/>"},
      {"references", "<r>&nbsp;</r>"},
      {"references", "<r>&AMP;</r>"},
      {"references", "<r>&amp</r>"},
      {"references", "<r a=\"a&b\"/>"},
      {"character references", "<r>&#X41;</r>"},
      {"character references", "<r>&#x;</r>"},
      {"character references", "<r>&#;</r>"},
      {"character references", "<r>&#12a;</r>"},
      {"character references", "<r a=\"&#0;\"/>"},
      {"character references", "<r>&#xDFFF;</r>"},
      {"character references", "<r>&#x110000;</r>"},
      {"character references", "<r>&#99999999999999999999;</r>"},
      {"character references", "<r>&#xFFFE;</r>"},
      {"character references", "<r>&#8;</r>"},
      {"\"]]>\" in text", "<r>a]]>b</r>"},
      {"\"]]>\" in text", "<r>]]]></r>"},
      {"\"--\" in comments", "<r><!-- a --- b --></r>"},
      {"\"--\" in comments", "<r><!-- a ---></r>"},
      {"\"--\" in comments", "<!-- a -- b --><r/>"},
      {"UTF-8", "<r>\xC0\xAF</r>"},
      {"UTF-8", "<r>\xED\xA0\x80</r>"},
      {"UTF-8", "<r>\xF4\x90\x80\x80</r>"},
      {"UTF-8", "<r>\xE2\x82</r>"},
      {"UTF-8", "<r a=\"\x80\"/>"},
      {"UTF-8, Qt passed", "<r/>\xC3"},
      {"characters", "<r>\xEF\xBF\xBF</r>"},
      {"characters", "<r><![CDATA[\x0B]]></r>"},
      {"characters", "<r><?p \x01?></r>"},
      {"characters", "<r><!--\x1F--></r>"},
      {"characters", std::string_view("<r>\0</r>", 8)},
      {"XML declaration at the start", " <?xml version=\"1.0\"?><r/>"},
      {"XML declaration at the start", "<r><?xml version=\"1.0\"?></r>"},
      {"XML declaration at the start", "<r/><?XML version=\"1.0\"?>"},
      {"XML declaration at the start", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><?xml version=\"1.0\"?><r/>"},
      {"XML declaration at the start", std::string_view("\xFF\xFE<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0'\0001\0.\0000\0'\0?\0>\0"
                                                        "<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0'\0001\0.\0000\0'\0?\0>\0<\0r\0/\0>\0", 84)},
      {"XML declaration", "<?xml version=\"1.1\"?><r/>"},
      {"XML declaration", "<?xml encoding=\"UTF-8\"?><r/>"},
      {"XML declaration", "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><r/>"},
      {"XML declaration", "<?xml version=\"1.0\" standalone=\"maybe\"?><r/>"},
      {"XML declaration", "<?xml version=\"1.0\"encoding=\"UTF-8\"?><r/>"},
      {"XML declaration", "<?xml version=\"1.0\" encoding=\"1abc\"?><r/>"},
      {"XML declaration", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>"},
      {"XML declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><r/>"},
      {"namespaces", "<x:r/>"},
      {"namespaces", "<r x:a=\"1\"/>"},
      {"namespaces", "<r><x:a xmlns:x=\"u\"/><x:b/></r>"},
      {"namespaces", "<xmlns:r/>"},
      {"namespaces", "<r xmlns:x=\"\"/>"},
      {"namespaces", "<r xmlns:xml=\"u\"/>"},
      {"namespaces", "<r xmlns:x=\"http://www.w3.org/XML/1998/namespace\"/>"},
      {"namespaces", "<r xmlns:xmlns=\"u\"/>"},
      {"namespaces", "<r xmlns=\"http://www.w3.org/2000/xmlns/\"/>"},
      {"processing instructions", "<r><?x:y z?></r>"},
      {"processing instructions", "<r><?xa?b?></r>"},
      {"processing instructions", "<r><? x?></r>"},
      {"CDATA", "<r><![cdata[x]]></r>"},
      {"CDATA", "<r><![CDATA[x]></r>"},
      {"document type", "<r><!DOCTYPE r></r>"},
      {"cut short", "<r a=\"1"},
      {"cut short", "<r><!--"},
      {"cut short", "<r><![CDATA["},
      {"cut short", "<r>&am"},
      {"cut short", "<?xml version=\"1.0\""},
      {"UTF-16", std::string_view("\xFF\xFE<\0r\0/\0>\0!", 11)},
      {"UTF-16", std::string_view("\xFF\xFE<\0r\0/\0>\0\x00\xDC", 12)},
      {"UTF-16", std::string_view("\xFF\xFE<\0r\0/\0>\0\x00\xD8", 12)},
      {"UTF-16", std::string_view("\xFF\xFE<\0r\0/\0>\0\x00\xD8\x00\xD8\x00\xDC", 16)},
      {"UTF-16, Qt passed", std::string_view("\xFF\xFE<\0r\0>\0\x00\xD8<\0/\0r\0>\0", 18)},
      {"UTF-16, Qt passed", std::string_view("\xFF\xFE\0\0<\0\0\0r\0\0\0/\0\0\0>\0\0\0", 20)},
  };
  for (const auto& [rule, document] : cases) {
    EXPECT_EQ(walk(document).back(), "error") << rule << ": " << document;
  }
}

// UTF-16 with or without its byte-order mark, and the single-byte encodings a
// declaration may name, read as Qt's reader reads them (but for big-endian
// UTF-16 without a mark, whose declaration Qt read as little-endian); the same
// for line ends and white space in attribute values.
TEST(XmlReader, ReadsEncodingsAndNormalisesLineEnds) {
  const auto utf16 = [](std::u16string_view text, bool mark, bool little_endian) {
    return std::string(mark ? (little_endian ? "\xFF\xFE" : "\xFE\xFF") : "") +
           soleprop::testing::utf16_bytes(text, little_endian);
  };
  const std::u16string sheet = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><c r=\"Сумма\"><v>Ячейка 😀</v></c>";
  const std::vector<std::u16string> names = {u"r"};
  const struct {
    std::string document;
    std::vector<std::string> nodes;
    bool as_qt = true;
  } cases[] = {
      {utf16(sheet, true, true), {"<c r=Сумма", "<v", "'Ячейка 😀'", ">v", ">c", "end"}},
      {utf16(sheet, true, false), {"<c r=Сумма", "<v", "'Ячейка 😀'", ">v", ">c", "end"}},
      {utf16(sheet, false, true), {"<c r=Сумма", "<v", "'Ячейка 😀'", ">v", ">c", "end"}},
      {utf16(sheet, false, false), {"<c r=Сумма", "<v", "'Ячейка 😀'", ">v", ">c", "end"}, false},
      {utf16(sheet.substr(sheet.find(u"?>") + 2), false, false), {"<c r=Сумма", "<v", "'Ячейка 😀'", ">v", ">c", "end"}},
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><c r=\"\xD1\xF3\xEC\xEC\xE0\">\xDF</c>",
       {"<c r=Сумма", "'Я'", ">c", "end"}},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c r=\"\xE9\">\xC0</c>", {"<c r=é", "'À'", ">c", "end"}},
      {"<?xml version='1.0' encoding='utf8'?><c>\xD0\xAF</c>", {"<c", "'Я'", ">c", "end"}},
      {"<c r=\"a\tb\nc\r\nd\re&#9;&#10;&#13;\">1\r\n2\r3\n<![CDATA[4\r\n]]></c>",
       {"<c r=a b c d e\t\n\r", "'1\n2\n3\n4\n'", ">c", "end"}},
  };
  for (const auto& [document, nodes, as_qt] : cases) {
    EXPECT_EQ(testing::reader_nodes<XmlReader>(document, names), nodes) << document;
    if (as_qt) {
      EXPECT_EQ(testing::reader_nodes<testing::QtXmlReference>(document, names), nodes) << document;
    }
  }
}

}  // namespace
}  // namespace soleprop

namespace soleprop {
namespace {

// Random documents built from the pieces XML is made of, with namespaces, every
// kind of text, references, CDATA, comments and processing instructions; some
// of them then damaged by a few edits with the characters markup is made of.
class DocumentMaker {
 public:
  explicit DocumentMaker(unsigned seed) : random_(seed) {}

  std::string document() {
    std::string text;
    if (chance(8)) text += "\xEF\xBB\xBF";
    if (chance(2)) {
      text += one_of({"<?xml version=\"1.0\"?>", "<?xml version='1.0' encoding='UTF-8'?>",
                      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n",
                      "<?xml  version = \"1.0\"  standalone='no' ?>\n"});
    }
    text += misc();
    bound_ = 0;
    text += element(0);
    text += misc();
    if (chance(2)) damage(text);
    return text;
  }

  std::vector<std::u16string> attribute_names() const { return {u"a", u"b", u"id", u"r", u"t", u"lang", u"é"}; }

 private:
  bool chance(int one_in) { return std::uniform_int_distribution<int>(0, one_in - 1)(random_) == 0; }
  int below(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  std::string one_of(std::initializer_list<const char*> list) { return *(list.begin() + below(static_cast<int>(list.size()))); }

  std::string misc() {
    std::string text;
    for (int i = below(3); i > 0; --i) text += one_of({" ", "\r\n", "\t", "<!-- note -->", "<?pi data?>", "<?x?>"});
    return text;
  }

  std::string name() {
    std::string local = one_of({"r", "c", "v", "row", "si", "t", "a-b.c", "_x1", "é", "Ячейка", "a·b", "a"});
    if (bound_ > 0 && chance(4)) return std::string(bound_ > 1 && chance(2) ? "y:" : "x:") + local;
    return local;
  }

  std::string characters(bool value) {
    std::string text;
    for (int i = below(5); i > 0; --i) {
      text += one_of({"12", "Сумма", " ", "\t", "\r\n", "\r", "\n", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
                      "&#1047;", "&#x1F600;", "&#x9;", "&#13;", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "]", "]]", ">",
                      "\xC2\x85", "\x7F", "\xE2\x80\xA8"});
    }
    if (value) return text;
    if (chance(4)) text += "'\"";
    return text;
  }

  std::string element(int depth) {
    const std::string tag = name();
    std::string text = "<" + tag;
    int declared = 0;
    if (depth == 0 || chance(6)) {
      for (int i = below(3); i > 0 && bound_ + declared < 2; --i) {
        text += bound_ + declared == 0 ? " xmlns:x=\"urn:x\"" : (chance(2) ? " xmlns:y='urn:y'" : " xmlns:y=\"urn:x\"");
        ++declared;
      }
      if (chance(3)) text += one_of({" xmlns=\"urn:d\"", " xmlns=''"});
    }
    const std::vector<std::u16string> names = attribute_names();
    int attributes = below(4);
    std::vector<std::string> used;
    for (int i = 0; i < attributes; ++i) {
      std::string attribute = one_of({"a", "b", "id", "r", "t", "é"});
      if (bound_ + declared > 0 && chance(3)) attribute = (chance(2) ? "x:" : "y:") + attribute;
      if (chance(8)) attribute = "xml:lang";
      if (std::find(used.begin(), used.end(), attribute) != used.end() && !chance(10)) continue;
      used.push_back(attribute);
      const char quote = chance(2) ? '"' : '\'';
      text += one_of({" ", "\n", "\t ", "\r\n"}) + attribute + one_of({"=", " = ", "\n="}) + quote +
              characters(true) + (chance(3) ? (quote == '"' ? "'" : "\"") : "") + quote;
    }
    bound_ += declared;
    if (depth > 3 || chance(4)) {
      text += one_of({"/>", " />"});
    } else {
      text += ">";
      for (int i = below(5); i > 0; --i) {
        switch (below(6)) {
          case 0:
          case 1:
            text += element(depth + 1);
            break;
          case 2:
            text += characters(false);
            break;
          case 3:
            text += one_of({"<![CDATA[<raw> & ]]]]><![CDATA[>]]>", "<![CDATA[]]>", "<![CDATA[a\r\nb]]>"});
            break;
          default:
            text += one_of({"<!-- a - b -->", "<!---->", "<?target some data?>", "<?xml-stylesheet href='s'?>"});
        }
      }
      text += "</" + tag + one_of({">", " >", "\n>"});
    }
    bound_ -= declared;
    return text;
  }

  void damage(std::string& text) {
    static const std::string_view pieces[] = {"<", ">", "/", "!", "?", "-", "--", "[", "]", "]]>", "&", ";", "#",
                                              "x", ":", "=", "\"", "'", " ", "\r", "\x01", "\xFF", "\xC3", "a",
                                              "1", "<!DOCTYPE r>", "&#0;", "&#xD800;", "&#x110000;", "&bad;",
                                              "<?xml version=\"1.0\"?>", "\xEF\xBF\xBE", "\xED\xA0\x80", "\0"};
    for (int edits = 1 + below(3); edits > 0 && !text.empty(); --edits) {
      const std::size_t at = static_cast<std::size_t>(below(static_cast<int>(text.size())));
      const std::string_view piece = pieces[below(static_cast<int>(std::size(pieces)))];
      switch (below(3)) {
        case 0:
          text.insert(at, piece);
          break;
        case 1:
          text.erase(at, 1 + below(3));
          break;
        default:
          text.replace(at, 1, piece);
      }
    }
  }

  std::mt19937 random_;
  int bound_ = 0;  // namespace prefixes in scope: x, then y
};

// A character that XML does not allow anywhere: a C0 control other than tab,
// line feed and carriage return, U+FFFE or U+FFFF.
bool has_forbidden_character(std::string_view document) {
  const bool control = std::any_of(document.begin(), document.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
  });
  return control || document.find("\xEF\xBF\xBE") != std::string_view::npos ||
         document.find("\xEF\xBF\xBF") != std::string_view::npos;
}

// Attributes that Qt's reader lets through although they break the rules: a
// name that is no qualified name (Qt checks only the first character of
// attribute names and prefixes), or one namespace declared twice in one tag.
bool qt_passes_bad_attributes(std::string_view document) {
  const auto bad_part = [](QStringView part) {
    if (part.isEmpty() || part[0].isDigit() || part[0] == u'-' || part[0] == u'.' || part[0] == u'\u00B7') return true;
    return std::any_of(part.begin(), part.end(), [](QChar c) {
      return !c.isLetterOrNumber() && !c.isMark() && c != u'_' && c != u'-' && c != u'.' && c != u'\u00B7';
    });
  };
  const auto bad = [&](QStringView name) {
    const auto parts = name.split(u':');
    return parts.size() > 2 || std::any_of(parts.begin(), parts.end(), bad_part);
  };
  QXmlStreamReader reader(QByteArray::fromRawData(document.data(), static_cast<qsizetype>(document.size())));
  while (!reader.atEnd() && !reader.hasError()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    for (const auto& attribute : reader.attributes()) {
      if (bad(attribute.qualifiedName())) return true;
    }
    const auto declarations = reader.namespaceDeclarations();
    for (const auto& declaration : declarations) {
      if (!declaration.prefix().isEmpty() && bad(declaration.prefix())) return true;
      const auto same = [&](const QXmlStreamNamespaceDeclaration& other) { return other.prefix() == declaration.prefix(); };
      if (std::count_if(declarations.begin(), declarations.end(), same) > 1) return true;
    }
  }
  return false;
}

// An encoding named in a spelling other than "UTF-8": Qt's reader compares such
// names by rules of its own, which depend on a byte-order mark before them.
bool declares_unusual_encoding(std::string_view document) {
  const std::size_t at = document.find("encoding=");
  if (at == std::string_view::npos || at + 16 > document.size()) return at != std::string_view::npos;
  std::string name(document.substr(at + 10, 5));
  std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; });
  return name != "UTF-8" || document[at + 15] != document[at + 9];
}

// A character that the names of the fifth edition of XML 1.0 may hold and
// those of Qt's reader (by the tables of the fourth) may not, where it may
// stand in a name: after a name character, "<", "/" or ":".
bool may_hold_newer_name(std::string_view document) {
  for (const std::string_view character : {"\xEF\xBB\xBF", "\xF0\x9F\x98\x80"}) {
    for (std::size_t at = document.find(character, 1); at != std::string_view::npos; at = document.find(character, at + 1)) {
      const char before = document[at - 1];
      if (std::isalnum(static_cast<unsigned char>(before)) || std::string_view("_-.<:/").find(before) != std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

// The scanner reads every document as Qt's reader does: the same nodes with the
// same names, attribute values and texts, and the same refusals. Where Qt's
// reader is at fault the scanner refuses: characters XML does not allow,
// malformed UTF-8 (which Qt refuses a whole reading step at a time, and lets
// pass when cut short at the very end), bad attribute names and a namespace
// declared twice. Names with characters of the fifth edition's that Qt does not
// know are left out, and so are unusual spellings of UTF-8. Two artefacts of Qt's reading are left out of the
// comparison: a text cut short by an error may come out before the refusal
// (the scanner refuses the whole text), and an element start at the very end
// of a document cut short is not reported.
TEST(XmlReader, ReadsGeneratedDocumentsAsQtsReaderDoes) {
  DocumentMaker maker(20260915);
  const auto names = maker.attribute_names();
  int refused = 0;
  constexpr int documents = 20000;
  for (int i = 0; i < documents; ++i) {
    const std::string document = maker.document();
    if (declares_unusual_encoding(document) || may_hold_newer_name(document)) continue;
    auto expected = testing::reader_nodes<testing::QtXmlReference>(document, names);
    auto actual = testing::reader_nodes<XmlReader>(document, names);
    if (has_forbidden_character(document) || !is_valid_utf8(document) || qt_passes_bad_attributes(document)) {
      EXPECT_EQ(actual.back(), "error") << document;
      continue;
    }
    if (expected.back() == "error") {
      ++refused;
      for (auto* nodes : {&expected, &actual}) {
        if (nodes->size() > 1 && (*nodes)[nodes->size() - 2].starts_with("'")) nodes->erase(nodes->end() - 2);
      }
      if (actual.size() == expected.size() + 1 && actual[actual.size() - 2].starts_with("<") &&
          document.ends_with('>')) {
        actual.erase(actual.end() - 2);
      }
    }
    ASSERT_EQ(actual, expected) << document;
  }
  // The documents were of both kinds.
  EXPECT_GT(refused, documents / 5);
  EXPECT_LT(refused, documents * 4 / 5);
}

}  // namespace
}  // namespace soleprop

namespace soleprop {
namespace {

// The reader over a document handed out `piece` bytes at a time.
template <std::size_t piece>
struct PieceReader : XmlReader {
  explicit PieceReader(std::string_view document)
      : XmlReader([document, at = std::size_t{0}](char* out, std::size_t room) mutable {
          const std::string_view next = document.substr(std::min(at, document.size()), std::min(room, piece));
          std::copy(next.begin(), next.end(), out);
          at += next.size();
          return next.size();
        }) {}
};

template <std::size_t piece>
std::vector<std::string> piece_nodes(std::string_view document, const std::vector<std::u16string>& names) {
  return testing::reader_nodes<PieceReader<piece>>(document, names);
}

// A document read in pieces gives the nodes and refusals it gives read whole,
// wherever the pieces cut it: tokens, references, UTF-8 sequences, line ends.
TEST(XmlReader, ReadsDocumentsInPiecesAsWhole) {
  DocumentMaker maker(20261216);
  const auto names = maker.attribute_names();
  std::vector<std::string> documents = {
      "",
      "<",
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a='>'>x</r>",
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r a=\"\xC0\">\xE0\xE1</r>",
      std::string("\xFF\xFE<\0r\0>\0\x16\x04<\0/\0r\0>\0", 18),
      std::string("\xFE\xFF\0<\0r\0>\xD8\x3D\xDE\x00\x04\x16\0<\0/\0r\0>", 22),
      std::string("\xFF\xFE<\0r\0/\0>\0\x00\xD8", 12),
      std::string("\xFF\xFE<\0r\0/\0>\0 ", 11),
      "<?xml version=\"1.0\" encoding=\"cp1251\" standalone=\"yes\" ?>\r\n<r>\xB9\x98\xC0</r>",
      "  <!-- a -- b --> <r/>",
      "<r><![CDATA[a]]b]]></r><!---->",
      "<r>&amp;&#x41;&#66;\r\n\r</r>  \n",
      "<r b=\"1\" b=\"2\"/>",
      "<x:r xmlns:x=\"u\"><x:c/></x:r>",
      "<r>",
  };
  for (int i = 0; i < 3000; ++i) documents.push_back(maker.document());
  for (const auto& document : documents) {
    const auto whole = testing::reader_nodes<XmlReader>(document, names);
    ASSERT_EQ(piece_nodes<1>(document, names), whole) << document;
    ASSERT_EQ(piece_nodes<3>(document, names), whole) << document;
    ASSERT_EQ(piece_nodes<4096>(document, names), whole) << document;
  }
}

// Far more than the reader keeps behind it: what it has read is dropped as it
// goes, and names, prefixes and the refusals at the very end stay right.
TEST(XmlReader, ReadsLongDocumentsInPieces) {
  std::string document = "<?xml version=\"1.0\"?>\n<w xmlns=\"urn:s\" xmlns:r=\"urn:r\"><d>";
  for (int i = 0; i < 14000; ++i) {
    document += "<row r:id=\"" + std::to_string(i) + "\"><c t=\"s\"><v>" + std::to_string(i * 7) +
                "</v></c><c><is><t>значение &amp; текст</t></is></c></row>";
  }
  const std::vector<std::u16string> names = {u"id", u"t"};
  for (const std::string_view end : {"</d></w>", "</d></x>"}) {
    const std::string whole_document = document + std::string(end);
    const auto whole = testing::reader_nodes<XmlReader>(whole_document, names);
    ASSERT_EQ(piece_nodes<65536>(whole_document, names), whole) << end;
  }
  EXPECT_EQ(piece_nodes<1000>(document + "</d></w>", names).back(), "end");
  // Tokens far longer than a piece.
  const std::string long_tokens = "<r t=\"" + std::string(2'000'000, 'x') + "\">" + std::string(3'000'000, 'z') + "</r>";
  EXPECT_EQ(piece_nodes<65536>(long_tokens, names), testing::reader_nodes<XmlReader>(long_tokens, names));
}

// Elements with many namespace declarations and attributes, nested, declaring
// their prefixes again and naming one local name in several namespaces, read
// as Qt's reader reads them, whole and in pieces: the scopes of the prefixes
// in force, and every refusal of an attribute given twice or of an undeclared prefix.
TEST(XmlReader, ManyPrefixesAndAttributesReadAsQtsReaderDoes) {
  std::mt19937 random(20261216);
  const auto below = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
  constexpr int prefixes = 60;
  const auto many = [&](int most) { return below(3) == 0 ? below(most) : below(4); };
  std::function<std::string(int, std::vector<int>)> element = [&](int depth, std::vector<int> declared) {
    std::vector<int> order(prefixes);
    for (int i = 0; i < prefixes; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::string attributes;
    for (int i = many(40); i > 0; --i) {
      const int prefix = order[static_cast<std::size_t>(i)];
      attributes += " xmlns:q" + std::to_string(prefix) + "=\"urn:" + std::to_string(below(3)) + "\"";
      if (std::find(declared.begin(), declared.end(), prefix) == declared.end()) declared.push_back(prefix);
    }
    if (below(4) == 0) attributes += " xmlns=\"urn:d\"";
    const auto some_prefix = [&] {
      const bool undeclared = declared.empty() || below(80) == 0;
      return "q" + std::to_string(undeclared ? below(prefixes) : declared[static_cast<std::size_t>(below(static_cast<int>(declared.size())))]) + ":";
    };
    for (int i = many(30); i > 0; --i) {
      const std::string name = (below(2) == 0 ? some_prefix() : "") + "a" + std::to_string(below(100));
      attributes += " " + name + "=\"" + name + "\"";
    }
    const std::string tag = (below(5) == 0 && !declared.empty() ? some_prefix() : "") + "e";
    std::string text = "<" + tag + attributes;
    if (depth == 3 || below(3) == 0) return text + "/>";
    text += ">";
    for (int i = below(4); i > 0; --i) text += element(depth + 1, declared);
    return text + "</" + tag + ">";
  };
  std::vector<std::u16string> names;
  for (int i = 0; i < 10; ++i) names.push_back(u"a" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  int refused = 0;
  constexpr int documents = 600;
  for (int i = 0; i < documents; ++i) {
    const std::string document = element(0, {});
    const auto nodes = testing::reader_nodes<XmlReader>(document, names);
    ASSERT_EQ(nodes, testing::reader_nodes<testing::QtXmlReference>(document, names)) << document;
    ASSERT_EQ(piece_nodes<3>(document, names), nodes) << document;
    refused += nodes.back() == "error";
  }
  EXPECT_GT(refused, documents / 10);
  EXPECT_LT(refused, documents * 9 / 10);
}

// The texts of a document joined, how many text nodes gave them, and whether
// it ended well-formed.
struct Texts {
  std::u16string joined;
  int nodes = 0;
  bool ended = false;
};

template <typename Reader>
Texts texts_of(std::string_view document) {
  Reader reader(document);
  Texts texts;
  for (Node node = reader.next();; node = reader.next()) {
    if (node == Node::text) {
      texts.joined += reader.node_value();
      ++texts.nodes;
    }
    if (node == Node::end || node == Node::error) {
      texts.ended = node == Node::end;
      return texts;
    }
  }
}

// A text longer than a piece comes in pieces, read whole or in pieces alike:
// none cuts a character, a reference, a line end or "]]>" in two, in text and
// in CDATA, wherever it falls.
TEST(XmlReader, LongTextsComeInPiecesCutNowhereInTwo) {
  constexpr std::size_t piece = XmlReader::text_piece;
  const std::pair<std::string, std::u16string> around[] = {
      {"ж", u"ж"},     {"\xF0\x9F\x98\x80", u"\U0001F600"}, {"&amp;", u"&"}, {"&#x416;", u"Ж"},
      {"\r\n", u"\n"}, {"]]", u"]]"},                      {"]]]", u"]]]"},
  };
  for (const auto& [written, read] : around) {
    for (std::size_t at = piece - written.size(); at <= piece; ++at) {
      const std::string text = std::string(at, 'a') + written + std::string(100, 'b');
      const std::u16string expected = std::u16string(at, u'a') + read + std::u16string(100, u'b');
      for (const bool cdata : {false, true}) {
        if (cdata && written.starts_with('&')) continue;
        const std::string document = cdata ? "<r><![CDATA[" + text + "]]></r>" : "<r>" + text + "</r>";
        for (const Texts& texts : {texts_of<XmlReader>(document), texts_of<PieceReader<4096>>(document)}) {
          ASSERT_TRUE(texts.ended) << written << " at " << at;
          ASSERT_TRUE(texts.joined == expected) << written << " at " << at;
          EXPECT_EQ(texts.nodes, 2) << written << " at " << at;
        }
      }
    }
  }
  for (std::size_t at = piece - 3; at <= piece + 1; ++at) {
    const std::string document = "<r>" + std::string(at, 'a') + "]]>" + std::string(100, 'b') + "</r>";
    EXPECT_FALSE(texts_of<XmlReader>(document).ended) << at;
    EXPECT_FALSE(texts_of<PieceReader<4096>>(document).ended) << at;
  }
  // A long text in pieces of at most one piece each.
  const std::string long_text = "<r>" + std::string(5 * piece + 7, 'x') + "</r>";
  EXPECT_EQ(texts_of<PieceReader<4096>>(long_text).nodes, 6);
}

// Whether a text holds a character, told from the document's bytes, is what
// its value holds: the character as it stands, by a character reference (which
// a named one never gives), in CDATA, in one piece of a long text, in a
// document read in pieces and in one converted from UTF-16.
TEST(XmlReader, TellsWhetherATextHoldsACharacter) {
  const std::string long_text(XmlReader::text_piece + 10, 'a');
  const std::vector<std::string> documents = {
      "<r>a_b</r>", "<r>ab<x/>_</r>", "<r>a&#95;b</r>", "<r>&#x5F;</r>", "<r>a&#x5f;b&amp;</r>",
      "<r>a&amp;b&#1047;&lt;</r>", "<r><![CDATA[_]]>x</r>", "<r><![CDATA[&#95;]]></r>", "<r>" + long_text + "_</r>",
      "<r>_" + long_text + "</r>", "<r a=\"_\"><_x>b</_x></r>",
      "\xFF\xFE" + testing::utf16_bytes(u"<r>a_б</r><!-- _ -->", true),
  };
  int holding = 0;
  int without = 0;
  const auto check = [&](XmlReader& reader, const std::string& document) {
    for (Node node = reader.next(); node != Node::end; node = reader.next()) {
      ASSERT_NE(node, Node::error) << document;
      const bool holds = reader.node_value().find(u'_') != std::u16string_view::npos;
      EXPECT_EQ(reader.node_value_holds('_'), holds) << document;
      (holds ? holding : without) += 1;
    }
  };
  for (const auto& document : documents) {
    XmlReader whole(document);
    check(whole, document);
    PieceReader<7> pieces(document);
    check(pieces, document);
  }
  EXPECT_GT(holding, 10);
  EXPECT_GT(without, 10);
}

// An element's namespace is the one its prefix, or the default namespace, is
// bound to where it stands.
TEST(XmlReader, ElementsTellTheirNamespace) {
  XmlReader reader(
      "<a xmlns=\"urn:d\" xmlns:x=\"urn:x\"><x:b/><c xmlns=\"urn:e\"><d xmlns=\"\"/></c><x:e xmlns:x=\"urn:y\"/>"
      "<f>t</f></a>");
  std::vector<std::pair<std::u16string, std::u16string>> starts;
  for (Node node = reader.next(); node != Node::end && node != Node::error; node = reader.next()) {
    if (node == Node::element_start) {
      starts.emplace_back(reader.local_name(), reader.namespace_uri());
    } else {
      EXPECT_EQ(reader.namespace_uri(), u"");
    }
  }
  EXPECT_EQ(starts, (std::vector<std::pair<std::u16string, std::u16string>>{
                        {u"a", u"urn:d"}, {u"b", u"urn:x"}, {u"c", u"urn:e"}, {u"d", u""}, {u"e", u"urn:y"},
                        {u"f", u"urn:d"}}));
}

// What a document may hold of one element stays in proportion to it: names,
// attribute values (each, and all of an element's together) and attributes
// beyond what any real document needs are refused, whole and in pieces.
TEST(XmlReader, ElementsBeyondTheLimitsAreRefused) {
  const auto attributes = [](std::size_t count) {
    std::string tag = "<r";
    for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i) + "=\"\"";
    return tag + "/>";
  };
  const auto declarations = [](std::size_t count) {
    std::string tag = "<r";
    for (std::size_t i = 0; i < count; ++i) tag += " xmlns:p" + std::to_string(i) + "=\"u\"";
    return tag + "/>";
  };
  const std::string name(XmlReader::max_name_length, 'n');
  const std::string value(XmlReader::max_value_length, 'v');
  const std::pair<std::string, bool> cases[] = {
      {"<" + name + "/>", true},
      {"<" + name + "n/>", false},
      {"<r " + name + "=\"1\"/>", true},
      {"<r p:" + name + "=\"1\" xmlns:p=\"u\"/>", false},
      {"<r a=\"" + value + "\"/>", true},
      {"<r a=\"" + value + "v\"/>", false},
      {"<r a=\"" + value + "\" b=\"" + value + "\"/>", true},
      {"<r a=\"" + value + "\" b=\"" + value + "\" c=\"\" d=\"v\"/>", false},
      {"<r xmlns:p=\"" + value + "\" p:a=\"" + value + "v\"/>", false},
      {attributes(XmlReader::max_attributes), true},
      {attributes(XmlReader::max_attributes + 1), false},
      {declarations(XmlReader::max_attributes + 1), false},
  };
  const std::vector<std::u16string> names;
  for (const auto& [document, well] : cases) {
    EXPECT_EQ(walk(document).back(), well ? "end" : "error") << document.substr(0, 40);
    EXPECT_EQ(piece_nodes<65536>(document, names).back(), well ? "end" : "error") << document.substr(0, 40);
  }
}

}  // namespace
}  // namespace soleprop

namespace soleprop {
namespace {

// A document made as it is read, so that the test holds none of it: `head`,
// `count` units, then `tail`; a "#" in a numbered unit becomes its number, from 0 on.
struct MadeDocument {
  std::string head;
  std::string unit;
  std::size_t count = 0;
  std::string tail;
  bool numbered = false;

  // Pieces of the document, with nothing allocated on the way, so that the
  // peak of memory is the reader's; `handed` counts the bytes given.
  XmlReader::Source source(std::size_t& handed) const {
    const std::size_t mark = numbered ? std::min(unit.find('#'), unit.size()) : unit.size();
    return [this, &handed, mark, number = std::string(), segment = 0, next = std::size_t{0},
            rest = std::string_view(head)](char* out, std::size_t room) mutable {
      std::size_t written = 0;
      while (written < room) {
        if (rest.empty()) {
          // The segments: head, then of each unit what comes before its mark, its number and the rest, then tail.
          if (segment == 0 || segment == 3) {
            if (next == count) {
              if (segment == 4) break;
              rest = tail;
              segment = 4;
              continue;
            }
            rest = std::string_view(unit).substr(0, mark);
            segment = 1;
          } else if (segment == 1) {
            number.clear();
            if (mark < unit.size()) number += std::to_string(next);
            rest = number;
            segment = 2;
          } else if (segment == 2) {
            rest = std::string_view(unit).substr(std::min(mark + 1, unit.size()));
            segment = 3;
            ++next;
          } else {
            break;
          }
          continue;
        }
        const std::size_t length = std::min(room - written, rest.size());
        std::memcpy(out + written, rest.data(), length);
        rest.remove_prefix(length);
        written += length;
      }
      handed += written;
      return written;
    };
  }
  std::string whole() const {
    std::string text;
    std::size_t handed = 0;
    const XmlReader::Source pieces = source(handed);
    char buffer[1 << 16];
    while (const std::size_t got = pieces(buffer, sizeof buffer)) text.append(buffer, got);
    return text;
  }
};

// What reading a made document gave: "end" or "error", the element starts
// and the UTF-16 units of text; the steps the reader took and how far the
// peak of memory rose, of the reading alone; how many bytes the document has
// and how many of them the reader asked for.
struct Reading {
  std::string outcome;
  std::uint64_t steps = 0;
  long peak_kib = 0;
  std::size_t bytes = 0;
  std::size_t handed = 0;
  double steps_per_byte() const { return static_cast<double>(steps) / static_cast<double>(bytes); }
};

std::size_t document_size(const MadeDocument& made) {
  std::size_t handed = 0;
  const XmlReader::Source pieces = made.source(handed);
  char buffer[1 << 16];
  while (pieces(buffer, sizeof buffer) != 0) {
  }
  return handed;
}

// Read in a child process of its own, held whole (made before the reading
// begins) or in pieces as it is made.
Reading read_made(const MadeDocument& made, bool whole) {
  const std::string output = soleprop::testing::in_child_process([&] {
    const std::string document = whole ? made.whole() : std::string();
    std::size_t handed = 0;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    std::string outcome;
    std::uint64_t steps = 0;
    {
      std::unique_ptr<XmlReader> reader = whole ? std::make_unique<XmlReader>(std::string_view(document))
                                                : std::make_unique<XmlReader>(made.source(handed));
      std::size_t elements = 0;
      std::size_t units = 0;
      Node node;
      while ((node = reader->next()) != Node::end && node != Node::error) {
        if (node == Node::element_start) ++elements;
        units += reader->node_value().size();
      }
      steps = reader->steps();
      outcome = std::string(node == Node::end ? "end" : "error") + ", " + std::to_string(elements) + " elements, " +
                std::to_string(units) + " units";
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    return outcome + "\n" + std::to_string(steps) + " " + std::to_string(after.ru_maxrss - before.ru_maxrss) + " " +
           std::to_string(handed);
  });
  Reading reading;
  const std::size_t line = output.find('\n');
  if (line == std::string::npos) return {output};
  reading.outcome = output.substr(0, line);
  std::istringstream figures(output.substr(line + 1));
  figures >> reading.steps >> reading.peak_kib >> reading.handed;
  return reading;
}

// Crafted documents that once took memory or time out of proportion to their
// bytes are read or refused within a small share of both: a document in
// Windows-1251, ISO-8859-1 or UTF-16 was taken whole and copied twice before
// its first node, eleven attribute values of almost 10 MB each were all held,
// and the prefixes and namespace scopes of elements with a thousand of them
// cost a sort each. The work is counted in the reader's steps (the bytes it
// looks through and moves, the names it compares) and weighed, per byte of
// the document, against that of a plain sheet of as many bytes read in pieces,
// the most it takes: a scan that starts again from the beginning of a long
// token, names compared pairwise or hashes that fall on one place take many
// times as many. The memory is weighed
// against that sheet's read in pieces, which holds little more than the
// reader's window. Timings are the benchmarks' (bench_hostile_workbooks).
TEST(XmlReader, CraftedDocumentsTakeLittleMemoryAndFewSteps) {
  constexpr std::size_t size = 4 << 20;
  const auto rows = [&](std::string head, std::string unit, std::string tail, bool numbered = false) {
    const std::size_t count = size / unit.size();
    return MadeDocument{std::move(head), std::move(unit), count, std::move(tail), numbered};
  };
  const auto utf16 = [](bool little_endian, std::u16string_view text) {
    return soleprop::testing::utf16_bytes(text, little_endian);
  };
  const std::u16string utf16_row = u"<row><c t=\"inlineStr\"><is><t>Оплата по счёту № 😀</t></is></c></row>";
  // "Оплата по счёту №" in Windows-1251 and "Réglé à l'échéance" in ISO-8859-1.
  const std::string cp1251_row = "<row><c t=\"inlineStr\"><is><t>\xCE\xEF\xEB\xE0\xF2\xE0 \xEF\xEE \xF1\xF7\xB8\xF2\xF3 \xB9</t></is></c></row>";
  const std::string latin1_row = "<row><c t=\"inlineStr\"><is><t>R\xE9gl\xE9 \xE0 l'\xE9" "ch\xE9" "ance</t></is></c></row>";
  std::string declarations = "<row";
  for (int i = 0; i < 1020; ++i) declarations += " xmlns:p" + std::to_string(i) + "=\"urn:p" + std::to_string(i % 7) + "\"";
  declarations += "/>";
  const auto prefixed = [](std::string_view declared) {
    std::string row = "<row" + std::string(declared);
    for (int i = 0; i < 1000; ++i) row += " p:attribute-of-a-long-name-" + std::to_string(i) + "=\"\"";
    return row + "/>";
  };
  // A hundred namespaces of long names, and rows of an attribute "a" in each:
  // the same local name, told apart by their namespaces alone.
  std::string long_namespaces = "<sheetData";
  std::string in_each = "<row";
  for (int i = 0; i < 100; ++i) {
    long_namespaces += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::string(20'000, 'u') + std::to_string(i) + "\"";
    in_each += " p" + std::to_string(i) + ":a=\"\"";
  }
  long_namespaces += ">";
  in_each += "/>";
  const std::string values = " a#=\"" + std::string(XmlReader::max_value_length - 1, 'v') + "\"";
  const struct {
    const char* what;
    MadeDocument made;
    std::string outcome;
    long most_kib = 2 << 10;  // of the peak's rise beyond the plain sheet's in pieces
    double most_times = 2;    // the plain sheet's steps per byte, read in pieces
  } cases[] = {
      {"a plain sheet", rows("<sheetData>", "<row r=\"#\"><c t=\"n\"><v>12345</v></c></row>", "</sheetData>", true),
       "end, 299593 elements, 499320 units", 0, 1e9},
      {"Windows-1251", rows("<?xml version=\"1.0\" encoding=\"windows-1251\"?><sheetData>", cp1251_row, "</sheetData>"),
       "end, 258109 elements, 1096959 units"},
      {"ISO-8859-1", rows("<?xml version='1.0' encoding='ISO-8859-1'?>\n<sheetData>", latin1_row, "</sheetData>"),
       "end, 254201 elements, 1143900 units"},
      {"UTF-16 with its mark",
       rows(utf16(true, u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><sheetData>"), utf16(true, utf16_row),
            utf16(true, u"</sheetData>")),
       "end, 123361 elements, 616800 units"},
      {"UTF-16 big-endian without a mark",
       rows(utf16(false, u"<sheetData>"), utf16(false, utf16_row), utf16(false, u"</sheetData>")),
       "end, 123361 elements, 616800 units"},
      {"eleven values of almost 10 MB", {"<row", values, 11, "/>", true}, "error, 0 elements, 0 units", 200 << 10},
      {"rows declaring 1,020 namespaces", rows("<sheetData>", declarations, "</sheetData>"),
       "end, 207 elements, 0 units"},
      {"rows of 1,000 prefixed attributes",
       rows("<sheetData xmlns:p=\"urn:p\">", prefixed(""), "</sheetData>"), "end, 124 elements, 0 units"},
      {"rows declaring the prefix of their 1,000 attributes",
       rows("<sheetData>", prefixed(" xmlns:p=\"urn:p\""), "</sheetData>"), "end, 124 elements, 0 units"},
      {"rows of attributes of one name in long namespaces", rows(long_namespaces, in_each, "</sheetData>"),
       "end, 4682 elements, 0 units", 24 << 10},
  };
  std::optional<Reading> plain;  // the plain sheet read in pieces
  for (const auto& [what, made, outcome, most_kib, most_times] : cases) {
    for (const bool whole : {false, true}) {
      Reading reading = read_made(made, whole);
      reading.bytes = document_size(made);
      const std::string as = std::string(what) + (whole ? ", whole" : ", in pieces");
      EXPECT_EQ(reading.outcome, outcome) << as;
      if (!plain) plain = reading;
      EXPECT_LE(reading.peak_kib, plain->peak_kib + most_kib) << as;
      EXPECT_LT(reading.steps_per_byte(), most_times * plain->steps_per_byte()) << as;
      if (!whole && outcome.starts_with("error")) {
        // Refused with no more of the document asked for than the window takes at once.
        EXPECT_LT(reading.handed, 2 * XmlReader::max_attributes_length) << as;
      }
    }
  }
}

}  // namespace
}  // namespace soleprop
