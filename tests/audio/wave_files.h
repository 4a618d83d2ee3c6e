// Sound in and out of the audio tests as files other tools read: signals made by sox, chain
// output written as 16-bit WAVE, and what ffprobe and sox say about a WAVE file.
#pragma once

#include "support/test_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace at {

inline std::string quoted(const zt::fs::path& p)
{
    return "'" + p.string() + "'";
}

inline void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A canonical 16-bit PCM WAVE file of interleaved samples.
inline void write_wave(const zt::fs::path& file, const std::vector<int16_t>& samples, int32_t rate, int16_t channels)
{
    const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put_le(out, 36 + data_bytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, static_cast<uint32_t>(channels), 2);
    put_le(out, static_cast<uint32_t>(rate), 4);
    put_le(out, static_cast<uint32_t>(rate * channels * 2), 4);
    put_le(out, static_cast<uint32_t>(channels * 2), 2);
    put_le(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_le(out, data_bytes, 4);
    for (int16_t s : samples)
        put_le(out, static_cast<uint16_t>(s), 2);
    zt::write_file(file, out);
}

// Little-endian 16-bit samples of a raw file.
inline std::vector<int16_t> read_s16(const zt::fs::path& raw)
{
    const std::vector<uint8_t> bytes = zt::read_file(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// The 16-bit samples of the first sound of `input` (ffmpeg's input options and file, quoted
// by the caller) after `options` (filters), interleaved: one ffmpeg run.
inline std::vector<int16_t> ffmpeg_s16(const zt::temp_dir& dir, const std::string& input, const std::string& options = "")
{
    const zt::fs::path raw = dir / "ffmpeg.raw";
    if (zt::run("ffmpeg -v error -y " + input + " " + options + " -f s16le -c:a pcm_s16le " + quoted(raw)) != 0)
        return {};
    return read_s16(raw);
}

// A mono signal made by sox (`effects` after "-n -r RATE -c 1 -b 16 -e signed FILE", for
// example "synth 2 sine 60 vol 0.2"), as samples.
inline std::vector<int16_t> sox_signal(const zt::temp_dir& dir, const std::string& name, int32_t rate,
                                       const std::string& effects)
{
    const zt::fs::path raw = dir / (name + ".raw");
    if (zt::run("sox -D -n -t raw -r " + std::to_string(rate) + " -c 1 -b 16 -e signed -L " + quoted(raw) + " " +
                effects) != 0)
        return {};
    return read_s16(raw);
}

// "rate,channels,samples" of each file's first audio stream as ffprobe reads them; the files
// are probed side by side, since ffprobe is slow to start.
template <typename pairs>
std::vector<std::string> probe_audio_files(const pairs& files)
{
    std::string script;
    for (const auto& file : files)
        script += "ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels,duration_ts -of csv=p=0 " +
                  at::quoted(file.first) + " > " + at::quoted(zt::fs::path(file.first.string() + ".probe")) + " 2>&1 &\n";
    if (files.empty())
        return {};
    const zt::fs::path run = files.front().first.parent_path() / "probe.sh";
    zt::write_text(run, script + "wait\n");
    zt::run("bash " + quoted(run));
    std::vector<std::string> out;
    for (const auto& file : files) {
        std::string text = zt::read_text(file.first.string() + ".probe");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        out.push_back(text);
    }
    return out;
}

// What `sox --i` prints about the file.
inline std::string sox_info(const zt::fs::path& file)
{
    std::string out;
    zt::run("sox --i " + quoted(file), &out);
    return out;
}

}  // namespace at
