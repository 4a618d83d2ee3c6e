// The stored settings of the gate, dynamic range, high-pass, notch, noise-removal and reverb
// stages: their exact bytes, reading them back, and streams that fail.
#include "audio/clamp_tfilter.h"
#include "audio/colornoise_filter.h"
#include "audio/dyn_range_tfilter.h"
#include "audio/fft_filter.h"
#include "audio/highbp_filter.h"
#include "audio/notch_filter.h"
#include "audio/reverb_tfilter.h"
#include "base/audio_exception.h"
#include "memory_track.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// The loop variable is unsigned because a negative char would be widened with its sign and print
// as ffffffe8 instead of e8, which does not fit the two digits and terminator held in the buffer.
std::string hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// One filter with one set of values. The filter is made through a function because the test needs
// two separate ones per row, one to write the settings and one to read them back.
struct stored_row {
    const char* name;
    // A new filter over the time track or the spectrum track, at its defaults.
    std::function<all_audio*(time_audio&, freq_audio&)> make;
    std::function<void(audio_config&)> set;  // the values stored
    const char* bytes;                       // in hex
    const char* write_message;
    const char* read_message;
};

// Lets a row change its own config type through the common base. Only config_type has to be named,
// the lambda's type being deduced; if the filter returns another type of config, the reference
// cast throws std::bad_cast rather than touching the wrong fields.
template <typename config_type, typename change_fn>
std::function<void(audio_config&)> setting(change_fn change)
{
    return [change](audio_config& c) { change(dynamic_cast<config_type&>(c)); };
}

// Passes only if the work throws an audio_exception with this code, subcode and exact message.
// Work that returns normally is recorded as a failure, and an exception of another type is not
// caught here.
void expect_stream_error(const std::function<void()>& work, const char* message)
{
    try {
        work();
        ADD_FAILURE() << "no error: " << message;
    } catch (const audio_exception& e) {
        EXPECT_EQ(e.code, -36);
        EXPECT_EQ(e.subcode, 0);
        EXPECT_STREQ(e.message.c_str(), message);
    }
}

