// Test helpers for trace files: a temporary folder of the test's own, and a parsed trace
// (libxml2 decides well-formedness) as a small tree of elements and attributes.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvx::trace::test {

// Makes a unique folder under the system temp directory with mkdtemp. The path stays empty if that
// fails. The whole tree is removed on destruction and errors are ignored. It cannot be copied, so
// only one object deletes the folder.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvx-trace-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the buffer, so pattern then holds the created path.
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Joins with "/" as a plain string, without normalizing, so the result can be concatenated into
  // expected strings.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs the test body in another current directory and goes back at the end.
class CurrentDirectory {
 public:
  // The previous directory is saved before changing. The destructor goes back to it and ignores
  // errors.
  explicit CurrentDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }

 private:
  std::filesystem::path previous_;
};

// Binary mode keeps CRLF as written. A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream flushes and closes at the end of the statement.
  std::ofstream(path, std::ios::binary) << text;
}

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<XmlElement> children;

  std::string Attr(const std::string& key) const {
    auto it = attributes.find(key);
    // A missing attribute reads as "<absent>", so equality checks fail with a readable value; Has
    // tells absence apart.
    return it == attributes.end() ? std::string("<absent>") : it->second;
  }
  bool Has(const std::string& key) const { return attributes.count(key) != 0; }
  // Direct children with that name, in document order; the pointers stay valid only while this
  // element lives.
  std::vector<const XmlElement*> Children(const std::string& childName) const {
    std::vector<const XmlElement*> out;
    for (const XmlElement& c : children)
      if (c.name == childName) out.push_back(&c);
    return out;
  }
};

// Copies the tree recursively and keeps only element nodes, dropping text and comments. Attribute
// values come back with entity and character references already replaced.
inline XmlElement ConvertElement(xmlNode* node) {
  XmlElement e;
  e.name = reinterpret_cast<const char*>(node->name);
  for (xmlAttr* a = node->properties; a; a = a->next) {
    xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
    e.attributes[reinterpret_cast<const char*>(a->name)] = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
  }
  for (xmlNode* c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) e.children.push_back(ConvertElement(c));
  return e;
}

// The document element of a well-formed XML text; nothing when libxml2 rejects the text.
inline std::optional<XmlElement> ParseXml(const std::string& text) {
  // NONET blocks network access and the two NO flags keep libxml2 quiet; malformed text gives a
  // null document.
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "trace.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return std::nullopt;
  std::optional<XmlElement> root;
  if (xmlNode* r = xmlDocGetRootElement(doc)) root = ConvertElement(r);
  xmlFreeDoc(doc);
  return root;
}

}  // namespace halvx::trace::test
