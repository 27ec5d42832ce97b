// Reading the store document into the model: local-name matching, idref resolution, strict
// values, no document type declarations.
#include "platform/config/store_xml.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <set>
#include <unordered_map>
#include <utility>

#include <pugixml.hpp>

#include "platform/config/config_status.h"

namespace halvx::config {
namespace {

// Lower-cases ASCII capitals only; every other byte passes through unchanged.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The length test comes first, so std::equal never reads past the end of b.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

// Keeps what follows the last colon: "xs:idref" gives "idref", "a:b:c" gives "c", and a name with
// no colon is returned whole.
std::string_view LocalName(std::string_view qualified) {
  const std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string_view LocalName(pugi::xml_node node) { return LocalName(node.name()); }

// Strips only space, tab, CR and LF. Text made only of these gives an empty view.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The first child element with that local name.
pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
  // Only element children are examined, compared by local name and ignoring case. When there is
  // none, the result is a null node. Calling Text on a null node gives "", because pugixml returns
  // a null first child for a null node.
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && EqualsIgnoringCase(LocalName(child), name)) return child;
  }
  return {};
}

// An attribute by local name ("idref", "xs:idref").
pugi::xml_attribute Attribute(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (EqualsIgnoringCase(LocalName(a.name()), name)) return a;
  }
  return {};
}

// All character data directly inside the element (text split by a comment stays whole).
std::string Text(pugi::xml_node node) {
  // Nested elements contribute nothing: "<a>x<b>y</b>z</a>" gives "xz". The text is not trimmed,
  // so callers that need trimming call Trim themselves.
  std::string out;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
  }
  return out;
}

// Empty both when the child is absent and when it holds no text.
std::string ChildText(pugi::xml_node node, std::string_view name) { return Text(Child(node, name)); }

// One Reader reads one document: the id index, the first error sentence and the result code all
// belong to that single read.
class Reader {
 public:
  bool Read(pugi::xml_node root, StoreModel* model);
  const std::string& Error() const { return error_; }
  [[nodiscard]] HRESULT Code() const { return code_; }

 private:
  // Only the first message is kept, so an outer caller cannot overwrite the precise cause. It
  // returns false so that a caller can write "return Fail(...)".
  bool Fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  bool IndexIds(pugi::xml_node root);
  bool Items(pugi::xml_node wrapper, std::vector<pugi::xml_node>* items);
  bool Reference(pugi::xml_node holder, std::string_view what, std::string* name);

  bool Bool(pugi::xml_node node, std::string_view name, std::string_view owner, bool* out);
  bool Int(pugi::xml_node node, std::string_view name, std::string_view owner, std::int32_t* out,
           bool required = false);
  bool Real(pugi::xml_node node, std::string_view owner, double* out);

  bool DataComponents(pugi::xml_node owner, std::string_view ownerName, int depth, std::vector<DataComponent>* out);
  bool ReadDataComponent(pugi::xml_node node, int depth, DataComponent* out);
  bool VirtualNames(pugi::xml_node session, std::string_view sessionName, std::vector<VirtualName>* out);
  bool PhysicalNames(pugi::xml_node owner, std::string_view moduleName, int depth, std::vector<PhysicalName>* out);
  bool ReadPublishedApi(pugi::xml_node node, PublishedApi* out);
  bool ReadSoftwareModule(pugi::xml_node node, SoftwareModule* out);
  bool ReadHardwareAsset(pugi::xml_node node, HardwareAsset* out);
  bool ReadDriverSession(pugi::xml_node node, DriverSession* out);
  bool ReadLogicalName(pugi::xml_node node, LogicalName* out);
  bool GlobalName(pugi::xml_node node, std::string_view what, std::string* name);
  template <typename T, typename ReadFn, typename SkipFn>
  bool Collection(pugi::xml_node root, std::initializer_list<std::string_view> wrappers, std::string_view what,
                  ReadFn read, SkipFn skip, std::vector<T>* out);