TEST(audio_configs, stored_bytes_read_back_and_failed_streams)
{
    // These two bring makers that need just one of the tracks to the common signature. They take a
    // plain function pointer, which is why the lambdas in the rows carry a unary plus: without it,
    // auto* could not be deduced from a lambda.
    auto time_filter = [](auto* made) { return [made](time_audio& t, freq_audio&) -> all_audio* { return made(t); }; };
    auto spectrum_filter = [](auto* made) { return [made](time_audio&, freq_audio& f) -> all_audio* { return made(f); }; };
    const stored_row rows[] = {
        {"gate, defaults", time_filter(+[](time_audio& t) -> all_audio* { return new clamp_tfilter(&t); }),
         [](audio_config&) {}, "0a00640000000a000000", "clamp_tfilter::config::write: write fail",
         "clamp_tfilter::config::read: read error"},
        {"gate, the chain's defaults",
         time_filter(+[](time_audio& t) -> all_audio* { return new clamp_tfilter(&t); }),
         setting<clamp_tfilter::config>([](clamp_tfilter::config& c) {
             // Stored in this order, low byte first and without padding: 819 is 0x0333 and gives
             // 3303 in two bytes, 8820 is 0x2274 and gives 74220000, and 44 gives 2c000000, ten
             // bytes in all.
             c.threshold = 819;
             c.min_samples = 8820;
             c.fade_samples = 44;
         }),
         "3303742200002c000000", "clamp_tfilter::config::write: write fail", "clamp_tfilter::config::read: read error"},
        {"dynamic range", time_filter(+[](time_audio& t) -> all_audio* { return new dyn_range_tfilter(&t); }),
         [](audio_config&) {}, "e8031027102700000100", "dyn_range_tfilter::config::write: write fail",
         "dyn_range_tfilter::config::read: read error"},
        {"high-pass", spectrum_filter(+[](freq_audio& f) -> all_audio* { return new highbp_filter(&f); }),
         setting<highbp_filter::config>([](highbp_filter::config& c) { c.cutoff = 100.0f; }), "0000c842",
         "highbp_filter::config::write: write error", "highbp_filter::config::read: read error"},
        {"notch, defaults", spectrum_filter(+[](freq_audio& f) -> all_audio* { return new notch_filter(&f); }),
         [](audio_config&) {}, "0000704200004040030000000000000001000000", "notch_filter::config::write: write error",
         "notch_filter::config::read: read error"},
        {"notch, as the chain sets it",
         spectrum_filter(+[](freq_audio& f) -> all_audio* { return new notch_filter(&f); }),
         setting<notch_filter::config>([](notch_filter::config& c) {
             // The centre is left alone, so its default of 60.0 is still stored first as 00007042.
             // The width of 10.0 follows as 00002041, then the three integers in the order set
             // here.
             c.width = 10.0f;
             c.overtones = 1;
             c.zero_band = 1;
             c.odd_only = 0;
         }),
         "0000704200002041010000000100000000000000", "notch_filter::config::write: write error",
         "notch_filter::config::read: read error"},
        // The double sits between the two 32-bit fields.
        {"noise removal, defaults",
         spectrum_filter(+[](freq_audio& f) -> all_audio* { return new colornoise_filter(&f); }), [](audio_config&) {},
         "000000000000000000408f4001000000", "colornoise_filter::config::write: write error",
         "colornoise_filter::config::read: read error"},
        {"noise removal at 100 %",
         spectrum_filter(+[](freq_audio& f) -> all_audio* { return new colornoise_filter(&f); }),
         setting<colornoise_filter::config>([](colornoise_filter::config& c) { c.threshold = 100 * 65535.0 * 0.0005; }),
         "00000000000000008099a94001000000", "colornoise_filter::config::write: write error",
         "colornoise_filter::config::read: read error"},
        {"reverb", time_filter(+[](time_audio& t) -> all_audio* { return new reverb_tfilter(&t); }),
         [](audio_config&) {}, "3333333f0000003f", "reverb_tfilter::config::write: write error",
         "reverb_tfilter::config::read: read error"},
    };
    // Both tracks are declared ahead of the loop so that they outlive the filters built on them in
    // each row.
    at::memory_track track({at::ramp(1000), at::ramp(1000, 3)}, 44100);
    fft_filter spectra(&track);
    for (const stored_row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<all_audio> filter(r.make(track, spectra));
        // The caller owns the config that get_config returns. It starts with the filter's present
        // values, so a row needs to set only the fields it wants to differ.
        std::unique_ptr<audio_config> c(filter->get_config());
        r.set(*c);
        filter->set_config(c.get());
        std::stringstream stored;
        const int32_t count = filter->write_config(stored);
        EXPECT_EQ(hex(stored.str()), r.bytes);
        // The returned count has to be the number of bytes really written, 10 for the gate, for
        // instance; the read below must return the same count.
        EXPECT_EQ(static_cast<size_t>(count), stored.str().size());

        // Another filter reads the same values back.
        std::unique_ptr<all_audio> other(r.make(track, spectra));
        // This filter starts from its defaults, so in rows with changed values the bytes it writes
        // next can match only if the read took them over.
        EXPECT_EQ(other->read_config(stored), count);
        std::stringstream again;
        other->write_config(again);
        EXPECT_EQ(hex(again.str()), r.bytes);

        // A failed stream: an error, and the settings stay.
        std::stringstream failed;
        // With badbit set beforehand, the stream accepts no output at all, so the very first write
        // fails.
        failed.setstate(std::ios::badbit);
        expect_stream_error([&] { other->write_config(failed); }, r.write_message);
        // Dropping the last byte leaves the earlier fields readable and makes the read fail at the
        // end: the gate finds 9 bytes where it needs 10.
        std::stringstream short_by_one(stored.str().substr(0, stored.str().size() - 1));
        expect_stream_error([&] { other->read_config(short_by_one); }, r.read_message);
        // A new stream is needed, as the failed one keeps its error state. The same filter has now
        // been through a failed write and a failed read and must still store the row's bytes.
        std::stringstream kept;
        other->write_config(kept);
        EXPECT_EQ(hex(kept.str()), r.bytes);
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
