// The DNS wire format for mDNS: names with compression, the PTR query and a bounded parser.
#include "platform/discovery/dns_message.h"

#include <algorithm>
#include <cstdio>

namespace halvx::discovery {
namespace {

// Reads big-endian fields and names at a moving offset. Each read checks the bytes left first and
// returns false without moving when too few remain, so a cut-off packet is never read past its
// end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> packet) : packet_(packet) {}

  std::size_t Offset() const { return offset_; }
  bool U16(std::uint16_t* v) {
    if (packet_.size() - offset_ < 2) return false;
    *v = static_cast<std::uint16_t>(packet_[offset_] << 8 | packet_[offset_ + 1]);
    offset_ += 2;
    return true;
  }
  bool U32(std::uint32_t* v) {
    std::uint16_t hi = 0, lo = 0;
    if (!U16(&hi) || !U16(&lo)) return false;
    *v = static_cast<std::uint32_t>(hi) << 16 | lo;
    return true;
  }

  // A name at the current offset, compression pointers followed. Each pointer must point before
  // where the last jump landed (before itself for the first), so the jumps go strictly backwards
  // and a loop cannot form.
  bool Name(std::string* name, std::string* error) {
    name->clear();
    std::size_t pos = offset_;
    std::size_t wire = 0;  // the name's length as if uncompressed
    bool jumped = false;
    std::size_t limit = pos;  // the next pointer must point below this
    for (;;) {
      if (pos >= packet_.size()) return Fail(error, "a name runs past the end of the packet");
      const std::uint8_t length = packet_[pos];
      // The top bits 11 mark a pointer whose other 14 bits are an offset from the packet's start.
      // For example, C0 0C points to byte 12, the first byte after the header, and is accepted
      // only from a later position.
      if ((length & 0xC0) == 0xC0) {
        if (pos + 1 >= packet_.size()) return Fail(error, "a compression pointer is cut off");
        const std::size_t target = static_cast<std::size_t>(length & 0x3F) << 8 | packet_[pos + 1];
        if (target >= std::min(pos, limit)) {
          return Fail(error, "a compression pointer does not point backwards (a loop)");
        }
        // Only the first pointer decides where the caller continues: two bytes past it, because
        // the rest of the name lies elsewhere.
        if (!jumped) offset_ = pos + 2;
        jumped = true;
        pos = limit = target;
        continue;
      }
      // Types 01 and 10 are rejected here. A label length is therefore at most 63, and the 63-byte
      // label limit needs no check of its own.
      if ((length & 0xC0) != 0) return Fail(error, "a label has a reserved length type");
      // Every length byte and the terminating zero count, but no pointer does. "_lxi._tcp.local"
      // counts 17 whether or not it is compressed.
      wire += 1u + length;
      if (wire > dns::kMaxNameWire) return Fail(error, "a name is longer than 255 bytes");
      if (length == 0) break;
      if (packet_.size() - pos - 1 < length) return Fail(error, "a label runs past the end of the packet");
      if (!name->empty()) name->push_back('.');
      for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(packet_[pos + 1 + i]);
        // Escaping a '.' or '\' inside a label lets FirstLabel, ParentName and AppendName split
        // the presentation form back into the same labels.
        if (c == '.' || c == '\\') name->push_back('\\');
        name->push_back(c);
      }
      pos += 1u + length;
    }
    if (!jumped) offset_ = pos + 1;
    return true;
  }

  bool Skip(std::size_t n) {
    if (packet_.size() - offset_ < n) return false;
    offset_ += n;
    return true;
  }
  const std::uint8_t* At(std::size_t offset) const { return packet_.data() + offset; }

  static bool Fail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
  }

 private:
  std::span<const std::uint8_t> packet_;
  std::size_t offset_ = 0;
};

// The data of one record, which must fill [start, end) exactly.
bool ParseRecordData(Reader& r, std::size_t end, DnsRecord* record, std::string* error) {
  const std::size_t start = r.Offset();
  switch (record->type) {
    case dns::kTypePtr:
      if (!r.Name(&record->target, error)) return false;
      break;
    case dns::kTypeSrv:
      if (!r.U16(&record->priority) || !r.U16(&record->weight) || !r.U16(&record->port)) {
        return Reader::Fail(error, "an SRV record is cut off");
      }
      if (!r.Name(&record->target, error)) return false;
      break;
    case dns::kTypeTxt:
      // TXT data is a run of strings, each prefixed by one length byte. A record of length zero
      // yields no strings, and each string is kept as raw bytes.
      while (r.Offset() < end) {
        const std::size_t length = *r.At(r.Offset());
        // Offset is below end here, so this cannot wrap. With 3 bytes left in the record, a length
        // byte of 5 fails.
        if (end - r.Offset() - 1 < length) return Reader::Fail(error, "a TXT string runs past its record");
        record->txt.emplace_back(reinterpret_cast<const char*>(r.At(r.Offset() + 1)), length);
        (void)r.Skip(1 + length);  // inside the record, checked above
      }
      break;
    case dns::kTypeA: {
      if (end - start != 4) return Reader::Fail(error, "an A record is not 4 bytes long");
      const std::uint8_t* a = r.At(start);
      char text[16];
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
      record->address = text;
      (void)r.Skip(4);
      break;
    }
    // AAAA and every other unlisted type keep only name, type, class and TTL; their data is
    // skipped.
    default: (void)r.Skip(end - start); break;
  }
  // Catches a PTR or SRV name whose bytes end short of, or past, the length its record declared.
  if (r.Offset() != end) return Reader::Fail(error, "a record's data does not fill its length");
  return true;
}

}  // namespace

