/*
 * Checks the text an exception builds from its message, file and line, and how KX_THROW formats
 * its arguments and throws the type it is given. The lambda in the second test turns the handler
 * that catches each throw into a word, so the types can be compared as plain strings.
 */
#include "base/audio_exception.h"
#include "base/kx_exception.h"
#include "base/video_exception.h"
#include "base/xml_exception.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

TEST(kx_exception, get_text_appends_file_and_line)
{
    kx_exception e(-50, 0, "framerate_filter::init: Source frame duration unspecified.", "framerate_filter", 62);
    EXPECT_STREQ(e.get_text().c_str(),
                 "framerate_filter::init: Source frame duration unspecified. (File: framerate_filter, Line: 62)");

    // The separating space stays even when the message is empty, and the line number is printed as
    // a signed value.
    EXPECT_STREQ(kx_exception(-1, 0, "", "x", 0).get_text().c_str(), " (File: x, Line: 0)");
    EXPECT_STREQ(kx_exception(-1, 0, "m", "x", -7).get_text().c_str(), "m (File: x, Line: -7)");
}

TEST(kx_exception, families_are_caught_by_type)
{
    // Handlers are tried in order, so kx_exception comes last: it also catches video_exception, as
    // the block below shows, and would hide it if placed first. The std::string return type makes
    // the comparisons look at text, not pointers.
    auto family = [](auto thrower) -> std::string {
        try {
            thrower();
        } catch (const audio_exception&) {
            return "audio";
        } catch (const video_exception&) {
            return "video";
        } catch (const xml_exception&) {
            return "xml";
        } catch (const kx_exception&) {
            return "kx";
        }
        return "none";
    };
    EXPECT_EQ(family([] { KX_THROW(audio_exception, -108, "a", "a::b: %d", 1); }), "audio");
    EXPECT_EQ(family([] { KX_THROW(video_exception, -50, "v", "v::b: %s", "x"); }), "video");
    EXPECT_EQ(family([] { KX_THROW(xml_exception, -1, "x", "x::b:"); }), "xml");
    EXPECT_EQ(family([] { KX_THROW(kx_exception, -1, "k", "k::b:"); }), "kx");

    try {
        std::string long_value(5000, 'v');
        KX_THROW(video_exception, -50, "crop_filter", "crop_filter::init: bad %s", long_value.c_str());
    } catch (const kx_exception& e) {
        EXPECT_EQ(e.code, -50);
        EXPECT_EQ(e.subcode, 0);
        // The fixed part "crop_filter::init: bad " has 23 characters, so a 5000-character argument
        // must arrive without being cut.
        EXPECT_EQ(e.message.length(), 5000 + 23);
        EXPECT_STREQ(e.file.c_str(), "crop_filter");
    }
}

}  // namespace TEST_FILE_NAMESPACE
