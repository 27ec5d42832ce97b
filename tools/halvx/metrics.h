// The monitor's metrics in the Prometheus text format 0.0.4 and in OpenMetrics 1.0, chosen by the
// scraper's Accept header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "monitor_sampler.h"

namespace halvx::cli {

enum class MetricsFormat { kPrometheusText, kOpenMetrics };

// OpenMetrics when the Accept header asks for application/openmetrics-text (version 1.0.0, or
// none named) at least as much as for anything else; the text format otherwise.
MetricsFormat NegotiateMetricsFormat(std::string_view accept);
// The Content-Type of a format's exposition.
const char* MetricsContentType(MetricsFormat format);
// The whole exposition of the instruments' states.
std::string RenderMetrics(const std::vector<SamplerState>& states, MetricsFormat format);

// A label value escaped for both formats: backslash, double quote and line feed.
std::string EscapeLabelValue(std::string_view value);
// A sample value: shortest round-trip form, NaN, +Inf, -Inf.
std::string MetricValue(double value);

}  // namespace halvx::cli
