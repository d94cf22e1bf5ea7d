#include <gtest/gtest.h>

#include <vector>

#include "core/IPlugProcessor.h"

namespace
{

iplug::Config MakeConfig(const char* io)
{
  iplug::Config c{};
  c.channelIOStr = io;
  return c;
}

// Records what each ProcessBlock call received and writes a recognisable output.
class RecordingProcessor : public iplug::IPlugProcessor
{
public:
  explicit RecordingProcessor(const char* io = "1-1 2-2") : IPlugProcessor(MakeConfig(io)) {}

  struct Call
  {
    double* in[2];
    double* out[2];
    int nFrames;
    std::vector<double> inCopy[2];
    bool writable[2];
  };

  void ProcessBlock(double** inputs, double** outputs, int nFrames) override
  {
    Call call{{inputs[0], inputs[1]}, {outputs[0], outputs[1]}, nFrames, {}, {IsInputWritable(0), IsInputWritable(1)}};
    for (int c = 0; c < 2; ++c)
    {
      call.inCopy[c].assign(inputs[c], inputs[c] + nFrames);
      for (int i = 0; i < nFrames; ++i)
      {
        outputs[c][i] = inputs[c][i] * 2.0 + c;
        if (call.writable[c])
          inputs[c][i] -= 1.0; // the processing may write the inputs it is allowed to
      }
    }
    calls.push_back(call);
  }

