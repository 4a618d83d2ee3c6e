// Through the whole program: the size an output states is the size of the frames it holds.
// With the setting's image-size option off the frames keep the source's own size, and the
// QuickTime track header, its display matrix and the AVI codecs' size checks all follow them;
// the still exports encode every size the program makes and name the limit beyond it.
#include "app/zentrel_run_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::zentrel_run;

namespace {

const std::pair<std::string, std::string> image_size_off{"<display_size active=\"True\"/>",
                                                         "<display_size active=\"False\"/>"};

std::string fourcc_number(const char (&code)[5], bool first_byte_high)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(code[i])) << (first_byte_high ? 24 - 8 * i : 8 * i);
    return std::to_string(value);
}

// Pictures ffmpeg makes itself: `frames` of testsrc2 at `size`, Photo-JPEG, no sound.
zt::fs::path source(const zt::fs::path& dir, const std::string& name, const std::string& size, int frames)
{
    const zt::fs::path path = dir / name;
    EXPECT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=15 -frames:v " +
                      std::to_string(frames) + " -c:v mjpeg -q:v 3 " + mf::q(path)),
              0);
    return path;
}

// The mean PSNR of a file's pictures against the source's, both decoded by ffmpeg.
double psnr_against(const zt::fs::path& made, const zt::fs::path& original)
{
    std::string out;
    zt::run("ffmpeg -i " + mf::q(made) + " -i " + mf::q(original) +
                " -lavfi '[0:v]format=yuv444p[a];[1:v]format=yuv444p[b];[a][b]psnr' -f null - 2>&1",
            &out);
    const size_t at = out.find("average:");
    return at == std::string::npos ? 0.0 : std::stod(out.substr(at + 8));
}

}  // namespace

// The QuickTime track header (as exiftool reads it), the frames (as ffprobe reads them) and the
// movie's matrix: with the image-size option off, a 160 x 120 source under a setting that
// stores 320 x 240 gives a 160 x 120 track shown at its own size; with the option on, the
// stored size at the display size the setting asks for. The program reads its own output
// back at the frames' size.
TEST_F(zentrel_run, a_quicktime_track_states_the_size_of_its_frames)
{
    source(dir.path(), "in.mov", "160x120", 5);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        const char* header;  // the track header's width and height
        const char* matrix;  // the movie's, then the track's
    } rows[] = {
        {"Own Size", {image_size_off}, "160\n120\n", "QuickTime 1 0 0 0 1 0 0 0 1\nTrack1 1 0 0 0 1 0 0 0 1\n"},
        {"Twice", {{"display_at=\"100\" height=\"240\" width=\"320\"", "display_at=\"200\" height=\"240\" width=\"320\""},
                   {"<image_size height=\"240\" scale_quality=\"accurate\" width=\"320\"",
                    "<image_size height=\"72\" scale_quality=\"accurate\" width=\"96\""}},
         "96\n72\n", "QuickTime 2 0 0 0 2 0 0 0 1\nTrack1 1 0 0 0 1 0 0 0 1\n"},
    };
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zt::write_text(dir / "home" / "Zentrel Settings" / r.name, zr::edited_setting(r.edits));
        const zt::fs::path out = dir / r.name;
        zt::fs::create_directories(out);
        std::string err;
        ASSERT_EQ(run(std::string("file in.mov '") + r.name + "' -d " + mf::q(out), &err), 0) << err;
        const zt::fs::path made = out / "in.mov";
        std::string header, matrix;
        zt::run("exiftool -s -s -s -ImageWidth -ImageHeight " + mf::q(made), &header);
        zt::run("exiftool -a -s -s -s -G1 -MatrixStructure " + mf::q(made), &matrix);
        EXPECT_EQ(header, r.header);
        EXPECT_EQ(matrix, r.matrix);
        EXPECT_EQ(mf::stream_value(made, "v:0", "width") + "\n" + mf::stream_value(made, "v:0", "height") + "\n",
                  r.header);
    }
    // The program's own reading of its output, through the same option: the frames' size again.
    zt::fs::create_directories(dir / "again");
    std::string err;
    ASSERT_EQ(run("file " + mf::q(dir / "Own Size" / "in.mov") + " 'Own Size' -d again", &err), 0) << err;
    std::string header;
    zt::run("exiftool -s -s -s -ImageWidth -ImageHeight " + mf::q(dir / "again" / "in.mov"), &header);
    EXPECT_EQ(header, "160\n120\n");
}

