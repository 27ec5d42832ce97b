// The IVI-C attribute table: every attribute ID with its type, access, channel flag and the COM
// property it maps to, and the lookup that the ten attribute functions share.
#pragma once

#include <span>

#include "halvx.h"

namespace halvx::ivic {

enum class AttrType : ViInt32 { kInt32 = 1, kReal64 = 3, kBoolean = 4, kSession = 5, kString = 6 };

struct AttributeEntry;

// value points to the caller's output (strings: the buffer, of bufferSize) or input; entry is the
// row being served (its name goes into the report of an attribute the driver does not support).
using AttrReadFn = ViStatus (*)(const AttributeEntry& entry, ViSession vi, ViConstString channelName,
                                ViInt32 bufferSize, void* value);
using AttrWriteFn = ViStatus (*)(const AttributeEntry& entry, ViSession vi, ViConstString channelName,
                                 const void* value);

struct AttributeEntry {
  ViAttr id;
  const char* name;
  AttrType type;
  bool channelBased;
  AttrReadFn read;    // null: write-only
  AttrWriteFn write;  // null: read-only
};

// Sorted by id.
std::span<const AttributeEntry> AttributeTable();
const AttributeEntry* FindAttribute(ViAttr id);

// The lookup of the attribute functions: unknown ID, wrong type and missing access are stored
// with their message-table text; otherwise the entry's operation's status is returned. An
// attribute the driver does not support (or not for this model or mode) gives
// HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED with the table text naming it.
[[nodiscard]] ViStatus GetAttribute(ViSession vi, ViConstString channelName, ViAttr id, AttrType type,
                                    ViInt32 bufferSize, void* value);
[[nodiscard]] ViStatus SetAttribute(ViSession vi, ViConstString channelName, ViAttr id, AttrType type,
                                    const void* value);

}  // namespace halvx::ivic
