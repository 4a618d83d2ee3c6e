// Whole documents written byte for byte as stored in tests/fixtures/xml, checked by xmllint,
// and read back and written again unchanged.
#include "support/test_support.h"
#include "xml/xml_tag.h"
#include "xml/xom_conv_bs64.h"
#include "xml/xom_conv_fd.h"
#include "xml/xom_conv_str.h"
#include "xml/xom_make_conv.h"
#include "xml/xom_parser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Converted as one value: setting_map gives the whole struct a single converter, so the three
// channels share one color attribute.
struct colour {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// A small record shaped like a setting: named values, flags, fixed decimals, texts, a block.
struct setting {
    // Holds a number from the name table in setting_map, such as 1 for quicktime; the file stores
    // the name.
    unsigned char format;
    unsigned char keyframes_on;
    unsigned char crop_on;
    int16_t volume_db;
    int32_t frame_rate;
    int32_t fade_in;
    uint32_t codec_type;
    float gain;
    colour background;
    uint16_t bitrates[3];
    char file_suffix[32];
    char title[128];
    uint8_t subformat[32];
};

// Takes the offset from the converter, so an entry in the map states its member just once and the
// two cannot disagree.
xom_field value(xom_conv* conv)
{
    return xom_field(conv->get_offset(), conv);
}

// Ties key paths to members of setting, for writing and reading alike. In a key, '>' steps into a
// child element and a final '<' names an attribute. The lengths 32 and 128 repeat the array sizes
// in the struct and must change with them, and the struct must stay plain enough for offsetof.
xom_field_map setting_map()
{
    const xom_name_table<unsigned char> formats = {{"quicktime", 1}, {"avi", 9}, {"mpeg-1", 51}, {"wave", 203}};
    xom_field_map m;
    m["output>format>name<"] = value(xom_conv_enum<unsigned char>::create(offsetof(setting, format), formats));
    m["output>file_suffix>value<"] = value(new xom_conv_str(offsetof(setting, file_suffix), 32, 1));
    m["output>subformat>value<"] = value(new xom_conv_bs64(offsetof(setting, subformat), 32));
    m["video_encode>frame_rate>value<"] = value(new xom_conv_fd(offsetof(setting, frame_rate)));
    m["video_encode>keyframes>on<"] = value(xom_conv_bool<unsigned char>::create(offsetof(setting, keyframes_on), "True", "False"));
    m["video_encode>quicktime>codec>type<"] = value(xom_conv_generic<uint32_t>::create(offsetof(setting, codec_type)));
    // A list entry, so the key ends in '>' with no attribute name. It gives the offset of the
    // first element, the count, the distance between elements and the name of the repeated
    // element; the converter is made for the first element.
    m["video_encode>windows_media>bitrates>"] =
        xom_field(offsetof(setting, bitrates), 3, sizeof(uint16_t), "bitrate",
                  xom_conv_generic<uint16_t>::create(offsetof(setting, bitrates)));
    m["video_process>background>color<"] = value(xom_conv_generic<colour>::create(offsetof(setting, background)));
    m["video_process>crop>on<"] = value(xom_conv_bool<unsigned char>::create(offsetof(setting, crop_on), "True", "False"));
    m["video_process>fade_in>duration<"] = value(new xom_conv_fd(offsetof(setting, fade_in)));
    m["audio_process>volume>db<"] = value(xom_conv_generic<int16_t>::create(offsetof(setting, volume_db)));
    m["audio_process>volume>gain<"] = value(xom_conv_generic<float>::create(offsetof(setting, gain)));
    m["metadata>title>value<"] = value(new xom_conv_str(offsetof(setting, title), 128, 1));
    return m;
}

// The one source of expected values: build_settings writes this record and the read-back test
// compares with it. A changed value here also needs a changed settings.xml.
setting sample_setting()
{
    // Zeroing also clears the unused ends of the text arrays, which the copies below do not touch.
    setting s{};
    s.format = 1;
    s.keyframes_on = 1;
    s.crop_on = 0;
    s.volume_db = -6;
    s.frame_rate = 299700;
    s.fade_in = 15000;
    s.codec_type = 0x53565133;  // 'SVQ3'
    s.gain = 0.75f;
    s.background = {65535, 32768, 0};
    s.bitrates[0] = 28;
    s.bitrates[1] = 56;
    s.bitrates[2] = 300;
    std::strcpy(s.file_suffix, ".mov");
    // Holds a two-byte UTF-8 letter, both kinds of quotes, angle brackets and an ampersand. It is
    // written as an attribute value, so the writer has to escape what would break the markup.
    std::strcpy(s.title, "Caf\xc3\xa9 \"Night\" <cut> & 'more'");
    // The cast keeps the low eight bits: i = 23 gives 253, and i = 24 gives 264, stored as 8. The
    // block starts with a zero byte, so it cannot be handled as text.
    for (int i = 0; i < 32; ++i)
        s.subformat[i] = static_cast<uint8_t>(i * 11);
    return s;
}

void build_example(xml_tag& root)
{
    // The unnamed root stands for the document itself. Its attributes go into the XML declaration,
    // and its child becomes the outermost element.
    root.set_attribute("version", "1.0");
    xml_tag* settings = root.add_child("settings");
    xml_tag* output = settings->add_child("output");
    output->add_child("format")->set_attribute("name", "quicktime");
    output->add_child("label")->add_text("A & B");
    settings->add_comment(" c ");
    settings->add_child("data")->add_cdata("x\ty");
}

void build_settings(xml_tag& root)
{
    root.set_attribute("version", "1.0");
    setting s = sample_setting();
    xom_parser parser(setting_map());
    // The parser writes below the settings element, which is why the keys in setting_map start at
    // its children and do not mention settings.
    parser.write_object(root.add_child("settings"), &s, 1);
}

// Annotation-like elements whose texts hold line breaks, tabs, markup and "]]>".
void build_events(xml_tag& root)
{
    root.set_attribute("version", "1.0");
    xml_tag* stream = root.add_child("EventStream");
    stream->add_comment(" captions ");
    struct event {
        const char* kind;
        const char* time;
        const char* label;
        const char* text;
    };
    const event events[] = {
        {"text", "0:0:1.000", "plain", "One line"},
        {"text", "0:0:2.000", "lf", "Line one\nLine two"},
        {"text", "0:0:3.000", "crlf", "Line one\r\nLine two\r\n"},
        {"text", "0:0:4.000", "tab", "Column\tcolumn"},
        {"text", "0:0:5.000", "markup", "x < y & \"quoted\" 'single' > z"},
        {"text", "0:0:6.000", "terminator", "a ]]> b\nc]]>"},
        {"chapter", "0:1:0.000", "Caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve", "\xe2\x80\x9csmart\xe2\x80\x9d"},
        {"marker", "0:1:30.000", "", ""},
    };
    // A text with a tab or line break is stored by set_path as CDATA, the others as plain text.
    // The terminator event has both a line break and "]]>", which XML does not allow inside a
    // CDATA section, so the writer cannot copy it through as it stands.
    for (const event& e : events) {
        xml_tag* tag = stream->add_child(e.kind);
        tag->set_path("time<", e.time);
        // An empty string means leave it out. Calling set_path with an empty value would still
        // create an attribute or an empty text item, so the marker event gets its time and nothing
        // else.
        if (*e.label)
            tag->set_path("label<", e.label);
        if (*e.text)
            tag->set_path("&", e.text);
    }
}

// Pairs a stored file with the function that builds the same tree. Three tests loop over the
// table, so a new entry with its fixture is compared, checked by xmllint and sent through a round
// trip.
struct golden {
    const char* file;
    std::function<void(xml_tag&)> build;
};

const golden goldens[] = {
    {"xml/example.xml", build_example},
    {"xml/settings.xml", build_settings},
    {"xml/events.xml", build_events},
};

std::string written(const xml_tag& root)
{
    kx_string text;
    root.to_text(text);
    // Copies by length, not up to the first NUL, so a stray NUL in the output would show up as a
    // difference.
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

}  // namespace

TEST(xml_golden, written_documents_equal_the_golden_files)
{
    for (const golden& g : goldens) {
        xml_tag root("", nullptr);
        g.build(root);
        std::string text = written(root);
        std::string expected = zt::read_text(zt::fixture(g.file));
        if (text != expected) {
            // Kept beside the test program (in the build folder) for comparison.
            zt::fs::path actual = zt::bin_dir() / (zt::fs::path(g.file).filename().string() + ".actual");
            zt::write_text(actual, text);
            // Records the failure without leaving the loop, so one differing document does not
            // hide the state of the others.
            ADD_FAILURE() << g.file << " differs; written text kept in " << actual;
        }
    }
}

TEST(xml_golden, golden_files_are_well_formed_for_xmllint)
{
    if (!zt::have_program("xmllint"))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    for (const golden& g : goldens) {
        std::string out;
        // The quotes keep a path with spaces in one piece, and 2>&1 brings xmllint's messages,
        // which go to the error stream, into the text shown on failure.
        std::string command = "xmllint --noout '" + zt::fixture(g.file).string() + "' 2>&1";
        EXPECT_EQ(zt::run(command, &out), 0) << g.file << ": " << out;
    }
}

// No builder takes part here: the stored bytes are parsed and written, so whatever the parser
// drops or the writer lays out differently breaks the equality.
TEST(xml_golden, parse_then_write_gives_the_same_bytes)
{
    for (const golden& g : goldens) {
        std::string expected = zt::read_text(zt::fixture(g.file));
        xml_tag root("", nullptr);
        root.parse(expected.data(), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(written(root), expected) << g.file;
    }
}

TEST(xml_golden, a_setting_reads_back_from_its_golden_file)
{
    std::string text = zt::read_text(zt::fixture("xml/settings.xml"));
    xml_tag root("", nullptr);
    root.parse(text.c_str(), static_cast<int32_t>(text.size()));
    // Stops the test before the result of find_child is handed to the reader below.
    ASSERT_TRUE(root.has_path("settings>"));
    // Starts at zero, so a member the reader misses stays 0 and fails against a non-zero sample
    // value.
    setting s{};
    xom_parser parser(setting_map());
    parser.read_object(root.find_child("settings"), &s, kx_string());
    setting want = sample_setting();
    EXPECT_EQ(s.format, want.format);
    EXPECT_EQ(s.keyframes_on, 1);
    EXPECT_EQ(s.crop_on, 0);
    EXPECT_EQ(s.volume_db, -6);
    EXPECT_EQ(s.frame_rate, 299700);
    EXPECT_EQ(s.fade_in, 15000);
    EXPECT_EQ(s.codec_type, want.codec_type);
    // 0.75 is exact in binary, so the float can be compared for equality after its trip through
    // text.
    EXPECT_EQ(s.gain, 0.75f);
    EXPECT_EQ(s.background.green, 32768);
    EXPECT_EQ(s.bitrates[2], 300);
    EXPECT_STREQ(s.file_suffix, ".mov");
    EXPECT_STREQ(s.title, want.title);
    // Compares all 32 bytes; a string comparison would end at the zero in the first one.
    EXPECT_EQ(std::memcmp(s.subformat, want.subformat, 32), 0);
}

// Compares the parsed file with a tree built in memory and never written, so a line break or "]]>"
// changed on the way through the file is noticed.
TEST(xml_golden, event_texts_read_back_unchanged)
{
    std::string text = zt::read_text(zt::fixture("xml/events.xml"));
    xml_tag root("", nullptr);
    root.parse(text.c_str(), static_cast<int32_t>(text.size()));
    xml_tag built("", nullptr);
    build_events(built);
    xml_tag* a = root.find_child("EventStream");
    xml_tag* b = built.find_child("EventStream");
    ASSERT_NE(a, nullptr);
    // Equal counts are required before the loop, which uses one index for both trees.
    ASSERT_EQ(a->child_count(), b->child_count());
    for (uint32_t i = 0; i < a->child_count(); ++i) {
        xml_tag* x = a->get_child(static_cast<int32_t>(i));
        xml_tag* y = b->get_child(static_cast<int32_t>(i));
        ASSERT_EQ(x->text_count(), y->text_count());
        // The marker event has no text item to fetch. The check above has already shown that the
        // other tree has the same number.
        if (x->text_count()) {
            EXPECT_STREQ(x->get_text(0)->get_value().c_str(), y->get_text(0)->get_value().c_str());
        }
        EXPECT_STREQ(x->find_attribute("time")->get_value().c_str(), y->find_attribute("time")->get_value().c_str());
    }
}

}  // namespace TEST_FILE_NAMESPACE