// With the image-size option off, each AVI codec that takes the source's size when it is set
// explicitly takes it from the source too: Cinepak, MPEG-4 v2 and v3 and Video 1 at 160 x 120
// and 128 x 96, each frame close to the source's.
TEST_F(zentrel_run, avi_codecs_take_the_source_size_with_the_image_size_option_off)
{
    const struct {
        const char code[5];
        const char* codec;
        double floor_db;  // Video 1 keeps 15 bits a pixel in 4 x 4 blocks of two colours
    } codecs[] = {
        {"cvid", "cinepak", 22.0}, {"MP42", "msmpeg4v2", 25.0}, {"MP43", "msmpeg4v3", 25.0}, {"MSVC", "msvideo1", 18.0},
    };
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    std::vector<std::pair<std::string, std::string>> items;
    struct job {
        std::string size;
        const char* codec;
        double floor_db;
    };
    std::vector<job> jobs;
    for (const char* size : {"160x120", "128x96"}) {
        for (const auto& c : codecs) {
            const std::string name = std::string(c.code) + "-" + size;
            source(dir.path(), name + ".mov", size, 8);
            zt::write_text(dir / "home" / "Zentrel Settings" / name,
                           zr::edited_setting({image_size_off,
                                               {"<format name=\"quicktime\"/>", "<format name=\"avi\"/>"},
                                               {"<avi codec=\"1684633187\"/>",
                                                "<avi codec=\"" + fourcc_number(c.code, false) + "\"/>"},
                                               {"<file_suffix value=\".mov\"", "<file_suffix value=\".avi\""}}));
            items.emplace_back(name + ".mov", name);
            jobs.push_back({size, c.codec, c.floor_db});
        }
    }
    zt::fs::create_directories(dir / "out");
    zt::write_text(dir / "jobs.ini", zr::batch_text(items));
    std::string err;
    EXPECT_EQ(run("text jobs.ini", &err), 0) << err;
    EXPECT_FALSE(contains(err, "outside the sizes")) << err;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [file, name] = items[i];
        const job& j = jobs[i];
        SCOPED_TRACE(name);
        const zt::fs::path made = dir / "out" / zt::fs::path(file).replace_extension(".avi");
        std::string stream;
        zt::run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,nb_frames -of csv=p=0 " +
                    mf::q(made),
                &stream);
        std::string expected = std::string(j.codec) + "," + j.size + ",8\n";
        expected[expected.find('x')] = ',';
        EXPECT_EQ(stream, expected);
        EXPECT_GT(psnr_against(made, dir / file), j.floor_db);
    }
}

// A 4096 x 4096 picture, the largest the program makes, exports as BMP with every pixel of
// the source's; a side beyond it is refused with the limit named, exit 1, and nothing written.
TEST_F(zentrel_run, bmp_export_takes_the_largest_picture_and_names_the_limit_beyond_it)
{
    const zt::fs::path largest = source(dir.path(), "largest.mov", "4096x4096", 1);
    source(dir.path(), "wider.mov", "4112x4096", 1);
    zt::fs::create_directories(dir / "out");
    std::string err;
    ASSERT_EQ(run("file largest.mov BMP -d out", &err), 0) << err;
    std::string stream;
    zt::run("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                mf::q(dir / "out" / "largest.bmp"),
            &stream);
    EXPECT_EQ(stream, "bmp,4096,4096\n");
    EXPECT_GT(psnr_against(dir / "out" / "largest.bmp", largest), 40.0);

    zt::fs::create_directories(dir / "refused");
    EXPECT_EQ(run("file wider.mov BMP -d refused", &err), 1);
    EXPECT_TRUE(contains(err, "4096 pixels a side at most")) << err;
    EXPECT_FALSE(contains(err, "error -50")) << err;
    EXPECT_TRUE(files_under(dir / "refused").empty());
}

}  // namespace TEST_FILE_NAMESPACE
