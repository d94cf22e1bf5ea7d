/*
 * Checks that a byte chunk reads values back from any valid offset and refuses other reads without
 * touching the target, and that one thread may lock the mutex twice.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/IByteChunk.h"
#include "mutex.h"

using iplug::IByteChunk;

TEST(IByteChunk, ReadsCopyUnalignedBytesAndRefuseToRunPastTheEnd)
{
  IByteChunk chunk;
  const int width = 394;
  const double value = 20.5;
  EXPECT_EQ(chunk.Put(&width), 4);
  EXPECT_EQ(chunk.Put(&value), 12);

  double read = 0;
  EXPECT_EQ(chunk.Get(&read, 4), 12); // offset 4: not 8-byte aligned
  EXPECT_EQ(read, 20.5);

  // Offset 5 leaves 7 of the 12 bytes, one too few for a double. INT_MAX - 4 would overflow an int
  // if the end were computed as pos + 8.
  const int badPositions[] = {5, 12, -1, INT_MIN, INT_MAX, INT_MAX - 4};
  for (int pos : badPositions)
  {
    double untouched = 7.0;
    EXPECT_EQ(chunk.Get(&untouched, pos), -1) << pos;
    EXPECT_EQ(untouched, 7.0);
  }
  EXPECT_EQ(chunk.GetBytes(&read, -3, 0), -1);
  EXPECT_EQ(chunk.GetBytes(&read, 0, 12), 12);
}

TEST(WDLMutex, IsRecursive)
{
  WDL_Mutex mutex;
  WDL_MutexLock outer(&mutex);
  WDL_MutexLock inner(&mutex); // would dead-lock on a plain mutex
  SUCCEED();
}
