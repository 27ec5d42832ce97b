// The exposition of the monitor's metrics: one table of families, two renderings.
#include "metrics.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>

namespace halvx::cli {
namespace {

// kInfo is rendered as a gauge in the 0.0.4 format and as info in OpenMetrics; its samples carry
// the _info suffix in both.
enum class Type { kGauge, kCounter, kInfo };

// One sample of a family for an instrument: extra labels and the value (none: no sample).
struct Point {
  std::vector<std::pair<std::string, std::string>> labels;
  double value;
};

// One family per metric name; Families() holds them in the order they are rendered.
struct Family {
  const char* name;  // without _total or _info
  Type type;
  const char* unit;  // the name's suffix, "" for none
  const char* help;
  // The points of one instrument; only called for instruments that are up unless always is set.
  std::function<std::vector<Point>(const SamplerState&)> points;
  // Set for up, scrape errors, instrument identity and last-reading time, so these appear for an
  // instrument that is down; the other families are skipped for it.
  bool always = false;
};

// Returns a single point with no extra labels.
std::vector<Point> One(double value) { return {Point{{}, value}}; }

const std::vector<Family>& Families() {
  // Built once, on the first call, as a function-local static.
  static const std::vector<Family> families = {
      {"halvx_up", Type::kGauge, "", "Whether the instrument's last reading succeeded (1) or it cannot be reached (0).",
       [](const SamplerState& s) { return One(s.up ? 1 : 0); }, true},
      {"halvx_scrape_errors", Type::kCounter, "", "Readings of the instrument (and opens) that failed.",
       [](const SamplerState& s) { return One(static_cast<double>(s.errors)); }, true},
      {"halvx_instrument", Type::kInfo, "", "The instrument's model and firmware.",
       [](const SamplerState& s) {
         // The value is fixed at 1; the information lies in the labels.
         std::vector<Point> p{{{}, 1}};
         // An empty label value is the same as no label in OpenMetrics: leave unknown ones out.
         if (!s.model.empty()) p[0].labels.emplace_back("model", s.model);
         if (!s.firmware.empty()) p[0].labels.emplace_back("firmware", s.firmware);
         return p;
       },
       true},
      {"halvx_output_voltage_volts", Type::kGauge, "volts", "Measured output voltage.",
       [](const SamplerState& s) { return One(s.last.volts); }},
      {"halvx_output_current_amperes", Type::kGauge, "amperes", "Measured output current.",
       [](const SamplerState& s) { return One(s.last.amperes); }},
      {"halvx_output_power_watts", Type::kGauge, "watts", "Measured output power (voltage times current).",
       [](const SamplerState& s) { return One(s.last.volts * s.last.amperes); }},
      {"halvx_output_energy_joules", Type::kCounter, "joules",
       "Energy delivered while monitored, by trapezoids over the readings; rate() gives the power.",
       [](const SamplerState& s) { return One(s.joules); }},
      {"halvx_output_voltage_setpoint_volts", Type::kGauge, "volts", "Voltage level set.",
       [](const SamplerState& s) { return One(s.last.voltsSet); }},
      {"halvx_output_current_limit_amperes", Type::kGauge, "amperes", "Current limit set.",
       [](const SamplerState& s) { return One(s.last.amperesLimit); }},
      {"halvx_output_enabled", Type::kGauge, "", "Whether the output is on (1) or off (0).",
       [](const SamplerState& s) { return One(s.last.outputOn ? 1 : 0); }},
      {"halvx_protection_tripped", Type::kGauge, "", "Whether a protection has tripped (1), by kind.",
       [](const SamplerState& s) {
         // Three points, one per kind, each 1 when tripped and 0 otherwise; all three are present
         // even when none has tripped.
         return std::vector<Point>{{{{"kind", "over_voltage"}}, s.last.overVoltage ? 1.0 : 0.0},
                                   {{{"kind", "over_current"}}, s.last.overCurrent ? 1.0 : 0.0},
                                   {{{"kind", "watchdog"}}, s.last.watchdog ? 1.0 : 0.0}};
       }},
      {"halvx_last_reading_timestamp_seconds", Type::kGauge, "seconds",
       "When the instrument was last read successfully (Unix time).",
       [](const SamplerState& s) { return s.everRead ? One(s.last.unixSeconds) : std::vector<Point>{}; }, true},
  };
  return families;
}

const char* TypeName(Type type, MetricsFormat format) {
  switch (type) {
    case Type::kGauge: return "gauge";
    case Type::kCounter: return "counter";
    // 0.0.4 has no info type, so an info family is declared a gauge there.
    case Type::kInfo: return format == MetricsFormat::kOpenMetrics ? "info" : "gauge";
  }
  return "unknown";
}

// The name a family's samples carry.
std::string SampleName(const Family& f) {
  // For example, halvx_scrape_errors samples as halvx_scrape_errors_total and halvx_instrument as
  // halvx_instrument_info; gauges keep their name.
  switch (f.type) {
    case Type::kCounter: return std::string(f.name) + "_total";
    case Type::kInfo: return std::string(f.name) + "_info";
    default: return f.name;
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // Casts to unsigned char first, since std::tolower needs a value representable as unsigned char
  // or EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Trims only spaces and tabs, the whitespace HTTP allows around the parts of a header.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string EscapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // Each character is looked at once, so an inserted backslash is not escaped again: a"b\c becomes
  // a\"b\\c.
  for (const char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string MetricValue(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // to_chars without a precision gives the shortest text that reads back as the same double, for
  // example 0.1 as "0.1" and 12 as "12".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : "NaN";
}

MetricsFormat NegotiateMetricsFormat(std::string_view accept) {
  // Media ranges "type/subtype;param=value;q=0.5", separated by commas.
  double openMetrics = -1, other = -1;
  while (!accept.empty()) {
    const std::size_t comma = accept.find(',');
    std::string_view range = accept.substr(0, comma);
    // The last range has no comma after it, so accept becomes empty and the loop ends.
    accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
    const std::size_t semi = range.find(';');
    const std::string type = Lower(Trim(range.substr(0, semi)));
    std::string_view params = semi == std::string_view::npos ? std::string_view() : range.substr(semi + 1);
    double q = 1;
    std::string version;
    while (!params.empty()) {
      const std::size_t next = params.find(';');
      const std::string_view param = Trim(params.substr(0, next));
      params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
      const std::size_t eq = param.find('=');
      // A parameter without '=' is skipped.
      if (eq == std::string_view::npos) continue;
      const std::string key = Lower(Trim(param.substr(0, eq)));
      const std::string_view val = Trim(param.substr(eq + 1));
      if (key == "q") {
        double parsed = 0;
        const auto [p, ec] = std::from_chars(val.data(), val.data() + val.size(), parsed);
        // A q that does not parse in full, or lies outside 0 to 1, becomes 0.
        q = (ec == std::errc() && p == val.data() + val.size() && parsed >= 0 && parsed <= 1) ? parsed : 0;
      } else if (key == "version") {
        version = std::string(val);
      }
    }
    if (type == "application/openmetrics-text") {
      // 1.0.0 is what is served; 0.0.1 was its draft, which scrapers still offer and parse the same.
      if (version.empty() || version == "1.0.0" || version == "0.0.1") openMetrics = std::max(openMetrics, q);
    } else if (!type.empty()) {
      other = std::max(other, q);
    }
  }
  return openMetrics > 0 && openMetrics >= other ? MetricsFormat::kOpenMetrics : MetricsFormat::kPrometheusText;
}

const char* MetricsContentType(MetricsFormat format) {
  return format == MetricsFormat::kOpenMetrics ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
                                               : "text/plain; version=0.0.4; charset=utf-8";
}

std::string RenderMetrics(const std::vector<SamplerState>& states, MetricsFormat format) {
  const bool om = format == MetricsFormat::kOpenMetrics;
  std::string out;
  out.reserve(4096);
  // Families are the outer loop and instruments the inner, so each family's metadata is written
  // once, followed by every instrument's samples. The metadata is written even when no instrument
  // yields a sample.
  for (const Family& f : Families()) {
    const std::string sample = SampleName(f);
    // 0.0.4 names the samples in its metadata; OpenMetrics the family.
    const std::string meta = om ? f.name : sample;
    if (om) {
      // OpenMetrics gets TYPE, then UNIT only for families that have a unit, then HELP.
      out += "# TYPE " + meta + " " + TypeName(f.type, format) + "\n";
      if (*f.unit) out += "# UNIT " + meta + " " + f.unit + "\n";
      out += "# HELP " + meta + " " + f.help + "\n";
    } else {
      out += "# HELP " + meta + " " + f.help + "\n";
      out += "# TYPE " + meta + " " + TypeName(f.type, format) + "\n";
    }
    for (const SamplerState& s : states) {
      if (!f.always && !s.up) continue;  // no stale readings of an instrument that is down
      for (const Point& p : f.points(s)) {
        // The instrument label comes first in every sample. Extra label keys are fixed names from
        // the table and are written unescaped.
        out += sample + "{instrument=\"" + EscapeLabelValue(s.name) + "\"";
        for (const auto& [key, value] : p.labels) out += "," + key + "=\"" + EscapeLabelValue(value) + "\"";
        out += "} " + MetricValue(p.value) + "\n";
      }
    }
  }
  // An OpenMetrics exposition ends with this line; the 0.0.4 text has no terminator.
  if (om) out += "# EOF\n";
  return out;
}

}  // namespace halvx::cli
