// The one table of live handles of the POSIX layer, for every family that hands out handles: file
// handles, search handles, the runtime's descriptors and printer handles. A handle is a key into the
// table, never the address of its object, so a closed or made-up handle is refused (the caller's
// ERROR_INVALID_HANDLE or EBADF) instead of being followed.
#ifndef PLATFORM_POSIX_HANDLE_TABLE_H
#define PLATFORM_POSIX_HANDLE_TABLE_H

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace win::posix {

// Objects of one family by key, kept in ascending key order in one vector: a process holds few handles
// at once, so a lookup is a binary search and an insertion at the end (handed-out keys only grow) costs
// nothing but the vector's growth. Every member locks the table's mutex; the *Locked members are for a
// caller that already holds it (mutex()), so that another table's step and this one's happen under one
// lock.
template <typename Object>
class HandleTable {
 public:
  // Handed-out keys are multiples of 4 from `first` on; `first` tells the families apart, so that no
  // family accepts another's handle. A table may share the mutex of another structure.
  explicit HandleTable(std::uintptr_t first, std::mutex *shared = nullptr)
      : mutex_(shared ? *shared : own_), next_(first) {}
  HandleTable(const HandleTable &) = delete;
  HandleTable &operator=(const HandleTable &) = delete;

  std::mutex &mutex() { return mutex_; }

  // Adds `object` under a new key and returns the key.
  std::uintptr_t Add(Object object) {
    std::lock_guard<std::mutex> lock(mutex_);
    return AddLocked(std::move(object));
  }
  std::uintptr_t AddLocked(Object object) {
    const std::uintptr_t key = next_;
    next_ += 4;
    entries_.emplace_back(key, std::move(object));
    return key;
  }

  // Adds `object` under a key the caller chose (a host descriptor); an entry already there is replaced.
  void Put(std::uintptr_t key, Object object) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = LowerBound(key);
    if (at != entries_.end() && at->first == key)
      at->second = std::move(object);
    else
      entries_.emplace(at, key, std::move(object));
  }

  // Calls use(object) under the lock for the object of `key`; false, nothing called, when there is none.
  template <typename Use>
  bool With(std::uintptr_t key, Use &&use) {
    std::lock_guard<std::mutex> lock(mutex_);
    Object *object = FindLocked(key);
    if (!object) return false;
    use(*object);
    return true;
  }

  // A copy of the object of `key`; false when there is none.
  bool Find(std::uintptr_t key, Object *copy) {
    return With(key, [copy](const Object &object) { *copy = object; });
  }

  // Removes the object of `key` and hands it to *taken; false when there is none.
  bool Take(std::uintptr_t key, Object *taken) {
    std::lock_guard<std::mutex> lock(mutex_);
    return TakeLocked(key, taken);
  }
  bool TakeLocked(std::uintptr_t key, Object *taken) {
    auto at = LowerBound(key);
    if (at == entries_.end() || at->first != key) return false;
    *taken = std::move(at->second);
    entries_.erase(at);
    return true;
  }

  // True when `test` holds for some object, which ends the walk; the objects are visited in key order.
  template <typename Test>
  bool AnyLocked(Test &&test) {
    for (Entry &entry : entries_)
      if (test(entry.second)) return true;
    return false;
  }

  bool EmptyLocked() const { return entries_.empty(); }

  Object *FindLocked(std::uintptr_t key) {
    auto at = LowerBound(key);
    return at != entries_.end() && at->first == key ? &at->second : nullptr;
  }

 private:
  using Entry = std::pair<std::uintptr_t, Object>;

  typename std::vector<Entry>::iterator LowerBound(std::uintptr_t key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const Entry &entry, std::uintptr_t k) { return entry.first < k; });
  }

  std::mutex own_;
  std::mutex &mutex_;
  std::uintptr_t next_;
  std::vector<Entry> entries_;
};

}  // namespace win::posix

#endif  // PLATFORM_POSIX_HANDLE_TABLE_H
