// Formatted input: one table per directive family. Every row runs against four deliveries of the
// same reply (whole; end of message known only after the last character; and through the
// instrument buffer with a 3-byte read area fed one byte at a time, and a 5-byte area fed in
// pairs), so numbers split across fetches and push-back across a fetch are exercised everywhere.
#include "io/format/formatted_io.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "enums/enum_formatter_impl.h"
#include "enums/fake_error_reporter.h"
#include "io/format/format_tokenizer.h"
#include "io_format/buffered_reply.h"
#include "io_format/driver_formats.h"
#include "io_format/scan_harness.h"
#include "io_format/string_source.h"

namespace halvx::io {
namespace {

using namespace std::string_view_literals;
using testing::BufferedReply;
using testing::Destinations;
using testing::FakeResolver;
using testing::StatusText;
using testing::StringSource;

struct Row {
  std::string_view format;
  std::string_view reply;
  std::string_view dests;
  HRESULT status;
  std::string_view expected;  // the destinations after the scan, see scan_harness.h
};

enum class Delivery { kWhole, kLateEnd, kBufferBytes, kBufferPairs };

std::string Visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

// Scans the row's reply under one delivery; *status and *rendered receive the outcome. A scan
// that ends with MoreData while only the end of the message is left counts as S_OK: the end of
// a message is only seen once it is read.
void ScanOnce(const Row& row, Delivery delivery, enums::IEnumFormatter* resolver, HRESULT* status,
              std::string* rendered) {
  Destinations dests(row.dests);
  ArgList args(dests.Args());
  if (delivery == Delivery::kWhole || delivery == Delivery::kLateEnd) {
    StringSource source{std::string(row.reply), delivery == Delivery::kLateEnd};
    *status = CFormattedIo::Scan(&source, resolver, row.format, args);
    if (*status == MoreData && delivery == Delivery::kLateEnd && source.Remaining() == 0) *status = S_OK;
    EXPECT_EQ(source.readsPastEnd, 0) << "read past the end of the message";
  } else {
    BufferedReply reply(row.reply, delivery == Delivery::kBufferBytes ? 1 : 2,
                        delivery == Delivery::kBufferBytes ? 3 : 5);
    ASSERT_NE(reply.Source(), nullptr);
    *status = CFormattedIo::Scan(reply.Source(), resolver, row.format, args);
    if (*status == MoreData && row.status == S_OK && reply.OnlyEndLeft()) *status = S_OK;
  }
  *rendered = dests.Render();
}

// bufferToo: also through the instrument buffer. Binary reads that run into the end of the
// message differ there, because the hidden termination character is block data.
void RunRows(const std::vector<Row>& rows, enums::IEnumFormatter* resolver = nullptr, bool bufferToo = true) {
  static constexpr Delivery kDeliveries[] = {Delivery::kWhole, Delivery::kLateEnd, Delivery::kBufferBytes,
                                             Delivery::kBufferPairs};
  static constexpr const char* kNames[] = {"whole", "end known late", "buffer of 3, bytes", "buffer of 5, pairs"};
  for (const Row& row : rows) {
    SCOPED_TRACE("format \"" + Visible(row.format) + "\" on \"" + Visible(row.reply) + "\"");
    for (std::size_t k = 0; k < (bufferToo ? std::size(kDeliveries) : 2); ++k) {
      SCOPED_TRACE(kNames[k]);
      HRESULT status = E_FAIL;
      std::string rendered;
      ScanOnce(row, kDeliveries[k], resolver, &status, &rendered);
      EXPECT_EQ(StatusText(status), StatusText(row.status));
      EXPECT_EQ(rendered, row.expected);
    }
  }
}

TEST(FormattedInput, Literals) {
  RunRows({
      {"OK", "OK", "", S_OK, ""},
      {"A%%B%d", "A%B7", "i", S_OK, "7"},
      {"X%d", "Y1", "i", E_UNEXPECTED, "99"},
      {"%d , %d", "1,2", "i i", S_OK, "1|2"},
      {"%d , %d", "1 ,\t 2", "i i", S_OK, "1|2"},
      {"%d %d", "1\t\t2", "i i", S_OK, "1|2"},
      {"%d %d", "12", "i i", S_OK, "12|99"},  // "12" is one number; nothing is left
      // Trailing white space takes one blank at most, a non-blank stays for what follows.
      {"%d %c", "5 x", "i c4", S_OK, "5|xld"},
      {"%d %c", "5x", "i c4", S_OK, "5|xld"},
      {"%d %c", "5  x", "i c4", MoreData, "5| ld"},
      // The message ends inside the literal: the scan ends there, later destinations untouched.
      {"%d;%d", "5", "i i", S_OK, "5|99"},
      {"V=%d", "V", "i", S_OK, "99"},
      {"V=%d", "V=", "i", S_OK, "99"},
  });
}

TEST(FormattedInput, Integers) {
  RunRows({
      {"%d", "42", "i", S_OK, "42"},
      {"%d", "  -17xyz", "i", MoreData, "-17"},
      {"%d", "+5", "i", S_OK, "5"},
      {"%i|%u|%ld", "-3|7|8", "i i i", S_OK, "-3|7|8"},
      {"%d", "2147483647", "i", S_OK, "2147483647"},
      {"%d", "-2147483648", "i", S_OK, "-2147483648"},
      {"%d", "2147483648", "i", E_UNEXPECTED, "99"},
      {"%d", "4294967296", "i", E_UNEXPECTED, "99"},
      {"%d", "99999999999999999999", "i", E_UNEXPECTED, "99"},
      {"%d", "abc", "i", E_UNEXPECTED, "99"},
      {"%d", "-", "i", E_UNEXPECTED, "99"},
      {"%d", "- 5", "i", E_UNEXPECTED, "99"},
      {"%d", "", "i", E_UNEXPECTED, "99"},
      {"%bd", "255", "b", S_OK, "255"},
      {"%bd", "256", "b", E_UNEXPECTED, "99"},
      {"%bd", "-1", "b", E_UNEXPECTED, "99"},
      {"%hd", "-32768", "h", S_OK, "-32768"},
      {"%hd", "32768", "h", E_UNEXPECTED, "99"},
      {"%Id", "-9223372036854775808", "I", S_OK, "-9223372036854775808"},
      {"%Id", "9223372036854775808", "I", E_UNEXPECTED, "99"},
      {"%x", "0x1F", "i", S_OK, "31"},
      {"%x", "ff", "i", S_OK, "255"},
      {"%x", "0", "i", S_OK, "0"},
      {"%x", "0xg", "i", E_UNEXPECTED, "99"},
      {"%x", "-0x10", "i", S_OK, "-16"},
      {"%o", "17", "i", S_OK, "15"},
      {"%o", "18", "i", MoreData, "1"},
      {"%3d", "12345", "i", MoreData, "123"},
      {"%2d%d", "12345", "i i", S_OK, "12|345"},
      {"%1d", "-5", "i", E_UNEXPECTED, "99"},  // the sign uses up the width
      {"%*d,%d", "1,2", "i", S_OK, "2"},
      {"%* d", "1", "", S_OK, ""},
      // Destinations of another kind, null or missing.
      {"%d", "1", "h", E_INVALIDARG, "99"},
      {"%hd", "1", "i", E_INVALIDARG, "99"},
      {"%d", "1", "0", E_INVALIDARG, "0"},
      {"%d", "1", "", E_INVALIDARG, ""},
  });
}

TEST(FormattedInput, NumberForms) {
  RunRows({
      {"%@3d", "1.5E+01", "i", S_OK, "1"},
      {"%@1d", "-2.7", "i", S_OK, "-2"},
      {"%@2d", "1e12", "i", S_OK, "1"},
      {"%@1d", "99999999999", "i", E_UNEXPECTED, "99"},
      {"%@1bd", "300", "b", E_UNEXPECTED, "99"},
      {"%@1d", ".5", "i", E_UNEXPECTED, "99"},
      {"%@Hd", "#HFF", "i", S_OK, "255"},
      {"%@Hd", " #H7fX", "i", MoreData, "127"},
      {"%@Hd", "FF", "i", E_UNEXPECTED, "99"},
      {"%@Hd", "#QFF", "i", E_UNEXPECTED, "99"},
      {"%@Hd", "#hFF", "i", E_UNEXPECTED, "99"},
      {"%@Hd", "#H", "i", E_UNEXPECTED, "99"},
      {"%@Hd", "#HFFFFFFFF", "i", E_UNEXPECTED, "99"},
      {"%@Hhd", "#H8000", "h", E_UNEXPECTED, "99"},
      {"%@Qd", "#Q17", "i", S_OK, "15"},
      {"%@Bd", "#B1012", "i", MoreData, "5"},
      {"%@3lf", "1.5E+01", "d", S_OK, "15"},
      {"%@Hlf", "#H10", "d", S_OK, "16"},
  });
}

TEST(FormattedInput, Reals) {
  RunRows({
      {"%lf", "+1.234E+01", "d", S_OK, "12.34"},
      {"%lf", "  12.5V", "d", MoreData, "12.5"},
      {"%Lf|%le|%lg|%lE|%lG", "1|2|3|4|5", "d d d d d", S_OK, "1|2|3|4|5"},
      {"%lf", "-.5", "d", S_OK, "-0.5"},
      {"%lf", "5.", "d", S_OK, "5"},
      {"%lf", "1.5.2", "d", MoreData, "1.5"},
      {"%lf", "1e+", "d", S_OK, "1"},
      {"%lf", "1-2", "d", MoreData, "1"},
      {"%4lf", "123456", "d", MoreData, "1234"},
      {"%lf", ".", "d", E_UNEXPECTED, "99"},
      {"%lf", "abc", "d", E_UNEXPECTED, "99"},
      {"%lf", "inf", "d", E_UNEXPECTED, "99"},
      {"%lf", "1e400", "d", E_UNEXPECTED, "99"},
      {"%lf", "-1e400", "d", E_UNEXPECTED, "99"},
      {"%lf", "1e-400", "d", S_OK, "0"},
      // SCPI's special numbers, by value: +infinity, -infinity and not-a-number.
      {"%lf", "9.9E37", "d", S_OK, "inf"},
      {"%lf", "-9.9E+37", "d", S_OK, "-inf"},
      {"%lf", "9.90000E+37", "d", S_OK, "inf"},
      {"%lf", "99e36", "d", S_OK, "inf"},
      {"%lf", "9.89999988E+37", "d", S_OK, "inf"},  // 9.9E37 rounded through a float
      {"%lf", "9.91E37", "d", S_OK, "nan"},
      {"%lf", "-9.91000E+37", "d", S_OK, "nan"},
      {"%f", "9.9E37", "f", S_OK, "inf"},
      {"%f", "-9.91E37", "f", S_OK, "nan"},
      {"%@3lf", "-9.9E37", "d", S_OK, "-inf"},
      {"%lf", "9.95E37", "d", S_OK, "9.95e+37"},  // other large values stay as they are
      {"%lf", "9.9E36", "d", S_OK, "9.9e+36"},
      {"%,3lf", "1,9.9E37,9.91E37", "[d3]", S_OK, "1,inf,nan"},
      {"%,2f", "-9.9E37,2", "[f2]", S_OK, "-inf,2"},
      // No integer answer: a number form reads the real and fails; a plain "%d" reads digits only.
      {"%@1d", "9.9E37", "i", E_UNEXPECTED, "99"},
      {"%@3hd", "9.91E+37", "h", E_UNEXPECTED, "99"},
      {"%@2,2d", "1,-9.9E37", "[i2]", E_UNEXPECTED, "1,99"},
      {"%d", "9.9E37", "i", MoreData, "9"},
      {"%lf", "0.000e99999", "d", S_OK, "0"},
      {"%f", "1.5", "f", S_OK, "1.5"},
      {"%f", "1e39", "f", E_UNEXPECTED, "99"},
      {"%f", "-3.5e38", "f", E_UNEXPECTED, "99"},
      {"%f", "1e-39", "f", E_UNEXPECTED, "99"},  // too small for a float, yet not negligible
      {"%f", "1e-310", "f", S_OK, "0"},
      {"%f", "1.2e-38", "f", S_OK, "1.2e-38"},
      {"%lf", "1", "0", E_POINTER, "0"},
      {"%f", "1", "d", E_INVALIDARG, "99"},
      {"%lf", "1", "f", E_INVALIDARG, "99"},
      // The driver's reply formats.
      {"%lf,%lf,%lf,%lf", "1,2,3,4", "d d d d", S_OK, "1|2|3|4"},
      {"%lf,%lf,%lf,%lf", "1,2", "d d d d", S_OK, "1|2|99|99"},
      {"%lf;%lf", "0.5;1.25", "d d", S_OK, "0.5|1.25"},
      {"%d:%d:%d:%d", "12:30:05:7", "i i i i", S_OK, "12|30|5|7"},
  });
}

TEST(FormattedInput, Lists) {
  RunRows({
      {"%,3d", "1,2,3", "[i3]", S_OK, "1,2,3"},
      {"%,3d", "1, 2 ,3,4", "[i3]", MoreData, "1,2,3"},
      {"%,3d", "1,2", "[i3]", S_OK, "1,2,99"},
      {"%,3d", "1,2,", "[i3]", S_OK, "1,2,99"},
      {"%,#d", "1,2,3", "#5 [i5]", S_OK, "3|1,2,3,99,99"},
      // The first non-blank character after an element that is no separator ends the list and
      // goes with it; a list that reaches its count reads nothing after its last element.
      {"%,3d%d", "1,2;7", "[i3] i", S_OK, "1,2,99|7"},
      {"%,3d;%d", "1,2;7", "[i3] i", E_UNEXPECTED, "1,2,99|99"},
      {"%,3d;%d", "1,2,3;7", "[i3] i", S_OK, "1,2,3|7"},
      {"%,3d%s", "1 ,2  abc", "[i3] c8", S_OK, "1,2,99|bc"},
      {"%,3d%d", "1x5", "[i3] i", S_OK, "1,99,99|5"},
      {"%(;,)4d", "1;2,3 ;4", "[i4]", S_OK, "1,2,3,4"},
      {"%(s)3d", "1 2   3", "[i3]", S_OK, "1,2,3"},
      {"%(n)2d", "1\n2", "[i2]", S_OK, "1,2"},
      {"%2,3d", "123,45", "[i3]", MoreData, "12,99,99"},
      {"%,2d", "1,x", "[i2]", E_UNEXPECTED, "1,99"},
      {"%,2bd", "1,256", "[b2]", E_UNEXPECTED, "1,99"},
      {"%,2hd|%,2Id", "-1,2|3,4", "[h2] [I2]", S_OK, "-1,2|3,4"},
      {"%,3lf", "1.5,-2,3e2", "[d3]", S_OK, "1.5,-2,300"},
      {"%,2f", "1.5,1e39", "[f2]", E_UNEXPECTED, "1.5,99"},
      {"%@H,2d", "#H10,#HFF", "[i2]", S_OK, "16,255"},
      {"%*,3d%d", "1,2,3 4", "i", S_OK, "4"},
      {"%,d", "1", "[i3]", E_UNEXPECTED, "99,99,99"},
      // A count of 0 reads no element (the destination is still required); into a SAFEARRAY it
      // means as many as there are.
      {"%,0d%d", "5", "[i3] i", S_OK, "99,99,99|5"},
      {"%,#d%d", "5", "#0 [i3] i", S_OK, "0|99,99,99|5"},
      {"%*,0d%d", "5", "i", S_OK, "5"},
      {"%,0d", "5", "0", E_INVALIDARG, "0"},
      {"%,0$Sd", "10,20", "A", S_OK, "vt3:10,20"},
      {"%,5d", "1", "[i3]", E_INVALIDARG, "99,99,99"},
      {"%,2d", "1", "[h2]", E_INVALIDARG, "99,99"},
      {"%,2d", "1", "0", E_INVALIDARG, "0"},
      // Into a new SAFEARRAY.
      {"%,$Sd", "10,20,30", "A", S_OK, "vt3:10,20,30"},
      {"%,2$Sd", "10,20,30", "A", MoreData, "vt3:10,20"},
      {"%,#$Sd", "10,20,30", "#0 A", S_OK, "3|vt3:10,20,30"},
      {"%,$Sbd%,$Shd%,$SId", "1|2|3", "A A A", S_OK, "vt17:1|vt2:2|vt20:3"},
      {"%,$Slf%,$Sf", "1.5,2|0.25", "A A", S_OK, "vt5:1.5,2|vt4:0.25"},
      {"%,$Sd", "10,x", "A", E_UNEXPECTED, "null"},
      // Words.
      {"%10,3s", "ab,cd,ef", "[c3]", S_OK, "ab,cd,ef"},
      {"%4,2s", "abcdef,gh", "[c2]", S_OK, "abc,gh"},
      {"%,2s", "ab,cd", "[c2]", E_INVALIDARG, "old,old"},  // char pointers need a width
      {"%,3$Cs", "ab, cd,ef", "[s3]", S_OK, "ab,cd,ef"},
      {"%(s)3$Cs", "ab cd  ef", "[s3]", S_OK, "ab,cd,ef"},
      {"%,2$Bs", "x,y", "[B2]", S_OK, "x,y"},
      {"%,$S$Bs", "x,yz", "A", S_OK, "vt8:x,yz"},
      {"%,$Ss", "x,y", "A", E_UNEXPECTED, "null"},
      {"%,2$CQs", "\"a b\",'c'", "[s2]", S_OK, "a b,c"},
      {"%,2$Cqs", "\"a b\",c", "[s2]", S_OK, "\"a b\",c"},
      {"%,2$CQs", "\"a\"b,c", "[s2]", S_OK, "a,c"},  // outside the quotes nothing is stored
  });
}

TEST(FormattedInput, Blocks) {
  RunRows({
      {"%3lb", "#212\0\0\0\1\0\0\0\2\0\0\0\3"sv, "[i3]", S_OK, "1,2,3"},
      {"%3lb", "X212\0\0\0\1\0\0\0\2\0\0\0\3"sv, "[i3]", E_UNEXPECTED, "99,99,99"},
      {"%#lb", "#212\0\0\0\1\0\0\0\2\0\0\0\3"sv, "#3 [i3]", S_OK, "3|1,2,3"},
      {"%2hb", "#14\1\2\3\4", "[h2]", S_OK, "258,772"},
      {"%1Ib", "#18\0\0\0\0\0\0\1\0"sv, "[I1]", S_OK, "256"},
      {"%1Zb", "#18\x3F\xF8\0\0\0\0\0\0"sv, "[d1]", S_OK, "1.5"},
      {"%1zb", "#14\x3F\xC0\0\0"sv, "[f1]", S_OK, "1.5"},
      {"%4b", "#14abcd", "[b4]", S_OK, "97,98,99,100"},
      {"%4b", "#14abcd", "c5", S_OK, "abcd"},
      // A block larger than the destination: the rest is read and dropped.
      {"%2b%c", "#14abcdZ", "[b2] c2", S_OK, "97,98|Zl"},
      {"%2b", "#9999999999ab", "[b2]", S_OK, "97,98"},
      {"%2b", "#0xyz", "[b2]", MoreData, "120,121"},
      {"%$Sb", "#13abc", "A", S_OK, "vt17:97,98,99"},
      {"%$Shb", "#14\0\1\0\2"sv, "A", S_OK, "vt2:1,2"},
      {"%*b%c", "#13abcZ", "c2", S_OK, "Zl"},
      {"%b", "#13abc", "[b3]", E_UNEXPECTED, "99,99,99"},
      {"%3b", "#a", "[b3]", E_UNEXPECTED, "99,99,99"},
      {"%3b", "#29", "[b3]", E_UNEXPECTED, "99,99,99"},
      {"%3b", " #13abc", "[b3]", E_UNEXPECTED, "99,99,99"},  // no white space before the header
      {"%3b", "#13abc", "[b2]", E_INVALIDARG, "99,99"},
      {"%3b", "#13abc", "[i3]", E_INVALIDARG, "99,99,99"},
  });
}

TEST(FormattedInput, BinaryUpToTheEndOfTheMessage) {
  RunRows(
      {
          // The message ends inside the block: whole elements are counted (the bytes of a
          // partial one may land in the destination).
          {"%#b", "#15ab", "#3 [b3]", S_OK, "2|97,98,99"},
          {"%#lb", "#18\0\0\0\1\0\0"sv, "#2 [i2]", S_OK, "1|1,0"},
          // Indefinite length: up to the destination's size or the end of the message; the line
          // feed that ends such a block is not data.
          {"%#b", "#0xyz", "#10 [b10]", S_OK, "3|120,121,122,99,99,99,99,99,99,99"},
          {"%#b", "#0xy\n", "#10 [b10]", S_OK, "2|120,121,10,99,99,99,99,99,99,99"},
          {"%#$Sb", "#0xyz", "#0 A", S_OK, "3|vt17:120,121,122"},
          {"%#$Sb", "#0xy\n", "#0 A", S_OK, "2|vt17:120,121"},
          {"%$Sb", "#9999999999ab", "A", S_OK, "vt17:97,98"},
          {"%3y", "ab", "[b3]", S_OK, "97,98,99"},
          {"%$Sy", "abc", "A", S_OK, "vt17:97,98,99"},
          {"%$Shy", "\0\1\0\2\0"sv, "A", S_OK, "vt2:1,2"},
      },
      nullptr, false);
}

TEST(FormattedInput, IndefiniteBlockThroughTheInstrumentBuffer) {
  // The termination character that ends the block's message is its closing line feed.
  for (std::size_t chunk : {1u, 2u, 100u}) {
    SCOPED_TRACE(chunk);
    BufferedReply reply("#0abc", chunk, 4);
    std::uint8_t bytes[8] = {};
    std::int32_t count = 8;
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(Scan(reply.Source(), nullptr, "%#b", &count, std::span<std::uint8_t>(bytes)), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");
    BufferedReply again("#0abc", chunk, 4);
    ASSERT_EQ(Scan(again.Source(), nullptr, "%$Sb", &array), S_OK);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->rgsabound[0].cElements, 3u);
    SafeArrayDestroy(array);
  }
}

TEST(FormattedInput, BlockByteOrderFollowsTheSource) {
  const std::string reply = "#14\1\2\3\4";
  for (bool swap : {true, false}) {
    SCOPED_TRACE(swap ? "swap" : "no swap");
    StringSource source(reply);
    source.byteSwap = swap;
    std::int16_t values[2] = {};
    EXPECT_EQ(Scan(&source, nullptr, "%2hb", std::span<std::int16_t>(values)), S_OK);
    EXPECT_EQ(values[0], swap ? 0x0102 : 0x0201);
    EXPECT_EQ(values[1], swap ? 0x0304 : 0x0403);
  }
}

TEST(FormattedInput, RawBinary) {
  RunRows({
      {"%2hy", "\1\2\3\4", "[h2]", S_OK, "258,772"},
      {"%2!obhy", "\1\2\3\4", "[h2]", S_OK, "258,772"},
      {"%2!olhy", "\1\2\3\4", "[h2]", S_OK, "513,1027"},
      {"%#ly", "\0\0\0\5\0\0\0\6"sv, "#2 [i2]", S_OK, "2|5,6"},
      {"%1Iy", "\0\0\0\0\0\0\1\0"sv, "[I1]", S_OK, "256"},
      {"%2y%c", "abc", "[b2] c2", S_OK, "97,98|cl"},
      {"%*2y%c", "abc", "c2", S_OK, "cl"},
      {"%*y", "abc", "", S_OK, ""},
      {"%y", "abc", "[b3]", E_UNEXPECTED, "99,99,99"},
      {"%2y", "abc", "0", E_INVALIDARG, "0"},
  });
}

TEST(FormattedInput, Characters) {
  RunRows({
      {"%c", "AB", "c4", MoreData, "Ald"},
      {"%3c", "x y", "c4", S_OK, "x y"},
      {"%3c", " \n ", "c4", S_OK, " \n "},
      {"%#c", "ab", "#3 c4", S_OK, "2|abd"},
      {"%*2c%d", "ab5", "i", S_OK, "5"},
      {"%5c", "abcdef", "c4", E_INVALIDARG, "old"},
      {"%c", "a", "0", E_INVALIDARG, "0"},
  });
}

TEST(FormattedInput, Strings) {
  RunRows({
      {"%s", "  hello world", "c32", MoreData, "hello"},
      {"%s%s", "ab \t cd", "c32 c32", S_OK, "ab|cd"},
      {"%5s%s", "abcdefg  hij", "c32 c32", S_OK, "abcd|hij"},
      {"%s", "abcdef", "c4", S_OK, "abc"},  // a buffer bounds the text like a width
      {"%$Cs", "word", "s", S_OK, "word"},
      {"%$Bs", "w\xC3\xB6rd x", "B", MoreData, "w\xC3\xB6rd"},
      {"%#$Cs", "ABCDEFGHIJKL", "#10 s", S_OK, "9|ABCDEFGHI"},
      {"%#s", "ab cd", "#10 c32", MoreData, "2|ab"},
      {"%*s%s", "ab cd", "c32", S_OK, "cd"},
      {"%s", "x", "0", E_INVALIDARG, "0"},
      {"%s", "x", "s", E_INVALIDARG, "old"},
      {"%$Cs", "x", "c8", E_INVALIDARG, "old"},
      // Lines.
      {"%T", "line1\nline2", "c32", MoreData, "line1\n"},
      {"%T%T", "line1\nline2", "c32 c32", S_OK, "line1\n|line2"},
      {"%4T%s", "abcdef\nxyz", "c32 c32", S_OK, "abc|xyz"},
      {"%$CT", "  a b", "s", S_OK, "  a b"},
      // The rest of the message.
      {"%t", "rest of it", "c32", S_OK, "rest of it"},
      {"%d,%$Ct", "5,hello there", "i s", S_OK, "5|hello there"},
      {"%d,%$Ct", "5", "i s", S_OK, "5|old"},
      {"%3t", "abcdef", "c32", S_OK, "ab"},
      {"%$Bt", "a\nb", "B", S_OK, "a\nb"},
      // Scan sets.
      {"%[a-z]", "abc123", "c32", MoreData, "abc"},
      {"%[^,],%d", "name,5", "c32 i", S_OK, "name|5"},
      {"%3[a-z]%s", "abcdef", "c32 c32", S_OK, "abc|def"},
      {"%[^\n]", "text\nmore", "c32", MoreData, "text"},
      {"%[-a]", "a-a-b", "c32", MoreData, "a-a-"},
      {"%[a-]", "-a-b", "c32", MoreData, "-a-"},
      {"%[^]", "any thing", "c32", S_OK, "any thing"},
      {"%[0-9]%s", "x1", "c32 c32", S_OK, "|x1"},
      {"%#[^,]", "abcdef,", "#4 c32", MoreData, "3|abc"},
      {"%$C[A-Z ]", "AB CD.", "s", MoreData, "AB CD"},
  });
}

TEST(FormattedInput, Enumerations) {
  FakeResolver resolver;
  RunRows(
      {
          {"%{VARIANT_BOOL}[^\n]", "1", "h", S_OK, "-1"},
          {"%{VARIANT_BOOL}[^\n]", "0", "h", S_OK, "0"},
          {"%{ VARIANT_BOOL }[^\n]", "ON\nx", "h", MoreData, "-1"},
          {"%{VARIANT_BOOL}[^\n]", "OFF ", "h", MoreData, "0"},
          {"%{VARIANT_BOOL}[^\n]", "X", "h", E_IVI_UNEXPECTED_RESPONSE, "99"},
          // At most as many characters as the longest token are read and matched; the rest stays
          // for the next directive.
          {"%{VARIANT_BOOL}[^\n]", "OFFSET", "h", MoreData, "0"},
          {"%{VARIANT_BOOL}[^\n]%s", "OFFSET", "h c8", S_OK, "0|SET"},
          {"%{TriggerSource}s%d", "PIN12", "i i", S_OK, "3|2"},
          {"%{TriggerSource}Qs", "\"PIN12\"", "i", MoreData, "3"},
          {"%{VARIANT_BOOL},2s", "OFFSET,1", "[h2]", MoreData, "0,99"},  // "S" ends the list
          // Blanks in front of the token go to the resolver but do not count against its length.
          {"%{VARIANT_BOOL}[^\n]%s", " \t OFFSET", "h c8", S_OK, "0|SET"},
          {"%{TriggerSource}[^\n]%s", " PIN12", "i c8", S_OK, "3|2"},
          {"%{VARIANT_BOOL}[^\n]", "1", "i", E_INVALIDARG, "99"},
          {"%{TriggerSource}[^\n]", "BUS", "i", S_OK, "1"},
          {"%{TriggerSource}#[^\n]", "PIN1", "#0 i", S_OK, "4|3"},
          {"%{TriggerSource}*[^\n]", "EXT", "", S_OK, ""},
          {"%{TriggerSource}s", "  EXT more", "i", MoreData, "2"},
          {"%{TriggerSource}s", "EXTERNAL", "i", E_IVI_UNEXPECTED_RESPONSE, "99"},
          {"%{TriggerSource}Qs", "\"PIN1\"", "i", S_OK, "3"},
          {"%{TriggerSource}qs", "'BUS'", "i", E_IVI_UNEXPECTED_RESPONSE, "99"},
          {"%{Unknown}[^\n]", "x", "i", E_IVI_UNEXPECTED_RESPONSE, "99"},
          {"%{VARIANT_BOOL},3s", "ON,OFF, 1", "[h3]", S_OK, "-1,0,-1"},
          {"%{TriggerSource}(;)$Ss", "BUS;EXT", "A", S_OK, "vt3:1,2"},
          {"%{VARIANT_BOOL},$Ss", "1,0", "A", S_OK, "vt2:-1,0"},
          {"%{TriggerSource},2s", "BUS,NONE", "[i2]", E_IVI_UNEXPECTED_RESPONSE, "1,99"},
      },
      &resolver);
}

TEST(FormattedInput, EnumerationTokenGoesToTheResolverAsRead) {
  FakeResolver resolver;
  StringSource source("1");
  VARIANT_BOOL value = 5;
  EXPECT_EQ(Scan(&source, &resolver, "%{VARIANT_BOOL}[^\n]", &value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);
  EXPECT_EQ(resolver.parsed, std::vector<std::string>{"1"});
}

TEST(FormattedInput, EnumerationWithoutResolverIsRefused) {
  StringSource source("1");
  std::int16_t value = 5;
  EXPECT_EQ(Scan(&source, nullptr, "%{VARIANT_BOOL}[^\n]", &value), E_INVALIDARG);
  EXPECT_EQ(value, 5);
}

TEST(FormattedInput, CallLevelRules) {
  std::int32_t value = 7;
  EXPECT_EQ(Scan(nullptr, nullptr, "%d", &value), E_INVALIDARG);
  // An empty format and a format that does not tokenize read nothing.
  for (std::string_view format : {""sv, "%d%"sv, "%q"sv, "100%"sv}) {
    SCOPED_TRACE(format);
    StringSource source("12");
    const HRESULT expected = format.empty() ? S_OK : E_UNEXPECTED;
    EXPECT_EQ(Scan(&source, nullptr, format, &value), expected);
    EXPECT_EQ(source.Remaining(), 2u);
  }
  EXPECT_EQ(value, 7);
}

TEST(FormattedInput, SafeArrayReplacesThePreviousOnlyOnSuccess) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 1);
  SAFEARRAY* const original = array;
  StringSource bad("1,x");
  EXPECT_EQ(Scan(&bad, nullptr, "%,$Sd", &array), E_UNEXPECTED);
  EXPECT_EQ(array, original);
  StringSource good("4,5");
  EXPECT_EQ(Scan(&good, nullptr, "%,$Sd", &array), S_OK);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->rgsabound[0].cElements, 2u);
  EXPECT_EQ(static_cast<std::int32_t*>(array->pvData)[1], 5);
  SafeArrayDestroy(array);
}