  // Maps every id attribute value in the document to its element. IndexIds fills it before any
  // idref is looked up.
  std::unordered_map<std::string, pugi::xml_node> ids_;
  std::string error_;
  // Nothing in the reader assigns code_ again, so every failure Read reports carries
  // kStoreErrorMalformed.
  HRESULT code_ = kStoreErrorMalformed;
};

// A pre-order walk over the root and all its descendants. A second element with an id already
// indexed fails the read, so every idref resolves to a single element.
bool Reader::IndexIds(pugi::xml_node root) {
  // Iterative walk: the parser accepts any depth, and so must this.
  pugi::xml_node node = root;
  while (node) {
    if (node.type() == pugi::node_element) {
      if (pugi::xml_attribute id = Attribute(node, "id")) {
        if (!ids_.emplace(id.value(), node).second) {
          return Fail(std::string("two elements have id '") + id.value() + "'");
        }
      }
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
  return true;
}

// The items of a collection wrapper; an item that is an idref stands for its target.
bool Reader::Items(pugi::xml_node wrapper, std::vector<pugi::xml_node>* items) {
  for (pugi::xml_node child = wrapper.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    // The target may be anywhere in the document, for example a root-level IviPublishedAPI listed
    // by idref inside a software module, and is then read as if it stood here.
    if (pugi::xml_attribute idref = Attribute(child, "idref")) {
      const auto it = ids_.find(idref.value());
      if (it == ids_.end()) {
        return Fail(std::string("idref '") + idref.value() + "' in <" + std::string(LocalName(wrapper)) +
                    "> names no element");
      }
      items->push_back(it->second);
    } else {
      items->push_back(child);
    }
  }
  return true;
}

// The name a reference holder (<HardwareAsset>, <Session>, ...) points at: an idref on the
// holder or on one of its child elements, else a Name child of either. Empty when none.
bool Reader::Reference(pugi::xml_node holder, std::string_view what, std::string* name) {
  name->clear();
  if (!holder) return true;
  // The holder itself is checked first, then its element children in order. The first idref found
  // decides the result, even when a Name child also exists.
  std::vector<pugi::xml_node> candidates{holder};
  for (pugi::xml_node child = holder.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) candidates.push_back(child);
  }
  for (pugi::xml_node candidate : candidates) {
    if (pugi::xml_attribute idref = Attribute(candidate, "idref")) {
      const auto it = ids_.find(idref.value());
      if (it == ids_.end()) {
        return Fail(std::string(what) + ": idref '" + idref.value() + "' names no element");
      }
      *name = ChildText(it->second, "Name");
      return true;
    }
  }
  // Used only when no candidate has an idref: <HardwareAsset><Name>X</Name></HardwareAsset> gives
  // "X".
  for (pugi::xml_node candidate : candidates) {
    if (pugi::xml_node named = Child(candidate, "Name")) {
      *name = Text(named);
      return true;
    }
  }
  return true;
}

bool Reader::Bool(pugi::xml_node node, std::string_view name, std::string_view owner, bool* out) {
  const pugi::xml_node element = Child(node, name);
  if (!element) return true;  // keep the default
  const std::string text = Text(element);
  const std::string_view value = Trim(text);
  // " TRUE " is trimmed and then matched ignoring case. "yes" or "2" fail the read. An element
  // present but empty sets false rather than keeping the default.
  if (value.empty() || value == "0" || EqualsIgnoringCase(value, "false")) {
    *out = false;
  } else if (value == "1" || EqualsIgnoringCase(value, "true")) {
    *out = true;
  } else {
    return Fail(std::string(owner) + ": " + std::string(name) + " '" + text + "' is not a boolean (true, false, 1, 0)");
  }
  return true;
}

// An absent element keeps *out as it was, unless required, in which case the absence fails the
// read.
bool Reader::Int(pugi::xml_node node, std::string_view name, std::string_view owner, std::int32_t* out, bool required) {
  const pugi::xml_node element = Child(node, name);
  if (!element) {
    if (required) return Fail(std::string(owner) + ": " + std::string(name) + " is missing");
    return true;
  }
  const std::string text = Text(element);
  std::string_view value = Trim(text);
  // std::from_chars does not accept a leading '+', so it is removed first: " +42 " parses as 42.
  if (!value.empty() && value[0] == '+') value.remove_prefix(1);
  std::int32_t parsed = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  // "1 2" fails because parsing stops before the end of the text. "2147483648" fails with
  // result_out_of_range. Only the first 64 characters of the offending text go into the message.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
    return Fail(std::string(owner) + ": " + std::string(name) + " '" + text.substr(0, 64) +
                "' is not a 32-bit integer");
  }
  *out = parsed;
  return true;
}

