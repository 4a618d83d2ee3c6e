// A QuickTime job through the real program whose source has a companion event stream with an
// open URL, a hotspot with a click action and a pause: the finished movie carries the URL and
// events sprite tracks beside its picture and sound, as ffprobe, ExifTool and GStreamer list
// them, and the URL track's first sample fires the link when it is reached.
#include "app/zentrel_run_fixture.h"
#include "platform/quicktime/qt_atoms.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cstring>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::zentrel_run;

TEST_F(zentrel_run, a_quicktime_job_with_wired_events_writes_the_sprite_tracks)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=160x120:rate=5", "6");
    zt::write_text(dir / "in.kxes",
                   "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                   "\t<open_url duration=\"0:0:2.000\" href=\"http://example.com/a\" time=\"0:0:1.000\"/>\r\n"
                   "\t<hotspot layer=\"-1\" stop=\"0:0:4.000\" time=\"0:0:2.000\" rectangle=\"10, 10, 60, 50\">\r\n"
                   "\t\t<open_url href=\"http://example.com/b\" time=\"0:0:2.000\"/>\r\n\t</hotspot>\r\n"
                   "\t<pause time=\"0:0:3.000\"/>\r\n</EventStream>\r\n");
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov Untitled -d out", &err), 0) << err;
    const zt::fs::path made = dir / "out" / "in.mov";
    EXPECT_EQ(mf::probe(made, "-show_entries stream=codec_type,codec_tag_string -of csv=p=0"),
              "video,cvid\naudio,ima4\ndata,sprt\ndata,sprt\n");
    std::string names;
    zt::run("exiftool -a -s -s -s -Track3:Track3Name -Track4:Track4Name -Track4:HandlerType " + mf::q(made), &names);
    EXPECT_EQ(names, "URL Track\nEvents Track\nUnknown (sprt)\nAlias Data\n");
    // GStreamer reads the movie whole; it leaves sprite tracks out of its list.
    std::string discovered;
    zt::run("gst-discoverer-1.0 " + mf::q(made) + " 2>&1", &discovered);
    EXPECT_TRUE(contains(discovered, "Done discovering")) << discovered;
    EXPECT_TRUE(contains(discovered, "video #1: Cinepak Video")) << discovered;
    EXPECT_TRUE(contains(discovered, "audio #2: Quicktime ADPCM")) << discovered;
    EXPECT_TRUE(contains(discovered, "Duration: 0:00:06.0")) << discovered;

    // The URL track's samples as containers: the link fires from the sample that starts at 1 s.
    const zt::fs::path url_samples = dir / "url.bin";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(made) + " -map 0:d:0 -c copy -f data " + mf::q(url_samples)), 0);
    EXPECT_EQ(mf::probe(made, "-select_streams d:0 -show_entries packet=pts_time,duration_time -of csv=p=0"),
              "0.000000,1.000000\n1.000000,2.000000\n");
    // The events track: the key sample to the hotspot's start, then its start, the pause (an
    // instant of 30 units) and what follows it up to the hotspot's end.
    EXPECT_EQ(mf::probe(made, "-select_streams d:1 -show_entries packet=pts_time,duration_time -of csv=p=0"),
              "0.000000,2.000000\n2.000000,1.000000\n3.000000,0.050000\n3.050000,0.950000\n");
    const std::vector<uint8_t> bytes = zt::read_file(url_samples);
    ASSERT_GT(bytes.size(), 12u + 20u);
    const uint32_t key_size = get_be32(&bytes[12]) + 12;
    ASSERT_LT(key_size, bytes.size());
    qt_atom_container second = tb_new_handle(int32_t(bytes.size() - key_size));
    std::memcpy(*second, &bytes[key_size], bytes.size() - key_size);
    ASSERT_EQ(qt_check_atom_container(second), 0);
    const qt_atom frame = qt_find_child_by_id(second, qt_atom_root, tb_fourcc("fram"), 1, nullptr);
    const qt_atom action = qt_find_child_by_index(second, frame, tb_fourcc("actn"), 1, nullptr);
    int32_t size = 0;
    uint8_t* data = nullptr;
    ASSERT_EQ(qt_get_atom_data(second, qt_find_child_by_id(second, action, tb_fourcc("parm"), 1, nullptr), &size, &data),
              0);
    EXPECT_EQ(std::string(data, data + size), "<http://example.com/a>");
    qt_dispose_atom_container(second);
}

}  // namespace TEST_FILE_NAMESPACE
