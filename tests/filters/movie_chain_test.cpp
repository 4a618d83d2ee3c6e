// A real movie through crop, sinc scaling and conversion, against ffmpeg's crop and lanczos
// scale of the same frames.
#include "filter_test_support.h"

#include "filters/color_converter_filter.h"
#include "filters/sine_filter.h"
#include "framework/crop_filter.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TEST_FILE_NAMESPACE {

namespace {

// The size and frame count repeat what the first ffmpeg command generates; the reader's byte
// offsets depend on them.
constexpr int src_w = 640;
constexpr int src_h = 480;
constexpr int frames = 5;

// Frames of packed rgb24 read from a file into planar 'RGB ' frames, one after another.
class raw_reader : public ftest::picture_reader {
public:
    explicit raw_reader(std::vector<uint8_t> data) : picture_reader(ftest::code("RGB "), src_w, src_h), data(std::move(data))
    {
        // The lambda reads index at each call, so changing index switches the picture without a
        // new reader. Sample l = 2, x = 3, y = 1 of frame 1 is byte 921600 + (640 + 3) * 3 + 2 =
        // 923531.
        value = [this](int32_t l, int32_t x, int32_t y) {
            return this->data[static_cast<size_t>(index) * src_w * src_h * 3 + (static_cast<size_t>(y) * src_w + x) * 3 +
                              static_cast<size_t>(l)];
        };
    }
    int index = 0;

private:
    std::vector<uint8_t> data;
};

// Peak signal-to-noise ratio in dB over n bytes, from their mean squared difference; n must not be
// 0.
double psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    // Equal buffers would divide by zero below, so they get a fixed value well above the test's
    // limit.
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace

TEST(movie_chain, crop_and_sinc_scale_match_ffmpeg_lanczos)
{
    if (!zt::have_program("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    zt::temp_dir dir;
    const std::string movie = (dir / "movie.mov").string();
    // Both raw files are decoded from this one movie, so the JPEG loss is the same on either side
    // of the comparison.
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=10 -vf gblur=sigma=1.5 -frames:v 5 "
                      "-c:v mjpeg -q:v 2 -y " + movie),
              0);
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + movie + " -pix_fmt rgb24 -f rawvideo -y " + (dir / "src.rgb").string()), 0);
    // The crop of the setting: 20 rows and 40 columns off each side.
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + movie +
                      " -vf format=rgb24,crop=560:440:40:20,scale=320:240:flags=lanczos:param0=2 -pix_fmt rgb24 -f rawvideo -y " +
                      (dir / "ref.rgb").string()),
              0);
    auto reference = zt::read_file(dir / "ref.rgb");
    // The loop below indexes the reference by frame, so a short file has to stop the test here.
    ASSERT_EQ(reference.size(), size_t(frames) * 320 * 240 * 3);

    raw_reader reader(zt::read_file(dir / "src.rgb"));
    crop_filter crop(&reader);
    // Rows come before columns here, while ffmpeg's crop takes width, height, x, y.
    crop_filter::crop_config cut(20, 40, 440, 560);
    crop.init(&cut);
    sine_filter scale(&crop);
    rescale_filter::rescale_config size(320, 240, false, 4);
    scale.init(&size);
    color_converter_filter convert(&scale);
    color_converter_filter::color_converter_config rgba(static_cast<int32_t>(ftest::code("RGBA")));
    convert.init(&rgba);
    for (int n = 0; n < frames; ++n) {
        // Must be set before the pull, which fetches the picture through the whole chain.
        reader.index = n;
        auto frame = ftest::pull(convert);
        // Repacked as rgb24 to match the reference; the alpha layer is left out.
        std::vector<uint8_t> packed(320 * 240 * 3);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                for (int l = 0; l < 3; ++l)
                    packed[(size_t(y) * 320 + x) * 3 + l] = frame->get_rows(l)[y][x];
        double db = psnr(packed.data(), reference.data() + size_t(n) * packed.size(), packed.size());
        std::printf("frame %d: PSNR %.2f dB\n", n, db);
        // 40 dB is a mean squared error of 65025 / 10000, about 6.5, or roughly 2.5 levels per
        // sample.
        EXPECT_GT(db, 40.0) << "frame " << n;
    }
}

}  // namespace TEST_FILE_NAMESPACE