// Reads only the Value child; an absent Value leaves *out unchanged.
bool Reader::Real(pugi::xml_node node, std::string_view owner, double* out) {
  const pugi::xml_node element = Child(node, "Value");
  if (!element) return true;
  const std::string text = Text(element);
  std::string_view value = Trim(text);
  if (!value.empty() && value[0] == '+') value.remove_prefix(1);
  double parsed = 0;
  // The general format accepts both "2.5e-3" and "0.0025". Trailing characters fail the same end
  // check as in Int.
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
    return Fail(std::string(owner) + ": Value '" + text.substr(0, 64) + "' is not a real number");
  }
  *out = parsed;
  return true;
}

bool Reader::DataComponents(pugi::xml_node owner, std::string_view ownerName, int depth,
                            std::vector<DataComponent>* out) {
  // An absent wrapper leaves *out unchanged, and the depth limit applies only when there are
  // components to read.
  const pugi::xml_node wrapper = Child(owner, "DataComponents");
  if (!wrapper) return true;
  // The owner's own components are read at depth 0, and each Structure reads its children at one
  // level deeper. The read fails when a structure at depth 33 still holds a DataComponents
  // wrapper.
  if (depth > kMaxNestingDepth) {
    return Fail(std::string(ownerName) + ": data components nested deeper than " + std::to_string(kMaxNestingDepth) +
                " levels");
  }
  std::vector<pugi::xml_node> items;
  if (!Items(wrapper, &items)) return false;
  for (pugi::xml_node item : items) {
    DataComponent component;
    if (!ReadDataComponent(item, depth, &component)) return false;
    out->push_back(std::move(component));
  }
  return true;
}

bool Reader::ReadDataComponent(pugi::xml_node node, int depth, DataComponent* out) {
  // Data components are not global items, so their names are neither required nor checked for
  // uniqueness.
  out->name = ChildText(node, "Name");
  const std::string owner = "data component '" + out->name + "'";
  const std::string typeText = ChildText(node, "Type");
  std::string_view type = Trim(typeText);
  // With no Type child, the element name stands in: <IviReal> gives "Real". The size > 3 test
  // leaves a bare <Ivi> as "Ivi", which then fails as an unknown type.
  if (type.empty()) {
    type = LocalName(node);
    if (type.size() > 3 && EqualsIgnoringCase(type.substr(0, 3), "Ivi")) type.remove_prefix(3);
  }
  if (!ParseDataComponentType(type, &out->type)) {
    return Fail(owner + ": unknown type '" + std::string(type.substr(0, 64)) +
                "' (Structure, Boolean, Real, Integer, String, APIReference)");
  }
  out->description = ChildText(node, "Description");
  // Only UsedInSession is trimmed; the other text fields are kept exactly as written.
  out->usedInSession = std::string(Trim(ChildText(node, "UsedInSession")));
  out->softwareModuleKey = ChildText(node, "SoftwareModuleKey");
  out->helpFilePath = ChildText(node, "HelpFilePath");
  out->units = ChildText(node, "Units");
  if (!Bool(node, "ReadOnly", owner, &out->readOnly)) return false;
  if (!Int(node, "HelpContextID", owner, &out->helpContextId)) return false;
  // Every branch stores the alternative that matches the type, even when Value is absent (false,
  // 0, 0.0 or ""). This keeps the variant and the tag in step, as the typed reads require.
  switch (out->type) {
    case DataComponentType::kBoolean: {
      bool value = false;
      if (!Bool(node, "Value", owner, &value)) return false;
      out->value = value;
      return true;
    }
    case DataComponentType::kInteger: {
      std::int32_t value = 0;
      if (!Int(node, "Value", owner, &value)) return false;
      out->value = value;
      return true;
    }
    case DataComponentType::kReal: {
      double value = 0;
      if (!Real(node, owner, &value)) return false;
      out->value = value;
      return true;
    }
    case DataComponentType::kString: out->value = ChildText(node, "Value"); return true;
    case DataComponentType::kApiReference:
      out->value = ChildText(node, "Value");
      // Resolved like any reference: an idref on PublishedAPI or its child gives the target's
      // Name. With no PublishedAPI element, the name stays empty.
      return Reference(Child(node, "PublishedAPI"), owner, &out->publishedApiName);
    case DataComponentType::kStructure:
      out->value = std::monostate{};
      return DataComponents(node, owner, depth + 1, &out->dataComponents);
  }
  // Reached only for a type outside the enumeration, since every listed case returns.
  return true;
}

