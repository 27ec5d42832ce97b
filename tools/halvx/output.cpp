// Text and JSON rendering of command results.
#include "output.h"

#include <cmath>

namespace halvx::cli {
namespace {

void AppendEscaped(std::string* out, std::string_view s) {
  out->push_back('"');
  for (const unsigned char c : s) {
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          *out += buf;
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
  }
  out->push_back('"');
}

void AppendJson(std::string* out, const Value& value) {
  using Fields = std::vector<std::pair<std::string, Value>>;
  if (std::holds_alternative<std::monostate>(value.v)) {
    *out += "null";
  } else if (const auto* s = std::get_if<std::string>(&value.v)) {
    AppendEscaped(out, *s);
  } else if (const auto* n = std::get_if<std::int64_t>(&value.v)) {
    *out += std::to_string(*n);
  } else if (const auto* d = std::get_if<double>(&value.v)) {
    if (!std::isfinite(*d)) {
      *out += "null";
    } else {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", *d);
      *out += buf;
      // Reals stay reals for the reader: 12 is written 12.0.
      if (std::string_view(buf).find_first_of(".en") == std::string_view::npos) *out += ".0";
    }
  } else if (const auto* b = std::get_if<bool>(&value.v)) {
    *out += *b ? "true" : "false";
  } else if (const auto* fields = std::get_if<Fields>(&value.v)) {
    out->push_back('{');
    bool first = true;
    for (const auto& [name, field] : *fields) {
      if (!first) out->push_back(',');
      first = false;
      AppendEscaped(out, name);
      out->push_back(':');
      AppendJson(out, field);
    }
    out->push_back('}');
  } else if (const auto* list = std::get_if<std::vector<Value>>(&value.v)) {
    out->push_back('[');
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i) out->push_back(',');
      AppendJson(out, (*list)[i]);
    }
    out->push_back(']');
  }
}

std::string Scalar(const Value& value) {
  if (std::holds_alternative<std::monostate>(value.v)) return "-";
  if (const auto* s = std::get_if<std::string>(&value.v)) return *s;
  if (const auto* n = std::get_if<std::int64_t>(&value.v)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&value.v)) return FormatReal(*d);
  if (const auto* b = std::get_if<bool>(&value.v)) return *b ? "true" : "false";
  return {};
}

void AppendText(std::string* out, const std::vector<std::pair<std::string, Value>>& fields, int indent) {
  using Fields = std::vector<std::pair<std::string, Value>>;
  std::size_t width = 0;
  for (const auto& field : fields) width = std::max(width, field.first.size());
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  for (const auto& [name, value] : fields) {
    if (const auto* nested = std::get_if<Fields>(&value.v)) {
      *out += pad + name + ":\n";
      AppendText(out, *nested, indent + 2);
    } else if (const auto* list = std::get_if<std::vector<Value>>(&value.v)) {
      *out += pad + name + ":" + (list->empty() ? " (none)\n" : "\n");
      for (const Value& item : *list) {
        if (const auto* itemFields = std::get_if<Fields>(&item.v)) {
          std::string line;
          for (const auto& [k, v] : *itemFields) line += (line.empty() ? "" : "  ") + k + "=" + Scalar(v);
          *out += pad + "  " + line + "\n";
        } else {
          *out += pad + "  " + Scalar(item) + "\n";
        }
      }
    } else {
      *out += pad + name + std::string(width - name.size() + 2, ' ') + Scalar(value) + "\n";
    }
  }
}

}  // namespace

std::string ToJson(const Value& value) {
  std::string out;
  AppendJson(&out, value);
  return out;
}

std::string ToText(const Record& record) {
  std::string out;
  AppendText(&out, record.fields, 0);
  return out;
}

std::string FormatReal(double d) {
  char buf[40];
  for (int precision = 6; precision <= 15; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  return buf;
}

}  // namespace halvx::cli
