// The formats and destinations the input-side fuzz targets run: every reply format of the driver
// and a few generic ones covering each read kind.
#pragma once

#include <array>
#include <string_view>

namespace halvx::fuzz {

struct ScanCase {
  std::string_view format;
  std::string_view dests;  // destination codes of tests/io_format/scan_harness.h
};

inline constexpr std::array<ScanCase, 40> kScanCases = {{
    // The driver's reply formats.
    {"%lf", "d"},
    {"%hd", "h"},
    {"%bd", "b"},
    {"%lf,%lf,%lf,%lf", "d d d d"},
    {"%lf;%lf", "d d"},
    {"%d:%d:%d:%d", "i i i i"},
    {"%d,%$Ct", "i s"},
    {"%#$Cs", "#64 s"},
    {"%{VARIANT_BOOL}[^\n]", "h"},
    {"%{TriggerSource}[^\n]", "i"},
    {"%s", "c32"},
    {"%d", "i"},
    {"%f", "f"},
    {"%e", "f"},
    {"%$Ct", "s"},
    // Generic ones.
    {"%x%o%Id", "i i I"},
    {"%@3d %@Hd %@Q,2d %@Blf", "i i [i2] d"},
    {"%3d%*d%2lf", "i d"},
    {"%,#d;%(;:s)4lf", "#8 [i8] [d4]"},
    {"%,$Sd|%,$Sbd|%,$Slf|%,$Sf", "A A A A"},
    {"%#lb", "#4 [i4]"},
    {"%$Shb %$SZb", "A A"},
    {"%5Ib %*b %#zb", "[I5] #2 [f2]"},
    {"%4!olhy%$Sy", "[h4] A"},
    {"%2y%*3y%#c", "[b2] #4 c8"},
    {"%#T%T", "#8 c8 c32"},
    {"%8t", "c16"},
    {"%$Bs %5s %#$C[a-z0-9]", "B c32 #6 s"},
    {"%[^,],%[]%[^]", "c16 c16 c16"},
    {"%16,4s %,3$Cqs %,$S$BQs", "[c4] [s3] A"},
    {"%{VARIANT_BOOL}Qs %{TriggerSource}#qs", "h #0 i"},
    {"%{TriggerSource},#s %{VARIANT_BOOL}(;)$Ss", "#3 [i3] A"},
    {"%{Unknown}[^\n]%{VARIANT_BOOL}*s", "i"},
    {"A %d , B%%%c ", "i c4"},
    {"%*s %*[^\n] %*T", ""},
    {"%#b%#b", "#3 [b3] #0 [b1]"},
    {"%@2d%@1hd%@Hbd", "i h b"},
    {"%,2hd%,2Id%,2bd", "[h2] [I2] [b2]"},
    {"%#$BT%#$Ct", "#5 B #0 s"},
    {"%c%3c%$Ct", "c1 c3 s"},
}};

}  // namespace halvx::fuzz
