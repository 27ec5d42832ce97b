// ASRL sessions over a pseudo-terminal pair; the test plays the instrument on the master side.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "halvx/com/variant.h"
#include "platform/visa/transport.h"
#include "support/error_info_reader.h"
#include "test_peers.h"

namespace halvx::visa {
namespace {

using testing::OpenMessage;
using testing::ReadText;
using testing::ReadUntil;
using testing::SendAll;
using testing::WriteText;

class SerialTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    resource_ = std::string("ASRL") + ::ptsname(master_) + "::INSTR";
    // The instrument side passes bytes through untouched.
    termios t{};
    ::tcgetattr(master_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master_, TCSANOW, &t);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
  }

  // True once bytes written on the master have reached the line's input queue (seen through a
  // second, never-read descriptor of the same terminal).
  bool WaitUntilLineHasInput() {
    const int watcher = ::open(::ptsname(master_), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (watcher < 0) return false;
    pollfd p{watcher, POLLIN, 0};
    const bool ready = ::poll(&p, 1, 2000) == 1;
    ::close(watcher);
    return ready;
  }

  int master_ = -1;
  std::string resource_;
};

TEST_F(SerialTransport, QueryRoundTripAndBytesAfterTheTerminator) {
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(resource_, &m), S_OK);
  ASSERT_EQ(WriteText(m.Get(), "*IDN?\n"), S_OK);
  EXPECT_EQ(ReadUntil(master_, '\n'), "*IDN?\n");
  SendAll(master_, "HALVEX,HLX-110\nNEXT\n");
  std::string got;
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "HALVEX,HLX-110\n");
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "NEXT\n");
}

TEST_F(SerialTransport, TimeOutLeavesTheSessionUsableAndDropsTheLateReply) {
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(resource_, &m), S_OK);
  ASSERT_EQ(m->put_Timeout(100), S_OK);
  ASSERT_EQ(WriteText(m.Get(), "SLOW?\n"), S_OK);
  EXPECT_EQ(ReadUntil(master_, '\n'), "SLOW?\n");
  std::string got;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VI_ERROR_TMO);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_TRUE(halvx::testing::TakeErrorInfo().present);

  SendAll(master_, "LATE\n");
  // The late reply reaches the line before the next command; the write drops it.
  ASSERT_TRUE(WaitUntilLineHasInput());
  ASSERT_EQ(m->put_Timeout(2000), S_OK);
  ASSERT_EQ(WriteText(m.Get(), "FAST?\n"), S_OK);
  EXPECT_EQ(ReadUntil(master_, '\n'), "FAST?\n");
  SendAll(master_, "FRESH\n");
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "FRESH\n");
}

// A serial line cannot be made again: after a write that was cut part-way every write is
// refused until a device clear, so the rest of the old message is never joined to a new one.
TEST_F(SerialTransport, WriteCutPartWayIsRefusedUntilAClear) {
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(resource_, &m), S_OK);
  ASSERT_EQ(m->put_Timeout(100), S_OK);
  // Nobody reads the master side: the line's queues fill and the write times out part-way.
  const std::string huge(1u << 20, 'A');
  EXPECT_EQ(WriteText(m.Get(), huge + "\n"), VI_ERROR_TMO);
  halvx::testing::TakeErrorInfo();
  EXPECT_EQ(WriteText(m.Get(), "*IDN?\n"), VI_ERROR_IO);
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("cut part-way"), std::string::npos);
  // The instrument side drains the line; after the clear the next command goes out whole.
  const auto drain = [&] {
    char sink[65536];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 50) == 1 && ::read(master_, sink, sizeof sink) > 0) {
    }
  };
  drain();
  ASSERT_EQ(m->Clear(), S_OK);
  drain();
  EXPECT_EQ(WriteText(m.Get(), "*IDN?\n"), S_OK);
  EXPECT_EQ(ReadUntil(master_, '\n'), "*IDN?\n");
}

TEST_F(SerialTransport, HangUpIsAnIoError) {
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(resource_, &m), S_OK);
  ::close(master_);
  master_ = -1;
  std::string got;
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VI_ERROR_IO);
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("hung up"), std::string::npos);
}

TEST_F(SerialTransport, LineSettingsComeFromOptionsAndAttributes) {
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(resource_, &m, "BaudRate=19200;DataBits=7;Parity=Odd;StopBits=2"), S_OK);
  const auto attribute = [&](LONG id) {
    com::Variant v;
    EXPECT_EQ(m->GetAttribute(id, &v), S_OK);
    com::Variant n;
    VariantChangeType(&n, &v, 0, VT_UI4);
    return n.ulVal;
  };
  EXPECT_EQ(attribute(VI_ATTR_ASRL_BAUD), 19200u);
  EXPECT_EQ(attribute(VI_ATTR_ASRL_DATA_BITS), 7u);
  EXPECT_EQ(attribute(VI_ATTR_ASRL_PARITY), static_cast<ULONG>(Parity::kOdd));
  EXPECT_EQ(attribute(VI_ATTR_ASRL_STOP_BITS), 20u);
  EXPECT_EQ(attribute(VI_ATTR_ASRL_FLOW_CNTRL), 0u);
  termios t{};
  ASSERT_EQ(::tcgetattr(master_, &t), 0);

  VARIANT v;
  v.vt = VT_I4;
  v.lVal = 115200;
  EXPECT_EQ(m->SetAttribute(VI_ATTR_ASRL_BAUD, v), S_OK);
  EXPECT_EQ(attribute(VI_ATTR_ASRL_BAUD), 115200u);
  // A rate termios cannot express is refused and the setting stays as it was.
  v.lVal = 12345;
  EXPECT_EQ(m->SetAttribute(VI_ATTR_ASRL_BAUD, v), VI_ERROR_NSUP_ATTR_STATE);
  EXPECT_EQ(attribute(VI_ATTR_ASRL_BAUD), 115200u);
  v.lVal = 15;
  EXPECT_EQ(m->SetAttribute(VI_ATTR_ASRL_STOP_BITS, v), VI_ERROR_NSUP_ATTR_STATE);
  v.lVal = kFlowDtrDsr;
  EXPECT_EQ(m->SetAttribute(VI_ATTR_ASRL_FLOW_CNTRL, v), VI_ERROR_NSUP_ATTR_STATE);

  ComPtr<IMessage> refused;
  EXPECT_EQ(OpenMessage(resource_, &refused, "BaudRate=12345"), VI_ERROR_NSUP_ATTR_STATE);
}

TEST_F(SerialTransport, ClearAndStatusByte) {
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(resource_, &m), S_OK);
  SendAll(master_, "STALE\n");
  ASSERT_TRUE(WaitUntilLineHasInput());
  EXPECT_EQ(m->Clear(), S_OK);
  std::thread instrument([&] {
    if (ReadUntil(master_, '\n') == "*STB?\n") SendAll(master_, "16\n");
  });
  SHORT stb = 0;
  EXPECT_EQ(m->ReadSTB(&stb), S_OK);
  instrument.join();
  EXPECT_EQ(stb, 16);
}

}  // namespace
}  // namespace halvx::visa
