#pragma once
// The framework's growable byte buffer for state. Values are copied as they lie in
// memory (native little-endian), with no alignment assumed.
#include <cstdint>
#include <cstring>
#include <vector>

namespace iplug
{

class IByteChunk
{
public:
  // Appends the bytes of *value; returns the new size in bytes.
  template <class T>
  int Put(const T* value)
  {
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }

  // Reads a T at startPos; returns the next position, or -1 leaving *value untouched.
  template <class T>
  int Get(T* value, int startPos) const
  {
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

  int PutBytes(const void* source, int nBytes)
  {
    if (nBytes > 0 && source)
    {
      const auto* bytes = static_cast<const uint8_t*>(source);
      mBytes.insert(mBytes.end(), bytes, bytes + nBytes);
    }
    return Size();
  }

  int GetBytes(void* destination, int nBytes, int startPos) const
  {
    // Written so that no sum can overflow: startPos + nBytes <= Size().
    if (!destination || startPos < 0 || nBytes < 0 || startPos > Size() - nBytes)
      return -1;
    if (nBytes > 0)
      std::memcpy(destination, mBytes.data() + startPos, static_cast<size_t>(nBytes));
    return startPos + nBytes;
  }

  int Size() const { return static_cast<int>(mBytes.size()); }
  void Clear() { mBytes.clear(); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }

private:
  std::vector<uint8_t> mBytes;
};

} // namespace iplug