TEST(FormattedInput, NumbersIgnoreTheProcessLocale) {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  StringSource source("12.5,3");
  double a = 0;
  double b = 0;
  const HRESULT hr = Scan(&source, nullptr, "%lf,%lf", &a, &b);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(a, 12.5);
  EXPECT_EQ(b, 3.0);
}

TEST(FormattedInput, LongRepliesThroughTheInstrumentBuffer) {
  // Longer than the read area, delivered in odd chunks: nothing is lost at the seams.
  std::string reply;
  for (int i = 0; i < 700; ++i) reply += std::to_string(i * 7) + ",";
  reply += "1.25";
  for (std::size_t chunk : {1u, 13u, 4096u}) {
    SCOPED_TRACE(chunk);
    BufferedReply buffered(reply, chunk, 64);
    std::int32_t values[700] = {};
    double last = 0;
    std::int32_t count = 700;
    ASSERT_EQ(Scan(buffered.Source(), nullptr, "%,#d,%lf", &count, std::span<std::int32_t>(values), &last), S_OK);
    EXPECT_EQ(count, 700);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[699], 699 * 7);
    EXPECT_EQ(last, 1.25);
  }
  BufferedReply text(std::string(5000, 'x') + " tail", 999, 128);
  std::string word;
  std::string rest;
  EXPECT_EQ(Scan(text.Source(), nullptr, "%$Cs %$Ct", &word, &rest), S_OK);
  EXPECT_EQ(word.size(), 5000u);
  EXPECT_EQ(rest, "tail");
}

