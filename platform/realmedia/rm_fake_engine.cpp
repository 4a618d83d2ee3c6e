/*
 * Stands in for the build engine by writing calls down as lines of text and giving back answers
 * the test has set. A line is a keyword and its arguments, split by spaces, so a test can compare
 * whole lines or pick them by prefix with calls_starting. Larger arguments, such as the clip and
 * the samples, are kept in fields instead of the text. The event and image-map pins exist for the
 * output while their mime types are both listed in pins and switched on through enable_mime_type.
 */
#include "platform/realmedia/rm_fake_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Taking 64 bits lets signed and unsigned 32-bit arguments through unchanged: a uint32_t of
// 4294967295 prints as that, not as -1.
std::string text_of(int64_t v) { return std::to_string(v); }

// %g drops trailing zeros and keeps six digits, so expected lines stay short: 225.0 gives "225"
// and 29.97 gives "29.97".
std::string fps_text(float f)
{
    char t[32];
    std::snprintf(t, sizeof t, "%g", double(f));
    return t;
}

}  // namespace

rm_fake_engine::rm_fake_engine()
{
    // All four pins are offered from the start, in the order pin_mime_type counts them. A test
    // drops entries to play an engine without them.
    pins = {rm_mime_audio, rm_mime_video, rm_mime_events, rm_mime_image_map};
}

