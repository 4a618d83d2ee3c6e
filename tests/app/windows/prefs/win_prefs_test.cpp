#include "app/windows/prefs/win_prefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// A record of recognisable bytes, so a field written where it does not belong shows.
prefs_rec patterned_record()
{
    prefs_rec r{};
    for (size_t i = 0; i < prefs_size; ++i)
        r.bytes[i] = uint8_t(i * 7 + 3);
    r.set_u8(prefs_at_rate_units, 2);
    r.set_u8(prefs_at_chime, 1);
    r.set_u8(prefs_at_append_setting, 0);
    r.set_u8(prefs_at_auto_connect, 0);
    r.set_u8(prefs_at_source_format, 2);
    r.set_u8(prefs_at_auto_detect, 1);
    r.set_u8(prefs_at_decode_method, 1);
    r.set_text(prefs_at_qt_server, prefs_server_size, "rtsp://");
    r.set_text(prefs_at_real_server, prefs_server_size, "rtsp://");
    r.set_text(prefs_at_wm_server, prefs_server_size, "mms://");
    return r;
}

// The offsets a field of the dialog occupies, and the two multi-rate values it resets.
bool dialog_owns(size_t at)
{
    for (size_t one : {prefs_at_rate_units, prefs_at_chime, prefs_at_append_setting, prefs_at_auto_connect,
                       prefs_at_source_format, prefs_at_auto_detect, prefs_at_decode_method})
        if (at == one)
            return true;
    for (size_t two : {prefs_at_multirate_682, prefs_at_multirate_text_size})
        if (at == two || at == two + 1)
            return true;
    for (size_t server : {prefs_at_qt_server, prefs_at_real_server, prefs_at_wm_server})
        if (at >= server && at < server + prefs_server_size)
            return true;
    return false;
}

}  // namespace

// Each field of the dialog edits its own preference and nothing else: an edit of one value
// changes that field of the record, the rest of the 4,540 bytes stay as they were.
TEST(win_prefs, each_field_edits_its_own_preference_and_no_other_byte)
{
    const struct {
        const char* field;
        std::function<void(win_prefs_values&)> edit;
        std::function<void(const prefs_rec&)> check;
    } cases[] = {
        {"rate units", [](win_prefs_values& v) { v.rate_units = 1; },
         [](const prefs_rec& r) { EXPECT_EQ(r.u8(prefs_at_rate_units), 1); }},
        {"chime", [](win_prefs_values& v) { v.chime = false; },
         [](const prefs_rec& r) { EXPECT_EQ(r.u8(prefs_at_chime), 0); }},
        {"append setting", [](win_prefs_values& v) { v.append_setting = true; },
         [](const prefs_rec& r) { EXPECT_EQ(r.u8(prefs_at_append_setting), 1); }},
        {"companion sound", [](win_prefs_values& v) { v.auto_connect = true; },
         [](const prefs_rec& r) { EXPECT_EQ(r.u8(prefs_at_auto_connect), 1); }},
        {"source format", [](win_prefs_values& v) { v.source_format = 4; },
         [](const prefs_rec& r) { EXPECT_EQ(r.u8(prefs_at_source_format), 4); }},
        {"auto-detect", [](win_prefs_values& v) { v.auto_detect = false; },
         [](const prefs_rec& r) { EXPECT_EQ(r.u8(prefs_at_auto_detect), 0); }},
        // The dialog counts the method from 2; the record from 1.
        {"decoding method", [](win_prefs_values& v) { v.decode_method_plus_1 = 5; },
         [](const prefs_rec& r) { EXPECT_EQ(r.u8(prefs_at_decode_method), win_prefs_decode_fast_half); }},
        {"QuickTime server", [](win_prefs_values& v) { v.qt_server = "rtsp://qt.example"; },
         [](const prefs_rec& r) { EXPECT_STREQ(r.text(prefs_at_qt_server), "rtsp://qt.example/"); }},
        {"RealServer", [](win_prefs_values& v) { v.real_server = "rtsp://real.example/live/"; },
         [](const prefs_rec& r) { EXPECT_STREQ(r.text(prefs_at_real_server), "rtsp://real.example/live/"); }},
        {"Windows Media server", [](win_prefs_values& v) { v.wm_server = "mms://wm.example"; },
         [](const prefs_rec& r) { EXPECT_STREQ(r.text(prefs_at_wm_server), "mms://wm.example/"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const prefs_rec before = patterned_record();
        win_prefs_values values = win_prefs_fill(before);
        c.edit(values);
        ASSERT_EQ(win_prefs_check(values), 0);
        prefs_rec after = before;
        win_prefs_store(values, &after);
        c.check(after);
        for (size_t i = 0; i < prefs_size; ++i) {
            if (!dialog_owns(i)) {
                ASSERT_EQ(after.bytes[i], before.bytes[i]) << "byte " << i;
            }
        }
        EXPECT_EQ(after.i16(prefs_at_multirate_682), 0);
        EXPECT_EQ(after.i16(prefs_at_multirate_text_size), 12);
    }
}

// What the record holds comes into the dialog as it is; values the dialog has no entry for
// are stored as the nearest sound ones.
TEST(win_prefs, the_dialog_shows_the_record_and_mends_values_it_has_no_entry_for)
{
    prefs_rec r = patterned_record();
    r.set_u8(prefs_at_source_format, 9);
    r.set_u8(prefs_at_decode_method, 3);
    win_prefs_values v = win_prefs_fill(r);
    EXPECT_EQ(v.source_format, 0);
    EXPECT_EQ(v.decode_method_plus_1, 4);
    EXPECT_EQ(v.rate_units, 2);
    EXPECT_TRUE(v.chime);
    EXPECT_EQ(v.qt_server, "rtsp://");
    EXPECT_EQ(v.wm_server, "mms://");
    win_prefs_store(v, &r);
    EXPECT_EQ(r.u8(prefs_at_source_format), 1);
    EXPECT_EQ(r.u8(prefs_at_decode_method), 3);
}

// A server field of a damaged file that fills its 1,024 bytes without a terminator is read
// up to its end, never past it; an address with no room left for its "/" is refused, naming
// the field, rather than cut into another address.
TEST(win_prefs, server_paths_stay_inside_their_field)
{
    prefs_rec r = patterned_record();
    std::memset(r.bytes + prefs_at_real_server, 'a', prefs_server_size);
    const win_prefs_values v = win_prefs_fill(r);
    EXPECT_EQ(v.real_server.size(), prefs_server_size);
    EXPECT_EQ(win_prefs_check(v), 1026);

    win_prefs_values edited = win_prefs_fill(patterned_record());
    edited.wm_server = std::string(prefs_server_size - 2, 'w');
    EXPECT_EQ(win_prefs_check(edited), 0);
    edited.wm_server += 'w';
    EXPECT_EQ(win_prefs_check(edited), 1027);
    edited.wm_server = std::string(prefs_server_size - 2, 'w') + "/";
    EXPECT_EQ(win_prefs_check(edited), 0);
    edited.qt_server = std::string(5000, 'q');
    EXPECT_EQ(win_prefs_check(edited), 1025);
}

}  // namespace TEST_FILE_NAMESPACE
