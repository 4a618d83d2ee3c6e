// The file mapper: extensions, the kind table, and the source class chosen for real files of
// every common kind.
#include "base/error_hook.h"
#include "framework/kx_source.h"
#include "framework/qt_file_source.h"
#include "framework/still_file_source.h"
#include "framework/qvr_win_file_mapper.h"
#include "platform/quicktime/movie_fixtures.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// The spec starts zeroed and the call's result is not looked at, so paths that name no existing
// file can be used too.
tb_fsspec spec_of(const std::string& path)
{
    tb_fsspec out{};
    tb_make_fsspec_path(path.c_str(), &out);
    return out;
}

// Kept at namespace scope because the counting hook is a lambda that captures nothing.
int g_reports = 0;

TEST(file_mapper_test, extensions_and_kinds)
{
    qvr_win_file_mapper mapper;
    struct row {
        const char* path;
        const char* extension;
        const char* kind;  // null: no row
    };
    // The extension keeps its case, while the kind lookup ignores it. Only the last dot of the
    // last path component counts, and a name without one, or with only a leading dot, yields the
    // whole path and finds no kind. Spaces and a plus sign may be part of an extension.
    const row rows[] = {
        {"/m/clip.MOV", ".MOV", "QuickTime"},
        {"/m/clip.mov", ".mov", "QuickTime"},
        {"/m/clip.Mov", ".Mov", "QuickTime"},
        {"/m/clip.mpg", ".mpg", nullptr},
        {"/m/archive.tar.avi", ".avi", "AVI"},
        {"/m/clip", "/m/clip", nullptr},
        {"/m/.mov", "/m/.mov", nullptr},
        {"/m.d/clip", "/m.d/clip", nullptr},
        {"/m/clip.mpeg + wav", ".mpeg + wav", "MPEG + WAV"},
        {"/m/clip.avi + wav", ".avi + wav", "AVI + WAV"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        const tb_fsspec s = spec_of(r.path);
        EXPECT_STREQ(mapper.get_extension(s).c_str(), r.extension);
        const file_kind* kind = mapper.find_kind_for_spec(s);
        if (r.kind) {
            // Must stop the test on failure, since the next line dereferences the pointer.
            ASSERT_NE(kind, nullptr);
            EXPECT_STREQ(kind->kind_name.c_str(), r.kind);
        } else {
            EXPECT_EQ(kind, nullptr);
        }
    }
    // An equal row is not stored twice. The removal below shows it: it drops only the first match,
    // so a stored duplicate with flag 0 would be found next instead of the row with flag 1.
    mapper.add_kind(file_kind{".mov", "QuickTime", 2, 0});  // equal to the first row
    mapper.add_kind(file_kind{".mov", "QuickTime", 2, 1});  // differs: appended, found later
    EXPECT_EQ(mapper.find_kind(".MOV")->flag, 0);
    mapper.remove_kind(".MoV");
    EXPECT_EQ(mapper.find_kind(".MOV")->flag, 1);
    for (uint8_t k : {0, 1, 2, 5, 6})
        EXPECT_TRUE(mapper.is_source_kind_supported(k));
    for (uint8_t k : {3, 4, 7})
        EXPECT_FALSE(mapper.is_source_kind_supported(k));
    EXPECT_EQ(mapper.get_default_kind(), 2);
}

// Movies and sounds of every container the QuickTime layer reads become QuickTime sources,
// pictures still image sources; AVI and WAVE files, whose DirectShow source lives above the
// framework, are refused with no source until that class installs itself.
TEST(file_mapper_test, real_files_of_every_kind)
{
    zt::temp_dir dir;
    enum made { quicktime, still, none };
    struct row {
        const char* name;
        std::string make;
        made kind;
    };
    // Both strings end in a space so that a row can append its codec options directly.
    const std::string video = "-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 ";
    const std::string sound = "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.5 ";
    const row rows[] = {
        {"a.mov", video + "-c:v mjpeg", quicktime},
        {"a.mp4", video + "-c:v mpeg4", quicktime},
        {"a.dv", "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.2 -pix_fmt yuv420p -c:v dvvideo", quicktime},
        {"a.mpg", "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.5 -c:v mpeg1video", quicktime},
        {"a.aiff", sound, quicktime},
        {"a.avi", video + "-c:v mjpeg", none},
        {"a.wav", sound, none},
        {"a.png", video + "-frames:v 1", still},
        {"a.jpg", video + "-frames:v 1", still},
        // A picture whatever its name says.
        {"picture.mov", video + "-frames:v 1 -c:v png -f image2", still},
    };
    qvr_win_file_mapper mapper;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const zt::fs::path path = dir / r.name;
        // Stops the test if ffmpeg cannot make the file, because the checks below need a real one.
        // The quotes keep a path with spaces in one piece.
        ASSERT_EQ(zt::run("ffmpeg -v error -y " + r.make + " '" + path.string() + "'"), 0);
        const tb_fsspec s = spec_of(path.string());
        // Asked of every file, so movies and sounds must be turned down as well as pictures
        // accepted.
        EXPECT_EQ(file_mapper_probe_still_image(s, 0), r.kind == still);
        std::unique_ptr<kx_source> source(mapper.make_source(s, 1));
        // A dynamic_cast of null gives null, so these checks also hold for refused files. Each
        // compares both ways: the right class must appear and the other must not.
        EXPECT_EQ(dynamic_cast<qt_file_source*>(source.get()) != nullptr, r.kind == quicktime);
        EXPECT_EQ(dynamic_cast<still_file_source*>(source.get()) != nullptr, r.kind == still);
        EXPECT_EQ(source == nullptr, r.kind == none);
    }
}

TEST(file_mapper_test, the_still_probe_reports_only_when_asked)
{
    // The counter is shared, so it is cleared before the hook is installed.
    g_reports = 0;
    error_hook_install([](int16_t, const char*) { ++g_reports; }, nullptr);
    const tb_fsspec missing = spec_of("/nonexistent/picture.png");
    // The answer is the same for both flag values; only the second call, with 1, may raise the
    // count.
    EXPECT_FALSE(file_mapper_probe_still_image(missing, 0));
    EXPECT_EQ(g_reports, 0);
    EXPECT_FALSE(file_mapper_probe_still_image(missing, 1));
    EXPECT_EQ(g_reports, 1);
    // The hook outlives this test unless it is removed. The checks above do not abort on failure,
    // so this line is still reached.
    error_hook_install(nullptr, nullptr);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
