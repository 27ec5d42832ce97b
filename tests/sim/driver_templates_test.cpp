// Every command and query the driver sends (its member table, api/member_commands.h) formatted by
// the driver's format engine with typed sample values and run by the emulator in-process, for
// every model: a command leaves no error and no reply and reads back as written through its
// member's query; a query leaves no error and its reply is read whole by its response format.
// The emulator and the driver share no code, so each checks the other here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/member_commands.h"
#include "api/type_library.h"
#include "enums/enum_formatter_impl.h"
#include "io/format/formatted_io.h"
#include "io_format/driver_formats.h"
#include "io_format/string_source.h"
#include "scpi_error_print.h"
#include "sim/instrument.h"
#include "sim/model_table.h"
#include "sim/scpi_errors.h"

namespace halvx::sim {
namespace {

using api::MemberCommand;
using api::ValueType;

// The driver's enumeration tokens as its format engine meets them inside the member that sends
// the command, for one model. Remembers the last token written: an empty one is news.
class MemberEnums final : public enums::IEnumFormatter {
 public:
  MemberEnums(std::string_view member, std::string_view model) : member_(member), model_(model) {}

  HRESULT FormatEnum(std::string_view name, LONG value, std::string_view* token) override {
    const HRESULT hr = enums::FormatEnumToken({member_, model_, nullptr}, name, value, token);
    if (SUCCEEDED(hr)) lastToken = *token;
    return hr;
  }
  HRESULT ParseEnum(std::string_view name, std::string_view text, LONG* value) override {
    return enums::ParseEnumToken({member_, model_, nullptr}, name, text, value);
  }
  HRESULT GetMaxEnumLength(std::string_view name, LONG* length) override {
    *length = enums::MaxEnumTokenLength(member_, name);
    return S_OK;
  }

  std::optional<std::string_view> lastToken;

 private:
  std::string_view member_;
  std::string_view model_;
};

// One value of any type a template or a reply carries.
struct Value {
  double real = 0;
  std::int16_t i16 = 0;
  std::uint8_t u8 = 0;
  std::int32_t i32 = 0;
  std::string text;

