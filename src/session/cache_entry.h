// Attribute cache entries: one typed value per key and node, valid until invalidated.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "halvx/com/hresult.h"

namespace halvx::session {

class CCacheEntryBase {
 public:
  virtual ~CCacheEntryBase() = default;
  virtual void Invalidate() { valid_ = false; }
  virtual void SetValid() { valid_ = true; }
  virtual bool IsValid() const { return valid_; }
  // Identifies the value type so that a key is never read back as another type.
  virtual const void* TypeTag() const = 0;

 private:
  bool valid_ = false;
};

// How values of T are stored and copied out. Plain values copy; the 8- and 16-bit types use the
// simple traits explicitly so that VARIANT_BOOL and bytes behave like the other scalars.
template <class T>
struct SimpleCacheEntryTraits {
  static void Store(T& slot, const T& value) { slot = value; }
  static void Load(const T& slot, T* out) { *out = slot; }
};
template <class T>
struct CacheEntryTraits : SimpleCacheEntryTraits<T> {};
template <>
struct CacheEntryTraits<std::int16_t> : SimpleCacheEntryTraits<std::int16_t> {};
template <>
struct CacheEntryTraits<std::uint8_t> : SimpleCacheEntryTraits<std::uint8_t> {};

template <class T>
class CCacheEntry final : public CCacheEntryBase, public CacheEntryTraits<T> {
 public:
  static const void* Tag() {
    static const char tag = 0;
    return &tag;
  }
  const void* TypeTag() const override { return Tag(); }

  // False while invalid; the stored value then stays in place but is not returned.
  bool Read(T* out) const {
    if (!IsValid()) return false;
    CacheEntryTraits<T>::Load(value_, out);
    return true;
  }
  void Store(const T& value) {
    CacheEntryTraits<T>::Store(value_, value);
    SetValid();
  }

 private:
  T value_{};
};

// A cache key with its hash, for callers that keep the hash (method descriptors do).
struct HashedKey {
  std::string_view text;
  std::size_t hash;
  friend bool operator==(const std::string& a, const HashedKey& b) { return a == b.text; }
};

// A node's cache: key (the member's qualified name, compared exactly) to its owned entry.
class NodeCache {
 public:
  // The entry of key with type T, created invalid on first use; null on a type clash (a fault of
  // the members' tables). No memory: std::bad_alloc, as for the key's own copy.
  template <class T>
  CCacheEntry<T>* GetOrCreate(std::string_view key) {
    return GetOrCreate<T>(HashedKey{key, std::hash<std::string_view>{}(key)});
  }
  template <class T>
  CCacheEntry<T>* GetOrCreate(const HashedKey& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      auto entry = std::unique_ptr<CCacheEntryBase>(new CCacheEntry<T>());
      it = entries_.emplace(std::string(key.text), std::move(entry)).first;
    }
    if (it->second->TypeTag() != CCacheEntry<T>::Tag()) return nullptr;
    return static_cast<CCacheEntry<T>*>(it->second.get());
  }
  void InvalidateAll() {
    for (auto& [key, entry] : entries_) entry->Invalidate();
  }
  void Clear() { entries_.clear(); }
  std::size_t Size() const { return entries_.size(); }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    std::size_t operator()(const HashedKey& k) const { return k.hash; }
  };
  std::unordered_map<std::string, std::unique_ptr<CCacheEntryBase>, KeyHash, std::equal_to<>> entries_;
};

}  // namespace halvx::session