bool Reader::VirtualNames(pugi::xml_node session, std::string_view sessionName, std::vector<VirtualName>* out) {
  const pugi::xml_node wrapper = Child(session, "VirtualNames");
  if (!wrapper) return true;
  std::vector<pugi::xml_node> items;
  if (!Items(wrapper, &items)) return false;
  for (pugi::xml_node item : items) {
    VirtualName name;
    name.name = ChildText(item, "Name");
    name.mapTo = ChildText(item, "MapTo");
    const std::string owner = "driver session '" + std::string(sessionName) + "', virtual name '" + name.name + "'";
    std::vector<pugi::xml_node> ranges;
    if (pugi::xml_node rangeWrapper = Child(item, "VirtualRanges")) {
      if (!Items(rangeWrapper, &ranges)) return false;
    }
    for (pugi::xml_node rangeNode : ranges) {
      VirtualRange range;
      range.name = ChildText(rangeNode, "Name");
      // Min and Max must be present. StartingPhysicalIndex is optional and keeps the default 0
      // when absent.
      if (!Int(rangeNode, "Min", owner, &range.min, true) || !Int(rangeNode, "Max", owner, &range.max, true) ||
          !Int(rangeNode, "StartingPhysicalIndex", owner, &range.startingPhysicalIndex)) {
        return false;
      }
      // The same rule ExpandVirtualNames applies, checked here so that a bad range is reported
      // while reading. Min 0 and Max 4095 pass with span 4096; Max 4096 gives 4097 and fails, and
      // so does Max below Min.
      const std::int64_t span = std::int64_t{range.max} - range.min + 1;
      if (span < 1 || span > kMaxVirtualRangeSpan) {
        return Fail(owner + ": range Min " + std::to_string(range.min) + ", Max " + std::to_string(range.max) +
                    " is empty or spans more than " + std::to_string(kMaxVirtualRangeSpan) + " indices");
      }
      name.ranges.push_back(std::move(range));
    }
    out->push_back(std::move(name));
  }
  return true;
}

