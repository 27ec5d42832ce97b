// The store's XML file: reading (tolerant of the shapes other writers may use) and writing (our
// own shape).
//
// Shape written, and read:
//   <IviConfigStore>
//     <Name/> <Description/> <Vendor/> <Revision/>
//     <SpecificationMajorVersion/> <SpecificationMinorVersion/>
//     <PublishedAPIs> <IviPublishedAPI id="p1"> Name Type MajorVersion MinorVersion ...
//     <SoftwareModules> <IviSoftwareModule id=".."> Name Description DataComponents
//         PublishedAPIs (idref items) PhysicalNames ModulePath ModulePath32 ModulePath64 Prefix
//         ProgID AssemblyQualifiedClassName SupportedInstrumentModels
//     <HardwareAssets> <IviHardwareAsset id=".."> Name Description DataComponents
//         IOResourceDescriptor
//     <Sessions/>
//     <DriverSessions> <IviDriverSession id=".."> Name Description DataComponents
//         <SoftwareModule><IviSoftwareModule idref=".."/></SoftwareModule>
//         <HardwareAsset><IviHardwareAsset idref=".."/></HardwareAsset>
//         VirtualNames SoftwareModuleName Cache DriverSetup InterchangeCheck QueryInstrStatus
//         RangeCheck RecordCoercions Simulate
//     <LogicalNames> <IviLogicalName id=".."> Name Description
//         <Session><IviDriverSession idref=".."/></Session>
//   Data components: <IviStructure|IviBoolean|IviReal|IviInteger|IviString|IviAPIReference>
//     with Name Description Type ReadOnly UsedInSession SoftwareModuleKey HelpContextID
//     HelpFilePath, then Units and Value, DataComponents (Structure) or PublishedAPI
//     (APIReference).
//   Virtual names: <IviVirtualName> Name MapTo <VirtualRanges> <IviVirtualRange> Name Min Max
//     StartingPhysicalIndex. Physical names: <IviPhysicalName> Name RCName PhysicalNames
//     <PhysicalRanges> <IviPhysicalRange> Name Min Max.
//
// Reading is tolerant where other writers may differ: element names are matched by local name
// (a namespace prefix is ignored) and ignoring case; unknown elements are ignored; booleans are
// true/false/1/0 (an empty element is false); a reference is an idref attribute on the holder
// or its child, else a Name child; an item of a collection may itself be an idref; a data
// component without a Type takes it from its element name. It is strict where a wrong value
// would mislead: a number that is not one, an unknown data component type, an idref naming no
// element, two global items of one name, a session naming a hardware asset the store does not
// hold, and a virtual range with Max below Min or wider than kMaxVirtualRangeSpan are
// kStoreErrorMalformed. A document type declaration is refused (kStoreErrorUnsafe): entities
// are never defined, so never expanded. Nesting of structures and physical names is capped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "halvx/com/hresult.h"
#include "platform/config/store_model.h"

namespace halvx::config {

inline constexpr std::size_t kMaxStoreFileBytes = 16u * 1024u * 1024u;
inline constexpr int kMaxNestingDepth = 32;

// Parses a whole store document (UTF-8, or UTF-16/32 with a byte order mark). On failure *out is
// left untouched and *error holds a sentence.
[[nodiscard]] HRESULT ParseStoreXml(std::string_view text, StoreModel* out, std::string* error);

// The model as a store document, UTF-8 with an XML declaration.
std::string FormatStoreXml(const StoreModel& model);

}  // namespace halvx::config