// Every reply format of the driver on a typical reply, with the driver's own resolver.
TEST(FormattedInput, DriverReplyFormats) {
  halvx::testing::FakeErrorReporter reporter;
  halvx::testing::FakeCallContext context;
  enums::CEnumFormatterImpl resolver(&context, &reporter);
  context.Enter("IIviDCPwrOutput", "get_Enabled");
  RunRows(
      {
          {"%lf", "+1.234000E+01", "d", S_OK, "12.34"},
          {"%hd", "+128", "h", S_OK, "128"},
          {"%bd", "32", "b", S_OK, "32"},
          {"%lf,%lf,%lf,%lf", "1.0,2.5E-1,-3,4e0", "d d d d", S_OK, "1|0.25|-3|4"},
          {"%lf;%lf", "1.5;2.5", "d d", S_OK, "1.5|2.5"},
          {"%d:%d:%d:%d", "1:2:3:4", "i i i i", S_OK, "1|2|3|4"},
          {"%d,%$Ct", "-222,\"Data out of range\"", "i s", S_OK, "-222|\"Data out of range\""},
          {"%#$Cs", "HALVEX,HLX-120,SN42,1.0", "#64 s", S_OK, "23|HALVEX,HLX-120,SN42,1.0"},
          {"%{VARIANT_BOOL}[^\n]", "1", "h", S_OK, "-1"},
          {"%{VARIANT_BOOL}[^\n]", "0", "h", S_OK, "0"},
          {"%{VARIANT_BOOL}[^\n]", " 0 \r", "h", MoreData, "0"},  // its tokens are one character long
          {"%{VARIANT_BOOL}[^\n]", "10", "h", MoreData, "-1"},
          {"%s", "BUS", "c16", S_OK, "BUS"},
          {"%d", "3", "i", S_OK, "3"},
          {"%f", "0.5", "f", S_OK, "0.5"},
          {"%e", "5E-3", "f", S_OK, "0.005"},
          {"%$Ct", "text", "s", S_OK, "text"},
      },
      &resolver);
  // Every response format of the driver tokenizes; its enumeration formats are each one
  // enumeration scan set, so that they reach the resolver.
  for (std::string_view format : testing::kDriverResponseFormats) {
    ReadTokens tokens;
    ASSERT_EQ(TokenizeReadFormat(format, &tokens), S_OK) << format;
    if (format.starts_with("%{")) {
      ASSERT_EQ(tokens.Size(), 1u) << format;
      EXPECT_EQ(tokens[0].kind, ReadKind::kEnumScanSet) << format;
    }
  }
}

}  // namespace
}  // namespace halvx::io
