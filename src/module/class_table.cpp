// The module's class table.
#include "module/class_table.h"

#include "halvx/halvx.hpp"
#include "module/class_factory.h"
#include "module/registration_scripts.h"

namespace halvx::module {
namespace {

constexpr std::u16string_view kHalvexProgIds[] = {u"Halvex.Halvex.1", u"Halvex.Halvex"};
constexpr std::u16string_view kOutputChannelProgIds[] = {u"Halvex.OutputChannel.1", u"Halvex.OutputChannel"};

// Output channels exist only inside a driver session: no class object, no instance creator.
constexpr ClassEntry kClasses[] = {
    {"Halvex", &CLSID_Halvex, kScriptHalvex, kHalvexProgIds, &CreateCachedClassFactory, &HalvexCreateInstance, nullptr},
    {"HalvexOutputChannel", &CLSID_HalvexOutputChannel, kScriptOutputChannel, kOutputChannelProgIds, nullptr, nullptr,
     nullptr},
};

}  // namespace

std::span<const ClassEntry> ClassTable() { return kClasses; }

}  // namespace halvx::module
