// The whole program writing "asf" files from its command line: the event table's links and
// movie replacements become the file's script commands, its captions the SAMI page.
#include "app/zentrel_run_fixture.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using zr::contains;
using zr::zentrel_run;

namespace {

// One target rate of MPEG-4 v3 at 176 x 144.
settings_record asf_setting()
{
    return zr::asf_setting("MP43", 200, 176, 144);
}

struct script_command {
    uint32_t time_ms;
    std::string type;
    std::string text;
    bool operator==(const script_command&) const = default;
};

uint16_t le16(const std::vector<uint8_t>& b, size_t at)
{
    return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0;
}

// UTF-16 of plain ASCII texts.
std::string narrow(const std::vector<uint8_t>& b, size_t at, size_t chars)
{
    std::string out;
    for (size_t i = 0; i < chars && at + 2 * i + 1 < b.size(); ++i)
        out += char(b[at + 2 * i]);
    return out;
}

// The script command object of the file's header, read field by field.
std::vector<script_command> script_commands(const zt::fs::path& file)
{
    const std::vector<uint8_t> b = zt::read_file(file);
    const uint8_t guid[16] = {0x30, 0x1A, 0xFB, 0x1E, 0x62, 0x0B, 0xD0, 0x11,
                              0xA3, 0x9B, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
    std::vector<script_command> out;
    const auto found = std::search(b.begin(), b.end(), guid, guid + 16);
    if (found == b.end())
        return out;
    size_t at = size_t(found - b.begin()) + 24 + 16;
    const uint16_t commands = le16(b, at), types = le16(b, at + 2);
    at += 4;
    std::vector<std::string> type_names;
    for (uint16_t t = 0; t < types; ++t) {
        const uint16_t n = le16(b, at);
        type_names.push_back(narrow(b, at + 2, n));
        at += 2 + 2 * size_t(n);
    }
    for (uint16_t c = 0; c < commands && at + 8 <= b.size(); ++c) {
        const uint32_t time = uint32_t(le16(b, at) | le16(b, at + 2) << 16);
        const uint16_t type = le16(b, at + 4), n = le16(b, at + 6);
        out.push_back({time, type < type_names.size() ? type_names[type] : "?", narrow(b, at + 8, n)});
        at += 8 + 2 * size_t(n);
    }
    return out;
}

// The file's preroll in milliseconds, from its file properties object.
uint32_t preroll_ms(const zt::fs::path& file)
{
    const std::vector<uint8_t> b = zt::read_file(file);
    const uint8_t guid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const auto found = std::search(b.begin(), b.end(), guid, guid + 16);
    if (found == b.end())
        return 0;
    const size_t at = size_t(found - b.begin()) + 24 + 16 + 8 + 8 + 8 + 8 + 8;
    return uint32_t(le16(b, at) | le16(b, at + 2) << 16);
}

}  // namespace

// Links and movie replacements of the source's event-stream file, read into the event table
// when the source opens, become "URL" commands of the ASF file at their times from the in
// point plus the preroll, in table order; other events and events outside the item are not
// commands. Its caption gives the page that plays the file with a SAMI caption file.
TEST_F(zentrel_run, an_asf_job_writes_the_event_tables_links_as_script_commands)
{
    mf::make_movie(dir, "in.mov", "-c:v mjpeg -q:v 4 -c:a pcm_s16le -ac 1", "testsrc=size=176x144:rate=15", "3",
                   44100);
    zt::write_text(dir / "in.kxes",
                   "<?xml version=\"1.0\"?>\r\n<EventStream>\r\n"
                   "\t<open_url time=\"0:0:0.500\" href=\"page.html\" target=\"main\"/>\r\n"
                   "\t<chapter time=\"0:0:0.700\">Start</chapter>\r\n"
                   "\t<open_url time=\"0:0:1.000\" href=\"http://example.org/a?b=1\"/>\r\n"
                   "\t<replace_movie time=\"0:0:2.250\" href=\"next.asf\"/>\r\n"
                   "\t<display_text time=\"0:0:2.000\" duration=\"0:0:0.500\">Hello &lt;b&gt;</display_text>\r\n"
                   "\t<open_url time=\"0:0:9.000\" href=\"late.html\"/>\r\n"
                   "</EventStream>\r\n");
    zt::fs::create_directories(dir / "home" / "Zentrel Settings");
    zt::write_text(dir / "home" / "Zentrel Settings" / "ASF Links", document_text(asf_setting()));
    zt::fs::create_directory(dir / "out");
    std::string err;
    ASSERT_EQ(run("file in.mov 'ASF Links' -d out", &err), 0) << err;
    const zt::fs::path made = dir / "out" / "in.asf";
    ASSERT_TRUE(zt::fs::exists(made)) << err;
    EXPECT_EQ(streams(made), "wmav2,audio\nmsmpeg4v3,video\n");
    EXPECT_TRUE(decodes_cleanly(made));
    const uint32_t preroll = preroll_ms(made);
    EXPECT_GT(preroll, 0u);
    const std::vector<script_command> expected{
        {500 + preroll, "URL", "page.html&&main"},
        {1000 + preroll, "URL", "http://example.org/a?b=1"},
        {2250 + preroll, "URL", "next.asf"},
    };
    EXPECT_EQ(script_commands(made), expected);
    // The caption makes the page that plays the file with its SAMI captions.
    const std::string page = zt::read_text(dir / "out" / "in.html");
    EXPECT_TRUE(contains(page, "<PARAM name=\"SAMIFileName\" value=\"in.smi\">")) << page;
    EXPECT_TRUE(contains(page, "<PARAM name=\"FileName\" value=\"in.asf\">")) << page;
    EXPECT_TRUE(contains(page, "width=\"176\" height=\"144\"")) << page;
    EXPECT_TRUE(contains(page, "http://activex.microsoft.com/activex/controls/")) << page;
    const std::string captions = zt::read_text(dir / "out" / "in.smi");
    EXPECT_TRUE(contains(captions, "<SYNC Start=2000>\r\n\t<P Class=ENUSCC>Hello <b>\r\n</BODY>")) << captions;
}

}  // namespace TEST_FILE_NAMESPACE
