#pragma once
// A decoded image and a handle to it made of frames. Decoded images are shared: the
// graphics' cache and every control that shows one hold the same surface.
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

namespace iplug
{
namespace igraphics
{

// One decoded image file: a premultiplied ARGB32 surface and the scale of the file
// it came from (1 for "X.png", 2 for "X@2x.png").
class APIBitmap
{
public:
  APIBitmap(cairo_surface_t* surface, int scale) : mSurface(surface), mScale(scale < 1 ? 1 : scale) {}
  ~APIBitmap()
  {
    DropResampled();
    if (mSurface)
      cairo_surface_destroy(mSurface);
  }
  APIBitmap(const APIBitmap&) = delete;
  APIBitmap& operator=(const APIBitmap&) = delete;

  cairo_surface_t* GetSurface() const { return mSurface; }
  int GetScale() const { return mScale; }
  // Every pixel fully opaque (such an image is held without alpha, which cairo copies
  // rather than blends).
  bool IsOpaque() const { return mSurface && cairo_image_surface_get_format(mSurface) == CAIRO_FORMAT_RGB24; }
  int WidthPx() const { return mSurface ? cairo_image_surface_get_width(mSurface) : 0; }
  int HeightPx() const { return mSurface ? cairo_image_surface_get_height(mSurface) : 0; }

  // The smallest box, in the image's pixels within one frame of a strip of nFrames, that
  // holds every pixel that is not fully transparent in any of its frames. Pixels outside
  // it add nothing when blended, so drawing may skip them. Measured once per frame
  // layout (a strip is shown with one layout); the whole frame for an opaque image.
  // Empty when no pixel shows.
  struct PixelBox
  {
    int x = 0, y = 0, w = 0, h = 0;
  };
  const PixelBox& ContentBox(int nFrames, bool framesAreHorizontal) const;

  // main thread. A frame of a strip of nFrames resampled to ratio surface pixels per
  // image pixel (filtered as a draw would filter it), made on its first request at that
  // ratio and kept until a request at another ratio: only the part the filtered content
  // reaches, which starts at (x, y) in the frame's surface pixels. nullptr when nothing
  // shows or no memory was left.
  cairo_surface_t* ResampledFrame(int frame, int nFrames, bool framesAreHorizontal, float ratio, int& x, int& y) const;
  // main thread: frees the resampled frames
  void DropResampled() const;

private:
  cairo_surface_t* mSurface;
  int mScale;
  mutable PixelBox mContent;
  mutable int mContentFrames = 0;
  mutable bool mContentHorizontal = false;
  mutable std::vector<cairo_surface_t*> mResampled;
  mutable float mResampledRatio = 0.f;
  mutable bool mResampledHorizontal = false;
  mutable PixelBox mSlot;
};

// An image of N frames stacked vertically (or side by side). Sizes are logical points:
// the file's pixel size divided by its scale, truncated. A bitmap whose image was not
// found is empty: no image, sizes and frame count 0.
class IBitmap
{
public:
  IBitmap() = default;
  IBitmap(std::shared_ptr<APIBitmap> image, int nFrames, bool framesAreHorizontal, const char* name)
    : mImage(std::move(image))
    , mRequestedN(nFrames)
    , mN(mImage ? (nFrames < 1 ? 1 : nFrames) : 0)
    , mFramesAreHorizontal(framesAreHorizontal)
    , mName(name ? name : "")
  {
    if (mImage)
    {
      mW = mImage->WidthPx() / mImage->GetScale();
      mH = mImage->HeightPx() / mImage->GetScale();
    }
  }

  bool IsValid() const { return mImage != nullptr && mN > 0; }
  int W() const { return mW; }
  int H() const { return mH; }
  int N() const { return mN; }
  // The frame count asked for (kept by an empty bitmap, for a later reload).
  int RequestedFrames() const { return mRequestedN; }
  // One frame's size in logical points (integer division); 0 for an empty bitmap.
  int FW() const { return mN > 0 ? (mFramesAreHorizontal ? mW / mN : mW) : 0; }
  int FH() const { return mN > 0 ? (mFramesAreHorizontal ? mH : mH / mN) : 0; }
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
  int GetScale() const { return mImage ? mImage->GetScale() : 0; }
  const char* GetName() const { return mName.c_str(); }
  const APIBitmap* GetAPIBitmap() const { return mImage.get(); }

private:
  std::shared_ptr<APIBitmap> mImage;
  int mRequestedN = 0;
  int mW = 0;
  int mH = 0;
  int mN = 0;
  bool mFramesAreHorizontal = false;
  std::string mName;
};

} // namespace igraphics
} // namespace iplug
