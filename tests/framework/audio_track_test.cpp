/*
 * Exercises the audio base classes through small tracks whose results can be worked out by hand. A
 * time filter's get_data pulls samples from its upstream through read_upstream, which cuts the
 * request to the upstream's limit, and then changes them in its own buffer. Settings travel
 * separately, as cloned objects or as bytes in a stream, and applying them rebuilds that buffer.
 * The spectrum classes show the same forwarding for tracks that deliver frequency blocks.
 */
#include "base/audio_exception.h"
#include "framework/audio_request.h"
#include "framework/std_freq_audio.h"
#include "framework/std_time_audio.h"
#include "synthetic_tracks.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// A standard filter with the usual protocol: a gain, one output buffer of `limit` samples,
// settings of a 32-bit float and a 16-bit value written as raw little-endian bytes.
class gain_filter : public std_time_audio {
public:
    class config : public audio_config {
    public:
        // The caller owns the copy.
        config* clone() const override { return new config(*this); }
        int32_t write(std::ostream& stream) const override
        {
            put_f32(stream, gain);
            put_i16(stream, mode);
            // One check covers both fields, because a stream that has failed stays failed. The
            // size returned is 4 bytes of float plus 2 of integer.
            if (!stream)
                KX_THROW(audio_exception, -36, "gain_filter", "gain_filter::config::write: write error");
            return 6;
        }
        int32_t read(std::istream& stream) override
        {
            // Read into locals first, so a stream that ends early throws before either member
            // changes.
            float g = get_f32(stream);
            int16_t m = get_i16(stream);
            if (!stream)
                KX_THROW(audio_exception, -36, "gain_filter", "gain_filter::config::read: read error");
            gain = g;
            mode = m;
            return 6;
        }

        float gain = 2.0f;
        int16_t mode = -2;
    };

    // The base constructor stores the upstream first, which init needs for the limit. A virtual
    // call from a constructor reaches this class's own init, not one of a derived class.
    explicit gain_filter(time_audio* upstream) : std_time_audio(upstream) { init(); }
    ~gain_filter() override { release(); }

    void init() override
    {
        // The limit is both what this filter announces and the size of its buffer, so the two must
        // be set together.
        limit = standard_limit();
        buffer.assign(static_cast<size_t>(limit), 0);
    }
    void release() override { buffer.clear(); }
    audio_config* get_config() override { return settings.clone(); }
    // The argument must be a gain_filter::config, since the cast is unchecked. It is copied, so
    // the caller keeps its object.
    void set_config(const audio_config* c) override
    {
        settings = *static_cast<const config*>(c);
        release();
        init();
    }
    int32_t write_config(std::ostream& stream) override { return settings.write(stream); }
    // Goes through a temporary: if the read throws, set_config is not reached and the current
    // settings and buffer stay as they were.
    int32_t read_config(std::istream& stream) override
    {
        config fresh;
        int32_t n = fresh.read(stream);
        set_config(&fresh);
        return n;
    }
    // Count must not exceed the limit, the size of the buffer. The returned pointer refers to that
    // buffer, so the next get_data overwrites the samples and set_config invalidates them.
    const int16_t* get_data(int32_t start, int32_t count, int16_t channel) override
    {
        read_upstream(buffer.data(), start, count, channel);
        // The scaled sample is cut toward zero: 3 at gain 0.5 gives 1.
        for (int32_t i = 0; i < count; ++i)
            buffer[static_cast<size_t>(i)] = static_cast<int16_t>(buffer[static_cast<size_t>(i)] * settings.gain);
        return buffer.data();
    }

    config settings;
    std::vector<int16_t> buffer;
};

class spectrum_source : public freq_audio {
public:
    const char* get_compression_name() override { return "fft"; }
    int16_t get_num_channels() override { return 1; }
    int32_t get_num_samples(int16_t) override { return 1000; }
    int32_t get_rate(int16_t) override { return 8000; }
    int16_t get_sample_size() override { return 16; }
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream&) override { return 0; }
    int32_t read_config(std::istream&) override { return 0; }
    // The same block for every position and channel. The array belongs to the source and holds two
    // doubles for each of its two bins.
    const double* get_spectrum(int32_t, int16_t) override { return bins; }
    int32_t get_num_bins(int16_t) override { return 2; }

    double bins[4] = {1, 0, 2, 0};
};

// Defines only what the base leaves open and passes spectra through unchanged, so the other
// answers come from std_freq_audio.
class pass_spectrum : public std_freq_audio {
public:
    using std_freq_audio::std_freq_audio;
    audio_config* get_config() override { return nullptr; }
    int32_t write_config(std::ostream&) override { return 0; }
    int32_t read_config(std::istream&) override { return 0; }
    const double* get_spectrum(int32_t block, int16_t channel) override
    {
        return upstream->get_spectrum(block, channel);
    }
};

}  // namespace