std::vector<std::string> rm_fake_engine::calls_starting(const std::string& prefix) const
{
    std::vector<std::string> out;
    // A match must sit at the start of the line. The space matters in a prefix: "audio " finds the
    // samples but not "audio_format 44100 16 2".
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

bool rm_fake_engine::has_pin(const char* mime) const
{
    // Being offered is not enough: a pin counts after enable_mime_type has switched it on, and
    // stops counting once it is switched off.
    return std::find(pins.begin(), pins.end(), mime) != pins.end() &&
           std::find(enabled.begin(), enabled.end(), mime) != enabled.end();
}

int32_t rm_fake_engine::audio_codec(int32_t index, rm_codec_info* out)
{
    if (index < 0 || size_t(index) >= audio_codecs.size())
        return rm_no_more;
    *out = audio_codecs[size_t(index)];
    return rm_ok;
}

int32_t rm_fake_engine::video_codec(int32_t index, rm_codec_info* out)
{
    if (index < 0 || size_t(index) >= video_codecs.size())
        return rm_no_more;
    *out = video_codecs[size_t(index)];
    return rm_ok;
}

int32_t rm_fake_engine::set_generated_by(const std::string& text)
{
    calls.push_back("generated_by " + text);
    return rm_ok;
}

int32_t rm_fake_engine::set_clip_properties(const rm_clip_properties& c)
{
    // The line holds just the word "clip"; the properties themselves are read from this copy,
    // which the next call overwrites.
    clip = c;
    calls.push_back("clip");
    return rm_ok;
}

int32_t rm_fake_engine::pin_mime_type(int32_t index, std::string* mime)
{
    if (index < 0 || size_t(index) >= pins.size())
        return rm_no_more;
    *mime = pins[size_t(index)];
    return rm_ok;
}

int32_t rm_fake_engine::enable_mime_type(const char* mime, bool on)
{
    // Recorded for a mime type outside pins too, as in "enable audio/x-pn-realaudio 1"; the mime
    // type is not checked here.
    calls.push_back(std::string("enable ") + mime + (on ? " 1" : " 0"));
    auto at = std::find(enabled.begin(), enabled.end(), mime);
    // Switching on twice keeps one entry, so a single switch-off is enough to remove it.
    if (on && at == enabled.end())
        enabled.emplace_back(mime);
    if (!on && at != enabled.end())
        enabled.erase(at);
    return rm_ok;
}

int32_t rm_fake_engine::set_output_folder(const std::string& folder)
{
    calls.push_back("folder " + folder);
    return rm_ok;
}

int32_t rm_fake_engine::set_multi_rate(bool on)
{
    calls.push_back(std::string("multi_rate ") + (on ? "1" : "0"));
    return rm_ok;
}

rm_audience* rm_fake_engine::audience(int32_t index)
{
    // Points into the engine's own array, so what the output writes there shows in audiences
    // without a further call.
    return index >= 0 && index < rm_audience_count ? &audiences[index] : nullptr;
}

int32_t rm_fake_engine::apply_target_settings()
{
    std::string t = "apply";
    // Adds number and rate for each chosen audience: audiences 0 and 3 at 225 and 56 kbps give
    // "apply 0:225 3:56". The numbers index the array directly and must be 0 to 7.
    for (int32_t a : target.audiences)
        t += " " + text_of(a) + ":" + fps_text(audiences[a].kbps);
    calls.push_back(t);
    return rm_ok;
}

int32_t rm_fake_engine::set_audio_format(int32_t sample_rate, int32_t bits, int32_t channels)
{
    calls.push_back("audio_format " + text_of(sample_rate) + " " + text_of(bits) + " " + text_of(channels));
    return rm_ok;
}

int32_t rm_fake_engine::set_video_format(int32_t width, int32_t height, float max_fps)
{
    calls.push_back("video_format " + text_of(width) + " " + text_of(height) + " " + fps_text(max_fps));
    return rm_ok;
}

int32_t rm_fake_engine::audio_buffer_size(int32_t* bytes)
{
    *bytes = buffer_bytes;
    return rm_ok;
}

int32_t rm_fake_engine::set_two_pass_mode(int32_t mode)
{
    calls.push_back("two_pass " + text_of(mode));
    return rm_ok;
}

int32_t rm_fake_engine::prepare()
{
    calls.push_back("prepare");
    // The call is on record even when the test has set a refusal.
    return prepare_result;
}

int32_t rm_fake_engine::encode_audio(const rm_sample& s)
{
    // Bytes, milliseconds, flags: "audio 4096 250 2" is a 4096-byte sample at 250 ms flagged as
    // the last.
    calls.push_back("audio " + text_of(s.bytes) + " " + text_of(s.ms) + " " + text_of(s.flags));
    audio_samples.push_back(s);
    // The bytes are copied because the sample's pointer is the caller's and its buffer may be
    // reused after the call.
    audio_data.emplace_back(s.data, s.data + s.bytes);
    return rm_ok;
}

int32_t rm_fake_engine::encode_video(const rm_sample& s)
{
    calls.push_back("video " + text_of(s.bytes) + " " + text_of(s.ms) + " " + text_of(s.flags));
    video_samples.push_back(s);
    // Hands the sample's own bytes straight to the sink, with 0 for width and height, as nothing
    // is decoded. An empty sample is not shown.
    if (sink && s.data && s.bytes > 0)
        sink->preview(s.data, 0, 0);
    return rm_ok;
}

int32_t rm_fake_engine::after_frame() { return after_frame_result; }

int32_t rm_fake_engine::check_frame_time(uint32_t ms, bool* accepted)
{
    *accepted = frame_answer_ < frame_time_answers.size() ? bool(frame_time_answers[frame_answer_++]) : true;
    // Written after the answer is chosen, so the line carries it. With answers {true, false},
    // three calls end in 1, 0 and 1, the last by default.
    calls.push_back("check " + text_of(ms) + (*accepted ? " 1" : " 0"));
    return rm_ok;
}

int32_t rm_fake_engine::statistic(const std::string& name, int32_t* value)
{
    *value = bitrate;
    (void)name;
    return rm_ok;
}

int32_t rm_fake_engine::statistic_number(const std::string&) { return 0; }

int32_t rm_fake_engine::register_preview(rm_preview_sink* s, int32_t stream)
{
    sink = s;
    sink_stream = stream;
    calls.push_back("register_preview " + text_of(stream));
    return rm_ok;
}

int32_t rm_fake_engine::unregister_preview(rm_preview_sink* s)
{
    // A sink that is not the registered one leaves the registration alone, but the call is still
    // recorded.
    if (sink == s)
        sink = nullptr;
    calls.push_back("unregister_preview");
    return rm_ok;
}

rm_event_sample* rm_fake_engine::event_sample()
{
    // The engine is its own event sample, so the pointer lives as long as the engine and needs no
    // release.
    return has_pin(rm_mime_events) ? this : nullptr;
}

rm_image_map_sample* rm_fake_engine::image_map_sample()
{
    return has_pin(rm_mime_image_map) ? this : nullptr;
}

int32_t rm_fake_engine::encode_event()
{
    calls.push_back("event_encode");
    // The line is added before the pin is checked, so an attempt without the pin shows in calls as
    // well.
    return has_pin(rm_mime_events) ? rm_ok : rm_no_interface;
}

int32_t rm_fake_engine::encode_image_map()
{
    calls.push_back("map_encode");
    return has_pin(rm_mime_image_map) ? rm_ok : rm_no_interface;
}

int32_t rm_fake_engine::end_encoding()
{
    calls.push_back("end");
    return end_result;
}

int32_t rm_fake_engine::cancel_encoding()
{
    calls.push_back("cancel");
    return rm_ok;
}

int32_t rm_fake_engine::set_action(int32_t code, const std::string& text)
{
    calls.push_back("event_action " + text_of(code) + " " + text);
    return rm_ok;
}

int32_t rm_fake_engine::set_time_range(uint32_t start_ms, uint32_t end_ms)
{
    // The times are printed as signed, unlike those of the map: 0xFFFFFFFF reads "-1" here and
    // "4294967295" in map_time.
    calls.push_back("event_time " + text_of(int32_t(start_ms)) + " " + text_of(int32_t(end_ms)));
    return rm_ok;
}

uint32_t rm_fake_engine::create_map()
{
    calls.push_back("map_create");
    // The test's handle goes back as it is; a 0 there plays an engine that has no map to give.
    return map_handle;
}

int32_t rm_fake_engine::set_time_range(uint32_t, uint32_t start_ms, uint32_t end_ms)
{
    calls.push_back("map_time " + text_of(start_ms) + " " + text_of(end_ms));
    return rm_ok;
}

int32_t rm_fake_engine::set_map_rect(uint32_t, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    calls.push_back("map_rect " + text_of(left) + " " + text_of(top) + " " + text_of(right) + " " + text_of(bottom));
    return rm_ok;
}

int32_t rm_fake_engine::begin_area(uint32_t)
{
    // The map handle is left out of the area lines, so areas are told apart by the begin and
    // commit lines around them.
    calls.push_back("area_begin");
    return rm_ok;
}

int32_t rm_fake_engine::set_shape_type(uint32_t, int32_t type)
{
    calls.push_back("area_shape " + text_of(type));
    return rm_ok;
}

int32_t rm_fake_engine::add_coordinate(uint32_t, int32_t value)
{
    // One line for one number: a rectangle sent as four coordinates leaves four area_xy lines, in
    // order.
    calls.push_back("area_xy " + text_of(value));
    return rm_ok;
}

int32_t rm_fake_engine::set_area_time_range(uint32_t, uint32_t start_ms, uint32_t end_ms)
{
    calls.push_back("area_time " + text_of(start_ms) + " " + text_of(end_ms));
    return rm_ok;
}

int32_t rm_fake_engine::add_seek_action(uint32_t, uint32_t ms)
{
    calls.push_back("area_seek " + text_of(ms));
    return rm_ok;
}

int32_t rm_fake_engine::add_url_action(uint32_t, const std::string& url)
{
    calls.push_back("area_url " + url);
    return rm_ok;
}

int32_t rm_fake_engine::add_play_clip_action(uint32_t, const std::string& url)
{
    calls.push_back("area_play " + url);
    return rm_ok;
}

int32_t rm_fake_engine::set_status_text(uint32_t, const std::string& text)
{
    calls.push_back("area_status " + text);
    return rm_ok;
}

int32_t rm_fake_engine::commit_area(uint32_t)
{
    calls.push_back("area_commit");
    return rm_ok;
}