  static Value Of(ValueType type, double number) {
    Value v;
    switch (type) {
      case ValueType::kReal: v.real = number; break;
      case ValueType::kShort:
      case ValueType::kBool: v.i16 = static_cast<std::int16_t>(number); break;
      case ValueType::kByte: v.u8 = static_cast<std::uint8_t>(number); break;
      case ValueType::kLong:
      case ValueType::kEnum: v.i32 = static_cast<std::int32_t>(number); break;
      case ValueType::kText:
      case ValueType::kNone: break;
    }
    return v;
  }
  // The argument a template takes, typed as the driver passes it.
  io::FormatArg Argument(ValueType type) const {
    switch (type) {
      case ValueType::kReal: return io::FormatArg(real);
      case ValueType::kShort:
      case ValueType::kBool: return io::FormatArg(i16);
      case ValueType::kByte: return io::FormatArg(u8);
      case ValueType::kLong:
      case ValueType::kEnum: return io::FormatArg(i32);
      case ValueType::kText:
      case ValueType::kNone: break;
    }
    return io::FormatArg(nullptr);
  }
  // The destination a reply directive fills.
  io::FormatArg Destination(ValueType type) {
    switch (type) {
      case ValueType::kReal: return io::FormatArg(&real);
      case ValueType::kShort:
      case ValueType::kBool: return io::FormatArg(&i16);
      case ValueType::kByte: return io::FormatArg(&u8);
      case ValueType::kLong:
      case ValueType::kEnum: return io::FormatArg(&i32);
      case ValueType::kText: return io::FormatArg(&text);
      case ValueType::kNone: break;
    }
    return io::FormatArg(nullptr);
  }
  bool Equals(ValueType type, const Value& other) const {
    switch (type) {
      case ValueType::kReal: return real == other.real;
      case ValueType::kShort:
      case ValueType::kBool: return i16 == other.i16;
      case ValueType::kByte: return u8 == other.u8;
      case ValueType::kLong:
      case ValueType::kEnum: return i32 == other.i32;
      case ValueType::kText: return text == other.text;
      case ValueType::kNone: break;
    }
    return true;
  }
};

std::string Show(ValueType type, const Value& v) {
  switch (type) {
    case ValueType::kReal: return std::to_string(v.real);
    case ValueType::kShort:
    case ValueType::kBool: return std::to_string(v.i16);
    case ValueType::kByte: return std::to_string(v.u8);
    case ValueType::kLong:
    case ValueType::kEnum: return std::to_string(v.i32);
    case ValueType::kText: return v.text;
    case ValueType::kNone: break;
  }
  return "(none)";
}

// The enumeration a template's directive names: "HalvexPonStateEnum" of "OUTP:PON %{...}s".
std::string_view EnumerationOf(std::string_view text) {
  const std::size_t open = text.find("%{");
  const std::size_t close = text.find('}', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return {};
  return text.substr(open + 2, close - open - 2);
}

// What the state of a fresh instrument lacks for a command to be valid: a software trigger is
// refused (-211 "Trigger ignored") unless a bus trigger was initiated first.
const std::map<std::string_view, std::string_view> kPreconditions = {
    {"IHalvexTrigger.SendSoftwareTrigger", "TRIG:TRAN:SOUR BUS;:INIT:TRAN"},
    {"IIviDCPwrTrigger.SendSoftwareTrigger", "TRIG:TRAN:SOUR BUS;:INIT:TRAN"},
};

// The query of a member that reads back what its command wrote: same member, no argument.
const MemberCommand* ReadBackOf(const MemberCommand& command) {
  for (const MemberCommand& c : api::MemberCommands()) {
    if (c.member == command.member && c.IsQuery() && c.argument == ValueType::kNone &&
        c.reply[0] == command.argument && c.reply[1] == ValueType::kNone) {
      return &c;
    }
  }
  return nullptr;
}

std::size_t ReplyCount(const MemberCommand& c) {
  std::size_t n = 0;
  while (n < c.reply.size() && c.reply[n] != ValueType::kNone) ++n;
  return n;
}

class DriverTemplates : public ::testing::TestWithParam<std::string_view> {
 protected:
  std::string_view Model() const { return GetParam(); }
  InstrumentOptions Options() const {
    return InstrumentOptions{std::string(Model()), "", "1.04", 10.0};
  }

  // The next entry of the error queue, as SYST:ERR? gives it.
  static std::string NextError(Instrument& inst) { return inst.Execute("SYST:ERR?").text; }
  static std::string NoError() { return FormatErrorEntry(ScpiError::kNoError); }

  // The template formatted with the value, as the driver would send it; nullopt when the
  // driver refuses the value.
  std::optional<std::string> Format(const MemberCommand& c, MemberEnums& resolver,
                                    const Value* value) {
    std::string text;
    HRESULT hr = S_OK;
    if (value == nullptr) {
      hr = io::FormatCommand(&text, &resolver, c.text);
    } else {
      const io::FormatArg args[] = {value->Argument(c.argument)};
      io::ArgList list(args);
      hr = io::FormatCommand(&text, &resolver, c.text, list);
      EXPECT_EQ(list.Remaining(), 0u) << "the template leaves its argument unused";
    }
    if (FAILED(hr)) return std::nullopt;
    return text;
  }

  // Reads a reply whole with the query's response format, with the end of the message on its
  // last character or after it; the values read, or nullopt after a reported failure.
  std::optional<std::vector<Value>> ReadReply(const MemberCommand& query, MemberEnums& resolver,
                                              const std::string& reply) {
    std::vector<Value> values(ReplyCount(query));
    if (query.responseFormat.empty()) {  // the session reads the reply as plain text
      EXPECT_FALSE(reply.empty());
      values[0].text = reply;
      return values;
    }
    for (bool endAfterLast : {false, true}) {
      SCOPED_TRACE(endAfterLast ? "end after the last character" : "end on the last character");
      std::vector<io::FormatArg> destinations;
      for (std::size_t i = 0; i < values.size(); ++i) {
        destinations.push_back(values[i].Destination(query.reply[i]));
      }
      io::ArgList list(destinations);
      io::testing::StringSource source(reply, endAfterLast);
      const HRESULT hr =
          io::CFormattedIo::ScanWhole(&source, &resolver, query.responseFormat, list);
      if (hr != S_OK) {
        ADD_FAILURE() << "\"" << query.responseFormat << "\" does not read the reply \"" << reply
                      << "\" whole: 0x" << std::hex << static_cast<std::uint32_t>(hr);
        return std::nullopt;
      }
      EXPECT_EQ(list.Remaining(), 0u);
    }
    return values;
  }

  // The values a template is tried with.
  std::vector<Value> Samples(const MemberCommand& c) {
    std::vector<Value> samples;
    auto add = [&](double number) { samples.push_back(Value::Of(c.argument, number)); };
    switch (c.argument) {
      case ValueType::kNone:
      case ValueType::kText: break;
      case ValueType::kReal: add(0.0); break;  // every set point, level and delay takes 0
      case ValueType::kShort:
        add(0);
        add(0x7FFF);  // every bit a SCPI register has
        break;
      case ValueType::kByte:
        add(0);
        add(0xFF);
        break;
      case ValueType::kLong:  // the driver's one integer argument: a memory number
        for (int memory = 1; memory <= 3; ++memory) add(memory);
        break;
      case ValueType::kBool:
        add(VARIANT_TRUE);
        add(VARIANT_FALSE);
        break;
      case ValueType::kEnum: {
        const api::typelib::EnumInfo* info = api::typelib::FindEnum(EnumerationOf(c.text));
        EXPECT_NE(info, nullptr) << "no enumeration \"" << EnumerationOf(c.text)
                                 << "\" in the type library";
        if (info == nullptr) break;
        for (const api::typelib::EnumMemberInfo& m : info->members) add(m.value);
        break;
      }
    }
    // The value the member reads from a fresh instrument goes back as it came.
    if (c.argument == ValueType::kReal || c.argument == ValueType::kShort ||
        c.argument == ValueType::kByte) {
      if (const MemberCommand* query = ReadBackOf(c)) {
        Instrument inst(Options());
        MemberEnums resolver(query->member, Model());
        Instrument::Response r = inst.Execute(query->text);
        std::optional<std::vector<Value>> read = ReadReply(*query, resolver, r.text);
        if (read) samples.push_back((*read)[0]);
      }
    }
    return samples;
  }

  void CheckQuery(const MemberCommand& c) {
    std::vector<Value> samples = Samples(c);
    if (c.argument == ValueType::kNone) samples.emplace_back();
    for (const Value& sample : samples) {
      Instrument inst(Options());
      MemberEnums resolver(c.member, Model());
      std::optional<std::string> text =
          Format(c, resolver, c.argument == ValueType::kNone ? nullptr : &sample);
      ASSERT_TRUE(text) << "the driver refuses " << Show(c.argument, sample);
      SCOPED_TRACE("sent \"" + *text + "\"");
      Instrument::Response r = inst.Execute(*text);
      EXPECT_TRUE(r.hasReply);
      ReadReply(c, resolver, r.text);
      EXPECT_EQ(NextError(inst), NoError());
    }
  }

  void CheckCommand(const MemberCommand& c) {
    const MemberCommand* readBack = ReadBackOf(c);
    std::vector<Value> samples = Samples(c);
    if (c.argument == ValueType::kNone) samples.emplace_back();
    int sent = 0;
    for (const Value& sample : samples) {
      SCOPED_TRACE("value " + Show(c.argument, sample));
      Instrument inst(Options());
      if (auto it = kPreconditions.find(c.member); it != kPreconditions.end()) {
        ASSERT_FALSE(inst.Execute(it->second).hasReply);
        ASSERT_EQ(NextError(inst), NoError()) << "precondition " << it->second;
      }
      MemberEnums resolver(c.member, Model());
      std::optional<std::string> text =
          Format(c, resolver, c.argument == ValueType::kNone ? nullptr : &sample);
      if (!text) continue;  // a value the driver refuses is never sent
      ++sent;
      SCOPED_TRACE("sent \"" + *text + "\"");
      Instrument::Response r = inst.Execute(*text);
      EXPECT_FALSE(r.hasReply) << "reply \"" << r.text << "\"";
      EXPECT_EQ(NextError(inst), NoError());
      if (readBack == nullptr) continue;
      MemberEnums readResolver(readBack->member, Model());
      Instrument::Response back = inst.Execute(readBack->text);
      std::optional<std::vector<Value>> read = ReadReply(*readBack, readResolver, back.text);
      if (read) {
        EXPECT_TRUE((*read)[0].Equals(c.argument, sample))
            << readBack->text << " reads " << Show(c.argument, (*read)[0]) << " (\"" << back.text
            << "\")";
      }
    }
    EXPECT_GT(sent, 0) << "the driver formats no value of this template";
  }
};

TEST_P(DriverTemplates, EmulatorTakesEveryCommandAndAnswersEveryQuery) {
  for (const MemberCommand& c : api::MemberCommands()) {
    SCOPED_TRACE(std::string(c.member.empty() ? "(session)" : c.member) + ": \"" +
                 std::string(c.text) + "\"");
    if (c.IsQuery()) {
      CheckQuery(c);
    } else {
      CheckCommand(c);
    }
  }
}

std::vector<std::string_view> ModelNames() {
  std::vector<std::string_view> names;
  for (const ModelRating& m : AllModels()) names.push_back(m.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, DriverTemplates, ::testing::ValuesIn(ModelNames()),
                         [](const ::testing::TestParamInfo<std::string_view>& info) {
                           std::string name(info.param);
                           std::erase(name, '-');
                           return name;
                         });

// The table names real members and holds queries that end in '?' and commands that do not.
TEST(DriverTemplateTable, RowsNameTypeLibraryMembersAndTheirKind) {
  for (const MemberCommand& c : api::MemberCommands()) {
    SCOPED_TRACE(std::string(c.member) + ": \"" + std::string(c.text) + "\"");
    EXPECT_FALSE(c.text.empty());
    if (!c.member.empty()) {
      const std::size_t dot = c.member.find('.');
      ASSERT_NE(dot, std::string_view::npos);
      const api::typelib::InterfaceInfo* itf = api::typelib::FindInterface(c.member.substr(0, dot));
      ASSERT_NE(itf, nullptr);
      bool found = false;
      for (const api::typelib::MemberInfo& m : itf->members) {
        found = found || c.member.substr(dot + 1) == m.name;
      }
      EXPECT_TRUE(found) << "no such member in the type library";
    }
    const std::string_view header = c.text.substr(0, c.text.find(' '));
    EXPECT_EQ(c.IsQuery(), header.find('?') != std::string_view::npos);
    EXPECT_EQ(c.argument != ValueType::kNone, c.text.find('%') != std::string_view::npos);
  }
}

// The io_format tests run every driver format through the tokenizer and the formatter from
// their own list; it must hold every template and response format of the table.
TEST(DriverTemplateTable, FormatEngineTestsCoverEveryTemplate) {
  auto contains = [](std::span<const std::string_view> list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  for (const MemberCommand& c : api::MemberCommands()) {
    EXPECT_TRUE(contains(io::testing::kDriverCommandFormats, c.text)) << "\"" << c.text << "\"";
    if (!c.responseFormat.empty()) {
      EXPECT_TRUE(contains(io::testing::kDriverResponseFormats, c.responseFormat))
          << "\"" << c.responseFormat << "\"";
    }
  }
}

}  // namespace
}  // namespace halvx::sim