TEST(time_audio, read_upstream_asks_in_pieces_of_the_limit)
{
    // Two channels, and at most 1000 samples per request.
    synth::audio_reader reader(2, 22050, 100000, 1000);
    std::vector<int16_t> buffer(3000);
    time_audio::read_upstream(reader, buffer.data(), 10, 3000, 1);
    EXPECT_EQ(reader.requests, (std::vector<int32_t>{1000, 1000, 1000}));
    // The reader's samples equal position times (channel + 1): position 10 on channel 1 gives 20.
    // The last sample, at position 3009, gives 6018, which shows that the pieces join without a
    // gap.
    EXPECT_EQ(buffer[0], 20);
    EXPECT_EQ(buffer[2999], static_cast<int16_t>((10 + 2999) * 2));

    reader.requests.clear();
    time_audio::read_upstream(reader, buffer.data(), 0, 2500, 0);
    EXPECT_EQ(reader.requests, (std::vector<int32_t>{1000, 1000, 500}));
    reader.requests.clear();
    // A count of zero must not reach the upstream at all.
    time_audio::read_upstream(reader, buffer.data(), 0, 0, 0);
    EXPECT_TRUE(reader.requests.empty());

    // With a limit of 0 no piece could make progress, so the call has to throw instead of looping.
    synth::audio_reader stuck(1, 8000, 10, 0);
    EXPECT_THROW(time_audio::read_upstream(stuck, buffer.data(), 0, 5, 0), audio_exception);
}

TEST(std_time_audio, standard_limit_and_forwarding)
{
    EXPECT_EQ(audio_min_request, 1024);
    EXPECT_EQ(audio_max_request, 44100);
    // An upstream limit of 512 lies below the minimum request of 1024, and the filter announces
    // 44100 instead. The 4096 of the second reader is above it and is taken over as it is.
    synth::audio_reader small(2, 22050, 50000, 512);
    gain_filter over_small(&small);
    EXPECT_EQ(over_small.get_limit(), 44100);
    synth::audio_reader large(2, 22050, 50000, 4096);
    gain_filter filter(&large);
    EXPECT_EQ(filter.get_limit(), 4096);

    auto* owner = reinterpret_cast<kx_source*>(&large);  // only compared
    large.set_owner(owner);
    EXPECT_EQ(filter.get_owner(), owner);
    EXPECT_EQ(filter.get_media_type(), kx_track::audio);
    EXPECT_EQ(filter.get_num_channels(), 2);
    EXPECT_EQ(filter.get_timescale(), 22050);
    EXPECT_EQ(filter.get_duration(), 50000);
    EXPECT_EQ(filter.get_sample_size(), 16);
    EXPECT_EQ(filter.get_granularity(0), 1);
    EXPECT_STREQ(filter.get_compression_name(), "pcm");
    // Position 102 on channel 1 reads as 204, and the default gain of 2 makes it 408.
    EXPECT_EQ(filter.get_data(100, 3, 1)[2], 2 * (102 * 2));

    // Emptied by hand so that the size seen after reset can only come from the buffer being built
    // again.
    filter.buffer.clear();
    filter.reset();
    EXPECT_EQ(filter.buffer.size(), 4096u);
}

TEST(audio_config, raw_little_endian_fields_and_stream_failures)
{
    synth::audio_reader reader(1, 8000, 100, 2048);
    gain_filter filter(&reader);
    std::ostringstream out;
    EXPECT_EQ(filter.write_config(out), 6);
    const std::string bytes = out.str();
    // The length is given because the bytes start with zeros, which would end a plain C string.
    // 2.0f is 0x40000000 and -2 is 0xfffe, each with its low byte first.
    EXPECT_EQ(bytes, std::string("\x00\x00\x00\x40\xfe\xff", 6));

    std::unique_ptr<audio_config> copy(filter.get_config());
    // Changes only the clone; the filter sees the new gain once set_config is called.
    static_cast<gain_filter::config*>(copy.get())->gain = 0.5f;
    filter.set_config(copy.get());
    EXPECT_EQ(filter.settings.gain, 0.5f);

    std::istringstream in(bytes);
    EXPECT_EQ(filter.read_config(in), 6);
    EXPECT_EQ(filter.settings.gain, 2.0f);
    EXPECT_EQ(filter.settings.mode, -2);

    // Three bytes end inside the 4-byte float, so the very first field fails.
    std::istringstream short_stream(std::string("\x00\x00\x80", 3));
    try {
        filter.read_config(short_stream);
        FAIL() << "a short stream was accepted";
    } catch (const audio_exception& e) {
        EXPECT_EQ(e.code, -36);
        EXPECT_EQ(e.subcode, 0);
        EXPECT_STREQ(e.message.c_str(), "gain_filter::config::read: read error");
    }
    EXPECT_EQ(filter.settings.gain, 2.0f);  // unchanged
}

TEST(std_freq_audio, forwards_to_its_upstream)
{
    spectrum_source source;
    pass_spectrum filter(&source);
    EXPECT_EQ(filter.get_num_bins(0), 2);
    EXPECT_EQ(filter.get_rate(0), 8000);
    // The source defines neither a timescale nor a duration: they follow from its rate of 8000 and
    // its 1000 samples.
    EXPECT_EQ(filter.get_timescale(), 8000);
    EXPECT_EQ(filter.get_duration(), 1000);
    EXPECT_STREQ(filter.get_compression_name(), "fft");
    EXPECT_EQ(filter.get_spectrum(0, 0)[2], 2.0);
    EXPECT_EQ(filter.get_default_config(), nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
