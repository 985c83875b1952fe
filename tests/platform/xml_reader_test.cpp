#include "platform/xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf.h"

namespace soleprop::platform {
namespace {

using Node = XmlReader::Node;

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
  ASSERT_EQ(reader.next(), Node::element_start);
  EXPECT_EQ(reader.local_name(), u"v");
  EXPECT_EQ(reader.attribute_value(u"name"), u"");
  EXPECT_EQ(reader.node_value(), u"");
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

}  // namespace
}  // namespace soleprop::platform
