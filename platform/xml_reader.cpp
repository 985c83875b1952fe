/*
 * Turns XML bytes already in memory into a flat run of start, end and text nodes, using Qt's
 * stream parser. next() moves the parser and records the node kind in the shared State; the name,
 * text and attribute accessors answer from that state with views into parser data, so a view must
 * be used or copied before the following next(). The first failure is final: later calls keep
 * returning the error node, and error_text() holds the cause.
 */
#include "platform/xml_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

namespace soleprop::platform {
namespace {

std::u16string_view to_view(QStringView text) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

}  // namespace

// Must stay at one address, because the device keeps a pointer to bytes and the reader one to the
// device. Members are destroyed in reverse order (reader, device, bytes), so neither pointer
// outlives its target.
struct XmlReader::State {
  // The raw-data array shares the caller's bytes; the buffer device makes the
  // parser decode them piece by piece instead of all at once.
  QByteArray bytes;
  QBuffer device;
  QXmlStreamReader reader;
  Node node = Node::error;
  int depth = 0;
  bool opened = false;
  bool failed = false;
  bool finished = false;
  // A shallow copy of the current start's attributes, taken on first use and
  // dropped before the parser moves on (so that it never has to detach).
  mutable QXmlStreamAttributes attributes;
  mutable bool attributes_loaded = false;
  std::string problem;
};

XmlReader::XmlReader(std::string_view bytes) : state_(std::make_unique<State>()) {
  auto& s = *state_;
  // Nothing is copied here, so the caller's bytes must outlive the reader.
  s.bytes = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  s.device.setBuffer(&s.bytes);
  s.opened = s.device.open(QIODevice::ReadOnly);
  if (s.opened) {
    s.reader.setDevice(&s.device);
  } else {
    s.failed = true;
    s.problem = "the buffer cannot be opened";
  }
}

XmlReader::~XmlReader() = default;

bool XmlReader::opened() const { return state_->opened; }

XmlReader::Node XmlReader::next() {
  auto& s = *state_;
  s.attributes = QXmlStreamAttributes();
  s.attributes_loaded = false;
  if (s.failed) return s.node = Node::error;
  if (s.finished) return s.node = Node::end;
  auto refuse = [&s](std::string problem) {
    s.failed = true;
    s.problem = std::move(problem);
    return s.node = Node::error;
  };
  for (;;) {
    const auto token = s.reader.readNext();
    // Tested before the token, so that the parser's own message is kept rather than the general
    // one for an invalid token. A document cut short ends here too.
    if (s.reader.hasError()) return refuse(s.reader.errorString().toStdString());
    switch (token) {
      case QXmlStreamReader::StartElement:
        // The element being opened is counted as well: max_depth open elements pass, one more is
        // refused.
        if (++s.depth > max_depth) return refuse("elements nested too deep");
        return s.node = Node::element_start;
      case QXmlStreamReader::EndElement:
        --s.depth;
        return s.node = Node::element_end;
      case QXmlStreamReader::Characters:
        return s.node = Node::text;
      case QXmlStreamReader::EndDocument:
        s.finished = true;
        return s.node = Node::end;
      case QXmlStreamReader::DTD:
        return refuse("a document type declaration");
      case QXmlStreamReader::EntityReference:
        return refuse("an unresolved entity reference");
      case QXmlStreamReader::Invalid:
        return refuse("an invalid token");
      // These produce no node but still divide text: characters on either side of a comment arrive
      // as two text nodes.
      case QXmlStreamReader::NoToken:
      case QXmlStreamReader::StartDocument:
      case QXmlStreamReader::Comment:
      case QXmlStreamReader::ProcessingInstruction:
        break;
    }
  }
}

std::u16string_view XmlReader::local_name() const {
  const auto& s = *state_;
  if (s.node != Node::element_start && s.node != Node::element_end) return {};
  return to_view(s.reader.name());
}

std::u16string_view XmlReader::node_value() const {
  const auto& s = *state_;
  if (s.node != Node::text) return {};
  return to_view(s.reader.text());
}

std::u16string_view XmlReader::attribute_value(std::u16string_view name) const {
  const auto& s = *state_;
  if (s.node != Node::element_start) return {};
  if (!s.attributes_loaded) {
    s.attributes = s.reader.attributes();
    s.attributes_loaded = true;
  }
  for (const auto& attribute : s.attributes) {
    // The name is compared without its prefix and the first match wins. An absent attribute and an
    // empty one both give an empty view.
    if (to_view(attribute.name()) == name) return to_view(attribute.value());
  }
  return {};
}

std::string XmlReader::error_text() const { return state_->problem; }

}  // namespace soleprop::platform
