/*
 * Walks an XML document node by node and turns the walk into a list of strings that can be
 * compared. The class maps the tokens of QXmlStreamReader to XmlReader nodes: next() moves on, and
 * the accessors read the current node, giving an empty view when it is of another kind. The
 * function template drives a reader with that interface from its first node to the end or an
 * error, so two readers agree on a document when their lists are equal.
 */
#pragma once
// Qt's XML stream reader behind the XmlReader interface, as the program read
// workbooks with before it had its own scanner: the reference of the
// differential tests. Only the tests use it.
#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

#include <string>
#include <string_view>
#include <vector>

#include "platform/utf.h"
#include "import/xml_reader.h"

namespace soleprop::testing {

class QtXmlReference {
 public:
  using Node = XmlReader::Node;

  // fromRawData does not copy, so the caller's bytes must outlive this object. The buffer is set
  // before the device is opened, since an open QBuffer does not take a new one.
  explicit QtXmlReference(std::string_view bytes)
      : bytes_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))) {
    device_.setBuffer(&bytes_);
    device_.open(QIODevice::ReadOnly);
    reader_.setDevice(&device_);
  }

  Node next() {
    // Attributes belong to one start tag, so views from attribute_value are to be used before the
    // next call.
    attributes_ = QXmlStreamAttributes();
    attributes_loaded_ = false;
    // The end and an error are final: further calls repeat them without asking Qt again.
    if (node_ == Node::error || node_ == Node::end) return node_;
    for (;;) {
      const auto token = reader_.readNext();
      if (reader_.hasError()) return node_ = Node::error;
      switch (token) {
        case QXmlStreamReader::StartElement:
          // The root has depth 1, so an element at max_depth still passes and one nested deeper
          // turns into an error.
          if (++depth_ > XmlReader::max_depth) return node_ = Node::error;
          return node_ = Node::element_start;
        case QXmlStreamReader::EndElement:
          --depth_;
          return node_ = Node::element_end;
        case QXmlStreamReader::Characters:
          return node_ = Node::text;
        case QXmlStreamReader::EndDocument:
          return node_ = Node::end;
        // Qt can read past a DTD or an unresolved entity; here both end the document as an error.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Invalid:
          return node_ = Node::error;
        // Comments, processing instructions and the document start give no node, so the loop reads
        // on.
        default:
          break;
      }
    }
  }

  std::u16string_view local_name() const {
    if (node_ != Node::element_start && node_ != Node::element_end) return {};
    return view(reader_.name());
  }
  std::u16string_view node_value() const {
    if (node_ != Node::text) return {};
    return view(reader_.text());
  }
  std::u16string_view attribute_value(std::u16string_view name) const {
    if (node_ != Node::element_start) return {};
    if (!attributes_loaded_) {
      attributes_ = reader_.attributes();
      attributes_loaded_ = true;
    }
    for (const auto& attribute : attributes_) {
      // Prefixes are ignored and the first match wins. A missing attribute and one with an empty
      // value look the same to the caller.
      if (view(attribute.name()) == name) return view(attribute.value());
    }
    return {};
  }

 private:
  static std::u16string_view view(QStringView text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
  }

  // The device points to the bytes and the reader to the device, so this order of members lets
  // each be destroyed before what it uses.
  QByteArray bytes_;
  QBuffer device_;
  QXmlStreamReader reader_;
  Node node_ = Node::text;
  int depth_ = 0;
  mutable QXmlStreamAttributes attributes_;
  mutable bool attributes_loaded_ = false;
};

// The nodes a reader gives for a document: "<name a=value ..." (the values of
// the attributes with the given local names, when not empty), ">name", "'text'"
// (adjacent texts joined), ending with "end" or "error".
template <typename Reader>
std::vector<std::string> reader_nodes(std::string_view document, const std::vector<std::u16string>& attribute_names) {
  using Node = XmlReader::Node;
  const auto utf8 = [](std::u16string_view text) {
    const auto converted = platform::utf16_to_utf8(text);
    return converted ? *converted : "<unpaired surrogate>";
  };
  Reader reader(document);
  std::vector<std::string> nodes;
  bool in_text = false;
  for (;;) {
    const Node node = reader.next();
    if (node == Node::text) {
      // The quote is opened once for a run of text nodes and closed by the first other node:
      // <a>b</a> gives "<a", "'b'", ">a", "end", however the text was split.
      if (!in_text) nodes.push_back("'");
      nodes.back() += utf8(reader.node_value());
      in_text = true;
      continue;
    }
    if (in_text) nodes.back() += "'";
    in_text = false;
    switch (node) {
      case Node::element_start: {
        std::string start = "<" + utf8(reader.local_name());
        for (const auto& name : attribute_names) {
          const auto value = reader.attribute_value(name);
          if (!value.empty()) start += " " + utf8(name) + "=" + utf8(value);
        }
        nodes.push_back(start);
        break;
      }
      case Node::element_end:
        nodes.push_back(">" + utf8(reader.local_name()));
        break;
      case Node::end:
        nodes.push_back("end");
        return nodes;
      default:
        nodes.push_back("error");
        return nodes;
    }
  }
}

}  // namespace soleprop::testing