bool Reader::PhysicalNames(pugi::xml_node owner, std::string_view moduleName, int depth,
                           std::vector<PhysicalName>* out) {
  const pugi::xml_node wrapper = Child(owner, "PhysicalNames");
  if (!wrapper) return true;
  const std::string where = "software module '" + std::string(moduleName) + "'";
  if (depth > kMaxNestingDepth) {
    return Fail(where + ": physical names nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
  }
  std::vector<pugi::xml_node> items;
  if (!Items(wrapper, &items)) return false;
  for (pugi::xml_node item : items) {
    PhysicalName name;
    name.name = ChildText(item, "Name");
    name.rcName = ChildText(item, "RCName");
    std::vector<pugi::xml_node> ranges;
    if (pugi::xml_node rangeWrapper = Child(item, "PhysicalRanges")) {
      if (!Items(rangeWrapper, &ranges)) return false;
    }
    const std::string owner = where + ", physical name '" + name.name + "'";
    for (pugi::xml_node rangeNode : ranges) {
      PhysicalRange range;
      range.name = ChildText(rangeNode, "Name");
      if (!Int(rangeNode, "Min", owner, &range.min, true) || !Int(rangeNode, "Max", owner, &range.max, true)) {
        return false;
      }
      name.physicalRanges.push_back(std::move(range));
    }
    // Each nested PhysicalNames level adds one to depth, so nesting beyond kMaxNestingDepth fails
    // the read, just as data components do.
    if (!PhysicalNames(item, moduleName, depth + 1, &name.physicalNames)) return false;
    out->push_back(std::move(name));
  }
  return true;
}

bool Reader::GlobalName(pugi::xml_node node, std::string_view what, std::string* name) {
  *name = ChildText(node, "Name");
  // Global items refer to each other by name, so an item without a name fails the whole read.
  if (name->empty()) return Fail(std::string("a ") + std::string(what) + " without a name");
  return true;
}

bool Reader::ReadPublishedApi(pugi::xml_node node, PublishedApi* out) {
  if (!GlobalName(node, "published API", &out->name)) return false;
  const std::string owner = "published API '" + out->name + "'";
  out->type = ChildText(node, "Type");
  // MajorVersion and MinorVersion are optional and keep 0 when absent; a value present but not an
  // integer fails.
  return Int(node, "MajorVersion", owner, &out->majorVersion) && Int(node, "MinorVersion", owner, &out->minorVersion);
}

bool Reader::ReadSoftwareModule(pugi::xml_node node, SoftwareModule* out) {
  if (!GlobalName(node, "software module", &out->name)) return false;
  const std::string owner = "software module '" + out->name + "'";
  out->description = ChildText(node, "Description");
  out->prefix = ChildText(node, "Prefix");
  out->modulePath = ChildText(node, "ModulePath");
  out->modulePath32 = ChildText(node, "ModulePath32");
  out->modulePath64 = ChildText(node, "ModulePath64");
  out->progId = ChildText(node, "ProgID");
  out->assemblyQualifiedClassName = ChildText(node, "AssemblyQualifiedClassName");
  out->supportedInstrumentModels = ChildText(node, "SupportedInstrumentModels");
  // Items here are often idrefs to root-level published APIs, and each one becomes the module's
  // own copy.
  if (pugi::xml_node apis = Child(node, "PublishedAPIs")) {
    std::vector<pugi::xml_node> items;
    if (!Items(apis, &items)) return false;
    for (pugi::xml_node item : items) {
      PublishedApi api;
      if (!ReadPublishedApi(item, &api)) return false;
      out->publishedApis.push_back(std::move(api));
    }
  }
  // Data components are read before physical names, and && stops at the first failure, so its
  // message is the one kept.
  return DataComponents(node, owner, 0, &out->dataComponents) && PhysicalNames(node, out->name, 0, &out->physicalNames);
}

bool Reader::ReadHardwareAsset(pugi::xml_node node, HardwareAsset* out) {
  if (!GlobalName(node, "hardware asset", &out->name)) return false;
  out->description = ChildText(node, "Description");
  out->ioResourceDescriptor = ChildText(node, "IOResourceDescriptor");
  return DataComponents(node, "hardware asset '" + out->name + "'", 0, &out->dataComponents);
}

bool Reader::ReadDriverSession(pugi::xml_node node, DriverSession* out) {
  if (!GlobalName(node, "driver session", &out->name)) return false;
  const std::string owner = "driver session '" + out->name + "'";
  out->description = ChildText(node, "Description");
  out->driverSetup = ChildText(node, "DriverSetup");
  // Each reference is empty when its holder element is absent. An idref naming no element fails
  // the read.
  if (!Reference(Child(node, "SoftwareModule"), owner, &out->softwareModuleName) ||
      !Reference(Child(node, "HardwareAsset"), owner, &out->hardwareAssetName)) {
    return false;
  }
  // The session remembers its module's name even after the module itself is gone.
  if (out->softwareModuleName.empty()) out->softwareModuleName = ChildText(node, "SoftwareModuleName");
  // Session flags that are absent keep their false defaults. Virtual names are read last, after
  // the data components.
  return Bool(node, "Cache", owner, &out->cache) && Bool(node, "InterchangeCheck", owner, &out->interchangeCheck) &&
         Bool(node, "QueryInstrStatus", owner, &out->queryInstrStatus) &&
         Bool(node, "RangeCheck", owner, &out->rangeCheck) &&
         Bool(node, "RecordCoercions", owner, &out->recordCoercions) && Bool(node, "Simulate", owner, &out->simulate) &&
         DataComponents(node, owner, 0, &out->dataComponents) && VirtualNames(node, out->name, &out->virtualNames);
}

bool Reader::ReadLogicalName(pugi::xml_node node, LogicalName* out) {
  if (!GlobalName(node, "logical name", &out->name)) return false;
  out->description = ChildText(node, "Description");
  // The resolved session name is not checked here against the sessions the store holds.
  return Reference(Child(node, "Session"), "logical name '" + out->name + "'", &out->sessionName);
}

// Reads the items of the named collections into *out, skipping an item met twice (a session
// listed in both Sessions and DriverSessions) and refusing two items of one name.
template <typename T, typename ReadFn, typename SkipFn>
bool Reader::Collection(pugi::xml_node root, std::initializer_list<std::string_view> wrappers, std::string_view what,
                        ReadFn read, SkipFn skip, std::vector<T>* out) {
  // seen holds element identities, so the same element reached both directly and through an idref
  // is read once. names holds the item names already read across every wrapper of this collection.
  std::set<const void*> seen;
  std::set<std::string> names;
  for (std::string_view wrapperName : wrappers) {
    // Every wrapper element of that name directly under the root is read, in document order. The
    // wrapper names themselves are read in the order listed.
    for (pugi::xml_node wrapper = root.first_child(); wrapper; wrapper = wrapper.next_sibling()) {
      if (wrapper.type() != pugi::node_element || !EqualsIgnoringCase(LocalName(wrapper), wrapperName)) {
        continue;
      }
      std::vector<pugi::xml_node> nodes;
      if (!Items(wrapper, &nodes)) return false;
      for (pugi::xml_node node : nodes) {
        // A skipped node is never read and does not count toward the name check.
        if (skip(node) || !seen.insert(node.internal_object()).second) continue;
        T item;
        if (!read(node, &item)) return false;
        // A name repeated across two wrappers, such as one in DriverSessions and one in Sessions,
        // also fails here.
        if (!names.insert(item.name).second) {
          return Fail("two " + std::string(what) + "s are named '" + item.name + "'");
        }
        out->push_back(std::move(item));
      }
    }
  }
  return true;
}

bool Reader::Read(pugi::xml_node root, StoreModel* model) {
  if (!EqualsIgnoringCase(LocalName(root), "IviConfigStore")) {
    return Fail("the root element is <" + std::string(root.name()).substr(0, 64) + ">, not <IviConfigStore>");
  }
  // Indexing comes first because Items and Reference look up idrefs in ids_, and an idref may name
  // an element that comes later in the document.
  if (!IndexIds(root)) return false;
  model->name = ChildText(root, "Name");
  model->description = ChildText(root, "Description");
  model->vendor = ChildText(root, "Vendor");
  model->revision = ChildText(root, "Revision");
  // Both specification versions are optional and keep 0 when absent.
  if (!Int(root, "SpecificationMajorVersion", "the store", &model->specificationMajorVersion) ||
      !Int(root, "SpecificationMinorVersion", "the store", &model->specificationMinorVersion)) {
    return false;
  }
  const auto never = [](pugi::xml_node) { return false; };
  // A plain session (not a driver session) has nothing the driver can use.
  const auto plainSession = [](pugi::xml_node node) { return EqualsIgnoringCase(LocalName(node), "IviSession"); };
  // && stops at the first collection that fails, and Fail keeps only the first message, so the
  // reported sentence names the earliest problem.
  const bool ok =
      Collection(
          root, {"PublishedAPIs"}, "published API",
          [this](pugi::xml_node n, PublishedApi* o) { return ReadPublishedApi(n, o); }, never, &model->publishedApis) &&
      Collection(
          root, {"SoftwareModules"}, "software module",
          [this](pugi::xml_node n, SoftwareModule* o) { return ReadSoftwareModule(n, o); }, never,
          &model->softwareModules) &&
      Collection(
          root, {"HardwareAssets"}, "hardware asset",
          [this](pugi::xml_node n, HardwareAsset* o) { return ReadHardwareAsset(n, o); }, never,
          &model->hardwareAssets) &&
      Collection(
          root, {"DriverSessions", "Sessions"}, "driver session",
          [this](pugi::xml_node n, DriverSession* o) { return ReadDriverSession(n, o); }, plainSession,
          &model->driverSessions) &&
      Collection(
          root, {"LogicalNames"}, "logical name",
          [this](pugi::xml_node n, LogicalName* o) { return ReadLogicalName(n, o); }, never, &model->logicalNames);
  if (!ok) return false;
  // Checked only after every collection is read, so a session may come before its asset in the
  // document. The views point into model->hardwareAssets, which is not modified during this loop.
  // A session's software module name is not checked here.
  std::set<std::string_view> assets;
  for (const HardwareAsset& asset : model->hardwareAssets) assets.insert(asset.name);
  for (const DriverSession& session : model->driverSessions) {
    if (!session.hardwareAssetName.empty() && assets.count(session.hardwareAssetName) == 0) {
      return Fail("driver session '" + session.name + "' refers to hardware asset '" + session.hardwareAssetName +
                  "', which the store does not hold");
    }
  }
  return true;
}

std::size_t LineOf(std::string_view text, std::ptrdiff_t offset) {
  const std::size_t end = std::min(text.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, offset)));
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

}  // namespace