bool ParseDnsMessage(std::span<const std::uint8_t> packet, DnsMessage* out, std::string* error) {
  *out = DnsMessage{};
  Reader r(packet);
  std::uint16_t counts[4] = {};
  if (!r.U16(&out->id) || !r.U16(&out->flags) || !r.U16(&counts[0]) || !r.U16(&counts[1]) || !r.U16(&counts[2]) ||
      !r.U16(&counts[3])) {
    return Reader::Fail(error, "the packet is shorter than a DNS header");
  }
  // Nothing is reserved from the counts: a lying count ends at the end of the packet.
  for (std::uint16_t i = 0; i < counts[0]; ++i) {
    DnsQuestion q;
    if (!r.Name(&q.name, error)) return false;
    if (!r.U16(&q.type) || !r.U16(&q.qclass)) return Reader::Fail(error, "a question is cut off");
    out->questions.push_back(std::move(q));
  }
  // The three record counts are summed as unsigned, so 3 × 65535 cannot overflow. They are read as
  // one run, which is why records holds the sections in order.
  const unsigned records = static_cast<unsigned>(counts[1]) + counts[2] + counts[3];
  for (unsigned i = 0; i < records; ++i) {
    DnsRecord rec;
    std::uint16_t length = 0;
    if (!r.Name(&rec.name, error)) return false;
    if (!r.U16(&rec.type) || !r.U16(&rec.rrclass) || !r.U32(&rec.ttl) || !r.U16(&length)) {
      return Reader::Fail(error, "a record header is cut off (or the counts claim more records than sent)");
    }
    // length is at most 65535, so end cannot wrap. Checking end against the packet here lets
    // ParseRecordData use it without further bounds checks.
    const std::size_t end = r.Offset() + length;
    if (end > packet.size()) return Reader::Fail(error, "a record's data runs past the end of the packet");
    if (!ParseRecordData(r, end, &rec, error)) return false;
    out->records.push_back(std::move(rec));
  }
  return true;
}

bool AppendName(std::string_view name, std::vector<std::uint8_t>* out) {
  // Starts at 1 for the terminating zero. "_lxi._tcp.local" comes to 1 + 5 + 5 + 6 = 17 bytes. On
  // failure, the labels already written stay in *out.
  std::size_t wire = 1;
  std::string label;
  auto flush = [&]() {
    // An empty label comes from a leading dot or two dots in a row, and it fails the whole name.
    if (label.empty() || label.size() > dns::kMaxLabel) return false;
    wire += 1 + label.size();
    if (wire > dns::kMaxNameWire) return false;
    out->push_back(static_cast<std::uint8_t>(label.size()));
    out->insert(out->end(), label.begin(), label.end());
    label.clear();
    return true;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\' && i + 1 < name.size()) {
      label.push_back(name[++i]);
    } else if (c == '.') {
      if (!flush()) return false;
    } else {
      label.push_back(c);
    }
  }
  // A trailing dot leaves label empty and adds nothing, so "local." and "local" encode alike. An
  // empty name becomes the root, a single zero byte.
  if (!label.empty() && !flush()) return false;
  out->push_back(0);
  return true;
}

std::vector<std::uint8_t> BuildPtrQuery(std::span<const std::string> names, bool unicastResponse) {
  // Twelve zero bytes give id 0 and no flags. Bytes 4 and 5 are the question count, big-endian.
  std::vector<std::uint8_t> q(dns::kHeaderSize, 0);
  q[4] = static_cast<std::uint8_t>(names.size() >> 8);
  q[5] = static_cast<std::uint8_t>(names.size());
  const std::uint16_t qclass = dns::kClassIn | (unicastResponse ? dns::kClassTopBit : 0);
  for (const std::string& name : names) {
    if (!AppendName(name, &q)) return {};
    // Type PTR goes out as 00 0C, then the class as 00 01, or 80 01 when a unicast reply is asked
    // for. One name that fails empties the whole query.
    q.push_back(0);
    q.push_back(static_cast<std::uint8_t>(dns::kTypePtr));
    q.push_back(static_cast<std::uint8_t>(qclass >> 8));
    q.push_back(static_cast<std::uint8_t>(qclass));
  }
  return q;
}

std::string FirstLabel(std::string_view name) {
  std::string label;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 1 < name.size()) {
      label.push_back(name[++i]);
    } else if (name[i] == '.') {
      break;
    } else {
      label.push_back(name[i]);
    }
  }
  return label;
}

// The rest is returned still escaped, so it compares through SameName with names as parsed. A name
// of one label has an empty parent.
std::string_view ParentName(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\') {
      ++i;
    } else if (name[i] == '.') {
      return name.substr(i + 1);
    }
  }
  return {};
}

// Only A-Z are folded; every other byte, escapes included, must match exactly, so "\." and "."
// differ.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace halvx::discovery
