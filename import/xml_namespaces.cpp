#include "import/xml_namespaces.h"

#include <QHashFunctions>
#include <QStringView>

namespace soleprop::xml {

std::size_t process_seed() {
  static const std::size_t seed = QHashSeed::globalSeed();
  return seed;
}

std::size_t name_hash(std::string_view bytes, std::size_t seed) {
  return qHash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), seed);
}

std::size_t name_hash(std::u16string_view text, std::size_t seed) {
  return qHash(QStringView(text.data(), static_cast<qsizetype>(text.size())), seed);
}

std::optional<Binding> NamespaceScopes::find(std::string_view prefix) const {
  if (prefix == "xml") {
    static const std::size_t xml_hash = name_hash(xml_namespace);
    return Binding{xml_namespace, xml_hash};
  }
  const auto found = prefixes_.find(prefix);
  if (found == prefixes_.end()) return std::nullopt;
  const Declared& declared = declared_[found->second];
  return Binding{std::u16string_view(uris_).substr(declared.uri_at, declared.uri_length), declared.uri_hash};
}

void NamespaceScopes::declare(std::string_view prefix, std::u16string_view uri) {
  auto found = prefixes_.find(prefix);
  if (found == prefixes_.end()) found = prefixes_.emplace(prefix, none).first;
  declared_.push_back({&*found, uris_.size(), uri.size(), name_hash(uri), found->second});
  found->second = declared_.size() - 1;
  uris_ += uri;
}

void NamespaceScopes::close_to(std::size_t mark) {
  while (declared_.size() > mark) {
    const Declared& last = declared_.back();
    if (last.hidden == none) {
      prefixes_.erase(prefixes_.find(std::string_view(last.prefix->first)));
    } else {
      last.prefix->second = last.hidden;
    }
    uris_.resize(last.uri_at);
    declared_.pop_back();
  }
}

void DistinctNames::clear(std::size_t count) {
  few_.clear();
  if (!set_.empty()) set_.clear();
  many_ = count > few;
  if (many_) set_.reserve(count);
}

bool DistinctNames::add(std::string_view name, std::u16string_view uri, std::size_t uri_hash) {
  if (!many_) {
    // A few names are compared pairwise, without hashing them; their
    // namespaces by their hashes first, which tell apart long URIs at once.
    for (const Name& before : few_) {
      ++compared_;
      if (before.uri_hash == uri_hash && before.name == name && before.uri == uri) return false;
    }
    few_.push_back({name, uri, uri_hash, 0});
    return true;
  }
  ++compared_;
  return set_.insert({name, uri, uri_hash, name_hash(name, process_seed() ^ uri_hash)}).second;
}

}  // namespace soleprop::xml