  std::vector<Call> calls;
};

TEST(IPlugProcessor, ParsesItsChannelConfigurations)
{
  RecordingProcessor p("1-1 2-2");
  EXPECT_TRUE(p.LegalIO(1, 1));
  EXPECT_TRUE(p.LegalIO(2, 2));
  EXPECT_FALSE(p.LegalIO(1, 2));
  EXPECT_FALSE(p.LegalIO(0, 2));
  EXPECT_EQ(p.MaxNChannels(true), 2);
  EXPECT_EQ(p.GetSampleRate(), 48000.0);

  RecordingProcessor odd("x 2-1 junk 9-9 1-");
  EXPECT_TRUE(odd.LegalIO(2, 1));
  EXPECT_FALSE(odd.LegalIO(9, 9));
  EXPECT_EQ(odd.GetIOConfigs().size(), 1u);
}

TEST(IPlugProcessor, UnconnectedChannelsGetZeroedScratchOfTheBlockSize)
{
  RecordingProcessor p;
  p.SetBlockSize(8);
  std::vector<double> in(8, 0.5), out(8, 0.0);
  double* ins[] = {in.data()};
  double* outs[] = {out.data()};
  p.ProcessBuffers(ins, 1, outs, 1, 8);

  ASSERT_EQ(p.calls.size(), 1u);
  const auto& call = p.calls[0];
  EXPECT_EQ(call.in[0], in.data());
  EXPECT_EQ(call.out[0], out.data());
  EXPECT_NE(call.in[1], nullptr);
  EXPECT_NE(call.out[1], nullptr);
  EXPECT_EQ(call.inCopy[0], std::vector<double>(8, 0.5));
  EXPECT_EQ(call.inCopy[1], std::vector<double>(8, 0.0));
  EXPECT_EQ(out[0], 1.0);

  // What the processing wrote into the scratch input stays for the next block,
  // until the block size changes.
  p.ProcessBuffers(ins, 1, outs, 1, 8);
  EXPECT_EQ(p.calls[1].inCopy[1], std::vector<double>(8, -1.0));
  p.SetBlockSize(16);
  p.ProcessBuffers(ins, 1, outs, 1, 8);
  EXPECT_EQ(p.calls[2].inCopy[1], std::vector<double>(8, 0.0));
}

// 64-bit host inputs come through as they are, to be read only; what may be written is
// the framework's own (scratch, copies) or a buffer the host gave for an output too.
TEST(IPlugProcessor, OnlyTheHostsInputBuffersAreReadOnly)
{
  RecordingProcessor p;
  p.SetBlockSize(4);
  std::vector<double> l = {1, 2, 3, 4, 5, 6}, r = {-1, -2, -3, -4, -5, -6};
  std::vector<double> outL(6), outR(6);
  double* ins[] = {l.data(), r.data()};
  double* outs[] = {outL.data(), outR.data()};
  p.ProcessBuffers(ins, 2, outs, 2, 6);
  ASSERT_EQ(p.calls.size(), 2u);
  EXPECT_EQ(p.calls[1].in[0], l.data() + 4);
  EXPECT_FALSE(p.calls[0].writable[0]);
  EXPECT_FALSE(p.calls[0].writable[1]);
  EXPECT_EQ(outR[5], -11.0);
  // Outside a host's call everything counts as writable again.
  EXPECT_TRUE(p.IsInputWritable(0));
  EXPECT_TRUE(p.IsInputWritable(1));

  // Mono: the unconnected channel is the framework's scratch.
  double* mono[] = {l.data()};
  p.ProcessBuffers(mono, 1, outs, 1, 2);
  EXPECT_FALSE(p.calls.back().writable[0]);
  EXPECT_TRUE(p.calls.back().writable[1]);

  // 32-bit channels go through copies.
  std::vector<float> fl = {0.5f, 1.5f}, fr = {2.5f, 3.5f}, foutL(2), foutR(2);
  float* fins[] = {fl.data(), fr.data()};
  float* fouts[] = {foutL.data(), foutR.data()};
  p.ProcessBuffers(fins, 2, fouts, 2, 2);
  EXPECT_TRUE(p.calls.back().writable[0]);
  EXPECT_EQ(fl, (std::vector<float>{0.5f, 1.5f}));
  EXPECT_EQ(foutL, (std::vector<float>{1.0f, 3.0f}));

  // In place: the buffers come through as they are and may be written, as the host gave
  // them for the outputs (this processing writes its input after its output: 2 x + c - 1).
  RecordingProcessor q;
  q.SetBlockSize(16);
  std::vector<double> a = {1, 2}, b = {3, 4};
  double* both[] = {a.data(), b.data()};
  q.ProcessBuffers(both, 2, both, 2, 2);
  EXPECT_EQ(q.calls[0].in[0], a.data());
  EXPECT_EQ(q.calls[0].in[1], b.data());
  EXPECT_TRUE(q.calls[0].writable[0] && q.calls[0].writable[1]);
  EXPECT_EQ(a, (std::vector<double>{1, 3}));
  EXPECT_EQ(b, (std::vector<double>{6, 8}));

  // One buffer for both inputs: one writable copy for both, as the host laid them out.
  std::vector<double> shared = {1, 2}, o0(2), o1(2);
  double* same[] = {shared.data(), shared.data()};
  double* apart[] = {o0.data(), o1.data()};
  q.ProcessBuffers(same, 2, apart, 2, 2);
  EXPECT_EQ(q.calls[1].in[0], q.calls[1].in[1]);
  EXPECT_NE(q.calls[1].in[0], shared.data());
  EXPECT_TRUE(q.calls[1].writable[0] && q.calls[1].writable[1]);
  EXPECT_EQ(shared, (std::vector<double>{1, 2}));
}

// Whatever maximum the host announces, the buffers stay at most kMaxPartFrames long
// and longer blocks go through in parts of that size.
TEST(IPlugProcessor, TheBuffersAreCappedAndLongBlocksSplitAtTheCap)
{
  constexpr int kCap = iplug::IPlugProcessor::kMaxPartFrames;
  RecordingProcessor p;
  p.SetBlockSize(0x7FFFFFFF);
  EXPECT_EQ(p.GetBlockSize(), 0x7FFFFFFF);
  EXPECT_EQ(p.GetPartFrames(), kCap);
  const int n = 2 * kCap + 3;
  std::vector<double> l(n), r(n), outL(n), outR(n);
  for (int i = 0; i < n; ++i)
    l[i] = r[i] = i;
  double* ins[] = {l.data(), r.data()};
  double* outs[] = {outL.data(), outR.data()};
  p.ProcessBuffers(ins, 2, outs, 2, n);
  ASSERT_EQ(p.calls.size(), 3u);
  EXPECT_EQ(p.calls[0].nFrames, kCap);
  EXPECT_EQ(p.calls[1].nFrames, kCap);
  EXPECT_EQ(p.calls[2].nFrames, 3);
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(outR[i], i * 2.0 + 1) << i;

  // A new maximum beyond the cap still starts the scratch afresh.
  double* mono[] = {l.data()};
  p.ProcessBuffers(mono, 1, outs, 1, 4);
  p.ProcessBuffers(mono, 1, outs, 1, 4);
  EXPECT_EQ(p.calls.back().inCopy[1], std::vector<double>(4, -1.0));
  p.SetBlockSize(kCap * 3);
  EXPECT_EQ(p.GetPartFrames(), kCap);
  p.ProcessBuffers(mono, 1, outs, 1, 4);
  EXPECT_EQ(p.calls.back().inCopy[1], std::vector<double>(4, 0.0));
}

TEST(IPlugProcessor, NoBuffersAtAllAndEmptyBlocks)
{
  RecordingProcessor p;
  p.SetBlockSize(4);
  p.ProcessBuffers(static_cast<double**>(nullptr), 0, static_cast<double**>(nullptr), 0, 3);
  p.ProcessBuffers(static_cast<double**>(nullptr), 2, static_cast<double**>(nullptr), 2, 0);
  ASSERT_EQ(p.calls.size(), 2u);
  EXPECT_EQ(p.calls[0].nFrames, 3);
  EXPECT_EQ(p.calls[1].nFrames, 0); // the block set-up still runs
}

TEST(IPlugProcessor, BlocksLongerThanTheMaximumAreHandedOnInParts)
{
  RecordingProcessor p;
  p.SetBlockSize(4);
  std::vector<double> l(10), r(10), outL(10), outR(10);
  for (int i = 0; i < 10; ++i)
    l[i] = r[i] = i;
  double* ins[] = {l.data(), r.data()};
  double* outs[] = {outL.data(), outR.data()};
  p.ProcessBuffers(ins, 2, outs, 2, 10);
  ASSERT_EQ(p.calls.size(), 3u);
  EXPECT_EQ(p.calls[0].nFrames, 4);
  EXPECT_EQ(p.calls[2].nFrames, 2);
  EXPECT_EQ(p.calls[2].in[0], l.data() + 8);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(outR[i], i * 2.0 + 1);
}

TEST(IPlugProcessor, ThirtyTwoBitBuffersGoThroughDoubleCopies)
{
  RecordingProcessor p;
  p.SetBlockSize(16);
  std::vector<float> l = {0.25f, -1.5f, 3.0f}, r = {1.0f, 2.0f, 4.0f};
  float* ins[] = {l.data(), r.data()};
  float* outs[] = {l.data(), r.data()}; // in place
  p.ProcessBuffers(ins, 2, outs, 2, 3);
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0].inCopy[0], (std::vector<double>{0.25, -1.5, 3.0}));
  EXPECT_EQ(l, (std::vector<float>{0.5f, -3.0f, 6.0f}));
  EXPECT_EQ(r, (std::vector<float>{3.0f, 5.0f, 9.0f}));
}

} // namespace
