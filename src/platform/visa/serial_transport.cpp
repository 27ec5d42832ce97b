// ASRL INSTR: a serial line in raw termios mode; messages end at the termination character.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

#include "platform/visa/stream_transport.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

// Pairs a rate in bits per second with the termios speed constant that selects it.
struct BaudRow {
  std::uint32_t rate;
  speed_t code;
};
constexpr BaudRow kBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},         {200, B200},
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},   {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// Gives the refusal code for a setting the line cannot take, filling *detail only when the caller
// passed one.
[[nodiscard]] HRESULT Unsupported(std::string* detail, std::string text) {
  if (detail) *detail = std::move(text);
  return VI_ERROR_NSUP_ATTR_STATE;
}

// Builds the termios state for settings on top of raw mode; a setting termios cannot express
// (1.5 stop bits, DTR/DSR flow control, a rate outside the standard table) is refused.
[[nodiscard]] HRESULT MakeTermios(const SerialSettings& s, termios* t, std::string* detail) {
  ::cfmakeraw(t);
  // CLOCAL makes the port ignore the modem status lines, and CREAD turns the receiver on.
  t->c_cflag |= CLOCAL | CREAD;
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
  // Only an exact match counts: a rate such as 14400 is absent from kBauds, so it is refused
  // rather than rounded to a neighbour.
  const BaudRow* baud = nullptr;
  for (const BaudRow& row : kBauds)
    if (row.rate == s.baud) baud = &row;
  if (!baud) return Unsupported(detail, "baud rate " + std::to_string(s.baud) + " is not a standard rate");
  ::cfsetispeed(t, baud->code);
  ::cfsetospeed(t, baud->code);

  // The old size bits are cleared first, because OR-ing CS7 onto a previous CS8 would leave the
  // two combined.
  t->c_cflag &= ~static_cast<tcflag_t>(CSIZE);
  switch (s.dataBits) {
    case 5: t->c_cflag |= CS5; break;
    case 6: t->c_cflag |= CS6; break;
    case 7: t->c_cflag |= CS7; break;
    case 8: t->c_cflag |= CS8; break;
    default: return Unsupported(detail, std::to_string(s.dataBits) + " data bits");
  }
  // All three parity bits are cleared before the switch, so changing from odd to even does not
  // keep PARODD; mark and space differ only in PARODD under CMSPAR.
  t->c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
  switch (s.parity) {
    case Parity::kNone: break;
    case Parity::kOdd: t->c_cflag |= PARENB | PARODD; break;
    case Parity::kEven: t->c_cflag |= PARENB; break;
    case Parity::kMark: t->c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::kSpace: t->c_cflag |= PARENB | CMSPAR; break;
  }
  switch (s.stopBits) {
    case StopBits::kOne: t->c_cflag &= ~static_cast<tcflag_t>(CSTOPB); break;
    case StopBits::kTwo: t->c_cflag |= CSTOPB; break;
    case StopBits::kOneAndHalf: return Unsupported(detail, "1.5 stop bits cannot be set on this system");
  }
  // The refusal comes before any flow bit changes, and t reaches the device only through a
  // successful return, so a refused setting leaves the line as it was.
  if (s.flowControl & kFlowDtrDsr) return Unsupported(detail, "DTR/DSR flow control cannot be set on this system");
  // Both kinds of flow control are cleared and then set from the flags, so RTS/CTS and XON/XOFF
  // can be on together.
  t->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  t->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (s.flowControl & kFlowRtsCts) t->c_cflag |= CRTSCTS;
  if (s.flowControl & kFlowXonXoff) {
    t->c_iflag |= IXON | IXOFF;
    t->c_cc[VSTART] = 0x11;
    t->c_cc[VSTOP] = 0x13;
  }
  return S_OK;
}

class SerialTransport final : public StreamTransport {
 public:
  // Needs a device file that is a terminal; the open time-out and the last flag are not used here.
  [[nodiscard]] HRESULT Open(const ResourceName& name, const TransportOptions& options, LONG, bool,
                             std::string* detail) override {
    if (name.serialPath.empty()) {
      if (detail) *detail = "serial port " + name.canonical + " has no device file";
      return VI_ERROR_RSRC_NFOUND;
    }
    // O_NOCTTY keeps the port from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps reads and writes from blocking, since StreamTransport waits with poll().
    const int fd = ::open(name.serialPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      if (detail) *detail = "cannot open " + name.serialPath + ": " + std::strerror(err);
      if (err == EACCES || err == EPERM) return VI_ERROR_NPERMISSION;
      if (err == EBUSY) return VI_ERROR_RSRC_BUSY;
      return VI_ERROR_RSRC_NFOUND;
    }
    if (!::isatty(fd)) {
      ::close(fd);
      if (detail) *detail = name.serialPath + " is not a serial port";
      return VI_ERROR_RSRC_NFOUND;
    }
    // Adopt must come before ConfigureSerial, which works on fd_; a failed configuration closes
    // again, so fd_ is -1 on any error.
    Adopt(fd);
    const HRESULT hr = ConfigureSerial(options.serial, detail);
    if (FAILED(hr)) Close();
    return hr;
  }

  [[nodiscard]] HRESULT ConfigureSerial(const SerialSettings& settings, std::string* detail) override {
    // The current state is read first, so the termios fields that MakeTermios leaves alone keep
    // their values.
    termios t{};
    if (::tcgetattr(fd_, &t) < 0) {
      if (detail) *detail = std::string("cannot read the line settings: ") + std::strerror(errno);
      return VI_ERROR_IO;
    }
    HX_RETURN_IF_FAILED(MakeTermios(settings, &t, detail));
    if (::tcsetattr(fd_, TCSANOW, &t) < 0) {
      if (detail) *detail = std::string("cannot apply the line settings: ") + std::strerror(errno);
      return VI_ERROR_IO;
    }
    return S_OK;
  }

 private:
  // A serial device clear also drops what the line driver still holds in both directions.
  void ClearDevice() override { ::tcflush(fd_, TCIOFLUSH); }
  // StreamTransport uses this sentence when a read returns end of file, EIO or ECONNRESET.
  std::string_view PeerGoneText() const override { return "the serial line hung up"; }
};

}  // namespace

std::unique_ptr<ITransport> CreateSerialTransport() { return std::make_unique<SerialTransport>(); }

}  // namespace halvx::visa
