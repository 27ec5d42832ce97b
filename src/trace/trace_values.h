// How trace records show values: the DataType name and the written text of an automation value.
#pragma once

#include <string>

#include "halvx/com/vartype.h"

namespace halvx::trace {

// The type name of vt (by-reference and array flags are ignored: the pointed-to or element type
// names it).
const char* TraceTypeName(VARTYPE vt);

// Appends the text of the value of type vt at data (by-reference and array flags ignored, data
// points at the value itself). A null data pointer is written as "(null)".
void AppendTraceValue(std::string& out, VARTYPE vt, const void* data);

}  // namespace halvx::trace
