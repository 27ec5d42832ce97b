// Writing the model as a store document in our own shape: global items carry id="pN" and are
// referred to by idref elements.
#include "platform/config/store_xml.h"

#include <charconv>
#include <map>
#include <sstream>

#include <pugixml.hpp>

namespace halvx::config {
namespace {

// Writer keeps its id counter and name-to-id maps across the sections of one document, so the
// order of sections matters. Published APIs come before modules, and modules and assets come
// before sessions, which come before logical names. Each reference is resolved only against ids
// already recorded earlier in the same Write call.
class Writer {
 public:
  std::string Write(const StoreModel& model);

 private:
  // The counter is pre-incremented, so the first id is "p1". Every Item call consumes one id,
  // including those for logical names, which are never referred to.
  std::string NextId() { return "p" + std::to_string(++lastId_); }
  // Item appends the element with a fresh id and records name to id only when ids is non-null.
  // emplace keeps the first id for a name, so if two items share a name, references to it point at
  // the earlier one.
  pugi::xml_node Item(pugi::xml_node parent, const char* element, std::map<std::string, std::string>* ids,
                      const std::string& name);

  void DataComponents(pugi::xml_node parent, const std::vector<DataComponent>& components);
  void PublishedApi(pugi::xml_node parent, const config::PublishedApi& api);
  void PhysicalNames(pugi::xml_node parent, const std::vector<PhysicalName>& names);
  // Reference always appends the holder, so an empty name still leaves an empty holder element in
  // the output.
  void Reference(pugi::xml_node parent, const char* holder, const char* element,
                 const std::map<std::string, std::string>& ids, const std::string& name);

