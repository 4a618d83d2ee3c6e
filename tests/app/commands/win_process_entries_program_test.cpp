// Further settings given to a file through the real program: a batch text file's "setting1.1"
// reaches the selected entry as a second setting grouped with the first (the remote control's
// apply-settings path), and both alternates are encoded into files ffprobe and ffmpeg read.
#include "app/zentrel_run_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::zentrel_run;

namespace {

class grouped_settings_run : public zentrel_run {
protected:
    // Two Photo-JPEG settings that differ in the connection speed their alternate is for.
    void two_settings()
    {
        run("batch no-such.batch");
        const zt::fs::path settings = dir / "home" / "Zentrel Settings";
        std::string text = zt::read_text(settings / "Untitled");
        const auto replace = [&](std::string& in, const std::string& from, const std::string& to) {
            ASSERT_TRUE(contains(in, from)) << from;
            in.replace(in.find(from), from.size(), to);
        };
        replace(text, "type=\"1668704612\"", "type=\"1785750887\"");  // 'cvid' becomes 'jpeg'
        std::string first = text;
        std::string second = text;
        replace(first, "<connection speed=\"3\" active=\"False\"/>", "<connection speed=\"3\" active=\"True\"/>");
        replace(second, "<connection speed=\"3\" active=\"False\"/>", "<connection speed=\"4\" active=\"True\"/>");
        zt::write_text(settings / "Modem", first);
        zt::write_text(settings / "Isdn", second);
    }
};

}  // namespace

TEST_F(grouped_settings_run, a_second_setting_makes_a_grouped_alternate_that_is_encoded)
{
    two_settings();
    if (HasFatalFailure())
        return;
    movie("in.mov");
    zt::fs::create_directories(dir / "out");
    zt::write_text(dir / "jobs.ini", "[batch]\nname=jobs.batch\ndestination=out\n[files]\nfile1=in.mov\n"
                                     "setting1=Modem\nsetting1.1=Isdn\n");
    std::string err;
    ASSERT_EQ(run("text jobs.ini", &err), 0) << err;
    const std::vector<std::string> made = files_under(dir / "out");
    // The slower alternate is the master movie's own, beside the faster one.
    EXPECT_EQ(made, (std::vector<std::string>{"in/Local/in_ISDN.mov", "in/Local/in_MSTR.mov", "in/ReadMe.txt"}));
    for (const char* name : {"in_MSTR.mov", "in_ISDN.mov"}) {
        const zt::fs::path out = dir / "out" / "in" / "Local" / name;
        EXPECT_TRUE(contains(streams(out), "video,mjpeg") || contains(streams(out), "mjpeg,video")) << streams(out);
        EXPECT_TRUE(decodes_cleanly(out)) << name;
        std::string frames;
        zt::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                    zr::quoted(out.string()),
                &frames);
        EXPECT_EQ(std::atoi(frames.c_str()), 15) << name;
    }
}

}  // namespace TEST_FILE_NAMESPACE