HRESULT ParseStoreXml(std::string_view text, StoreModel* out, std::string* error) {
  auto fail = [&](HRESULT code, std::string sentence) {
    if (error != nullptr) *error = std::move(sentence);
    return code;
  };
  // The size limit is checked before the parser runs, so an oversized document is never loaded
  // into memory as a tree.
  if (text.size() > kMaxStoreFileBytes) {
    return fail(kStoreErrorTooLarge,
                "the store document is larger than " + std::to_string(kMaxStoreFileBytes) + " bytes");
  }
  pugi::xml_document document;
  // parse_doctype keeps a document type declaration as a node, so that it can be refused;
  // parse_ws_pcdata_single keeps a value that is only white space.
  const unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;
  // load_buffer uses pugixml's default automatic encoding detection, which handles the byte order
  // mark cases the header names.
  const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), options);
  if (!result) {
    return fail(kStoreErrorMalformed, std::string("not a well-formed XML document: ") + result.description() +
                                          " near line " + std::to_string(LineOf(text, result.offset)));
  }
  // A document type declaration can only appear among the document's top-level children, so
  // scanning that level alone is enough.
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_doctype) {
      return fail(kStoreErrorUnsafe,
                  "the store document has a document type declaration; entity definitions are "
                  "not accepted");
    }
  }
  const pugi::xml_node root = document.document_element();
  if (!root) return fail(kStoreErrorMalformed, "the store document has no root element");
  Reader reader;
  // The model is built in a local and moved into *out only on success, which is how *out stays
  // untouched on every failure.
  StoreModel model;
  if (!reader.Read(root, &model)) return fail(reader.Code(), reader.Error());
  *out = std::move(model);
  return S_OK;
}

}  // namespace halvx::config