  int lastId_ = 0;
  // The API map is keyed by ApiKey; the module, asset and session maps are keyed by plain name.
  std::map<std::string, std::string> apiIds_, moduleIds_, assetIds_, sessionIds_;
};

// Text always creates the child, even for an empty value, which gives an empty element. The copy
// into std::string supplies the NUL-terminated string that set() takes, since a string_view need
// not end in one.
void Text(pugi::xml_node parent, const char* name, std::string_view value) {
  parent.append_child(name).text().set(std::string(value).c_str());
}

void Bool(pugi::xml_node parent, const char* name, bool value) { Text(parent, name, value ? "true" : "false"); }

void Int(pugi::xml_node parent, const char* name, std::int32_t value) { Text(parent, name, std::to_string(value)); }

// If to_chars fails, "0" is written instead, so the element is never left without text.
void Real(pugi::xml_node parent, const char* name, double value) {
  char buffer[64];
  // Shortest text that reads back as the same double, independent of the locale.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  Text(parent, name, ec == std::errc() ? std::string_view(buffer, static_cast<std::size_t>(end - buffer)) : "0");
}

// The key joins name, type and version with newlines, so APIs differing only in version stay
// distinct. For example, {name "Dmm", type "C", 4, 2} gives "Dmm\nC\n4.2".
std::string ApiKey(const config::PublishedApi& api) {
  return api.name + '\n' + api.type + '\n' + std::to_string(api.majorVersion) + '.' + std::to_string(api.minorVersion);
}

pugi::xml_node Writer::Item(pugi::xml_node parent, const char* element, std::map<std::string, std::string>* ids,
                            const std::string& name) {
  pugi::xml_node node = parent.append_child(element);
  const std::string id = NextId();
  node.append_attribute("id").set_value(id.c_str());
  if (ids != nullptr) ids->emplace(name, id);
  return node;
}

void Writer::Reference(pugi::xml_node parent, const char* holder, const char* element,
                       const std::map<std::string, std::string>& ids, const std::string& name) {
  pugi::xml_node node = parent.append_child(holder);
  if (name.empty()) return;
  const auto it = ids.find(name);
  if (it != ids.end()) {
    // A found name becomes an idref child; the referred item is not copied here.
    node.append_child(element).append_attribute("idref").set_value(it->second.c_str());
  } else {
    // An item the store does not hold (a removed software module): keep its name.
    Text(node.append_child(element), "Name", name);
  }
}

void Writer::PublishedApi(pugi::xml_node node, const config::PublishedApi& api) {
  Text(node, "Name", api.name);
  Int(node, "MajorVersion", api.majorVersion);
  Int(node, "MinorVersion", api.minorVersion);
  Text(node, "Type", api.type);
}

void Writer::DataComponents(pugi::xml_node parent, const std::vector<DataComponent>& components) {
  pugi::xml_node wrapper = parent.append_child("DataComponents");
  for (const DataComponent& component : components) {
    // The element name is the type name prefixed with "Ivi", while the Type child repeats the
    // unprefixed name.
    const std::string element = "Ivi" + std::string(DataComponentTypeName(component.type));
    pugi::xml_node node = wrapper.append_child(element.c_str());
    Text(node, "Name", component.name);
    Text(node, "Description", component.description);
    Text(node, "Type", DataComponentTypeName(component.type));
    Bool(node, "ReadOnly", component.readOnly);
    Text(node, "UsedInSession", component.usedInSession);
    Text(node, "SoftwareModuleKey", component.softwareModuleKey);
    Int(node, "HelpContextID", component.helpContextId);
    Text(node, "HelpFilePath", component.helpFilePath);
    // When the value variant holds a different alternative than the type implies, get_if yields
    // null and a default is written (false, 0, 0.0 or an empty string) instead of failing.
    switch (component.type) {
      case DataComponentType::kBoolean: {
        const bool* value = std::get_if<bool>(&component.value);
        Bool(node, "Value", value != nullptr && *value);
        break;
      }
      case DataComponentType::kInteger: {
        const std::int32_t* value = std::get_if<std::int32_t>(&component.value);
        Text(node, "Units", component.units);
        Int(node, "Value", value != nullptr ? *value : 0);
        break;
      }
      case DataComponentType::kReal: {
        const double* value = std::get_if<double>(&component.value);
        Text(node, "Units", component.units);
        Real(node, "Value", value != nullptr ? *value : 0.0);
        break;
      }
      case DataComponentType::kString:
      case DataComponentType::kApiReference: {
        const std::string* value = std::get_if<std::string>(&component.value);
        Text(node, "Value", value != nullptr ? *value : std::string());
        // An API reference always gets a PublishedAPI holder. It contains a nested IviPublishedAPI
        // with only a Name, and no idref, when a name is set.
        if (component.type == DataComponentType::kApiReference) {
          pugi::xml_node holder = node.append_child("PublishedAPI");
          if (!component.publishedApiName.empty()) {
            Text(holder.append_child("IviPublishedAPI"), "Name", component.publishedApiName);
          }
        }
        break;
      }
      // A structure nests its children in another DataComponents wrapper inside its node,
      // recursing once per level of nesting.
      case DataComponentType::kStructure: DataComponents(node, component.dataComponents); break;
    }
  }
}

// The wrapper is written even for an empty list. Child names are nested through recursion before
// this name's PhysicalRanges.
void Writer::PhysicalNames(pugi::xml_node parent, const std::vector<PhysicalName>& names) {
  pugi::xml_node wrapper = parent.append_child("PhysicalNames");
  for (const PhysicalName& name : names) {
    pugi::xml_node node = wrapper.append_child("IviPhysicalName");
    Text(node, "Name", name.name);
    Text(node, "RCName", name.rcName);
    PhysicalNames(node, name.physicalNames);
    pugi::xml_node ranges = node.append_child("PhysicalRanges");
    for (const PhysicalRange& range : name.physicalRanges) {
      pugi::xml_node r = ranges.append_child("IviPhysicalRange");
      Text(r, "Name", range.name);
      Int(r, "Min", range.min);
      Int(r, "Max", range.max);
    }
  }
}

std::string Writer::Write(const StoreModel& model) {
  pugi::xml_document document;
  // The XML declaration is appended as the document's first child, ahead of the root element.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = document.append_child("IviConfigStore");
  Text(root, "Name", model.name);
  Text(root, "Description", model.description);
  Text(root, "Vendor", model.vendor);
  Text(root, "Revision", model.revision);
  Int(root, "SpecificationMajorVersion", model.specificationMajorVersion);
  Int(root, "SpecificationMinorVersion", model.specificationMinorVersion);

  // APIs are written first so that the per-module API lists below can point at them by id.
  pugi::xml_node apis = root.append_child("PublishedAPIs");
  for (const config::PublishedApi& api : model.publishedApis) {
    PublishedApi(Item(apis, "IviPublishedAPI", &apiIds_, ApiKey(api)), api);
  }

  pugi::xml_node modules = root.append_child("SoftwareModules");
  for (const SoftwareModule& module : model.softwareModules) {
    pugi::xml_node node = Item(modules, "IviSoftwareModule", &moduleIds_, module.name);
    Text(node, "Name", module.name);
    Text(node, "Description", module.description);
    DataComponents(node, module.dataComponents);
    pugi::xml_node moduleApis = node.append_child("PublishedAPIs");
    for (const config::PublishedApi& api : module.publishedApis) {
      // A module's API matches only if name, type and both version numbers are equal. Otherwise it
      // is written inline in full, without an id.
      const auto it = apiIds_.find(ApiKey(api));
      if (it != apiIds_.end()) {
        moduleApis.append_child("IviPublishedAPI").append_attribute("idref").set_value(it->second.c_str());
      } else {
        PublishedApi(moduleApis.append_child("IviPublishedAPI"), api);
      }
    }
    // Physical names follow the module's data components and API list, before the path fields.
    PhysicalNames(node, module.physicalNames);
    Text(node, "ModulePath", module.modulePath);
    Text(node, "ModulePath32", module.modulePath32);
    Text(node, "ModulePath64", module.modulePath64);
    Text(node, "Prefix", module.prefix);
    Text(node, "ProgID", module.progId);
    Text(node, "AssemblyQualifiedClassName", module.assemblyQualifiedClassName);
    Text(node, "SupportedInstrumentModels", module.supportedInstrumentModels);
  }

  pugi::xml_node assets = root.append_child("HardwareAssets");
  for (const HardwareAsset& asset : model.hardwareAssets) {
    pugi::xml_node node = Item(assets, "IviHardwareAsset", &assetIds_, asset.name);
    Text(node, "Name", asset.name);
    Text(node, "Description", asset.description);
    DataComponents(node, asset.dataComponents);
    Text(node, "IOResourceDescriptor", asset.ioResourceDescriptor);
  }

  // Sessions is always written empty; driver sessions go under DriverSessions.
  root.append_child("Sessions");
  pugi::xml_node sessions = root.append_child("DriverSessions");
  for (const DriverSession& session : model.driverSessions) {
    pugi::xml_node node = Item(sessions, "IviDriverSession", &sessionIds_, session.name);
    Text(node, "Name", session.name);
    Text(node, "Description", session.description);
    DataComponents(node, session.dataComponents);
    // Both maps were filled by the module and asset sections above. A session naming a module or
    // asset the model does not hold keeps the name inline.
    Reference(node, "SoftwareModule", "IviSoftwareModule", moduleIds_, session.softwareModuleName);
    Reference(node, "HardwareAsset", "IviHardwareAsset", assetIds_, session.hardwareAssetName);
    pugi::xml_node virtualNames = node.append_child("VirtualNames");
    for (const VirtualName& name : session.virtualNames) {
      pugi::xml_node v = virtualNames.append_child("IviVirtualName");
      Text(v, "Name", name.name);
      Text(v, "MapTo", name.mapTo);
      pugi::xml_node ranges = v.append_child("VirtualRanges");
      for (const VirtualRange& range : name.ranges) {
        pugi::xml_node r = ranges.append_child("IviVirtualRange");
        Text(r, "Name", range.name);
        Int(r, "Min", range.min);
        Int(r, "Max", range.max);
        Int(r, "StartingPhysicalIndex", range.startingPhysicalIndex);
      }
    }
    // The module name is also written as plain text, independent of whether the reference above
    // resolved.
    Text(node, "SoftwareModuleName", session.softwareModuleName);
    Bool(node, "Cache", session.cache);
    Text(node, "DriverSetup", session.driverSetup);
    Bool(node, "InterchangeCheck", session.interchangeCheck);
    Bool(node, "QueryInstrStatus", session.queryInstrStatus);
    Bool(node, "RangeCheck", session.rangeCheck);
    Bool(node, "RecordCoercions", session.recordCoercions);
    Bool(node, "Simulate", session.simulate);
  }

  pugi::xml_node logicalNames = root.append_child("LogicalNames");
  for (const LogicalName& name : model.logicalNames) {
    // Logical names get ids, but nullptr records none, as nothing in the document refers to them.
    pugi::xml_node node = Item(logicalNames, "IviLogicalName", nullptr, name.name);
    Text(node, "Name", name.name);
    Text(node, "Description", name.description);
    Reference(node, "Session", "IviDriverSession", sessionIds_, name.sessionName);
  }

  std::ostringstream out;
  // Output is indented by two spaces and encoded as UTF-8.
  document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

}  // namespace

// A fresh Writer per call restarts ids at p1 and starts with empty maps, so separate calls never
// share ids.
std::string FormatStoreXml(const StoreModel& model) { return Writer().Write(model); }

}  // namespace halvx::config
