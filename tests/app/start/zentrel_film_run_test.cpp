// Through the whole program: the inverse telecine gives back every film picture of a clip that
// ffmpeg telecined, in order, as ffmpeg's own field matching does.
#include "app/zentrel_run_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::zentrel_run;

namespace {

// Every picture of a file as grey samples at `width` x `height` (an area average when smaller).
std::vector<std::vector<uint8_t>> grey_pictures(const zt::fs::path& file, int width, int height)
{
    std::string raw;
    zt::run("ffmpeg -v error -i " + mf::q(file) + " -vf scale=" + std::to_string(width) + ":" + std::to_string(height) +
                ":flags=area -f rawvideo -pix_fmt gray -",
            &raw);
    const size_t size = size_t(width) * size_t(height);
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at + size <= raw.size(); at += size)
        out.emplace_back(raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + size));
    return out;
}

// At 80 x 60 all pairs compare quickly, and each picture's moving parts stay apart.
std::vector<std::vector<uint8_t>> small_pictures(const zt::fs::path& file)
{
    return grey_pictures(file, 80, 60);
}

int64_t squared_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int64_t sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int d = int(a[i]) - int(b[i]);
        sum += d * d;
    }
    return sum;
}

// For each picture of `made`, the film picture nearest to it (least squared difference).
std::vector<int> film_pictures_shown(const zt::fs::path& made, const std::vector<std::vector<uint8_t>>& film)
{
    std::vector<int> shown;
    for (const std::vector<uint8_t>& picture : small_pictures(made)) {
        int best = -1;
        int64_t least = std::numeric_limits<int64_t>::max();
        for (size_t k = 0; k < film.size(); ++k) {
            const int64_t sum = squared_difference(picture, film[k]);
            if (sum < least)
                least = sum, best = int(k);
        }
        shown.push_back(best);
    }
    return shown;
}

std::vector<int> counting(int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(i);
    return out;
}

// Telecines a film (pattern 2:3, top field first, Photo-JPEG) into `clip` as ffmpeg does, and
// checks that ffmpeg's own field matching gives the film back picture for picture.
void telecine(const zt::fs::path& film, const zt::fs::path& clip, size_t pictures)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(film) + " -vf telecine=first_field=top:pattern=23 -c:v mjpeg "
                      "-q:v 3 " + mf::q(clip)),
              0);
    const zt::fs::path matched = clip.parent_path() / ("matched-" + clip.stem().string() + ".mkv");
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(clip) + " -vf fieldmatch,decimate -c:v ffv1 " + mf::q(matched)), 0);
    const std::vector<std::vector<uint8_t>> pictures_of_film = small_pictures(film);
    ASSERT_EQ(pictures_of_film.size(), pictures);
    ASSERT_EQ(film_pictures_shown(matched, pictures_of_film), counting(int(pictures)));
}

}  // namespace

// Film pictures telecined by ffmpeg (48 into 60 frames) and run through the inverse telecine:
// at 23.976 and 24 frames a second the output shows film pictures 0, 1, 2 ..., each once, in order,
// as ffmpeg's fieldmatch and decimate give them; at 29.97 each of them, the fifth frame of
// every five repeating the one before. Either fallback; films of ffmpeg's colour bars and of
// GStreamer's small ball on black (96 pictures; a sparse measuring grid lost the ball and
// showed pictures 48 49 49 51 51 in place of 47 to 51). The pictures
// come out whole: the weave of the right fields, close to the film.
TEST_F(zentrel_run, inverse_telecine_gives_back_every_film_picture_in_order)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=24000/1001 -frames:v 48 -c:v ffv1 " +
                      mf::q(dir / "bars.mkv")),
              0);
    telecine(dir / "bars.mkv", dir / "bars.mov", 48);
    const bool ball = zt::have_program("gst-launch-1.0");
    if (ball) {
        ASSERT_EQ(zt::run("gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=96 ! "
                          "video/x-raw,width=160,height=120,framerate=24000/1001 ! videoconvert ! avenc_ffv1 ! "
                          "matroskamux ! filesink location=" + mf::q(dir / "ball.mkv")),
                  0);
        telecine(dir / "ball.mkv", dir / "ball.mov", 96);
    }

    // 24 -> 29.97 shows one film picture twice in every five frames: 0 0 1 2 3 4 4 5 6 7 8 8 ...
    std::vector<int> at_ntsc;
    for (int i = 0; i < 60; ++i)
        at_ntsc.push_back(i * 4 / 5);
    struct row {
        const char* name;
        const char* film;
        const char* rate;
        const char* fallback;
        std::vector<int> shown;
    };
    std::vector<row> rows = {
        {"Bars 23.976", "bars", "23.976", "even", counting(48)},
        {"Bars 24", "bars", "24", "blend", counting(48)},
        {"Bars 29.97", "bars", "29.97", "even", at_ntsc},
    };
    if (ball)
        rows.push_back({"Ball 23.976", "ball", "23.976", "blend", counting(96)});
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& r : rows) {
        zt::write_text(dir / "home" / "Zentrel Settings" / r.name,
                       zr::edited_setting({
                           {"<display_size active=\"True\"/>", "<display_size active=\"False\"/>"},
                           {"<deinterlace adaptive=\"False\" intelecine=\"even\" type=\"even\" active=\"False\"/>",
                            std::string("<deinterlace adaptive=\"False\" intelecine=\"") + r.fallback +
                                "\" type=\"intelecine\" active=\"True\"/>"},
                           {"<frame_rate long_frames=\"False\" value=\"15\" active=\"False\"/>",
                            std::string("<frame_rate long_frames=\"False\" value=\"") + r.rate + "\" active=\"True\"/>"},
                           // Stored uncompressed ('raw '): the pictures are the filter's own.
                           {"<codec manufacturer=\"1634758764\" type=\"1668704612\"/>",
                            "<codec manufacturer=\"1634758764\" type=\"1918990112\"/>"},
                       }));
        const std::string copy = "c" + std::to_string(items.size() + 1) + ".mov";
        zt::fs::copy_file(dir / (std::string(r.film) + ".mov"), dir / copy);
        items.emplace_back(copy, r.name);
    }
    zt::fs::create_directories(dir / "out");
    zt::write_text(dir / "jobs.ini", zr::batch_text(items));
    std::string err;
    ASSERT_EQ(run("text jobs.ini", &err), 0) << err;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const zt::fs::path film = dir / (std::string(rows[i].film) + ".mkv");
        const zt::fs::path made = dir / "out" / items[i].first;
        const std::vector<int> shown = film_pictures_shown(made, small_pictures(film));
        EXPECT_EQ(shown, rows[i].shown);
        if (shown != rows[i].shown || shown != counting(int(shown.size())))
            continue;
        // Each picture against the film picture it shows, at full size, in luma: the fields of
        // the right pictures, woven (a blend or a field's rows doubled measures below 30 dB).
        const std::vector<std::vector<uint8_t>> pictures = grey_pictures(made, 160, 120);
        const std::vector<std::vector<uint8_t>> originals = grey_pictures(film, 160, 120);
        ASSERT_EQ(pictures.size(), originals.size());
        for (size_t k = 0; k < pictures.size(); ++k) {
            const double mse = double(squared_difference(pictures[k], originals[k])) / (160.0 * 120.0);
            EXPECT_GT(mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0, 32.0) << "picture " << k;
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
