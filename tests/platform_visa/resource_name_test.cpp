// Resource-name table, option strings, the status table and the transport-kind table.
#include <gtest/gtest.h>

#include <set>

#include "halvx/com/bstr.h"
#include "halvx/com/class_registry.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/transport.h"
#include "platform/visa/visa_com.h"
#include "support/error_info_reader.h"
#include "test_peers.h"

namespace halvx::visa {
namespace {

// One expected parse. Fields that do not belong to the form stay "" or 0, such as port for INSTR
// and host for ASRL.
struct NameCase {
  const char* text;
  ResourceKind kind;
  std::uint16_t board;
  const char* host;
  std::uint16_t port;
  const char* lanDevice;
  const char* serialPath;
  const char* canonical;
};

// Each row is parsed, every field is compared, and then the canonical form is parsed again.
// Keywords are matched in any case and written in upper case. A missing board becomes 0, and a
// bare TCPIP host gains inst0 and INSTR. For example, "TCPIP::psu.lab" gives board 0, device inst0
// and "TCPIP0::psu.lab::inst0::INSTR". An ASRL board number n maps to /dev/ttyS(n-1), so asrl4
// gives /dev/ttyS3. A bracketed IPv6 host is stored without its brackets, and the brackets come
// back in the canonical name.
TEST(ResourceName, ParsesEachFormToFieldsAndCanonicalName) {
  const NameCase cases[] = {
      {"TCPIP0::192.168.1.5::5025::SOCKET", ResourceKind::kTcpipSocket, 0, "192.168.1.5", 5025, "", "",
       "TCPIP0::192.168.1.5::5025::SOCKET"},
      {"tcpip::localhost::5025::socket", ResourceKind::kTcpipSocket, 0, "localhost", 5025, "", "",
       "TCPIP0::localhost::5025::SOCKET"},
      {"TCPIP3::[::1]::65535::SOCKET", ResourceKind::kTcpipSocket, 3, "::1", 65535, "", "",
       "TCPIP3::[::1]::65535::SOCKET"},
      {"TCPIP0::psu.lab::inst0::INSTR", ResourceKind::kTcpipInstr, 0, "psu.lab", 0, "inst0", "",
       "TCPIP0::psu.lab::inst0::INSTR"},
      {"TcpIp1::psu.lab::INSTR", ResourceKind::kTcpipInstr, 1, "psu.lab", 0, "inst0", "",
       "TCPIP1::psu.lab::inst0::INSTR"},
      {"TCPIP::psu.lab", ResourceKind::kTcpipInstr, 0, "psu.lab", 0, "inst0", "", "TCPIP0::psu.lab::inst0::INSTR"},
      {"TCPIP0::10.0.0.2::gpib0,5::instr", ResourceKind::kTcpipInstr, 0, "10.0.0.2", 0, "gpib0,5", "",
       "TCPIP0::10.0.0.2::gpib0,5::INSTR"},
      {"ASRL1::INSTR", ResourceKind::kAsrlInstr, 1, "", 0, "", "/dev/ttyS0", "ASRL1::INSTR"},
      {"asrl4", ResourceKind::kAsrlInstr, 4, "", 0, "", "/dev/ttyS3", "ASRL4::INSTR"},
      {"ASRL/dev/ttyUSB0::INSTR", ResourceKind::kAsrlInstr, 0, "", 0, "", "/dev/ttyUSB0", "ASRL/dev/ttyUSB0::INSTR"},
      {"asrl/dev/pts/7::instr", ResourceKind::kAsrlInstr, 0, "", 0, "", "/dev/pts/7", "ASRL/dev/pts/7::INSTR"},
  };
  for (const NameCase& c : cases) {
    // Labels every failure with the input text, so the failing row of the table can be seen.
    SCOPED_TRACE(c.text);
    ResourceName r;
    std::string error;
    // An ASSERT here returns from the whole test, so later rows are not checked after a parse
    // failure. The parser's message is printed with it.
    ASSERT_EQ(ParseResourceName(c.text, &r, &error), S_OK) << error;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.board, c.board);
    EXPECT_EQ(r.host, c.host);
    EXPECT_EQ(r.port, c.port);
    EXPECT_EQ(r.lanDeviceName, c.lanDevice);
    EXPECT_EQ(r.serialPath, c.serialPath);
    EXPECT_EQ(r.canonical, c.canonical);
    // The canonical form parses to itself.
    ResourceName again;
    // The canonical name must be a fixed point. Parsing it again must give back the same text, so
    // the output can always be fed back into the parser.
    ASSERT_EQ(ParseResourceName(r.canonical, &again, &error), S_OK);
    EXPECT_EQ(again.canonical, r.canonical);
  }
}

// Each row gives the status and a piece of text that the error message must contain. GPIB and USB
// names are recognised but give VI_ERROR_RSRC_NFOUND, not an invalid-name status. Ports must lie
// in 1..65535, so 0, 65536 and "50x5" all fail. The value 99999 is above what the uint16_t board
// field can hold.
TEST(ResourceName, MalformedNamesAreInvalidWithTheExpectedForm) {
  struct Bad {
    const char* text;
    HRESULT status;
    const char* mentions;
  };
  const Bad cases[] = {
      {"", VI_ERROR_INV_RSRC_NAME, "empty"},
      {"FOO0::bar::INSTR", VI_ERROR_INV_RSRC_NAME, "unknown interface"},
      {"TCPIP0::host::SOCKET", VI_ERROR_INV_RSRC_NAME, "TCPIP[board]::host::port::SOCKET"},
      {"TCPIP0::host::0::SOCKET", VI_ERROR_INV_RSRC_NAME, "invalid port"},
      {"TCPIP0::host::65536::SOCKET", VI_ERROR_INV_RSRC_NAME, "invalid port"},
      {"TCPIP0::host::50x5::SOCKET", VI_ERROR_INV_RSRC_NAME, "invalid port"},
      {"TCPIP0::::5025::SOCKET", VI_ERROR_INV_RSRC_NAME, "invalid host"},
      {"TCPIPx::host::5025::SOCKET", VI_ERROR_INV_RSRC_NAME, "board"},
      {"TCPIP0::host::inst0::extra::INSTR", VI_ERROR_INV_RSRC_NAME, "too many fields"},
      {"TCPIP0::[::1::5025::SOCKET", VI_ERROR_INV_RSRC_NAME, "unbalanced"},
      {"TCPIP0", VI_ERROR_INV_RSRC_NAME, "too few fields"},
      {"ASRL1::extra::INSTR", VI_ERROR_INV_RSRC_NAME, "too many fields"},
      {"ASRLone::INSTR", VI_ERROR_INV_RSRC_NAME, "board"},
      {"ASRL99999::INSTR", VI_ERROR_INV_RSRC_NAME, "board"},
      {"GPIB0::5::INSTR", VI_ERROR_RSRC_NFOUND, "GPIB interface is not available"},
      {"USB0::0x1234::0x5678::SN::INSTR", VI_ERROR_RSRC_NFOUND, "USB interface is not available"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    ResourceName r;
    std::string error;
    EXPECT_EQ(ParseResourceName(c.text, &r, &error), c.status);
    // A substring check, so the message can change in wording as long as the key phrase stays.
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

// Unlike the table above, this goes through IResourceManager::Open. Both name errors and lookups
// that fail must leave the session null and leave error info with the source "Halvx.VISA". The
// .invalid top-level domain is reserved and never resolves. /dev/null exists but is not a
// terminal, which gives "not a serial port".
TEST(ResourceName, OpenReportsMalformedAndUnknownResourcesWithErrorInfo) {
  ComPtr<IResourceManager> manager;
  ASSERT_EQ(CreateResourceManager(manager.GetAddressOf()), S_OK);
  struct Case {
    const char* name;
    HRESULT status;
    const char* mentions;
  };
  const Case cases[] = {
      {"TCPIP0::host::SOCKET", VI_ERROR_INV_RSRC_NAME, "Invalid resource name"},
      {"TCPIP0::no-such-host.invalid::5025::SOCKET", VI_ERROR_RSRC_NFOUND, "not found"},
      {"ASRL/dev/halvx-no-such-port::INSTR", VI_ERROR_RSRC_NFOUND, "halvx-no-such-port"},
      {"ASRL/dev/null::INSTR", VI_ERROR_RSRC_NFOUND, "not a serial port"},
      {"ASRL0::INSTR", VI_ERROR_RSRC_NFOUND, "no device file"},
      {"TCPIP0::127.0.0.1::hislip0,1::INSTR", VI_ERROR_RSRC_NFOUND, "hislip0,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    com::Bstr name(c.name);
    ComPtr<IVisaSession> session;
    // Uses a time-out of 2000 ms and no option string, so only the name decides the outcome.
    EXPECT_EQ(manager->Open(name.Get(), VI_NO_LOCK, 2000, nullptr, session.GetAddressOf()), c.status);
    EXPECT_FALSE(session);
    // Fetches the error info that the failed Open left behind. It must be present for every row.
    const auto info = halvx::testing::TakeErrorInfo();
    ASSERT_TRUE(info.present);
    EXPECT_NE(info.description.find(c.mentions), std::string::npos) << info.description;
    EXPECT_EQ(info.source, "Halvx.VISA");
  }
}

// Each bad argument maps to its own status. A shared lock gives an invalid access mode, a negative
// time-out gives an invalid parameter, and an unparsable option string gives VI_ERROR_INV_SETUP,
// the same status ParseTransportOptions returns.
TEST(ResourceName, OpenChecksAccessModeTimeoutAndOptions) {
  ComPtr<IResourceManager> manager;
  ASSERT_EQ(CreateResourceManager(manager.GetAddressOf()), S_OK);
  com::Bstr name("TCPIP0::127.0.0.1::5025::SOCKET");
  ComPtr<IVisaSession> session;
  EXPECT_EQ(manager->Open(name.Get(), VI_SHARED_LOCK, 2000, nullptr, session.GetAddressOf()), VI_ERROR_INV_ACC_MODE);
  EXPECT_EQ(manager->Open(name.Get(), VI_NO_LOCK, -5, nullptr, session.GetAddressOf()), VI_ERROR_INV_PARAMETER);
  com::Bstr bad("Parity=Sometimes");
  EXPECT_EQ(manager->Open(name.Get(), VI_NO_LOCK, 2000, bad.Get(), session.GetAddressOf()), VI_ERROR_INV_SETUP);
  // A raw socket has no device lock, so an exclusive open is refused before connecting.
  EXPECT_EQ(manager->Open(name.Get(), VI_EXCLUSIVE_LOCK, 2000, nullptr, session.GetAddressOf()), VI_ERROR_NSUP_OPER);
  // A null out-pointer is refused with E_POINTER.
  EXPECT_EQ(manager->Open(name.Get(), VI_NO_LOCK, 2000, nullptr, nullptr), E_POINTER);
}

// "asrl2" reports interface type VI_INTF_ASRL, number 2 (the board), class "INSTR" and the
// canonical name "ASRL2::INSTR".
TEST(ResourceName, ParseRsrcReportsInterfaceClassAndCanonicalName) {
  ComPtr<IResourceManager> manager;
  ASSERT_EQ(CreateResourceManager(manager.GetAddressOf()), S_OK);
  com::Bstr name("asrl2"), rclass, canonical;
  SHORT type = 0, number = 0;
  ASSERT_EQ(manager->ParseRsrc(name.Get(), &type, &number, rclass.Receive(), canonical.Receive()), S_OK);
  EXPECT_EQ(type, VI_INTF_ASRL);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(rclass.Utf8(), "INSTR");
  EXPECT_EQ(canonical.Utf8(), "ASRL2::INSTR");
  com::Bstr bad("nonsense");
  // Passes null for both string outputs. A bad name still gives the parse status.
  EXPECT_EQ(manager->ParseRsrc(bad.Get(), &type, &number, nullptr, nullptr), VI_ERROR_INV_RSRC_NAME);
}

// Options are key=value pairs split by ';' or ','. Keys and values match in any case, and spaces
// around a pair are ignored. MaxReplySize fills maxReplyBytes, and FlowControl=RtsCts becomes
// kFlowRtsCts.
TEST(TransportOptions, ParsesSerialSettingsAndRejectsTheRest) {
  TransportOptions o;
  std::string error;
  ASSERT_EQ(ParseTransportOptions(" baudrate=115200; DataBits=7, "
                                  "parity=even;StopBits=2;FlowControl=RtsCts;PortmapperPort=1111;MaxReplySize=4096",
                                  &o, &error),
            S_OK);
  EXPECT_EQ(o.serial.baud, 115200u);
  EXPECT_EQ(o.serial.dataBits, 7);
  EXPECT_EQ(o.serial.parity, Parity::kEven);
  EXPECT_EQ(o.serial.stopBits, StopBits::kTwo);
  EXPECT_EQ(o.serial.flowControl, kFlowRtsCts);
  EXPECT_EQ(o.portmapperPort, 1111);
  EXPECT_EQ(o.maxReplyBytes, 4096u);
  // Reuses the same object. The empty string brings back 9600 baud, no parity and
  // kDefaultMaxReplyBytes, so each parse starts from the defaults and does not keep the values of
  // the last call.
  ASSERT_EQ(ParseTransportOptions("", &o, &error), S_OK);
  EXPECT_EQ(o.maxReplyBytes, kDefaultMaxReplyBytes);
  EXPECT_EQ(o.serial.baud, 9600u);
  EXPECT_EQ(o.serial.parity, Parity::kNone);

  // In order, these are: a key with no value, zero baud, 9 data bits, an unknown parity, 3 stop
  // bits, an unknown key, a portmapper port above 65535, a zero size, a negative size, 2^31 (one
  // past the largest int32), and a size with a unit suffix.
  const char* bad[] = {
      "BaudRate",       "BaudRate=0",           "DataBits=9",     "Parity=Sometimes", "StopBits=3",
      "Speed=1",        "PortmapperPort=70000", "MaxReplySize=0", "MaxReplySize=-5",  "MaxReplySize=2147483648",
      "MaxReplySize=1k"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseTransportOptions(text, &o, &error), VI_ERROR_INV_SETUP);
    // Every rejection must also explain itself in the error text.
    EXPECT_FALSE(error.empty());
  }
}

// The deadline an exchange's operations share: started by the first, kept by the rest, shortened
// by a shorter time-out set in between, and new after Finish.
TEST(ExchangeDeadline, OneDeadlineForEveryWaitOfAnExchange) {
  ExchangeDeadline exchange;
  bool fresh = false;
  // fresh is set when this call began a new deadline. A 10000 ms deadline that has just started
  // leaves more than 9000 ms.
  const int first = exchange.Start(10000, &fresh).PollMs();
  EXPECT_TRUE(fresh);
  EXPECT_GT(first, 9000);
  // A second Start within the same exchange can only see the time left, which never grows.
  EXPECT_EQ(exchange.Start(10000, &fresh).PollMs() <= first, true);
  EXPECT_FALSE(fresh);                                      // the read of the reply keeps the write's deadline
  EXPECT_LE(exchange.Start(50, &fresh).PollMs(), 50);       // a shorter time-out bounds what is left
  EXPECT_GT(exchange.Start(20000, &fresh).PollMs(), 9000);  // a longer one does not extend it
  exchange.Finish();
  // After Finish, a time-out of 0 starts a new deadline whose poll does not wait at all.
  EXPECT_EQ(exchange.Start(0, &fresh).PollMs(), 0);
  EXPECT_TRUE(fresh);
  exchange.Finish();
  // kInfiniteTimeout gives -1, the value poll() takes for no limit.
  EXPECT_EQ(exchange.Start(kInfiniteTimeout, &fresh).PollMs(), -1);
  EXPECT_LE(exchange.Start(30, &fresh).PollMs(), 30);  // a finite time-out bounds an infinite one
}

// The status table must hold each code once, each with a description. FindStatus must return the
// address of that same table entry, not a copy.
TEST(VisaStatus, TableHasEveryNamedCodeOnceWithText) {
  std::set<HRESULT> seen;
  for (const StatusInfo& s : AllStatuses()) {
    SCOPED_TRACE(std::string(s.name));
    EXPECT_TRUE(seen.insert(s.code).second);
    EXPECT_FALSE(s.description.empty());
    EXPECT_EQ(FindStatus(s.code), &s);
  }
  EXPECT_TRUE(FAILED(VI_ERROR_TMO));
  EXPECT_TRUE(SUCCEEDED(VISACOM_S_MAX_CNT));
  // The terminator and max-count completion codes are pinned, and they differ by one. Both are
  // positive, so SUCCEEDED holds for them.
  EXPECT_EQ(VISACOM_S_TERM_CHAR, 0x00040005);
  EXPECT_EQ(VISACOM_S_MAX_CNT, 0x00040006);
  // The values callers and other VISA stacks compare with: pinned, so a typo cannot slip in.
  const struct {
    HRESULT code;
    std::uint32_t value;
  } kPinned[] = {
      {VI_ERROR_TMO, 0xBFFF0015u},       {VI_ERROR_ATTR_READONLY, 0xBFFF001Fu},  {VI_ERROR_NSUP_ATTR, 0xBFFF001Du},
      {VI_ERROR_INV_EVENT, 0xBFFF0026u}, {VI_ERROR_QUEUE_OVERFLOW, 0xBFFF002Du}, {VI_ERROR_NENABLED, 0xBFFF002Fu},
      {VI_ERROR_IO, 0xBFFF003Eu},        {VI_ERROR_NSUP_OPER, 0xBFFF0067u},      {VI_ERROR_CONN_LOST, 0xBFFF00A6u}};
  // HRESULT is signed, so the cast compares the raw bit pattern. These 0xBFFF values have the top
  // bit set, which is why FAILED holds for them.
  for (const auto& pinned : kPinned) EXPECT_EQ(static_cast<std::uint32_t>(pinned.code), pinned.value);
  // A code outside the table, such as E_POINTER, gives nullptr.
  EXPECT_EQ(FindStatus(E_POINTER), nullptr);
}

// Every kind that the grammar can produce must have a transport row with the same kind and a
// create function.
TEST(TransportKinds, EveryResourceKindHasItsRow) {
  for (const GrammarRow& row : ResourceGrammar()) {
    SCOPED_TRACE(std::string(row.interfaceKeyword) + " " + std::string(row.classKeyword));
    const TransportKind& kind = FindTransportKind(row.kind);
    EXPECT_EQ(kind.kind, row.kind);
    EXPECT_NE(kind.create, nullptr);
  }
  EXPECT_TRUE(FindTransportKind(ResourceKind::kTcpipInstr).canLock);
  // Matches the Open test above, where an exclusive lock on a raw socket gives VI_ERROR_NSUP_OPER.
  EXPECT_FALSE(FindTransportKind(ResourceKind::kTcpipSocket).canLock);
  // Serial sessions get their status byte by query, which the serial tests answer with "*STB?".
  EXPECT_EQ(FindTransportKind(ResourceKind::kAsrlInstr).stbSource, StbSource::kQuery);
}

// After RegisterVisaComClasses, both CLSIDs must be creatable in-process through CoCreateInstance.
// CoInitializeEx is paired with the CoUninitialize at the end.
TEST(ClassRegistry, ResourceManagerAndFormattedIoAreCreatable) {
  ASSERT_EQ(RegisterVisaComClasses(), S_OK);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, 0)));
  ComPtr<IResourceManager> manager;
  EXPECT_EQ(CoCreateInstance(CLSID_VisaResourceManager, nullptr, CLSCTX_INPROC_SERVER, IidOf<IResourceManager>(),
                             reinterpret_cast<void**>(manager.GetAddressOf())),
            S_OK);
  ComPtr<IFormattedIO488> io;
  EXPECT_EQ(CoCreateInstance(CLSID_VisaFormattedIO488, nullptr, CLSCTX_INPROC_SERVER, IidOf<IFormattedIO488>(),
                             reinterpret_cast<void**>(io.GetAddressOf())),
            S_OK);
  CoUninitialize();
}

}  // namespace
}  // namespace halvx::visa
